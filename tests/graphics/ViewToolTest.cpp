// `vtool view` over copies of the run folder: bad content of every kind
// gives its report and a visible stand-in, never a crash or a sanitizer
// report; the same level gives the same picture twice; the editor sees the
// sky.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs the vtool binary as a child process against throwaway copies of the run folder and judges
// it from outside, by exit status, printed text and the PNG it leaves behind. A test builds a
// RunCopy, may spoil files in it, then calls View, which works inside the copy so that relative
// names such as shot.png land there. Load decodes the shot into a Picture, and pixel predicates
// passed to Count tell what was drawn. The table of bad content feeds one parameterized test; the
// tests after it cover repeatability, a level without players and the editor's view.
const fs::path kBin = fs::path(VANTOREL_BINARY_DIR) / "bin";

// Single quotes keep the shell from splitting or expanding the path, which must hold no single
// quote itself.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A copy of the game's run folder to spoil.
class RunCopy {
 public:
  RunCopy() {
    // fs::copy throws when a source is missing, so every folder listed here has to exist in the
    // run folder. The two spellings of textures are separate folders on a case-sensitive file
    // system.
    for (const char* part : {"content", "models", "shaders", "textures", "Textures"})
      fs::copy(TestSupport::GameDir() / part, m_dir.Path() / part, fs::copy_options::recursive);
  }
  const fs::path& Path() const { return m_dir.Path(); }
  // Changes the first match only, so repeated calls walk through further matches as long as the
  // new text does not contain the old. The assertion keeps a row from silently spoiling nothing
  // once the content changes; it leaves this method only, and the caller runs on.
  void Replace(const std::string& rel, const std::string& from, const std::string& to) const {
    std::string text = TestSupport::ReadFile(Path() / rel);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    TestSupport::WriteFile(Path() / rel, text);
  }
  // Takes the objects of that name out of a space file (the writer's
  // layout: a line "GameObject", then its block between braces).
  void RemoveObject(const std::string& rel, const std::string& name) const {
    // Works from the name line outwards: back to the nearest GameObject line, then forward to the
    // brace that closes its block. Only the first object of that name goes.
    std::string text = TestSupport::ReadFile(Path() / rel);
    const size_t named = text.find("name std::string \"" + name + "\"\n");
    ASSERT_NE(named, std::string::npos) << name;
    const size_t begin = text.rfind("GameObject\n", named);
    size_t end = text.find('{', begin);
    // The scan starts on the opening brace, so depth is 1 after the first step, and nested blocks
    // raise and lower it without ending the loop. It stops with end on the matching brace.
    for (int depth = 0; end < text.size(); ++end) {
      if (text[end] == '{') ++depth;
      if (text[end] == '}' && --depth == 0) break;
    }
    text.erase(begin, end + 2 - begin);  // the closing brace and its line feed
    TestSupport::WriteFile(Path() / rel, text);
  }
  // Runs vtool view in the folder; returns its exit status.
  int View(const std::string& arguments, std::string* output) const {
    // Starts as a failure, so a status that is never filled in cannot pass for 0.
    int status = -1;
    *output = TestSupport::RunCommand("cd " + Quote(Path()) + " && " + Quote(kBin / "vtool") + " view " + arguments,
                                      &status);
    return status;
  }

 private:
  TestSupport::TempDir m_dir;
};

// Pixels are four bytes each, row after row without padding. A picture that did not load has no
// pixels, so Count gives 0 for it.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  int Count(const std::function<bool(const uint8_t*)>& wanted) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += wanted(&rgba[i]) ? 1 : 0;
    return n;
  }
};

