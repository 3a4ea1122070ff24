// vtool level-check [NAME...] [--seconds S]
// For each level (all six by default): starts the game's systems headless
// from no level, sends "ChangeLevel NAME", runs S seconds (default 5) of
// frames at dt 1/60 without waiting, and prints what a level designer
// checks: the object and static-collider counts, the component kinds the
// files use, the kinds whose blocks were skipped for want of a creator, the
// number of other reports, the Timer's player list, where each player
// stands and whether it rests on a floor, and whether the ball is at home;
// then "ok" or the failed checks. Exit status 1 when any level fails. Run
// it in game/.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Base/reflection/Enum.h"
#include "Base/registration/Registration.h"
#include "Base/util/debug/ReportSink.h"
#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/GameLogicSystem.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/Timer.h"
#include "main/EngineAssembly.h"
#include "physics/Colliders.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"
#include "platform/GameLinks.h"

namespace {

constexpr int kMinObjects = 60;
constexpr int kMaxObjects = 150;
constexpr int kMaxStaticColliders = 120;
// A player at rest falls no faster than this.
constexpr float kRestingSpeed = 0.05f;
// How far below a player's bottom the floor's top may lie (the solver lets
// resting boxes sink in a little).
constexpr float kFloorGap = 0.15f;
// The ball counts as home within this on every axis.
constexpr float kHomeTolerance = 0.05f;
constexpr const char* kSkippedTail = " component can be made here; its block is kept as read.";

// Frames of exactly 1/60 s, without waiting: each sample advances the clock
// by one frame.
int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

// Collects the reports meant for the error stream until Stop; the others go
// on to the standard output as ever.
class ReportCapture {
 public:
  ReportCapture() { Previous() = SetReportSink(&Collect); }
  std::string Stop() {
    SetReportSink(Previous());
    std::lock_guard<std::mutex> lock(Mutex());
    std::string text;
    text.swap(Text());
    return text;
  }

 private:
  static void Collect(ReportStream stream, const char* text, size_t length) {
    if (stream != ReportStream::kError) {
      Previous()(stream, text, length);
      return;
    }
    std::lock_guard<std::mutex> lock(Mutex());
    Text().append(text, length);
  }
  static ReportSink& Previous() {
    static ReportSink previous = nullptr;
    return previous;
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::string& Text() {
    static std::string text;
    return text;
  }
};

struct Reports {
  std::map<int, int> skipped;  // kind → blocks skipped
  std::vector<std::string> other;
};

Reports Classify(const std::string& text) {
  Reports reports;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const size_t tail = line.find(kSkippedTail);
    const size_t head = line.find(" : No ");
    if (tail != std::string::npos && head != std::string::npos && head < tail) {
      const std::string kind = line.substr(head + 6, tail - head - 6);
      if (EComponentEnum().Has(kind.c_str())) {
        ++reports.skipped[EComponentEnum().GetValue(kind.c_str())];
        continue;
      }
    }
    reports.other.push_back(line);
  }
  return reports;
}

bool IsStaticBox(Core::GameObject* o) {
  auto* body = Core::FindComponent<Physics::RigidBody>(o, EComponent::RigidBody);
  return body && body->IsStatic() && Core::FindComponent<Physics::BoxCollider>(o, EComponent::BoxCollider) &&
         Core::FindComponent<Core::Transform>(o, EComponent::Transform);
}

// The distance straight down from the point to the nearest static box, or
// a negative number when there is none.
float DistanceDown(GameSpace* space, const float4& from) {
  Physics::Ray ray;
  ray.origin = from;
  ray.direction = float4(0.0f, -1.0f, 0.0f, 0.0f);
  float best = -1.0f;
  for (int i = 0; i < space->GetObjectCount(); ++i) {
    Core::GameObject* o = space->GetObjectAt(i);
    if (!IsStaticBox(o)) continue;
    float t = 0.0f;
    if (Physics::RayTestBox(ray, o->GetComponent(EComponent::BoxCollider), t) && t >= 0.0f &&
        (best < 0.0f || t < best))
      best = t;
  }
  return best;
}

std::string Vec(const float4& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return text;
}

// Checks one level in a fresh engine; false when a check fails.
bool CheckLevel(const std::string& name, float seconds) {
  Engine* engine = new Engine();
  FrameRateController frc(&SteppingClock);
  AssemblyOptions assembly;
  assembly.window = false;
  assembly.audioOptional = true;
  // The match's rules run as in the game (the players' cameras included);
  // nothing is drawn.
  assembly.graphics = AssemblyOptions::Graphics::CamerasAndEffects;
  AddGameSystems(*engine, assembly);
  StartGameEngine(*engine);

  ReportCapture capture;
  Core::MessageUI change("ChangeLevel " + name);
  engine->Broadcast(&change);
  const int frames = static_cast<int>(std::lround(seconds * 60.0f));
  for (int i = 0; i < frames && engine->IsRunning(); ++i) engine->Update();
  const Reports reports = Classify(capture.Stop());
  for (const std::string& line : reports.other) std::fprintf(stderr, "%s\n", line.c_str());

  std::vector<std::string> failed;
  std::printf("level %s\n", name.c_str());
  std::vector<GameSpace*> spaces;
  if (GameLogic::GameLevel* level = g_pGameLogicSystem
                                        ? g_pGameLogicSystem->GetLevel(g_pGameLogicSystem->GetCurrentLevel())
                                        : nullptr)
    for (int guid : level->GetSpaceGuids())
      for (GameSpace* space : engine->GetGameSpaces())
        if (space->GUID() == guid) spaces.push_back(space);
  if (!g_pGameLogicSystem || g_pGameLogicSystem->GetCurrentLevel() < 1 ||
      g_pGameLogicSystem->GetCurrentLevel() > 6 || spaces.empty())
    failed.push_back("not loaded as a level");

  int objects = 0, statics = 0;
  std::map<int, int> kinds;
  for (GameSpace* space : spaces) {
    objects += space->GetObjectCount();
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* o = space->GetObjectAt(i);
      if (IsStaticBox(o)) ++statics;
      for (int kind = 0; kind < Core::kComponentKinds; ++kind)
        if (o->GetComponent(kind)) ++kinds[kind];
    }
  }
  for (const auto& s : reports.skipped) kinds[s.first] += s.second;
  std::printf("  objects %d, static colliders %d\n", objects, statics);
  if (objects < kMinObjects || objects > kMaxObjects)
    failed.push_back("objects " + std::to_string(objects) + " outside " + std::to_string(kMinObjects) +
                     "-" + std::to_string(kMaxObjects));
  if (statics > kMaxStaticColliders)
    failed.push_back("static colliders " + std::to_string(statics) + " over " +
                     std::to_string(kMaxStaticColliders));
  std::string line;
  for (const auto& k : kinds)
    line += (line.empty() ? " " : ", ") + EComponentEnum().GetName(k.first) + " " + std::to_string(k.second);
  std::printf("  kinds:%s\n", line.c_str());
  line.clear();
  for (const auto& s : reports.skipped)
    line += (line.empty() ? " " : ", ") + EComponentEnum().GetName(s.first) + " " + std::to_string(s.second);
  std::printf("  waiting for a creator:%s\n", line.empty() ? " none" : line.c_str());
  std::printf("  other reports: %zu\n", reports.other.size());
  if (!reports.other.empty()) failed.push_back(std::to_string(reports.other.size()) + " other reports");

