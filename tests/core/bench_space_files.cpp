// Reading and writing a space file of 1,000 objects, each with a Transform
// and two other components.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "CoreFixture.h"

namespace {

// Writes a space of 1,000 objects to a scratch folder, then removes it so that a later load meets
// no space of that name. Object 10, for instance, gets translation (5, 1, -2.5), speed 1.0 and
// list {10, 11}. The folder is declared before the working directory, which is built from its
// path.
struct BenchWorld {
  BenchWorld() : cwd(dir.Path()) {
    coretest::RegisterTestTypes();
    std::filesystem::create_directories(dir.Path() / "content/data/spaces");
    engine = new Engine();
    coretest::RegisterTestCreators(*engine);
    GameSpace* space = engine->AddGameSpace("Bench");
    for (int i = 0; i < 1000; ++i) {
      Core::GameObject* o = space->CreateEmptyObject();
      o->name = "Object number " + std::to_string(i);
      auto* t = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
      t->SetTranslation(float4(i * 0.5f, 1.0f, -i * 0.25f, 0));
      o->AddComponent(t);
      auto* lev = static_cast<coretest::Levitate*>(space->CreateComponent(EComponent::Levitate));
      lev->m_speed = i * 0.1f;
      o->AddComponent(lev);
      auto* tag = static_cast<coretest::Tagged*>(space->CreateComponent(EComponent::Stats));
      tag->m_tag = "tag of object " + std::to_string(i);
      tag->m_list = {i, i + 1};
      o->AddComponent(tag);
    }
    engine->SaveSpace(space, "Bench");
    engine->RemoveGameSpace(space);
  }
  ~BenchWorld() { delete engine; }
  TestSupport::TempDir dir;
  TestSupport::ScopedCwd cwd;
  Engine* engine;
};

void BM_LoadSpace1000(benchmark::State& state) {
  BenchWorld world;
  for (auto _ : state) {
    GameSpace* space = world.engine->LoadSpace("Bench");
    benchmark::DoNotOptimize(space);
    // Removal is kept out of the timing but must happen in each round, or the next load would find
    // a space named Bench already there.
    state.PauseTiming();
    world.engine->RemoveGameSpace(space);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSpace1000)->Unit(benchmark::kMillisecond);

void BM_SaveSpace1000(benchmark::State& state) {
  BenchWorld world;
  GameSpace* space = world.engine->LoadSpace("Bench");
  // The space is loaded once, so each round times just the writing, over the same file.
  for (auto _ : state) benchmark::DoNotOptimize(world.engine->SaveSpace(space, "Bench"));
}
BENCHMARK(BM_SaveSpace1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
