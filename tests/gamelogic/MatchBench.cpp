// The cost of a match frame (run it in a Release build): one headless frame
// on a shipped arena after the countdown, four players standing, with 0,
// 50, 130 or 250 shots in flight (shots that stick are replaced between
// frames, outside the measurement). The counter physics_logic_ms is the part
// the rules cost: the physics step with its contact messages and their
// hand-over to the players and bullets, the game-logic manager and system,
// and the effect animation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "TestSupport.h"
#include "gamelogic/GameLogicSystem.h"
#include "gamelogic/ObjectRef.h"
#include "gamelogic/components/Bullet.h"
#include "main/HeadlessMatch.h"

namespace {

constexpr const char* kArena = "Level1";

// Every Bullet of the level: the ones still flying, and the stuck ones
// (marked dead, gone at the next sweep).
int KeepInFlight(HeadlessMatch& match, int wanted, std::mt19937& random) {
  GameSpace* level = nullptr;
  int flying = 0;
  for (GameSpace* space : match.GetEngine().GetGameSpaces()) {
    if (space->FindObjectByName("Timer")) level = space;
    ObjectPool* pool = space->GetComponentPool(EComponent::Bullet);
    for (int i = 0; pool && i < pool->Count(); ++i) {
      auto* bullet = static_cast<GameLogic::Bullet*>(pool->Get(i));
      if (bullet->m_bActive && bullet->m_Shooter.IsSet())
        ++flying;
      else if (Core::GameObject* o = bullet->GetOwner())
        o->Destroy();
    }
  }
  if (!level) return flying;
  Core::GameObject* shooter = level->FindObjectByName("Player1");
  std::uniform_real_distribution<float> across(-20.0f, 20.0f), height(1.0f, 10.0f), turn(0.0f, 6.2831853f);
  for (; flying < wanted; ++flying) {
    const float a = turn(random);
    g_pGameLogicSystem->GetBulletSpawner().SpawnBullet(
        float4(0.2f, 0.4f, 1.0f, 1.0f), level, float4(across(random), height(random), across(random), 0.0f),
        float4(std::cos(a), 0.0f, std::sin(a), 0.0f), shooter, 2.0f, 10.0f);
    shooter = level->FindObjectByName("Player1");
  }
  return flying;
}

void BM_MatchFrame(benchmark::State& state) {
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  const int wanted = static_cast<int>(state.range(0));
  HeadlessMatch match;
  if (!match.Load(kArena)) {
    state.SkipWithError("the arena did not load");
    return;
  }
  for (int i = 0; i < 5 * 60; ++i) match.Frame();  // the countdown
  std::mt19937 random(7);
  const size_t first = match.FrameCosts().size();
  for (auto _ : state) {
    state.PauseTiming();
    KeepInFlight(match, wanted, random);
    state.ResumeTiming();
    match.Frame();
  }
  const std::vector<double>& costs = match.FrameCosts();
  double sum = 0.0;
  for (size_t i = first; i < costs.size(); ++i) sum += costs[i];
  state.counters["physics_logic_ms"] = costs.size() > first ? sum / static_cast<double>(costs.size() - first) : 0.0;
  state.counters["bullets"] = match.CountBullets();
}
BENCHMARK(BM_MatchFrame)->Arg(0)->Arg(50)->Arg(130)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
