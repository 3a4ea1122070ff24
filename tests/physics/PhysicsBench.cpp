// Physics costs: one step with bullets (dynamic ghost boxes) among static
// boxes as a match has them, each narrow-phase pair type touching and apart,
// and a stack of ten boxes. Target: at most 1 ms per step with 130 bullets
// and 150 statics.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "PhysicsWorld.h"
#include "physics/internal/NarrowPhase.h"

using namespace physics_test;

namespace {

void BM_StepBulletsAmongStatics(benchmark::State& state) {
  const int bullets = static_cast<int>(state.range(0));
  const int statics = static_cast<int>(state.range(1));
  World w;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> across(-40.0f, 40.0f);
  std::uniform_real_distribution<float> height(0.5f, 6.0f);
  std::uniform_real_distribution<float> speed(-20.0f, 20.0f);
  // Level pieces on a grid: walls, crates and platforms.
  for (int i = 0; i < statics; ++i) {
    BodyDesc s = Floor();
    s.halfExtents = float4(1.0f + (i % 3), 0.5f + (i % 2), 1.0f, 0);
    w.Add(At(s, -45.0f + 6.0f * (i % 16), (i % 4) * 1.5f, -45.0f + 6.0f * (i / 16)));
  }
  std::vector<Handle> shots;
  for (int i = 0; i < bullets; ++i) {
    BodyDesc s;
    s.halfExtents = float4(0.1f, 0.1f, 0.3f, 0);
    s.ghost = true;
    s.gravity = false;
    shots.push_back(w.Add(At(s, across(rng), height(rng), across(rng))));
    w.Body(shots.back())->SetVelocity(float4(speed(rng), 0, speed(rng), 0));
  }
  int steps = 0;
  for (auto _ : state) {
    w.physics->Step(Physics::g_fFixedStep);
    // Keep the bullets in the arena, as their short lives do in a match.
    if (++steps % 120 == 0) {
      state.PauseTiming();
      for (Handle h : shots) w.Xf(h)->SetTranslation(float4(across(rng), height(rng), across(rng), 0));
      state.ResumeTiming();
    }
  }
  state.counters["pairs"] = bullets * (bullets - 1) / 2.0 + static_cast<double>(bullets) * statics;
}
BENCHMARK(BM_StepBulletsAmongStatics)
    ->ArgsProduct({{0, 50, 130, 250}, {50, 150, 300}})
    ->Unit(benchmark::kMicrosecond);

Physics::ColliderRecord Shape(int kind, const float4& centre) {
  const quaternion q(float3(0.3f, 1.0f, 0.2f), 0.4f);
  if (kind == Physics::kBoxKind) return Physics::MakeBoxRecord(centre, q, Physics::Box());
  if (kind == Physics::kSphereKind) return Physics::MakeSphereRecord(centre, q, Physics::Sphere());
  return Physics::MakeCapsuleRecord(centre, q, Physics::Capsule());
}

// range(0), range(1): the two kinds; range(2): 1 touching, 0 apart.
void BM_NarrowPhasePair(benchmark::State& state) {
  const int a = static_cast<int>(state.range(0));
  const int b = static_cast<int>(state.range(1));
  const bool touching = state.range(2) != 0;
  Physics::ColliderRecord first = Shape(a, float4());
  Physics::ColliderRecord second = Shape(b, float4(touching ? 0.7f : 3.0f, 0.2f, 0.1f, 0));
  Physics::ContactManifold m;
  for (auto _ : state) {
    bool hit = Physics::MayTouch(first, second) && Physics::CollideRecords(first, second, m);
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_NarrowPhasePair)->ArgsProduct({{1, 2, 3}, {1, 2, 3}, {0, 1}});

void BM_StepTenBoxStack(benchmark::State& state) {
  World w;
  w.Add(Floor());
  for (int i = 0; i < 10; ++i) w.Add(At(BodyDesc(), 0, 1.0f + i, 0));
  w.Steps(30);
  for (auto _ : state) w.physics->Step(Physics::g_fFixedStep);
}
BENCHMARK(BM_StepTenBoxStack)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
