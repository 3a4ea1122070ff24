#pragma once
// Matches played headless (main/HeadlessMatch.h) in a scratch run folder: a
// copy of the game's levels plus the tests' small arenas (Duel, Arena4),
// everything else of game/ linked in. A test arena is played in an arena's
// slot: the slot's level file names the test arena's space, so the game
// loads it through the ordinary "ChangeLevel LevelN".
//
// The pads are scripted (main/PadScript.h) and replayed from the next frame
// on, so a line at T seconds reaches its pad T x 60 frames later.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "TestSupport.h"
#include "gamelogic/GameLogicSystem.h"
#include "gamelogic/components/Bullet.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "gamelogic/components/Timer.h"
#include "main/HeadlessMatch.h"
#include "main/PadScript.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"

namespace matchtest {

namespace fs = std::filesystem;

inline fs::path TestArenas() { return TestSupport::SourceDir() / "tests/data/match/data"; }

// game/ linked in, content/data copied, the test arenas' spaces added.
class MatchRunFolder {
 public:
  MatchRunFolder() {
    const fs::path game = TestSupport::GameDir();
    for (const auto& entry : fs::directory_iterator(game))
      if (entry.path().filename() != "content") fs::create_symlink(entry.path(), Path() / entry.path().filename());
    fs::create_directories(Path() / "content");
    for (const auto& entry : fs::directory_iterator(game / "content")) {
      const fs::path name = entry.path().filename();
      if (name != "data" && name != "Input") fs::create_symlink(entry.path(), Path() / "content" / name);
    }
    fs::copy(game / "content/data", Path() / "content/data", fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(TestArenas() / "spaces"))
      fs::copy_file(entry.path(), Path() / "content/data/spaces" / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
    fs::create_directories(Path() / "content/Input");
  }
  const fs::path& Path() const { return m_dir.Path(); }
  // The arena slot LevelN plays the space.
  void Slot(int n, const std::string& space) const {
    TestSupport::WriteFile(Path() / "content/data/levels" / ("Level" + std::to_string(n) + ".level"), space + "\n");
  }

 private:
  TestSupport::TempDir m_dir;
};

class MatchTest : public ::testing::Test {
 protected:
  MatchTest() : m_cwd(folder.Path()) {}

  // Starts the game and loads the space in slot n.
  void Play(const std::string& space, int slot = 1) {
    folder.Slot(slot, space);
    match = std::make_unique<HeadlessMatch>();
    ASSERT_TRUE(match->Load("Level" + std::to_string(slot))) << space;
  }
  // Replays the script's pads from the next frame on.
  void Pads(const std::string& script) {
    PadScript::Script parsed;
    std::string error;
    std::istringstream in(script);
    ASSERT_TRUE(PadScript::Parse(in, parsed, error)) << error;
    const std::vector<unsigned char> bytes = PadScript::Compose(parsed);
    const fs::path path = folder.Path() / "pads.input";
    TestSupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    int level = 0;
    std::string why;
    ASSERT_TRUE(match->PlayRecording(path.string(), level, why)) << why;
  }
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) match->Frame();
  }
  // Frames until the countdown is over and the players can act.
  void SkipCountdown() {
    for (int i = 0; i < 400; ++i) {
      GameLogic::Timer* timer = TheTimer();
      if (!timer || timer->m_startTime <= 0.0f) break;
      Frames();
    }
  }

  Core::GameObject* Object(const std::string& name) {
    for (GameSpace* space : match->GetEngine().GetGameSpaces())
      if (Core::GameObject* o = space->FindObjectByName(name)) return o;
    return nullptr;
  }
  template <class T>
  T* Get(const std::string& name, EComponent kind) {
    Core::GameObject* o = Object(name);
    return o ? dynamic_cast<T*>(o->GetComponent(kind)) : nullptr;
  }
  GameLogic::PlayerController* Controller(int player) {
    return Get<GameLogic::PlayerController>("Player" + std::to_string(player), EComponent::PlayerController);
  }
  GameLogic::Stats* StatsOf(int player) {
    return Get<GameLogic::Stats>("Player" + std::to_string(player), EComponent::Stats);
  }
  Core::Transform* TransformOf(const std::string& name) { return Get<Core::Transform>(name, EComponent::Transform); }
  Physics::RigidBody* BodyOf(const std::string& name) { return Get<Physics::RigidBody>(name, EComponent::RigidBody); }
  GameLogic::Timer* TheTimer() { return Get<GameLogic::Timer>("Timer", EComponent::Timer); }
  GameLogic::Flag* Ball() { return Get<GameLogic::Flag>("Light", EComponent::Flag); }
  GameLogic::BulletSpawner& Spawner() { return g_pGameLogicSystem->GetBulletSpawner(); }
  GameSpace* LevelSpace() {
    Core::GameObject* timer = Object("Timer");
    return timer ? timer->GetSpace() : nullptr;
  }

