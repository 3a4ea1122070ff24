// The game's models and textures: the committed files equal a fresh build of
// their tools, they keep the content rules the shaders and levels rely on,
// and the vtool commands over them work (draw-meshes writes its picture to
// the build folder's artifacts/ for a look).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <stb/stb_image.h>

#include "Canvas.h"
#include "TestSupport.h"
#include "graphics/ModelLoader.h"

namespace {

namespace fs = std::filesystem;

// Must not depend on the working directory: ModelInfoCommand and DrawMeshesPicture change it
// before they run a tool from here.
const fs::path kBin = fs::path(VANTOREL_BINARY_DIR) / "bin";

// The quotes keep a path with spaces as one argument of the command line. The path itself must
// hold no single quote, which would end the argument early.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Paths come back relative to the root and with forward slashes, so the sets of two different
// roots can be compared directly and joined to either root again. Directories are not listed, so
// an empty one goes unnoticed. A root that does not exist throws.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).generic_string());
  return files;
}

// The pixels have four bytes each whatever the file held; channelsInFile keeps the file's own
// count, so a test can still tell an RGBA file from one that was widened on loading.
struct Image {
  int width = 0, height = 0, channelsInFile = 0;
  std::vector<uint8_t> rgba;
};

// Copies the pixels into the vector and frees stb's buffer at once, so the result owns its memory.
// A file that cannot be decoded gives an empty rgba rather than an error; callers find out through
// their checks of size or pixels.
Image Decode(const fs::path& path) {
  Image image;
  // The last argument makes stb convert to four channels, while channelsInFile still receives the
  // count stored in the file.
  stbi_uc* data = stbi_load(path.string().c_str(), &image.width, &image.height, &image.channelsInFile, 4);
  if (data) {
    // The casts come before the multiplication so that the byte count is worked out in size_t and
    // not in int.
    image.rgba.assign(data, data + static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
    stbi_image_free(data);
  }
  return image;
}

TEST(GameContent, CommittedModelsEqualAFreshBuild) {
  TestSupport::TempDir out;
  int status = -1;
  const std::string log = TestSupport::RunCommand(Quote(kBin / "mkmodels") + " --source " +
                                                      Quote(TestSupport::SourceDir() / "tools/mkmodels/models.txt") +
                                                      " --out " + Quote(out.Path()),
                                                  &status);
  // A failed tool stops the test here with its output shown, before a half-filled folder could be
  // compared.
  ASSERT_EQ(0, status) << log;
  const fs::path committed = TestSupport::GameDir() / "models";
  // Comparing the sets of names catches a model missing from either side. It has to be an ASSERT:
  // the loop below reads the same name from both folders and relies on it being there.
  ASSERT_EQ(FilesUnder(out.Path()), FilesUnder(committed)) << "run: cmake --build <build> --target game_models";
  // Models are compared byte for byte, so the tool has to write the same bytes for the same source
  // on each run.
  for (const std::string& f : FilesUnder(out.Path()))
    EXPECT_EQ(TestSupport::ReadFile(out.Path() / f), TestSupport::ReadFile(committed / f))
        << f << " differs from a fresh build (cmake --build <build> --target game_models)";
}

TEST(GameContent, CommittedTexturesEqualAFreshBuild) {
  TestSupport::TempDir out;
  int status = -1;
  const std::string log = TestSupport::RunCommand(Quote(kBin / "mktextures") + " --out " + Quote(out.Path()), &status);
  ASSERT_EQ(0, status) << log;
  const fs::path committed = TestSupport::GameDir() / "textures";
  ASSERT_EQ(FilesUnder(out.Path()), FilesUnder(committed)) << "run: cmake --build <build> --target game_textures";
  // By size and decoded pixels: another PNG encoder may pack them otherwise.
  for (const std::string& f : FilesUnder(out.Path())) {
    const Image fresh = Decode(out.Path() / f), kept = Decode(committed / f);
    EXPECT_EQ(fresh.width, kept.width) << f;
    EXPECT_EQ(fresh.height, kept.height) << f;
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the pixel
    // data.
    EXPECT_TRUE(fresh.rgba == kept.rgba) << f << " differs from a fresh build";
  }
}

TEST(GameContent, TexturesKeepTheContentRules) {
  // Path below textures/, then width and height. The keys also serve as the full list of files
  // allowed there, so a new texture needs a row here.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"normal/Periwinkle.png", {64, 64}},         {"normal/PlayerArmor.png", {256, 256}},
      {"normal/BallShell.png", {256, 256}},        {"normal/CrateWood.png", {256, 256}},
      {"normal/CrateNormal.png", {256, 256}},      {"normal/FloorTiles.png", {512, 512}},
      {"normal/FloorTilesNormal.png", {512, 512}}, {"normal/WallPanels.png", {512, 512}},
      {"normal/WallPanelsNormal.png", {512, 512}}, {"normal/Concrete.png", {256, 256}},
      {"normal/PlatformDeck.png", {512, 512}},     {"normal/PlatformDeckNormal.png", {512, 512}},
      {"emissive/NoGlow.png", {16, 16}},           {"emissive/itstheremixtoemissives.png", {256, 256}},
      {"emissive/PlayerGlow.png", {256, 256}},     {"emissive/BallGlow.png", {256, 256}},
      {"emissive/BeaconGlow.png", {256, 256}},     {"emissive/PadGlow.png", {256, 256}},
      {"emissive/TrimGlow.png", {256, 256}},       {"loading/LoadingScreen.png", {1366, 768}},
  };
  const fs::path root = TestSupport::GameDir() / "textures";
  std::set<std::string> names;
  for (const auto& e : expected) names.insert(e.first);
  EXPECT_EQ(FilesUnder(root), names);
  // Adds up the sizes of the files on disk, not of the decoded pixels, for the limit of 4 MiB
  // (4194304 bytes) in all.
  uintmax_t total = 0;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.first);
    const fs::path path = root / e.first;
    total += fs::file_size(path);
    const Image image = Decode(path);
    ASSERT_EQ(image.width, e.second.first);
    ASSERT_EQ(image.height, e.second.second);
    EXPECT_EQ(image.channelsInFile, 4);  // RGBA: a grey PNG would load grey in every channel
    bool opaque = true;
    // Alpha is the fourth byte of a pixel, so the walk starts at 3 and steps by 4; a single value
    // below 255 clears the flag for good.
    for (size_t i = 3; i < image.rgba.size(); i += 4) opaque = opaque && image.rgba[i] == 255;
    EXPECT_TRUE(opaque);
    // rfind with position 0 can match only at the start, so this is a prefix test. The loading
    // screen has the size 1366 x 768 and is left out of the power-of-two rule.
    if (e.first.rfind("loading/", 0) != 0) {
      // A power of two shares no bit with the number before it: 256 & 255 is 0, while 1366 & 1365
      // is 1364.
      EXPECT_EQ(image.width & (image.width - 1), 0);
      EXPECT_EQ(image.height & (image.height - 1), 0);
    }
  }
  EXPECT_LT(total, 4u * 1024u * 1024u);
  const Image flat = Decode(root / "normal/Periwinkle.png");
  // 128, 128, 255 is the normal that points straight out of the surface, the same value NormalMap
  // gives flat ground in the test below. The number printed on failure is the pixel's index, hence
  // i / 4.
  for (size_t i = 0; i < flat.rgba.size(); i += 4)
    ASSERT_TRUE(flat.rgba[i] == 128 && flat.rgba[i + 1] == 128 && flat.rgba[i + 2] == 255) << i / 4;
  const Image none = Decode(root / "emissive/NoGlow.png");
  // The bytes are promoted to int before they are added, so the sum cannot wrap round to 0: it is
  // 0 only if red, green and blue all are.
  for (size_t i = 0; i < none.rgba.size(); i += 4) ASSERT_EQ(none.rgba[i] + none.rgba[i + 1] + none.rgba[i + 2], 0);
}

