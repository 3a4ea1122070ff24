/*
 * Builds model files in memory and pairs each with the result that loading it must give. Cases
 * assembles the table: two entries come from the chunk generators, the others from one small
 * triangle, written as it is or spoiled in a single way. The expected counts and report texts
 * follow from the meshes built here, so the two must change together.
 */
#include "HostileModels.h"

#include <cmath>
#include <limits>

#include "ModelWriter.h"
#include "graphics/ModelLoader.h"

namespace hostile {

namespace {

Vertex At(float x, float y, float z) {
  Vertex v;
  v.position = float3(x, y, z);
  v.normal = float3(0, 0, -1);
  v.colour = float4(1, 1, 1, 1);
  return v;
}

SubMesh Triangle() {
  SubMesh m;
  m.vertices = {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)};
  m.indices = {0, 1, 2};
  return m;
}

}  // namespace

std::string ManyChunks(int count) {
  SubMesh point;
  point.vertices = {At(0, 0, 0)};
  // One vertex named three times is still a whole triangle with its indices in range.
  point.indices = {0, 0, 0};
  mkmodels::ModelBytes file;
  file.Header();
  for (int i = 0; i < count; ++i) file.Mesh(point);
  return file.End().Bytes();
}

std::string ReusedVertices(int vertices, int reusers) {
  SubMesh big;
  for (int i = 0; i < vertices; ++i) big.vertices.push_back(At(static_cast<float>(i % 100), 0, 0));
  // Stays in range only when vertices is at least 3.
  big.indices = {0, 1, 2};
  mkmodels::ModelBytes file;
  file.Header().Mesh(big);
  for (int i = 0; i < reusers; ++i) file.MeshFields(8 + 12 + 4, 1, {0, 1, 2}, 0, {});
  return file.End().Bytes();
}

std::vector<ModelCase> Cases(bool big) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  SubMesh notNumbers = Triangle();
  // One bad position and one bad normal, in different vertices: the expected report counts
  // vertices, hence 2 of 3.
  notNumbers.vertices[0].position.x = nan;
  notNumbers.vertices[2].normal.y = -inf;
  SubMesh oddIndices = Triangle();
  // Each index is in range; only the count is off, as 4 % 3 leaves 1.
  oddIndices.indices = {0, 1, 2, 0};
  const std::string sound = mkmodels::WriteModel({Triangle()});
  // Leaves 100 bytes, too few for the triangle: three vertices of at least ten floats take 120 or
  // more.
  constexpr uint64_t kAlmostAll = ModelBudget::kDefaultBytes - 100;

  // MeshBenchmark picks entries by position, 0 to 5, so adding or removing one means changing its
  // range too.
  std::vector<ModelCase> cases = {
      {"ManyChunks", ManyChunks(big ? 200000 : 10000), 0, true, ModelLoader::kMaxSubMeshes,
       "4096: the model has 4096 sub-meshes, the most one may have; reading stops"},
      {"ReusedVertices", ReusedVertices(big ? 50000 : 5000, 100), 0, true, 101, nullptr},
      {"NotNumbers", mkmodels::WriteModel({Triangle(), notNumbers}), 0, true, 2,
       "1: 2 of its 3 vertices hold numbers that are not finite; kept as it is"},
      {"OddIndices", mkmodels::WriteModel({oddIndices, Triangle()}), 0, true, 2,
       "0: its index count 4 is not a multiple of three; kept as it is"},
      {"PastTheBudget", sound, kAlmostAll, false, 0,
       "0: all models together would hold more than 512 MB of mesh data; the model is not loaded"},
      {"Sound", sound, 0, true, 1, nullptr},
  };
  return cases;
}

}  // namespace hostile
