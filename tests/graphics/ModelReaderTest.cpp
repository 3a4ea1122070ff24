// The model file reader over files made with the model writer: the format's
// edge cases and hostile files that lie about their counts and sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "HostileModels.h"
#include "MeshChecks.h"
#include "ModelWriter.h"
#include "RecordingRenderer.h"
#include "TestSupport.h"
#include "graphics/ModelLoader.h"

namespace {

using mkmodels::ModelBytes;

// Three vertices on one line along x, so the triangle has no area; these tests look at counts,
// indices and bytes, not at shape. The offset makes the data of two meshes differ: Triangle(0) has
// x 0, 1, 2 and Triangle(10) has 10, 11, 12.
SubMesh Triangle(float offset) {
  SubMesh m;
  for (int i = 0; i < 3; ++i) {
    Vertex v;
    v.position = float3(offset + static_cast<float>(i), 0, 0);
    v.colour = float4(1, 1, 1, 1);
    m.vertices.push_back(v);
  }
  m.indices = {0, 1, 2};
  return m;
}

// Four vertices and six indices against the triangle's three and three, so the expected pairs {3,
// 3} and {4, 6} tell which chunk ended up in which place.
SubMesh Quad() {
  SubMesh m = Triangle(10);
  Vertex v;
  v.position = float3(20, 1, 0);
  m.vertices.push_back(v);
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

// What one file must give. loaded and complete are separate because a damaged file can still
// return a model with the chunks read before the damage: loaded true, complete false.
struct Expect {
  bool loaded;
  bool complete;
  // In file order. A dropped chunk has no entry here, while an empty mesh chunk that was kept
  // appears as {0, 0}.
  std::vector<std::pair<size_t, size_t>> subMeshes;  // (vertices, indices) each
  std::string report;  // a piece of the check report, empty when none
};

TEST(ModelReader, FilesAndWhatTheyGive) {
  const SubMesh a = Triangle(0), b = Quad();
  struct Case {
    const char* name;
    std::string bytes;
    Expect expect;
  };
  // Neither zero nor the mesh tag, so the reader has to step over such a chunk by its size field
  // alone.
  const uint32_t other = 0x41424344;
  // The size field counts what follows the 8-byte chunk header: flags and index count (8), the
  // indices, the vertex count (4), then 72 bytes per vertex. Triangle a gives 8 + 12 + 4 + 216 =
  // 240. With flags 1 no vertices follow, which leaves 24, and the count field does not size the
  // result: the row that writes 5 still expects the 4 vertices of the chunk before. In the
  // wrapping row, 0x038E38E4 * 72 is 2^32 + 32, which 32-bit arithmetic would turn into 32.
  const Case cases[] = {
      {"header only (12 bytes)", ModelBytes().Header().Bytes(), {true, true, {}, ""}},
      {"first tag 0", ModelBytes().Header().End().Mesh(a).Bytes(), {true, true, {}, ""}},
      {"other tag of 20 bytes skipped exactly", ModelBytes().Header().OtherChunk(other, 20).Mesh(a).End().Bytes(),
       {true, true, {{3, 3}}, ""}},
      {"two chunks in file order", ModelBytes().Header().Mesh(a).Mesh(b).End().Bytes(),
       {true, true, {{3, 3}, {4, 6}}, ""}},
      {"flags 1 reuses the previous vertices",
       ModelBytes().Header().Mesh(b).MeshFields(8 + 12 + 4, 1, {3, 2, 1}, 5, {}).End().Bytes(),
       {true, true, {{4, 6}, {4, 3}}, ""}},
      {"no zero tag: ends at the end of the file", ModelBytes().Header().Mesh(a).Bytes(), {true, true, {{3, 3}}, ""}},
      {"a zero tag without a size ends the file", ModelBytes().Header().Mesh(a).U32(0).Bytes(),
       {true, true, {{3, 3}}, ""}},
      {"wrong magic", ModelBytes().Header("kivo").Mesh(a).End().Bytes(), {false, false, {}, "not a model file"}},
      {"empty file", std::string(), {false, false, {}, "not a model file"}},
      {"cut inside the header", ModelBytes().Header().Truncate(8).Bytes(), {true, false, {}, "inside its header"}},
      // Hostile files.
      {"cut inside the vertices: the earlier chunks stay",
       ModelBytes().Header().Mesh(a).Mesh(b).Truncate(12 + 8 + mkmodels::MeshChunkSize(a) + 8 + 20 + 4 + 100).Bytes(),
       {true, false, {{3, 3}}, "vertex count is larger than the bytes left"}},
      {"index count 0xFFFFFFFF: no allocation, dropped",
       ModelBytes().Header().Mesh(a).ChunkHeader(mkmodels::kMeshTag, 20).U32(0).U32(0xFFFFFFFFu).U32(0).End().Bytes(),
       {true, false, {{3, 3}}, "index count is larger than the bytes left"}},
      {"vertex count whose 72-fold wraps 32 bits",
       ModelBytes().Header().ChunkHeader(mkmodels::kMeshTag, 20).U32(0).U32(0).U32(0x038E38E4u).End().Bytes(),
       {true, false, {}, "vertex count is larger than the bytes left"}},
      {"other chunk of size 0xFFFFFFF8 ends the load",
       ModelBytes().Header().Mesh(a).ChunkHeader(other, 0xFFFFFFF8u).Mesh(b).End().Bytes(),
       {true, false, {{3, 3}}, "ends past the end of the file"}},
      {"an index equal to the vertex count drops that sub-mesh only",
       ModelBytes().Header().Mesh(a).MeshFields(8 + 12 + 4 + 3 * 72, 0, {0, 1, 3}, 3, a.vertices).Mesh(b).End().Bytes(),
       {true, false, {{3, 3}, {4, 6}}, "is not below its vertex count 3"}},
      {"flags 1 in the first chunk has no vertices: dropped",
       ModelBytes().Header().MeshFields(24, 1, {0, 1, 2}, 3, {}).Mesh(a).End().Bytes(),
       {true, false, {{3, 3}}, "is not below its vertex count 0"}},
      {"flags 1 after a shorter vertex array: dropped",
       ModelBytes().Header().Mesh(a).MeshFields(24, 1, {0, 2, 3}, 4, {}).End().Bytes(),
       {true, false, {{3, 3}}, "index 3 is not below its vertex count 3"}},
      {"size field disagreeing: read by the fields, reported",
       ModelBytes().Header().MeshFields(999, 0, a.indices, 3, a.vertices).Mesh(b).End().Bytes(),
       {true, true, {{3, 3}, {4, 6}}, "size field says 999 bytes"}},
      {"cut inside a chunk header", ModelBytes().Header().Mesh(a).U32(mkmodels::kMeshTag).Bytes(),
       {true, false, {{3, 3}}, "inside the chunk header"}},
      {"an empty mesh chunk keeps its place", ModelBytes().Header().Mesh(SubMesh()).Mesh(a).End().Bytes(),
       {true, true, {{0, 0}, {3, 3}}, ""}},
  };
  // A failed ASSERT leaves the whole test, so the cases after it do not run; the trace names the
  // one that stopped it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelReadResult result;
    // The capture must begin before Parse and be fetched right after it, so that the text belongs
    // to this case alone.
    testing::internal::CaptureStderr();
    std::unique_ptr<Model> model(
        ModelLoader::GetInstance()->Parse(c.bytes.data(), c.bytes.size(), "fixture.kivo", nullptr, &result));
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_EQ(model != nullptr, c.expect.loaded);
    // Checked before the null test below, so a refused file must also have filled in the result.
    EXPECT_EQ(result.complete, c.expect.complete) << result.problem;
    // An empty piece needs its own branch: find("") succeeds on whatever text there is, so a file
    // that should load silently would pass even with a report.
    if (c.expect.report.empty()) {
      EXPECT_EQ(reports, "");
    } else {
      EXPECT_NE(reports.find(c.expect.report), std::string::npos) << reports;
      EXPECT_NE(reports.find("fixture.kivo"), std::string::npos) << reports;
    }
    if (!model) continue;
    ASSERT_EQ(model->m_subMeshes.size(), c.expect.subMeshes.size());
    for (size_t i = 0; i < c.expect.subMeshes.size(); ++i) {
      EXPECT_EQ(model->m_subMeshes[i].vertices.size(), c.expect.subMeshes[i].first) << "sub-mesh " << i;
      EXPECT_EQ(model->m_subMeshes[i].indices.size(), c.expect.subMeshes[i].second) << "sub-mesh " << i;
    }
    // Parse was given a null renderer, so the model stays CPU only. CheckModel accepts that, since
    // having no pairs at all is one of its two allowed states.
    EXPECT_TRUE(model->m_buffers.empty());
    EXPECT_TRUE(gputest::CheckModel(*model).empty());
  }
}

// Chunks with flags other than 0 draw with the vertex array of the chunk
// before them, as a model of several parts over one array is written: their
// sub-meshes share that array in memory and on the GPU, and what the model
// holds counts it once against every limit.
TEST(ModelReader, SubMeshesThatReuseAVertexArrayShareIt) {
  // 1000 vertices of 72 bytes are 72000 bytes, so one such array fits in 100 KB (102400 bytes) and
  // two do not. The sub-mesh's three indices add 12 bytes.
  SubMesh big;
  big.vertices.resize(1000);
  big.indices = {0, 1, 2};
  SubMesh other = big;
  other.vertices[0].position = float3(1, 2, 3);  // an array of its own
  constexpr uint64_t kArrayBytes = 1000 * sizeof(Vertex), kIndexBytes = 3 * sizeof(uint32_t);
  struct Row {
    const char* what;
    uint64_t cap;            // of mesh data per model
    int reusers;             // chunks after the first that reuse its array
    bool secondArray;        // then a chunk with an array of its own
    size_t subMeshes;        // kept
    uint64_t meshBytes;      // held
    const char* report;      // a piece of the report, or none
  };
  // With the array counted once, 51 parts hold 72000 + 51 * 12 = 72612 bytes and stay under the
  // 100 KB cap; counted per part, the second one would already pass it. In the last row the first
  // array is chunk 0 and its reusers are chunks 1 to 50, so the array that is refused sits in
  // chunk 51.
  const Row rows[] = {
      {"twenty parts over one array", ModelLoader::kDefaultMeshDataCap, 20, false, 21,
       kArrayBytes + 21 * kIndexBytes, nullptr},
      {"fifty parts within a 100 KB cap", 100 * 1024, 50, false, 51, kArrayBytes + 51 * kIndexBytes, nullptr},
      {"a second array past a 100 KB cap", 100 * 1024, 50, true, 51, kArrayBytes + 51 * kIndexBytes,
       "copies.kivo: chunk 51: the model would hold more than 100 KB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ModelBytes file;
    file.Header().Mesh(big);
    // Size 24 is 8 for flags and index count, 12 for three indices and 4 for the vertex count.
    // That count is 0 here, yet the sub-mesh is expected to show all 1000 vertices of the array it
    // reuses.
    for (int i = 0; i < row.reusers; ++i) file.MeshFields(24, 1, {0, 1, 2}, 0, {});
    if (row.secondArray) file.Mesh(other);
    file.End();
    // A loader of its own for each row, because the cap is given at construction and the shared
    // instance should not take on a test's limit.
    ModelLoader loader(row.cap);
    gputest::RecordingRenderer renderer;
    ModelReadResult result;
    testing::internal::CaptureStderr();
    std::unique_ptr<Model> model(loader.Parse(file.Bytes().data(), file.Size(), "copies.kivo", &renderer, &result));
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(model) << reports;
    ASSERT_EQ(model->m_subMeshes.size(), row.subMeshes);
    // For twenty reusers this is 72000 + 21 * 12 = 72252. The refused second array must add
    // nothing.
    EXPECT_EQ(result.meshBytes, row.meshBytes);
    EXPECT_EQ(result.complete, row.report == nullptr) << result.problem;
    if (row.report) {
      EXPECT_NE(reports.find(row.report), std::string::npos) << reports;
    } else {
      EXPECT_EQ(reports, "");
    }
    for (const SubMesh& mesh : model->m_subMeshes) {
      EXPECT_EQ(mesh.vertices.size(), 1000u);
      // Compares the arrays themselves and not their contents; equal copies would pass the size
      // check above but not this one.
      EXPECT_TRUE(mesh.vertices.SharesWith(model->m_subMeshes[0].vertices));
    }
    // One vertex buffer for the shared array, an index buffer per part;
    // released once each.
    EXPECT_EQ(renderer.LiveCount(Kivo::VertexBuffer), 1u);
    // One index buffer for each kept part: 21 in the first row, 51 in the other two.
    EXPECT_EQ(renderer.LiveCount(Kivo::IndexBuffer), row.subMeshes);
    EXPECT_TRUE(gputest::CheckModel(*model).empty());
    // The pairs of all parts refer to the same vertex buffer, so releasing the model has to bring
    // the counts from 1 and 21 down to 0 in the first row.
    model->ReleaseBuffers(&renderer);
    EXPECT_EQ(renderer.LiveCount(Kivo::VertexBuffer), 0u);
    EXPECT_EQ(renderer.LiveCount(Kivo::IndexBuffer), 0u);
  }
  // A changed copy takes an array of its own; the shared one stays as read.
  ModelBytes two;
  two.Header().Mesh(big).MeshFields(24, 1, {0, 1, 2}, 0, {}).End();
  std::unique_ptr<Model> model(ModelLoader::GetInstance()->Parse(two.Bytes().data(), two.Size(), "two", nullptr));
  ASSERT_TRUE(model);
  // Writing through one sub-mesh must separate it first. Otherwise the change would show in each
  // part that draws from the array, which the x of sub-mesh 0 checks below.
  model->m_subMeshes[1].vertices[0].position = float3(9, 9, 9);
  EXPECT_FALSE(model->m_subMeshes[1].vertices.SharesWith(model->m_subMeshes[0].vertices));
  EXPECT_EQ(model->m_subMeshes[0].vertices[0].position.x, 0.0f);
}

TEST(ModelReader, FilesThatWouldCostMoreThanTheirSizeAreCutRefusedOrReported) {
  for (const hostile::ModelCase& c : hostile::Cases(false)) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".kivo";
    ModelBudget budget;
    // Starts the shared budget as if earlier models already held this many bytes, so a case can
    // run into the limit with a small file.
    budget.used = c.budgetUsed;
    gputest::RecordingRenderer renderer;
    ModelReadResult result;
    testing::internal::CaptureStderr();
    std::unique_ptr<Model> model(
        ModelLoader::GetInstance()->Parse(c.bytes.data(), c.bytes.size(), name, &renderer, &result, &budget));
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_EQ(model != nullptr, c.loaded) << reports;
    if (c.report) {
      // The report names the file.
      const size_t at = reports.find(c.report);
      ASSERT_NE(at, std::string::npos) << reports;
      // rfind gives npos when the report is on the first line, and npos + 1 wraps to 0, the start
      // of the text. The search for the file name is thereby limited to the part of that same line
      // before the report.
      const size_t line = reports.rfind('\n', at) + 1;
      EXPECT_NE(reports.substr(line, at - line).find(" : " + name + ": chunk "), std::string::npos) << reports;
    } else {
      EXPECT_EQ(reports, "");
    }
    // What a model holds stays within what its file may cost, and counts
    // against the budget of all models; a refused file made no buffers.
    EXPECT_LE(result.meshBytes, ModelLoader::kCopyMultiple * c.bytes.size());
    // A refused file must leave the budget exactly where it started, or repeated failures would
    // use up room that no model holds.
    EXPECT_EQ(budget.used, c.budgetUsed + (model ? result.meshBytes : 0));
    // A vertex buffer per array in memory, an index buffer per sub-mesh.
    std::set<const void*> arrays;
    // The set folds sub-meshes that share an array into one entry. For a refused file it stays
    // empty, so the check below expects no vertex buffers.
    if (model)
      for (const SubMesh& mesh : model->m_subMeshes) arrays.insert(mesh.vertices.Identity());
    EXPECT_EQ(renderer.LiveCount(Kivo::VertexBuffer), arrays.size());
    EXPECT_EQ(renderer.LiveCount(Kivo::IndexBuffer), model ? model->m_subMeshes.size() : 0u);
    if (model) {
      EXPECT_EQ(model->m_subMeshes.size(), c.subMeshes);
      // The ASSERT above makes c.loaded true here, so the fault must be filled when the case has a
      // report, except for a model that ends with kMaxSubMeshes sub-meshes: there a report is
      // expected but the fault stays empty.
      EXPECT_EQ(result.fault.empty(), !c.report || !c.loaded || c.subMeshes == ModelLoader::kMaxSubMeshes);
    }
  }
}

TEST(ModelReader, KeepsTheDataAndTheWorkingArraysOfTheLastChunk) {
  const SubMesh a = Triangle(0), b = Quad();
  const std::string bytes = ModelBytes().Header().Mesh(a).Mesh(b).End().Bytes();
  std::unique_ptr<Model> model(ModelLoader::GetInstance()->Parse(bytes.data(), bytes.size(), "two", nullptr));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->m_subMeshes.size(), 2u);
  // A byte comparison, so each field of the 3 * 72 = 216 bytes has to come through unchanged, not
  // just the positions.
  EXPECT_EQ(0, std::memcmp(model->m_subMeshes[0].vertices.data(), a.vertices.data(), 3 * sizeof(Vertex)));
  EXPECT_EQ(model->m_subMeshes[1].indices, b.indices);
  // m_mesh holds the arrays of the chunk read last, so after a and b it matches b, the same data
  // as sub-mesh 1.
  EXPECT_EQ(model->m_mesh.indices, b.indices);
  EXPECT_EQ(model->m_mesh.vertices.size(), 4u);
  EXPECT_EQ(model->m_flags, 0u);
}

TEST(ModelReader, OpensFilesThroughTheContentRules) {
  TestSupport::TempDir dir;
  const std::string good = (dir.Path() / "Good.kivo").string();
  ASSERT_TRUE(mkmodels::WriteFile(good, mkmodels::WriteModel({Triangle(0)}), nullptr));
  struct Case {
    std::string path;
    bool loaded;
  };
  // The last path is the temporary directory itself: it exists but is not a file, and must be
  // refused like the missing one, with the path in the report.
  const Case cases[] = {{good, true}, {(dir.Path() / "Missing.kivo").string(), false}, {dir.Str(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    std::unique_ptr<Model> model(ModelLoader::GetInstance()->Load(c.path));
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_EQ(model != nullptr, c.loaded);
    if (!c.loaded) {
      EXPECT_NE(reports.find(c.path), std::string::npos) << reports;
    }
    if (model) {
      EXPECT_TRUE(model->m_buffers.empty());  // no graphics system yet: CPU only
    }
  }
  EXPECT_EQ(ModelLoader::GetInstance(), ModelLoader::GetInstance());
}

}  // namespace
