#pragma once
// The game's systems as the entry assembles them (without a window), run in
// a scratch run folder that reads the game's sounds and scripts and holds a
// copy of its levels, at frames of exactly 1/60 s. A probe system at the end
// logs every text and every contact that begins.
//
// Component kinds whose creators are still missing get memberless stand-ins
// (never in the game), so loading a level reports nothing; the level
// content tests load without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "TestSupport.h"
#include "audio/AudioManager.h"
#include "gamelogic/GameLogicSystem.h"
#include "gamelogic/components/Timer.h"
#include "main/EngineAssembly.h"
#include "platform/GameLinks.h"

namespace gametest {

// The kinds the levels use that other systems will bring.
inline const std::vector<EComponent>& WaitingKinds() {
  static const std::vector<EComponent> kinds = {EComponent::Renderable, EComponent::PointLight,
                                                EComponent::EmissiveComponent, EComponent::Fade,
                                                EComponent::Levitate, EComponent::Flicker};
  return kinds;
}

// A component with no members, standing in for a kind without a creator.
class StandIn : public Core::GameComponent {};

inline void RegisterStandIns(Factory& factory) {
  static bool typed = false;
  if (!typed) {
    REGISTER_TYPE_NAMED(StandIn, "TestStandIn", false);
    typed = true;
  }
  for (EComponent kind : WaitingKinds()) {
    const int k = static_cast<int>(kind);
    if (factory.GetCreator(k)) continue;
    static std::map<int, Core::ComponentCreatorType<StandIn>> creators;
    auto it = creators.try_emplace(k, k).first;
    factory.RegisterComponentType(&it->second, GET_TYPE(StandIn));
  }
}

// Frames of exactly 1/60 s without waiting.
inline int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

// Logs texts and contact enters; may act once a frame.
class Probe : public Core::ISystem {
 public:
  void Update(float) override {
    if (onUpdate) onUpdate();
  }
  void ReceiveMessage(Core::Message* m) override {
    if (m->m_id == Core::kText) texts.push_back(static_cast<Core::MessageUI*>(m)->m_text);
    if (m->m_id == Core::kCollisionEnter) ++enters;
    if (onMessage) onMessage(m);
  }
  std::string GetName() override { return "Probe"; }
  std::vector<std::string> texts;
  int enters = 0;
  std::function<void(Core::Message*)> onMessage;
  std::function<void()> onUpdate;  // once a frame, after every game system
};

// A scratch run folder: content/audio and content/lua are the game's,
// content/data a copy of the game's levels.
class RunFolder {
 public:
  RunFolder() : m_cwd(m_dir.Path()) {
    namespace fs = std::filesystem;
    fs::create_directories(Path() / "content");
    fs::create_directory_symlink(TestSupport::GameDir() / "content/audio", Path() / "content/audio");
    fs::create_directory_symlink(TestSupport::GameDir() / "content/lua", Path() / "content/lua");
    fs::copy(TestSupport::GameDir() / "content/data", Path() / "content/data", fs::copy_options::recursive);
  }
  const std::filesystem::path& Path() const { return m_dir.Path(); }
  void Put(const std::string& rel, const std::string& text) const {
    TestSupport::WriteFile(Path() / "content/data" / rel, text);
  }

 private:
  TestSupport::TempDir m_dir;
  TestSupport::ScopedCwd m_cwd;
};

class GameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RegisterReflectedTypes();
  }

  // Builds and starts the game; standIns: register the stand-ins first.
  void Start(bool standIns = true) {
    engine = new Engine();
    frc = new FrameRateController(&SteppingClock);
    AssemblyOptions options;
    options.window = false;
    options.audioOptional = true;
    AddGameSystems(*engine, options);
    if (standIns) RegisterStandIns(*engine);
    probe = new Probe();
    engine->AddSystem(probe);
    StartGameEngine(*engine);
  }

  void TearDown() override {
    if (engine) {
      engine->Shutdown();
      delete engine;
      engine = nullptr;
    }
    delete frc;
    frc = nullptr;
    Core::SetScriptBridge(nullptr);
  }

  void Text(const std::string& text) {
    Core::MessageUI message(text);
    engine->Broadcast(&message);
  }
  void Frames(int n = 1) {
    for (int i = 0; i < n; ++i) engine->Update();
  }

  GameLogic::GameLogicSystem& Logic() { return *g_pGameLogicSystem; }
  int Level() { return Logic().GetCurrentLevel(); }

  GameSpace* Space(const std::string& name) { return engine->GetGameSpace(name.c_str()); }
  bool HasSpace(int guid) {
    for (GameSpace* s : engine->GetGameSpaces())
      if (s->GUID() == guid) return true;
    return false;
  }
  std::vector<std::string> SpaceNames() {
    std::vector<std::string> names;
    for (GameSpace* s : engine->GetGameSpaces()) names.push_back(s->GetName());
    return names;
  }

  // Live instances of an event.
  int Instances(const std::string& event) {
    const auto& events = g_pAudioManager->GetEvents();
    auto it = events.find(event);
    int count = 0;
    if (it != events.end() && it->second) it->second->m_description.getInstanceCount(&count);
    return count;
  }
  int AllInstances() {
    int total = 0;
    for (const auto& e : g_pAudioManager->GetEvents()) {
      int count = 0;
      if (e.second) e.second->m_description.getInstanceCount(&count);
      total += count;
    }
    return total;
  }
  void Play(const std::string& event) {
    Audio::SoundInstance record;
    g_pAudioManager->PlayEvent(event, record);
  }
  bool MasterPaused() {
    bool paused = false;
    g_pAudioManager->GetMasterGroup().getPaused(&paused);
    return paused;
  }
  float MasterVolume() {
    float volume = -1.0f;
    g_pAudioManager->GetMasterGroup().getVolume(&volume);
    return volume;
  }
  bool MusicMuted() { return g_pAudioManager->IsMusicMuted(); }

  // The names of the objects the Timer of the space lists, in order.
  static std::vector<std::string> TimerPlayers(GameSpace* space) {
    std::vector<std::string> names;
    Core::GameObject* o = space ? space->FindObjectByName("Timer") : nullptr;
    auto* timer = o ? dynamic_cast<GameLogic::Timer*>(o->GetComponent(EComponent::Timer)) : nullptr;
    if (timer)
      for (Core::GameObject* p : timer->ResolvePlayers()) names.push_back(p->name);
    return names;
  }

  RunFolder folder;
  Engine* engine = nullptr;
  FrameRateController* frc = nullptr;
  Probe* probe = nullptr;
};

}  // namespace gametest
