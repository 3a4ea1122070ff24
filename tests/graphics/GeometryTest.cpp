// The built-in meshes: counts and key vertices of each generator operation,
// arguments below the limits, and what every mesh the game draws must
// satisfy (the primitives and the shipped models alike).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <filesystem>
#include <functional>

#include "MeshChecks.h"
#include "TestSupport.h"
#include "graphics/GeometryGenerator.h"
#include "graphics/ModelLoader.h"

namespace {

using Make = std::function<void(SubMesh&)>;

// Allows 1e-5 per component, so rounding in the generators passes; what labels the failing vertex,
// since one case may check several.
void ExpectNear3(const float3& got, const float3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Compares alpha as well, which matters because some generators fade all four channels and others
// keep alpha at 1.
void ExpectColour(const float4& got, const float4& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
  EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

// Each row builds one mesh, compares its exact counts, then runs its own check on chosen vertices.
// The checks index by fixed positions, so they depend on the order in which a generator emits its
// vertices.
TEST(GeometryGenerator, CountsAndKeyVertices) {
  struct Case {
    const char* name;
    Make make;
    size_t vertices, indices;
    std::function<void(const SubMesh&)> check;
  };
  const Case cases[] = {
      {"box 1 1 1", [](SubMesh& m) { GeometryGenerator::CreateBox(1, 1, 1, m); }, 24, 36,
       [](const SubMesh& m) {
         // The 24 vertices are four for each of six faces, so corners are repeated rather than
         // shared, and 36 indices are two triangles a face.
         ExpectNear3(m.vertices[0].position, float3(-0.5f, -0.5f, -0.5f), "box vertex 0");
         ExpectColour(m.vertices[0].colour, float4(1, 1, 1, 1), "box vertex 0 white");
         EXPECT_EQ(m.vertices[0].uv.x, 0.0f);
         EXPECT_EQ(m.vertices[0].uv.y, 1.0f);
         ExpectNear3(m.vertices[2].position, float3(0.5f, 0.5f, -0.5f), "box vertex 2");
         ExpectColour(m.vertices[2].colour, float4(1, 0, 0, 1), "box vertex 2 red");
         // A corner keeps its colour on every face: (-w, +h, +d) is yellow.
         for (const Vertex& v : m.vertices)
           if (v.position.x < 0 && v.position.y > 0 && v.position.z > 0)
             ExpectColour(v.colour, float4(1, 1, 0, 1), "yellow corner");
       }},
      {"sphere 1 20 20", [](SubMesh& m) { GeometryGenerator::CreateSphere(1, 20, 20, m); }, 401, 2280,
       [](const SubMesh& m) {
         // 401 vertices are two poles plus 19 rings of 21, where 20 slices need one more vertex to
         // close the ring. The indices are 2 * 20 * 3 for the pole fans and 18 * 20 * 6 between
         // the rings, 2280 in all.
         ExpectNear3(m.vertices[0].position, float3(0, 1, 0), "top pole");
         ExpectColour(m.vertices[0].colour, float4(1, 1, 1, 1), "top pole white");
         ExpectNear3(m.vertices.back().position, float3(0, -1, 0), "bottom pole");
         ExpectColour(m.vertices.back().colour, float4(0, 0, 0, 0), "bottom pole colour");
         // Ring i = 10 (vertices 1 + 9 * 21 ..) lies in the plane y = 0 and
         // has 1 - 11 / 20 in every channel.
         for (size_t j = 0; j <= 20; ++j) {
           // Ring i starts at 1 + (i - 1) * 21 because the top pole takes index 0; ring 10 is
           // therefore vertices 190 to 210.
           const Vertex& v = m.vertices[1 + 9 * 21 + j];
           EXPECT_NEAR(v.position.y, 0.0f, 1e-6f);
           ExpectColour(v.colour, float4(0.45f, 0.45f, 0.45f, 0.45f), "ring 10 colour");
         }
       }},
      {"geosphere 1 0", [](SubMesh& m) { GeometryGenerator::CreateGeosphere(1, 0, m); }, 12, 60,
       [](const SubMesh& m) {
         // With no subdivision this is the plain icosahedron: 12 vertices and 20 triangles, each
         // vertex on the sphere of radius 1.
         for (const Vertex& v : m.vertices) EXPECT_NEAR(v.position.Length(), 1.0f, 1e-5f);
         ExpectColour(m.vertices.back().colour, float4(0, 0, 0, 1), "last vertex black");
       }},
      {"geosphere 1 2", [](SubMesh& m) { GeometryGenerator::CreateGeosphere(1, 2, m); }, 480, 960, nullptr},
      {"geosphere 1 9 (as 1 5)", [](SubMesh& m) { GeometryGenerator::CreateGeosphere(1, 9, m); }, 30720, 61440,
       [](const SubMesh& m) {
         // Subdivision stops at 5, so asking for 9 must give the same mesh. Each level multiplies
         // the triangles by four: 20 * 4^5 = 20480 triangles, or 61440 indices.
         SubMesh five;
         GeometryGenerator::CreateGeosphere(1, 5, five);
         // Must stay fatal: memcmp below reads as many bytes from both lists, and a shorter one
         // would be read past its end.
         ASSERT_EQ(five.vertices.size(), m.vertices.size());
         EXPECT_EQ(0, std::memcmp(five.vertices.data(), m.vertices.data(), m.vertices.size() * sizeof(Vertex)));
         EXPECT_EQ(five.indices, m.indices);
       }},
      {"cylinder 0.5 0.5 1 20 20", [](SubMesh& m) { GeometryGenerator::CreateCylinder(0.5f, 0.5f, 1, 20, 20, m); },
       485, 2520,
       [](const SubMesh& m) {
         // The side comes first, 21 rings of 21 vertices, and equal radii make its normals level.
         // The caps follow with 22 vertices each, so 441 + 44 = 485, and vertex 441 is the first
         // of the top cap.
         for (size_t i = 0; i < 21 * 21; ++i) EXPECT_NEAR(m.vertices[i].normal.y, 0.0f, 1e-6f) << "side " << i;
         ExpectColour(m.vertices[21 * 21].colour, float4(0, 0, 0, 1), "top cap colour");
         ExpectColour(m.vertices.back().colour, float4(1, 1, 1, 1), "bottom cap colour");
         EXPECT_NEAR(m.vertices.back().position.y, -0.5f, 1e-6f);
       }},
      {"grid 1 1 10 10", [](SubMesh& m) { GeometryGenerator::CreateGrid(1, 1, 10, 10, m); }, 100, 486,
       [](const SubMesh& m) {
         // Vertices run row by row from -x, +z to +x, -z. Ten rows and columns of vertices enclose
         // 9 * 9 cells of six indices, which gives 486.
         ExpectNear3(m.vertices[0].position, float3(-0.5f, 0, 0.5f), "first grid corner");
         ExpectNear3(m.vertices[99].position, float3(0.5f, 0, -0.5f), "last grid corner");
         // The colour falls by a tenth a row, from 1 - 1 / 10 in row 0 to 1 - 10 / 10 in row 9,
         // whose first vertex is 90.
         ExpectColour(m.vertices[0].colour, float4(0.9f, 0.9f, 0.9f, 1), "row 0");
         ExpectColour(m.vertices[90].colour, float4(0, 0, 0, 1), "row 9");
       }},
      {"quad", [](SubMesh& m) { GeometryGenerator::CreateFullscreenQuad(m); }, 4, 6,
       [](const SubMesh& m) {
         // The corners are at -1 and 1, the edges of clip space, so the quad fills the view
         // without a transform; v is 0 at the top.
         ExpectNear3(m.vertices[1].position, float3(-1, 1, 0), "top-left corner");
         EXPECT_EQ(m.vertices[1].uv.x, 0.0f);
         EXPECT_EQ(m.vertices[1].uv.y, 0.0f);
         ExpectNear3(m.vertices[3].position, float3(1, -1, 0), "bottom-right corner");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubMesh mesh;
    mesh.vertices.resize(3);  // results replace what the lists held
    mesh.indices = {7};
    c.make(mesh);
    // The counts are fatal so that no check below indexes past the end of a mesh that came out too
    // small.
    ASSERT_EQ(mesh.vertices.size(), c.vertices);
    ASSERT_EQ(mesh.indices.size(), c.indices);
    for (const Vertex& v : mesh.vertices) EXPECT_EQ(v.bitangent.Length(), 0.0f);
    // A row may pass nullptr for its check; calling an empty std::function would throw.
    if (c.check) c.check(mesh);
  }
}

// Rejected arguments must clear the lists, not just leave them alone, and must be reported on
// stderr. The mesh is filled beforehand so that a generator returning early without clearing it
// fails here.
TEST(GeometryGenerator, ArgumentsBelowTheLimitsLeaveTheMeshEmpty) {
  const std::pair<const char*, Make> cases[] = {
      {"sphere 0 slices", [](SubMesh& m) { GeometryGenerator::CreateSphere(1, 0, 20, m); }},
      {"sphere 1 stack", [](SubMesh& m) { GeometryGenerator::CreateSphere(1, 20, 1, m); }},
      {"sphere 0 stacks", [](SubMesh& m) { GeometryGenerator::CreateSphere(1, 20, 0, m); }},
      {"cylinder 0 slices", [](SubMesh& m) { GeometryGenerator::CreateCylinder(1, 1, 1, 0, 5, m); }},
      {"cylinder 0 stacks", [](SubMesh& m) { GeometryGenerator::CreateCylinder(1, 1, 1, 5, 0, m); }},
      {"grid 1 row", [](SubMesh& m) { GeometryGenerator::CreateGrid(1, 1, 1, 10, m); }},
      {"grid 0 columns", [](SubMesh& m) { GeometryGenerator::CreateGrid(1, 1, 10, 0, m); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SubMesh mesh;
    mesh.vertices.resize(2);
    mesh.indices = {0, 1, 1};
    testing::internal::CaptureStderr();
    c.second(mesh);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_TRUE(mesh.indices.empty());
    EXPECT_NE(report.find("make no"), std::string::npos) << report;
  }
  // The smallest valid arguments still make sound meshes.
  SubMesh sphere, cylinder, grid;
  // One slice, two stacks and a 2 by 2 grid sit right at the limits: one stack or one grid row is
  // refused above.
  GeometryGenerator::CreateSphere(1, 1, 2, sphere);
  GeometryGenerator::CreateCylinder(1, 1, 1, 1, 1, cylinder);
  GeometryGenerator::CreateGrid(1, 1, 2, 2, grid);
  // CheckMesh returns a list of faults, so an empty list is a pass.
  for (const SubMesh* m : {&sphere, &cylinder, &grid}) EXPECT_TRUE(gputest::CheckMesh(*m, false).empty());
}

// Gathers the primitives and every submesh of the shipped models into one named list, then puts
// them all through the same check.
TEST(GeometryGenerator, EveryDrawnMeshIsSound) {
  std::vector<std::pair<std::string, SubMesh>> meshes(6);
  GeometryGenerator::CreateBox(1, 1, 1, meshes[0].second);
  GeometryGenerator::CreateFullscreenQuad(meshes[1].second);
  GeometryGenerator::CreateGrid(1, 1, 10, 10, meshes[2].second);
  GeometryGenerator::CreateSphere(1, 20, 20, meshes[3].second);
  GeometryGenerator::CreateGeosphere(1, 2, meshes[4].second);
  GeometryGenerator::CreateCylinder(0.5f, 0.5f, 1, 20, 20, meshes[5].second);
  // The order must match the slots filled above, or a fault is reported under the wrong mesh's
  // name.
  const char* names[] = {"Cube", "Quad", "Grid", "Sphere", "GeoShpere", "Cylinder"};
  for (int i = 0; i < 6; ++i) meshes[static_cast<size_t>(i)].first = names[i];
  // A cone and other sizes wind the same way.
  meshes.emplace_back("cone", SubMesh());
  GeometryGenerator::CreateCylinder(1, 0.25f, 2, 12, 3, meshes.back().second);
  meshes.emplace_back("box 2 3 4", SubMesh());
  GeometryGenerator::CreateBox(2, 3, 4, meshes.back().second);

  namespace fs = std::filesystem;
  size_t models = 0;
  for (const auto& entry : fs::directory_iterator(TestSupport::GameDir() / "models")) {
    // The comparison is case-sensitive, so a file ending in .KIVO would be skipped and not
    // counted.
    if (entry.path().extension() != ".kivo") continue;
    ModelReadResult result;
    // The unique_ptr takes over the loaded model and deletes it at the end of each pass, so its
    // submeshes are copied into the list.
    std::unique_ptr<Model> model(ModelLoader::GetInstance()->Load(entry.path().string(), nullptr, &result));
    ASSERT_TRUE(model) << entry.path();
    // A model can come back non-null and still be incomplete, so both are tested.
    EXPECT_TRUE(result.complete) << entry.path() << ": " << result.problem;
    for (size_t i = 0; i < model->m_subMeshes.size(); ++i)
      meshes.emplace_back(entry.path().stem().string() + " " + std::to_string(i), model->m_subMeshes[i]);
    ++models;
  }
  // Keeps an empty or partly filled folder from passing unnoticed; the number has to change when a
  // model is added or removed.
  EXPECT_EQ(models, 10u);
  for (const auto& m : meshes) {
    SCOPED_TRACE(m.first);
    const auto faults = gputest::CheckMesh(m.second);
    // ADD_FAILURE doesn't stop the test, so one run lists every fault of every mesh.
    for (const auto& f : faults) ADD_FAILURE() << f;
  }
}

}  // namespace
