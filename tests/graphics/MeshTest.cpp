// Models and the mesh table against the recording renderer: one buffer pair
// per sub-mesh in order, the bytes they are made from, and their release.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ModelWriter.h"
#include "RecordingRenderer.h"
#include "graphics/GeometryGenerator.h"
#include "graphics/ModelLoader.h"

namespace {

using gputest::RecordingRenderer;

SubMesh Fan(uint32_t vertices) {
  SubMesh m;
  for (uint32_t i = 0; i < vertices; ++i) {
    Vertex v;
    v.position = float3(static_cast<float>(i), static_cast<float>(i * i), 1.0f);
    m.vertices.push_back(v);
  }
  for (uint32_t i = 1; i + 1 < vertices; ++i) m.indices.insert(m.indices.end(), {0, i, i + 1});
  return m;
}

TEST(Model, ThreeChunksGiveThreeBufferPairsInOrder) {
  const std::vector<SubMesh> meshes = {Fan(3), Fan(5), Fan(4)};
  const std::string bytes = mkmodels::WriteModel(meshes);
  RecordingRenderer renderer;
  std::unique_ptr<Model> model(ModelLoader::GetInstance()->Parse(bytes.data(), bytes.size(), "three", &renderer));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->m_subMeshes.size(), 3u);
  ASSERT_EQ(model->m_buffers.size(), 3u);
  const auto vbs = renderer.CallsNamed("CreateVertexBuffer");
  const auto ibs = renderer.CallsNamed("CreateIndexBuffer");
  ASSERT_EQ(vbs.size(), 3u);
  ASSERT_EQ(ibs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SubMesh& m = meshes[i];
    EXPECT_EQ(vbs[i].values[0], Kivo::Immutable);
    EXPECT_EQ(vbs[i].values[1], static_cast<int64_t>(72 * m.vertices.size()));
    EXPECT_EQ(ibs[i].values[0], Kivo::Immutable);
    EXPECT_EQ(ibs[i].values[1], static_cast<int64_t>(4 * m.indices.size()));
    ASSERT_EQ(vbs[i].bytes.size(), 72 * m.vertices.size());
    EXPECT_EQ(0, std::memcmp(vbs[i].bytes.data(), m.vertices.data(), vbs[i].bytes.size()));
    ASSERT_EQ(ibs[i].bytes.size(), 4 * m.indices.size());
    EXPECT_EQ(0, std::memcmp(ibs[i].bytes.data(), m.indices.data(), ibs[i].bytes.size()));
    // Pair i holds sub-mesh i: the handles the creations handed out, lowest
    // free index first.
    EXPECT_EQ(model->m_buffers[i].vertexBuffer, vbs[i].handle);
    EXPECT_EQ(model->m_buffers[i].indexBuffer, ibs[i].handle);
    EXPECT_EQ(model->m_buffers[i].vertexBuffer, Kivo::ResourceHandle(Kivo::VertexBuffer, static_cast<int32_t>(i)));
    EXPECT_EQ(model->GetIndexCount(static_cast<uint32_t>(i)), m.indices.size());
  }
  // Vertex then index buffer, sub-mesh by sub-mesh.
  const auto& calls = renderer.Calls();
  ASSERT_EQ(calls.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(calls[i].name, i % 2 ? "CreateIndexBuffer" : "CreateVertexBuffer");
}

TEST(Model, IndexCountAndEmptySubMeshes) {
  RecordingRenderer renderer;
  Model model;
  GeometryGenerator::CreateBox(1, 1, 1, model.m_mesh);
  model.m_subMeshes.push_back(model.m_mesh);
  EXPECT_EQ(model.CreateBuffers(&renderer), 1u);
  EXPECT_EQ(model.GetIndexCount(0), 36u);
  EXPECT_EQ(model.GetIndexCount(5), 0u);
  EXPECT_EQ(model.GetIndexCount(1), 0u);

  // An empty sub-mesh creates nothing and keeps an invalid pair in its place.
  struct Case {
    const char* name;
    SubMesh mesh;
  };
  SubMesh noIndices = Fan(3);
  noIndices.indices.clear();
  const Case cases[] = {{"no vertices, no indices", SubMesh()}, {"vertices without indices", noIndices}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.ClearCalls();
    model.m_subMeshes.push_back(c.mesh);
    const uint32_t count = model.CreateBuffers(&renderer);
    EXPECT_EQ(count, model.m_subMeshes.size());
    EXPECT_EQ(renderer.Calls().size(), 0u);
    ASSERT_EQ(model.m_buffers.size(), model.m_subMeshes.size());
    EXPECT_FALSE(model.m_buffers.back().vertexBuffer.IsValid());
    EXPECT_FALSE(model.m_buffers.back().indexBuffer.IsValid());
  }
  // A null renderer (tools, tests) makes no pairs at all.
  Model cpuOnly;
  cpuOnly.m_subMeshes.push_back(Fan(3));
  EXPECT_EQ(cpuOnly.CreateBuffers(nullptr), 1u);
  EXPECT_TRUE(cpuOnly.m_buffers.empty());

  model.Clear();
  EXPECT_TRUE(model.m_subMeshes.empty());
  EXPECT_TRUE(model.m_buffers.empty());
  EXPECT_TRUE(model.m_mesh.vertices.empty());
}

TEST(MeshTable, InsertFindAndReleaseAll) {
  RecordingRenderer renderer;
  MeshTable table;
  auto make = [&](uint32_t subMeshes) {
    Model* m = new Model();
    for (uint32_t i = 0; i < subMeshes; ++i) {
      m->m_subMeshes.push_back(Fan(3 + i));
      m->CreateBuffers(&renderer);
    }
    return m;
  };
  Model* cube = make(1);
  Model* player = make(2);
  EXPECT_TRUE(table.Insert("Cube", cube));
  EXPECT_TRUE(table.Insert("Player", player));
  // A second model under a taken name is not entered; the caller keeps it.
  std::unique_ptr<Model> rival(make(1));
  EXPECT_FALSE(table.Insert("Cube", rival.get()));
  EXPECT_EQ(table.Find("Cube"), cube);
  EXPECT_EQ(table.Find("Player"), player);
  EXPECT_EQ(table.Find("Nothing"), nullptr);
  EXPECT_EQ(table.Size(), 2u);
  EXPECT_EQ(renderer.LiveCount(Kivo::VertexBuffer), 4u);

  renderer.ClearCalls();
  table.ReleaseAll(&renderer);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Find("Cube"), nullptr);
  // Two buffers per pair of the entered models: 3 pairs.
  EXPECT_EQ(renderer.Count("ReleaseResource"), 6u);
  EXPECT_EQ(renderer.LiveCount(Kivo::VertexBuffer), 1u);  // the rival's, still owned by its maker
  EXPECT_EQ(renderer.LiveCount(Kivo::IndexBuffer), 1u);
  EXPECT_TRUE(renderer.IsLive(rival->m_buffers[0].vertexBuffer));
}