  // A named block of the size at the point in the level's space: a static
  // body with a box (or, with sphere, a sphere of radius half.x).
  Core::GameObject* AddBlock(const std::string& name, const float4& at, const float4& half, bool ghost = false,
                             bool sphere = false) {
    GameSpace* space = LevelSpace();
    Core::GameObject* created = space->CreateEmptyObject();
    const Handle h = created->GetHandle();
    auto add = [&](EComponent kind) {
      Core::GameComponent* c = space->CreateComponent(kind);
      space->GetGameObject(h)->AddComponent(c);
      return c->GetHandle();
    };
    const Handle t = add(EComponent::Transform);
    const Handle b = add(EComponent::RigidBody);
    const Handle c = add(sphere ? EComponent::SphereCollider : EComponent::BoxCollider);
    auto* transform = static_cast<Core::Transform*>(space->GetHandles().Get(t));
    transform->SetTranslation(at);
    transform->SetScale(half * 2.0f);
    auto* body = static_cast<Physics::RigidBody*>(space->GetHandles().Get(b));
    body->SetState(Physics::kStatic);
    body->SetGhost(ghost);
    if (sphere)
      static_cast<Physics::SphereCollider*>(space->GetHandles().Get(c))->m_Sphere.m_fRadius = half.x;
    else
      static_cast<Physics::BoxCollider*>(space->GetHandles().Get(c))->m_Box.m_HalfExtents = half;
    Core::GameObject* object = space->GetGameObject(h);
    object->Initialize();
    object = space->GetGameObject(h);
    object->SetName(name);
    return object;
  }

  // A shot by the player's object from the point along the direction.
  GameLogic::ObjectRef Shoot(int player, const float4& from, const float4& direction) {
    Core::GameObject* shooter = Object("Player" + std::to_string(player));
    Core::GameObject* bullet = Spawner().CreateBulletObject(from, direction, Controller(player)->m_Color,
                                                            LevelSpace(), 2.0f, 10.0f, shooter);
    return GameLogic::ObjectRef::To(bullet);
  }
  GameLogic::Bullet* BulletOf(const GameLogic::ObjectRef& ref) {
    Core::GameObject* o = ref.Resolve();
    return o ? dynamic_cast<GameLogic::Bullet*>(o->GetComponent(EComponent::Bullet)) : nullptr;
  }
  static Core::Transform* TransformOf(Core::GameObject* o) {
    return o ? dynamic_cast<Core::Transform*>(o->GetComponent(EComponent::Transform)) : nullptr;
  }

  // The events of a kind ("sound", "text", "call") from the frame on.
  std::vector<std::string> Seen(const std::string& kind, int fromFrame = 0) const {
    std::vector<std::string> seen;
    for (const HeadlessMatch::Event& e : match->Events())
      if (e.kind == kind && e.frame >= fromFrame) seen.push_back(e.detail);
    return seen;
  }
  int Count(const std::string& kind, const std::string& detail, int fromFrame = 0) const {
    int n = 0;
    for (const std::string& d : Seen(kind, fromFrame)) n += d == detail;
    return n;
  }
  // The first frame at or after fromFrame with the event, or -1.
  int FrameOf(const std::string& kind, const std::string& detail, int fromFrame = 0) const {
    for (const HeadlessMatch::Event& e : match->Events())
      if (e.kind == kind && e.detail == detail && e.frame >= fromFrame) return e.frame;
    return -1;
  }

  MatchRunFolder folder;
  TestSupport::ScopedCwd m_cwd;
  std::unique_ptr<HeadlessMatch> match;
};

}  // namespace matchtest