TEST(GameContent, NormalMapsLeanAwayFromRisingHeights) {
  // A ridge running along u at row 32, and a ramp rising along u.
  mktextures::Canvas ridge(64, 64);
  // The height is 8 at row 32 and drops by 1 per row to 0 at rows 24 and 40. Rows 28 and 36, read
  // below, lie halfway up the two slopes with height 4, and row 50 lies on the flat.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ridge.HeightAt(x, y) = std::max(0.0f, 8.0f - std::fabs(static_cast<float>(y) - 32.0f));
  const std::vector<uint8_t> n = ridge.NormalMap(1.0f);
  // Four bytes per texel and 64 texels per row; c picks red (0), green (1) or blue (2). It takes
  // the pixels as a parameter so that both maps can use it.
  auto at = [&](const std::vector<uint8_t>& p, int x, int y, int c) { return static_cast<int>(p[(y * 64 + x) * 4 + c]); };
  // Above the ridge (smaller v) the surface rises along +v: the normal leans
  // to -v (green below 128); below it leans to +v. Red stays flat.
  EXPECT_LT(at(n, 10, 28, 1), 128);
  EXPECT_GT(at(n, 10, 36, 1), 128);
  // The ridge's height does not change along u, so red has to stay at its middle value even on the
  // slope.
  EXPECT_EQ(at(n, 10, 28, 0), 128);
  EXPECT_EQ(at(n, 10, 50, 1), 128);  // flat ground
  EXPECT_EQ(at(n, 10, 50, 2), 255);
  mktextures::Canvas ramp(64, 64);
  // Rises by 0.25 per column from 0 at x = 16 to 7.75 at x = 47. Column 30, read below, is well
  // inside the ramp, away from the jump back to 0 at x = 48.
  for (int y = 0; y < 64; ++y)
    for (int x = 16; x < 48; ++x) ramp.HeightAt(x, y) = static_cast<float>(x - 16) * 0.25f;
  const std::vector<uint8_t> r = ramp.NormalMap(1.0f);
  EXPECT_LT(at(r, 30, 10, 0), 128);  // rising along +u: leans to -u
  EXPECT_EQ(at(r, 30, 10, 1), 128);
}

