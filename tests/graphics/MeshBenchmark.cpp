// Start-up mesh work: the six built-in primitives and every shipped model
// read with the CPU-only reader, as the graphics system does once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