Picture Load(const fs::path& file) {
  Picture p;
  int channels = 0;
  // The 4 asks for RGBA whatever the file holds; channels receives the file's own count and is not
  // used. A file that cannot be opened leaves the width at 0, which the tests' width check
  // catches.
  stbi_uc* data = stbi_load(file.string().c_str(), &p.width, &p.height, &channels, 4);
  if (data) {
    p.rgba.assign(data, data + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    stbi_image_free(data);
  }
  return p;
}

// Matches magenta at varying brightness: (200, 5, 195) passes, while (200, 5, 180) fails because
// red and blue are 20 apart.
bool Checker(const uint8_t* p) { return p[0] > 40 && p[2] > 40 && p[1] < 20 && std::abs(p[0] - p[2]) < 12; }
// The limit leaves out near-black: (10, 10, 10) sums to 30 and does not count, (11, 10, 10) does.
bool Lit(const uint8_t* p) { return p[0] + p[1] + p[2] > 30; }

// Lowest byte first, so 12 becomes 0C 00 00 00. The brace list keeps zero bytes, where building
// from a C string would stop at the first one.
std::string U32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
                     static_cast<char>(v >> 24)};
}

// A model file: the header, then one mesh chunk of the given fields.
std::string ModelFile(uint32_t indexCount, const std::vector<uint32_t>& indices, uint32_t vertexCount,
                      size_t vertexBytes) {
  // The count is written apart from the list, so a file can claim 0x7FFFFFFF indices and carry
  // none. The chunk's length stays true: three indices and 3 * 72 vertex bytes make 4 + 4 + 12 + 4
  // + 216 = 240.
  std::string chunk = U32(0) + U32(indexCount);
  for (uint32_t i : indices) chunk += U32(i);
  chunk += U32(vertexCount) + std::string(vertexBytes, '\0');
  return "ovik" + U32(12) + U32(0) + U32(0x6D657368) + U32(static_cast<uint32_t>(chunk.size())) + chunk;
}