TEST(GameContent, ModelsKeepTheirBudgetsAndBoxes) {
  // The exact number of sub-meshes, then the most vertices the whole model may have, summed over
  // its sub-meshes: the Player's two share 3000.
  const std::map<std::string, std::pair<size_t, size_t>> expected = {
      {"Player", {2, 3000}}, {"Ball", {1, 1500}},     {"Crate", {1, 1500}},  {"Floor", {1, 1500}},   {"Wall", {1, 1500}},
      {"Pillar", {1, 1500}}, {"Platform", {1, 1500}}, {"Beacon", {1, 1500}}, {"SpawnPad", {1, 1500}},
      {"Slab", {1, 1500}},
  };
  std::set<std::string> names, wanted;
  for (const auto& e : expected) wanted.insert(e.first + ".kivo");
  // The bare file names must equal the wanted set, so a stray file in the folder fails the test as
  // surely as a missing model.
  for (const auto& e : fs::directory_iterator(TestSupport::GameDir() / "models")) names.insert(e.path().filename());
  EXPECT_EQ(names, wanted);
  for (const auto& e : expected) {
    SCOPED_TRACE(e.first);
    ModelReadResult result;
    // The unique_ptr takes over the loaded model, so it is freed even when an ASSERT leaves the
    // test early.
    std::unique_ptr<Model> model(ModelLoader::GetInstance()->Load(
        (TestSupport::GameDir() / "models" / (e.first + ".kivo")).string(), nullptr, &result));
    ASSERT_TRUE(model);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(model->m_subMeshes.size(), e.second.first);
    size_t vertices = 0;
    // The box starts inside out, beyond the limits of 0.5, so the first vertex replaces the start
    // values. A model with no vertices keeps an extent of -2 and fails the checks that it fills
    // its box.
    float3 lo(1, 1, 1), hi(-1, -1, -1);
    for (const SubMesh& m : model->m_subMeshes) {
      vertices += m.vertices.size();
      for (const Vertex& v : m.vertices) {
        lo = float3(std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z));
        hi = float3(std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z));
        // The stored bitangent is normal x tangent, and the tangent is a unit
        // vector across the normal.
        const float3 b = v.normal.Cross(v.tangent);
        // Checked by the length of the difference, which also fixes the sign: a bitangent pointing
        // the opposite way would be off by 2.
        EXPECT_NEAR((b - v.bitangent).Length(), 0.0f, 1e-5f);
        EXPECT_NEAR(v.tangent.Length(), 1.0f, 1e-4f);
      }
    }
    // The stored bitangent runs along increasing v on every triangle: the
    // uv mapping is never mirrored.
    size_t mirrored = 0;
    for (const SubMesh& m : model->m_subMeshes)
      for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vertex& a = m.vertices[m.indices[t]];
        const Vertex& b = m.vertices[m.indices[t + 1]];
        const Vertex& c = m.vertices[m.indices[t + 2]];
        const float3 e1 = b.position - a.position, e2 = c.position - a.position;
        const float du1 = b.uv.x - a.uv.x, dv1 = b.uv.y - a.uv.y, du2 = c.uv.x - a.uv.x, dv2 = c.uv.y - a.uv.y;
        // Twice the triangle's signed area in uv space. It is 0 when the three uv points lie on
        // one line, and then no direction of increasing v can be worked out.
        const float det = du1 * dv2 - du2 * dv1;
        // Skips triangles without area in uv, which would divide by nearly 0 below, and those
        // without area in space, which have no usable directions.
        if (std::fabs(det) < 1e-9f || e1.Cross(e2).Length() < 1e-9f) continue;
        // With e1 = dpdu * du1 + dpdv * dv1, and e2 likewise, this combination cancels dpdu and
        // leaves dpdv * det. For e1 = (1, 0, 0) with uv step (1, 0) and e2 = (0, 1, 0) with uv
        // step (0, 1), det is 1 and dpdv is (0, 1, 0).
        const float3 dpdv = (e2 * du1 - e1 * du2) / det;
        const float3 bt = a.bitangent;
        // Only the sign matters, as dpdv is not a unit vector. A bitangent at a right angle to it
        // counts as mirrored too.
        if (bt.x * dpdv.x + bt.y * dpdv.y + bt.z * dpdv.z <= 0) ++mirrored;
      }
    EXPECT_EQ(mirrored, 0u);
    EXPECT_LE(vertices, e.second.second);
    // The extra 0.0001 leaves room for float rounding at the faces of the unit box.
    for (float f : {lo.x, lo.y, lo.z}) EXPECT_GE(f, -0.5001f);
    for (float f : {hi.x, hi.y, hi.z}) EXPECT_LE(f, 0.5001f);
    // Each fills its box: a Transform scaled to the collider shows the
    // object the size of its collider. The figure is narrower than its box
    // front to back.
    EXPECT_GT(hi.y - lo.y, 0.99f);
    EXPECT_GT(hi.x - lo.x, e.first == "Player" ? 0.9f : 0.99f);
    EXPECT_GT(hi.z - lo.z, e.first == "Player" ? 0.55f : 0.99f);
  }
}

