// Start-up mesh work: the six built-in primitives and every shipped model
// read with the CPU-only reader, as the graphics system does once; and the
// hostile model files at the sizes their faults were found with, through the
// real back end (headless), alone and many together under one budget.
// Their reports go to stderr on every iteration: run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GpuFixture.h"
#include "HostileModels.h"
#include "graphics/GeometryGenerator.h"
#include "graphics/ModelLoader.h"

namespace {

std::vector<std::string> ModelFiles() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(std::string(VANTOREL_SOURCE_DIR) + "/game/models"))
    if (e.path().extension() == ".kivo") files.push_back(e.path().string());
  return files;
}

void BM_StartupMeshes(benchmark::State& state) {
  const std::vector<std::string> files = ModelFiles();
  for (auto _ : state) {
    SubMesh meshes[6];
    GeometryGenerator::CreateBox(1, 1, 1, meshes[0]);
    GeometryGenerator::CreateFullscreenQuad(meshes[1]);
    GeometryGenerator::CreateGrid(1, 1, 10, 10, meshes[2]);
    GeometryGenerator::CreateSphere(1, 20, 20, meshes[3]);
    GeometryGenerator::CreateGeosphere(1, 2, meshes[4]);
    GeometryGenerator::CreateCylinder(0.5f, 0.5f, 1, 20, 20, meshes[5]);
    benchmark::DoNotOptimize(meshes);
    for (const std::string& f : files) {
      std::unique_ptr<Model> model(ModelLoader::GetInstance()->Load(f, nullptr));
      benchmark::DoNotOptimize(model.get());
    }
  }
  state.counters["models"] = static_cast<double>(files.size());
}
BENCHMARK(BM_StartupMeshes)->Unit(benchmark::kMillisecond);

// Loads the model as the graphics system does, then frees it and its buffers.
void LoadAndFree(Kivo::Renderer& renderer, const std::string& bytes, const std::string& name, ModelBudget& budget,
                 ModelReadResult& result) {
  std::unique_ptr<Model> model(
      ModelLoader::GetInstance()->Parse(bytes.data(), bytes.size(), name, &renderer, &result, &budget));
  if (model) model->ReleaseBuffers(&renderer);
}

void BM_HostileModel(benchmark::State& state) {
  static const std::vector<hostile::ModelCase> cases = hostile::Cases(true);
  const hostile::ModelCase& c = cases.at(static_cast<size_t>(state.range(0)));
  std::unique_ptr<Kivo::KivoDX11> renderer = gputest::MakeRenderer();
  ModelReadResult result;
  for (auto _ : state) {
    ModelBudget budget;
    budget.used = c.budgetUsed;
    LoadAndFree(*renderer, c.bytes, c.name, budget, result);
  }
  state.SetLabel(std::string(c.name) + ", " + std::to_string(c.bytes.size() / 1024) + " KB");
  state.counters["meshMB"] = static_cast<double>(result.meshBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HostileModel)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Twelve 3.6 MB files of sixteen chunks over one vertex array, under one
// budget: each holds its array once, so together they hold 43 MB of it.
void BM_HostileModelsTogether(benchmark::State& state) {
  const std::string bytes = hostile::ReusedVertices(50000, 15);
  std::unique_ptr<Kivo::KivoDX11> renderer = gputest::MakeRenderer();
  std::vector<std::unique_ptr<Model>> models;
  int refused = 0;
  uint64_t held = 0;
  for (auto _ : state) {
    ModelBudget budget;
    refused = 0;
    for (int i = 0; i < 12; ++i) {
      ModelReadResult result;
      models.emplace_back(ModelLoader::GetInstance()->Parse(bytes.data(), bytes.size(), "Reused" + std::to_string(i),
                                                            renderer.get(), &result, &budget));
      refused += !models.back();
    }
    held = budget.used;
    for (auto& model : models)
      if (model) model->ReleaseBuffers(renderer.get());
    models.clear();
  }
  state.counters["refused"] = refused;
  state.counters["meshMB"] = static_cast<double>(held) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HostileModelsTogether)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