TEST(RecordingRenderer, HandsOutHandlesLikeTheBackEnd) {
  RecordingRenderer renderer;
  Kivo::ResourceHandle a, b, c;
  renderer.CreateVertexBuffer(a, Kivo::Immutable, 72, nullptr);
  renderer.CreateVertexBuffer(b, Kivo::Immutable, 72, nullptr);
  renderer.CreateIndexBuffer(c, Kivo::Immutable, 4, nullptr);
  EXPECT_EQ(a, Kivo::ResourceHandle(Kivo::VertexBuffer, 0));
  EXPECT_EQ(b, Kivo::ResourceHandle(Kivo::VertexBuffer, 1));
  EXPECT_EQ(c, Kivo::ResourceHandle(Kivo::IndexBuffer, 0));
  renderer.ReleaseResource(a);
  EXPECT_FALSE(a.IsValid());
  Kivo::ResourceHandle d;
  renderer.CreateVertexBuffer(d, Kivo::Dynamic, 32, nullptr);
  EXPECT_EQ(d, Kivo::ResourceHandle(Kivo::VertexBuffer, 0));  // lowest free index
  Kivo::ResourceHandle again = b;
  renderer.CreateVertexBuffer(again, Kivo::Dynamic, 64, nullptr);
  EXPECT_EQ(again, b);  // a valid handle of the same type is rebuilt in place
  EXPECT_EQ(renderer.LiveCount(Kivo::VertexBuffer), 2u);
}

}  // namespace