// One row: spoil runs on a fresh copy before vtool does, check runs after it. An empty check is
// skipped, but report is dereferenced and must not be null.
struct BadContent {
  const char* name;
  std::function<void(const RunCopy&)> spoil;
  const char* report;  // in the output; empty: nothing particular
  std::function<void(const RunCopy&, const std::string& output, const Picture&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadContent; otherwise the parameter would be printed as raw bytes.
void PrintTo(const BadContent& c, std::ostream* os) { *os << c.name; }

// The text is searched because UBSan by default prints its "runtime error" and lets the program
// run on, which the exit status would not show.
void NoSanitizerReport(const std::string& output) {
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("LeakSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

const BadContent kBadContent[] = {
    {"MissingModel",
     [](const RunCopy& r) {
       // Only the first wall is renamed, hence exactly one object not drawn.
       r.Replace("content/data/spaces/Level1.space", "m_ModelName std::string \"Wall\"", "m_ModelName std::string \"Nope\"");
     },
     "no model named \"Nope\"",
     [](const RunCopy&, const std::string& out, const Picture&) {
       EXPECT_NE(out.find("(1 not drawn)"), std::string::npos) << out;
     }},
    {"MissingTexture",
     [](const RunCopy& r) {
       // Each round renames the first use still left, so the level needs at least four of them.
       for (int i = 0; i < 4; ++i)
         r.Replace("content/data/spaces/Level1.space", "m_TextureName std::string \"WallPanels\"",
                   "m_TextureName std::string \"Nope\"");
     },
     "no texture named \"Nope\"",
     [](const RunCopy&, const std::string&, const Picture& p) { EXPECT_GT(p.Count(Checker), 200); }},
    {"EmptyAndGarbagePngs",
     [](const RunCopy& r) {
       // Two different failures: a file with no bytes, and one whose PNG signature is right but
       // whose contents are not.
       TestSupport::WriteFile(r.Path() / "textures/normal/WallPanels.png", "");
       TestSupport::WriteFile(r.Path() / "textures/normal/FloorTiles.png", "\x89PNG\r\n\x1a\n and then nothing sensible");
     },
     "textures/normal/WallPanels.png",
     [](const RunCopy&, const std::string& out, const Picture& p) {
       EXPECT_NE(out.find("textures/normal/FloorTiles.png"), std::string::npos) << out;
       EXPECT_GT(p.Count(Checker), 200);
     }},
    {"ModelWithAHugeCount",
     [](const RunCopy& r) { TestSupport::WriteFile(r.Path() / "models/Huge.kivo", ModelFile(0x7FFFFFFF, {}, 0, 0)); },
     "models/Huge.kivo", nullptr},
    {"ModelWithAnIndexPastItsVertices",
     [](const RunCopy& r) { TestSupport::WriteFile(r.Path() / "models/Past.kivo", ModelFile(3, {0, 1, 5}, 3, 3 * 72)); },
     "models/Past.kivo", nullptr},
    {"ModelCutShort",
     [](const RunCopy& r) {
       // The cut copy gets a new name, so the crate model stays whole. The level is not edited to
       // use it, yet its report is still expected.
       const std::string crate = TestSupport::ReadFile(r.Path() / "models/Crate.kivo");
       TestSupport::WriteFile(r.Path() / "models/Cut.kivo", crate.substr(0, crate.size() / 3));
     },
     "models/Cut.kivo", nullptr},
    {"SurfaceShaderWithASyntaxError",
     [](const RunCopy& r) {
       // The replacement repeats the original line and adds the bad text inside the body. The
       // error is looked for in shader-error.txt, so the row's report is empty.
       r.Replace("shaders/Graphics3DPS.hlsl", "PSOut main(PSIn input) {", "PSOut main(PSIn input) { this is not hlsl;");
     },
     "",
     [](const RunCopy& r, const std::string&, const Picture&) {
       const std::string log = TestSupport::ReadFile(r.Path() / "shader-error.txt");
       EXPECT_NE(log.find("Graphics3DPS.hlsl"), std::string::npos) << log;
     }},
    {"FailingLightGeometryShader",
     [](const RunCopy& r) {
       r.Replace("shaders/PointLightGS.hlsl", "[maxvertexcount(4)]", "[maxvertexcount(4)] nonsense");
     },
     "",
     [](const RunCopy& r, const std::string&, const Picture& p) {
       EXPECT_FALSE(fs::exists(r.Path() / "shader-error.txt"));
       EXPECT_GT(p.Count(Lit), 2000);  // glows and particles without lights
     }},
    {"MissingPlainComposite",
     [](const RunCopy& r) { fs::remove(r.Path() / "shaders/CompositePS.hlsl"); },
     "",
     [](const RunCopy& r, const std::string&, const Picture& p) {
       const std::string log = TestSupport::ReadFile(r.Path() / "shader-error.txt");
       EXPECT_NE(log.find("CompositePS.hlsl"), std::string::npos) << log;
       EXPECT_GT(p.Count(Lit), 10000);  // the game's composite is the dark one
     }},
    {"ThreeHundredNormalMaps",
     [](const RunCopy& r) {
       // The extra files are copies of a valid map, so their number is the only strain. The comma
       // in the expected text keeps a count such as 1320 from matching.
       const std::string png = TestSupport::ReadFile(r.Path() / "textures/normal/Periwinkle.png");
       for (int i = 0; i < 300; ++i)
         TestSupport::WriteFile(r.Path() / ("textures/normal/Extra" + std::to_string(i) + ".png"), png);
     },
     "",
     [](const RunCopy&, const std::string& out, const Picture&) {
       // 12 shipped normal maps, 7 glow masks, the default texture and 300.
       EXPECT_NE(out.find(", 320 textures"), std::string::npos) << out;
     }},
};

class ViewBadContent : public ::testing::TestWithParam<BadContent> {};

TEST_P(ViewBadContent, ReportsAndShowsAStandIn) {
  const BadContent& c = GetParam();
  RunCopy run;
  c.spoil(run);
  std::string out;
  const int status = run.View("Level1 --frames 60 --size 320x180 --shot shot.png", &out);
  EXPECT_EQ(status, 0) << out;
  NoSanitizerReport(out);
  // An empty text is found in any output, so searching for it would prove nothing.
  if (*c.report) {
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
  }
  const Picture p = Load(run.Path() / "shot.png");
  // Stops here without a picture, since the pixel checks that follow would only add misleading
  // failures.
  ASSERT_EQ(p.width, 320) << out;
  if (c.check) c.check(run, out, p);
}

// GoogleTest builds test names from these, so each row's name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, ViewBadContent, ::testing::ValuesIn(kBadContent),
                         [](const ::testing::TestParamInfo<BadContent>& info) { return std::string(info.param.name); });

TEST(View, TheSameLevelGivesTheSamePictureTwice) {
  RunCopy run;
  std::string first, second;
  ASSERT_EQ(run.View("Level1 --frames 120 --size 320x180 --shot a.png", &first), 0) << first;
  ASSERT_EQ(run.View("Level1 --frames 120 --size 320x180 --shot b.png", &second), 0) << second;
  EXPECT_NE(first.find("view Level1: 320x180, 4 views, "), std::string::npos) << first;
  // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
  EXPECT_TRUE(TestSupport::ReadFile(run.Path() / "a.png") == TestSupport::ReadFile(run.Path() / "b.png"));
  const Picture p = Load(run.Path() / "a.png");
  // Two black pictures would be equal too, so at least a quarter of the pixels, over 14400, must
  // be lit.
  EXPECT_GT(p.Count(Lit), 320 * 180 / 4);
}

// Without players the four cameras stand on a ring looking down at the
// arena from outside its walls: every quarter shows the roof and the
// holding cells (before, only the first did; the other three were black).
TEST(View, APlayerlessLevelFillsAllFourViews) {
  RunCopy run;
  for (int i = 1; i <= 4; ++i) run.RemoveObject("content/data/spaces/Level1.space", "Player" + std::to_string(i));
  std::string out;
  ASSERT_EQ(run.View("Level1 --frames 2 --size 320x180 --shot ring.png", &out), 0) << out;
  const Picture p = Load(run.Path() / "ring.png");
  ASSERT_EQ(p.width, 320) << out;
  for (int view = 0; view < 4; ++view) {
    int lit = 0;
    // Quarters are 160 by 90 pixels: view 3 covers rows 90 to 179 and columns 160 to 319. Over
    // 1000 of its 14400 pixels must be lit.
    for (int y = (view / 2) * 90; y < (view / 2 + 1) * 90; ++y)
      for (int x = (view % 2) * 160; x < (view % 2 + 1) * 160; ++x) {
        const uint8_t* c = &p.rgba[(y * 320 + x) * 4];
        lit += c[0] > 8 || c[1] > 8 || c[2] > 8 ? 1 : 0;
      }
    EXPECT_GT(lit, 1000) << "view " << view;
  }
}

TEST(View, TheEditorSeesOneViewWithTheSky) {
  RunCopy run;
  std::string out;
  ASSERT_EQ(run.View("Level1 --frames 2 --size 320x180 --editor --shot sky.png", &out), 0) << out;
  EXPECT_NE(out.find("1 views"), std::string::npos) << out;
  // The sky's texels wherever the arena does not cover it: its colours
  // follow the default texture's rule.
  const Picture p = Load(run.Path() / "sky.png");
  const int sky = p.Count([](const uint8_t* c) {
    // Green and blue follow from red: red 200 needs green 183 and blue 55. The match is exact, so
    // light or tint on a texel would rule it out.
    return c[1] == (383 - c[0]) % 256 && c[2] == (255 - c[0]) % 128 && c[0] + c[1] + c[2] > 60;
  });
  EXPECT_GT(sky, 0);
}

}  // namespace