TEST(GameContent, ModelInfoCommand) {
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  int status = -1;
  std::string out = TestSupport::RunCommand(Quote(kBin / "vtool") + " model-info --primitives", &status);
  ASSERT_EQ(0, status) << out;
  // Name, vertices, indices: a cube has 6 faces of 4 vertices and 6 indices, so 24 and 36; a grid
  // of 10 x 10 vertices has 81 cells of 6 indices, so 486. The names are matched letter for letter
  // as the tool prints them.
  EXPECT_EQ(out, "Cube 24 36\nQuad 4 6\nGrid 100 486\nSphere 401 2280\nGeoShpere 480 960\nCylinder 485 2520\n");

  out = TestSupport::RunCommand(Quote(kBin / "vtool") + " model-info models/*.kivo", &status);
  ASSERT_EQ(0, status) << out;
  size_t oks = 0;
  // The newlines in the pattern count only lines that hold nothing but the indented ok. One is
  // expected for each of the ten models.
  for (size_t at = out.find("\n  ok\n"); at != std::string::npos; at = out.find("\n  ok\n", at + 1)) ++oks;
  EXPECT_EQ(oks, 10u) << out;
  EXPECT_NE(out.find("Player: 2 sub-mesh(es)"), std::string::npos) << out;

  TestSupport::TempDir dir;
  const std::string good = TestSupport::ReadFile(TestSupport::GameDir() / "models/Crate.kivo");
  TestSupport::WriteFile(dir.Path() / "Cut.kivo", good.substr(0, good.size() / 2));
  TestSupport::WriteFile(dir.Path() / "Wrong.kivo", "kivo and then some bytes");
  // The crate with its first vertex's x a NaN (after the header, the chunk
  // header, the flags, N, N indices and M).
  std::string notANumber = good;
  uint32_t indices = 0;
  // The index count N lies at byte 24; memcpy reads it without needing the string's data to be
  // aligned.
  std::memcpy(&indices, notANumber.data() + 24, 4);
  const uint32_t nan = 0x7FC00000u;
  // 32 is the 24 bytes before N plus 4 for N and 4 for M; the indices take 4 bytes each. With N =
  // 36 the first vertex's x would start at byte 176.
  std::memcpy(&notANumber[32 + 4 * static_cast<size_t>(indices)], &nan, 4);
  TestSupport::WriteFile(dir.Path() / "NaN.kivo", notANumber);
  // Missing.kivo is never written. All four files go into one run, to show that a bad file does
  // not keep the tool from reporting on the others.
  out = TestSupport::RunCommand(Quote(kBin / "vtool") + " model-info " + Quote(dir.Path() / "Cut.kivo") + " " +
                                    Quote(dir.Path() / "Wrong.kivo") + " " + Quote(dir.Path() / "Missing.kivo") + " " +
                                    Quote(dir.Path() / "NaN.kivo"),
                                &status);
  // A fault in the input gives exit status 1, yet the output must still tell the cases apart:
  // loaded with faults, partial, or not loaded at all.
  ASSERT_EQ(1, status) << out;
  EXPECT_NE(out.find("NaN: 1 sub-mesh(es)"), std::string::npos) << out;
  EXPECT_NE(out.find("  loaded with faults (chunk 0: 1 of its"), std::string::npos) << out;
  EXPECT_NE(out.find("Cut: 0 sub-mesh(es)\n  partial ("), std::string::npos) << out;
  EXPECT_NE(out.find("Wrong: 0 sub-mesh(es)\n  not loaded ("), std::string::npos) << out;
  EXPECT_NE(out.find("Missing: 0 sub-mesh(es)\n  not loaded (no such file)"), std::string::npos) << out;
  EXPECT_NE(out.find("Cut.kivo: chunk 0"), std::string::npos) << out;  // the reader's own report
}

