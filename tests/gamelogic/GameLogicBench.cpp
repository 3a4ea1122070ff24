// The game logic's costs on the game's own arenas (run it in a Release
// build): a level change by text command, from another level, including
// the old space's removal; one game-logic frame (manager and system) on the
// largest arena with a hook entry on each hook and 130 shots in flight; one
// headless frame (physics, manager, audio, system) on the same arena.
// Kinds whose creators are still missing get memberless stand-ins, so no
// report is written while measuring.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "Base/reflection/Enum.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "TestSupport.h"
#include "audio/AudioManager.h"
#include "gamelogic/GameLogicManager.h"
#include "gamelogic/GameLogicSystem.h"
#include "main/EngineAssembly.h"
#include "physics/PhysicsSystem.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
// The arena with the most objects.
constexpr const char* kLargest = "Level4";
constexpr int kShots = 130;

class StandIn : public Core::GameComponent {};

int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

void NoOp(void*, void*, Variable*, int) {}

// The game's systems, started in the game folder.
class Game {
 public:
  Game() : m_cwd(TestSupport::GameDir()) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RegisterReflectedTypes();
    engine = new Engine();
    m_frc = new FrameRateController(&SteppingClock);
    AssemblyOptions options;
    options.window = false;
    options.audioOptional = true;
    AddGameSystems(*engine, options);
    static bool typed = false;
    if (!typed) REGISTER_TYPE_NAMED(StandIn, "BenchStandIn", false);
    typed = true;
    static std::map<int, Core::ComponentCreatorType<StandIn>> creators;
    for (EComponent kind : {EComponent::Renderable, EComponent::PointLight, EComponent::EmissiveComponent,
                            EComponent::Fade, EComponent::Levitate, EComponent::Flicker}) {
      const int k = static_cast<int>(kind);
      if (engine->GetCreator(k)) continue;
      engine->RegisterComponentType(&creators.try_emplace(k, k).first->second, GET_TYPE(StandIn));
    }
    StartGameEngine(*engine);
  }
  ~Game() {
    engine->Shutdown();
    delete engine;
    delete m_frc;
  }
  void Text(const std::string& text) {
    Core::MessageUI message(text);
    engine->Broadcast(&message);
  }

  // The largest arena with a no-op entry on each hook and shots in flight.
  GameSpace* LoadBusyArena() {
    Text(std::string("ChangeLevel ") + kLargest);
    GameSpace* space = engine->GetGameSpace(kLargest);
    const Handle first = space->GetObjectAt(0)->GetHandle();
    static const TypeInfo* const args[1] = {GET_TYPE(float)};
    Signature sig;
    sig.m_args = args;
    sig.m_argCount = 1;
    for (const char* hook : {"LogicUpdate", "FrameUpdate"})
      space->GetHooks().CreateHook(hook)->Add(Function(Variable(), sig, &NoOp), first);
    for (int i = 0; i < kShots; ++i) {
      const Handle shot = space->CreateEmptyObject()->GetHandle();
      space->GetGameObject(shot)->AddComponent(space->CreateComponent(EComponent::Bullet));
      space->GetGameObject(shot)->Initialize();
    }
    engine->Update();  // the space is ready from now on
    return space;
  }

  Engine* engine;

 private:
  TestSupport::ScopedCwd m_cwd;
  FrameRateController* m_frc;
};

void BM_ChangeLevel(benchmark::State& state) {
  Game game;
  const int level = static_cast<int>(state.range(0));
  const std::string to = "ChangeLevel Level" + std::to_string(level);
  const std::string away = "ChangeLevel Level" + std::to_string(level == 1 ? 2 : 1);
  for (auto _ : state) {
    state.PauseTiming();
    game.Text(away);
    state.ResumeTiming();
    game.Text(to);
  }
  state.counters["objects"] = game.engine->GetGameSpaces().empty()
                                  ? 0
                                  : game.engine->GetGameSpaces().back()->GetObjectCount();
}
BENCHMARK(BM_ChangeLevel)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

void BM_GameLogicFrame(benchmark::State& state) {
  Game game;
  game.LoadBusyArena();
  for (auto _ : state) {
    g_pGameLogicManager->Update(kDt);
    g_pGameLogicSystem->Update(kDt);
  }
}
BENCHMARK(BM_GameLogicFrame)->Unit(benchmark::kMicrosecond);

void BM_HeadlessFrame(benchmark::State& state) {
  Game game;
  game.LoadBusyArena();
  for (auto _ : state) {
    Physics::g_pPhysicsSystem->Update(kDt);
    g_pGameLogicManager->Update(kDt);
    if (g_pAudioManager) g_pAudioManager->Update(kDt);
    g_pGameLogicSystem->Update(kDt);
  }
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
