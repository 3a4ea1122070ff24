// The model tool's text source: what it accepts and the mistakes it refuses
// before any file is written.
#include <gtest/gtest.h>

#include "ModelSource.h"

namespace {

// A mistake may surface while parsing, with its line number, or only while building, when the
// finished size or vertex count is known. Each case runs both steps and looks at the one error
// string they share.
TEST(ModelSource, ParsesAndRefuses) {
  struct Case {
    const char* name;
    const char* text;
    std::string error;  // empty: parses and builds
  };
  // In the box case, a width of 1 centred on 0.3 spans -0.2 to 0.8 and passes the nominal edge at
  // 0.5. In the budget case, the box has 4 vertices on each of 6 faces, 24 against the 10 allowed.
  const Case cases[] = {
      {"a box", "model A\nbox size 1 1 1\n", ""},
      {"every part", "model A\nsize 2 2 2\nbox size 1 1 1\nbevelbox size 1 1 1 bevel 0.1\nchunk\n"
                     "cylinder radius 0.5 height 1 top 0.2\ntube radius 0.5 inner 0.3 height 1\n"
                     "sphere radius 1\ntorus radius 0.8 tube 0.2\n", ""},
      {"twin, array and around", "model A\nsize 4 1 4\nbox at 1 0 1 size 0.2 0.2 0.2 twin array 2 2 0.5 0.5 around 4\n", ""},
      {"part before a model", "box size 1 1 1\n", "line 1: 'box' before the first model line"},
      {"unknown word", "model A\nblob\n", "line 2: unknown word 'blob'"},
      {"unknown option", "model A\nbox colour 1 1 1 1 shiny\n", "line 2: unknown option 'shiny' for box"},
      {"bad number", "model A\nbox size 1 x 1\n", "line 2: bad value for 'size'"},
      {"negative scale would mirror", "model A\nsphere scale -1 1 1\n", "line 2: bad value for 'scale'"},
      {"inner past the radius", "model A\ntube radius 0.3 inner 0.4\n", "line 2: inner must be below radius"},
      {"outside its box", "model A\nbox at 0.3 0 0 size 1 1 1\n", "lies outside its 1 x 1 x 1 box"},
      {"over its budget", "model A\nbudget 10\nbox size 1 1 1\n", "A: 24 vertices, over its budget of 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<mkmodels::ModelSource> models;
    std::string error;
    bool ok = mkmodels::ParseModels(c.text, models, error);
    std::vector<SubMesh> meshes;
    // The short circuit stops at the first failure: after a failed parse nothing is built, and a
    // later model cannot replace the error being checked.
    for (const auto& m : models) ok = ok && mkmodels::BuildModel(m, meshes, error);
    if (c.error.empty()) {
      EXPECT_TRUE(ok) << error;
      EXPECT_FALSE(meshes.empty());
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST(ModelSource, ChunksAndPlacement) {
  std::vector<mkmodels::ModelSource> models;
  std::string error;
  ASSERT_TRUE(mkmodels::ParseModels("model Two\nsize 2 1 1\nbox at 0.5 0 0 size 1 1 1\nchunk\n"
                                    "box at -0.5 0 0 size 1 1 1 twin\n",
                                    models, error))
      << error;
  ASSERT_EQ(models.size(), 1u);
  ASSERT_EQ(models[0].chunks.size(), 2u);
  EXPECT_EQ(models[0].chunks[1].size(), 2u);  // the part and its twin
  std::vector<SubMesh> meshes;
  ASSERT_TRUE(mkmodels::BuildModel(models[0], meshes, error)) << error;
  ASSERT_EQ(meshes.size(), 2u);
  // Divided by the nominal size: the first box spans x 0 .. 0.5 of the unit box.
  float lo = 1, hi = -1;
  // The starting values lie outside the expected range on the wrong side, so the first vertex
  // replaces both. The box spans 0 to 1 before the division by the nominal width 2, hence 0 to
  // 0.5.
  for (const Vertex& v : meshes[0].vertices) lo = std::min(lo, v.position.x), hi = std::max(hi, v.position.x);
  EXPECT_FLOAT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 0.5f);
  // Normals stay unit length and bitangents are normal x tangent.
  for (const Vertex& v : meshes[1].vertices) {
    // The nominal size 2 x 1 x 1 is not uniform, so a normal scaled along with the positions could
    // lose its unit length.
    EXPECT_NEAR(v.normal.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR((v.normal.Cross(v.tangent) - v.bitangent).Length(), 0.0f, 1e-6f);
  }
}

}  // namespace