TEST(GameContent, DrawMeshesPicture) {
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  const fs::path artifacts = fs::path(VANTOREL_BINARY_DIR) / "artifacts";
  fs::create_directories(artifacts);
  const fs::path shot = artifacts / "meshes.png";
  // Removes the picture of an earlier run, so that the checks below cannot pass on a stale file.
  // It is no error if there is none.
  fs::remove(shot);
  int status = -1;
  const std::string out =
      TestSupport::RunCommand(Quote(kBin / "vtool") + " draw-meshes --shot " + Quote(shot), &status);
  ASSERT_EQ(0, status) << out;
  EXPECT_NE(out.find("GL error: 0x0000"), std::string::npos) << out;
  for (const char* name : {"Cube", "Quad", "Grid", "Sphere", "GeoShpere", "Cylinder", "Player", "Ball", "Crate",
                           "Floor", "Slab", "Wall", "Pillar", "Platform", "Beacon", "SpawnPad"})
    EXPECT_NE(out.find(std::string(name) + " "), std::string::npos) << name;
  // If no picture was written the size stays 0 x 0, and the first ASSERT stops the test before the
  // pixels are counted.
  const Image image = Decode(shot);
  ASSERT_EQ(image.width, 1366);
  ASSERT_EQ(image.height, 768);
  // White bounds boxes and the yellow debug shapes are in the picture, and
  // the clear colour does not fill it.
  size_t white = 0, yellow = 0, background = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const uint8_t* p = &image.rgba[i];
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++white;
    if (p[0] == 255 && p[1] == 255 && p[2] == 0) ++yellow;
    // Has to match the clear colour of draw-meshes exactly; after a change of that colour this
    // count would drop to about 0 and the limit below would prove nothing.
    if (p[0] == 28 && p[1] == 31 && p[2] == 41) ++background;
  }
  EXPECT_GT(white, 2000u);
  EXPECT_GT(yellow, 500u);
  // Dividing by 4 turns bytes into pixels: 1366 x 768 is 1049088, so fewer than 944179 of them may
  // be background.
  EXPECT_LT(background, image.rgba.size() / 4 * 9 / 10);
}

}  // namespace