  GameSpace* space = spaces.empty() ? nullptr : spaces.back();
  Core::GameObject* timerObject = space ? space->FindObjectByName("Timer") : nullptr;
  auto* timer = Core::FindComponent<GameLogic::Timer>(timerObject, EComponent::Timer);
  std::vector<Core::GameObject*> players = timer ? timer->ResolvePlayers() : std::vector<Core::GameObject*>();
  line.clear();
  for (Core::GameObject* p : players) line += " " + p->name;
  std::printf("  timer players:%s\n", line.empty() ? " none" : line.c_str());
  if (line != " Player1 Player2 Player3 Player4") failed.push_back("the Timer does not list Player1-Player4");

  for (Core::GameObject* p : players) {
    auto* t = Core::FindComponent<Core::Transform>(p, EComponent::Transform);
    auto* body = Core::FindComponent<Physics::RigidBody>(p, EComponent::RigidBody);
    auto* box = Core::FindComponent<Physics::BoxCollider>(p, EComponent::BoxCollider);
    if (!t || !body || !box) {
      std::printf("  %s has no transform, body or box\n", p->name.c_str());
      failed.push_back(p->name + " incomplete");
      continue;
    }
    const float4 at = *t->GetTranslation();
    const float down = DistanceDown(p->m_space, at);
    const float gap = down - box->m_Box.m_HalfExtents.y;
    const bool resting = std::fabs(body->GetVelocity().y) < kRestingSpeed && down >= 0.0f && gap <= kFloorGap;
    std::printf("  %s at %s %s\n", p->name.c_str(), Vec(at).c_str(),
                resting ? "resting on a floor" : "not resting on a floor");
    if (!resting) failed.push_back(p->name + " not resting on a floor");
  }

  Core::GameObject* ball = space ? space->FindObjectByName("Light") : nullptr;
  auto* flag = Core::FindComponent<GameLogic::Flag>(ball, EComponent::Flag);
  auto* ballTransform = Core::FindComponent<Core::Transform>(ball, EComponent::Transform);
  if (!flag || !ballTransform) {
    std::printf("  no ball\n");
    failed.push_back("no ball");
  } else {
    const float4 at = *ballTransform->GetTranslation();
    const float4& home = flag->m_startPos;
    const bool atHome = std::fabs(at.x - home.x) <= kHomeTolerance &&
                        std::fabs(at.y - home.y) <= kHomeTolerance &&
                        std::fabs(at.z - home.z) <= kHomeTolerance;
    std::printf("  ball %s at %s\n", atHome ? "at home" : "away from home", Vec(at).c_str());
    if (!atHome) failed.push_back("the ball is away from home");
  }

  if (failed.empty()) {
    std::printf("  ok\n");
  } else {
    for (const std::string& f : failed) std::printf("  failed: %s\n", f.c_str());
  }
  std::fflush(stdout);
  engine->Shutdown();
  delete engine;
  Core::SetScriptBridge(nullptr);
  return failed.empty();
}

int LevelCheck(const vtool::Args& args) {
  std::vector<std::string> names;
  float seconds = 5.0f;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds" && i + 1 < args.size()) {
      seconds = static_cast<float>(std::atof(args[++i].c_str()));
    } else if (args[i].rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: vtool level-check [NAME...] [--seconds S]\n");
      return 2;
    } else {
      names.push_back(args[i]);
    }
  }
  if (!(seconds >= 0.0f)) {
    std::fprintf(stderr, "usage: vtool level-check [NAME...] [--seconds S]\n");
    return 2;
  }
  if (names.empty()) names.assign(std::begin(Platform::kArenaNames), std::end(Platform::kArenaNames));
  RegisterAllTypes();
  bool ok = true;
  for (const std::string& name : names) ok = CheckLevel(name, seconds) && ok;
  return ok ? 0 : 1;
}

vtool::Register reg{"level-check", "level-check [NAME...] [--seconds S]  load each arena headless and check it (run in game/)",
                    LevelCheck};

}  // namespace
