// Cost of writing and reading a large text file of serialized values.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "Base/math/Math.h"
#include "Base/registration/Registration.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/file/File.h"

namespace {

// Both the number of records in the file and the multiplier for the items figure, so the two
// benchmarks report throughput per position, not per file.
constexpr int kBlocks = 10000;

// Values depend on the index alone, so runs handle identical text. Index 2 gives translation (1,
// -0.5, 4, 0) and a rotation built from the axis (0, 1, 0) and 0.002.
std::vector<Position> MakePositions() {
  std::vector<Position> positions(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    positions[i].translation = float4(i * 0.5f, -i * 0.25f, i * 2.0f, 0.0f);
    positions[i].rotation = quaternion(float3(0, 1, 0), i * 0.001f);
  }
  return positions;
}

// Closing is part of the work: it flushes buffered text, so the write timing includes it and a
// later read finds the whole file.
void WriteAll(const std::string& path, std::vector<Position>& positions) {
  File file;
  file.Open(path.c_str(), File::WriteMode);
  for (Position& p : positions) Variable(&p).Serialize(&file);
  file.Close();
}

void BM_WritePositions(benchmark::State& state) {
  RegisterAllTypes();
  TestSupport::TempDir dir;
  const std::string path = (dir.Path() / "positions.txt").string();
  std::vector<Position> positions = MakePositions();
  for (auto _ : state) WriteAll(path, positions);
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_WritePositions)->Unit(benchmark::kMillisecond);

void BM_ReadPositions(benchmark::State& state) {
  RegisterAllTypes();
  TestSupport::TempDir dir;
  const std::string path = (dir.Path() / "positions.txt").string();
  std::vector<Position> positions = MakePositions();
  // Written once ahead of the loop, so only opening, reading and closing are timed.
  WriteAll(path, positions);
  // As many elements as the file has records, and reused between iterations so that allocation
  // stays out of the timing.
  std::vector<Position> read(kBlocks);
  for (auto _ : state) {
    File file;
    file.Open(path.c_str(), File::ReadMode);
    for (Position& p : read) Variable(&p).Deserialize(&file);
    file.Close();
    benchmark::DoNotOptimize(read.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_ReadPositions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
