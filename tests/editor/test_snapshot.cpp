// `vtool editor-snapshot` on the game's Sample level: the printed summary
// and the picture (the five windows at their places over the editor's
// background; with --off only the menu bar). The pictures are kept under
// the build folder's artifacts/editor/ for a person to look at.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A decoded picture with four bytes to a pixel, rows from the top down without padding. Background
// does no range check, so callers confirm the picture's size before asking about a pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  bool Background(int x, int y) const {
    // Pixel (10, 790) of a picture 1280 wide starts at byte (790 * 1280 + 10) * 4 = 4044840. The
    // fourth byte, alpha, is not compared.
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return p[0] == 0x3A && p[1] == 0x95 && p[2] == 0xA1;
  }
};

Picture Load(const fs::path& path) {
  Picture picture;
  int channels = 0;
  // Asking for 4 channels makes the decoder deliver RGBA whatever the file holds; channels
  // receives the file's own count and goes unused. If loading fails, rgba stays empty.
  unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4);
  if (data) {
    picture.rgba.assign(data, data + static_cast<size_t>(picture.width) * picture.height * 4);
    stbi_image_free(data);
  }
  return picture;
}

std::string RunVtool(const fs::path& run, const std::string& args, int* status) {
  const fs::path out = run / "out.txt";
  // The tool runs inside the given folder, so relative paths such as content/data and shot.png
  // resolve there. Error output joins the normal output in one file, which is returned as text.
  // args is inserted as it is, so callers quote the paths in it themselves.
  const std::string command = "cd '" + run.string() + "' && '" + VANTOREL_BINARY_DIR + "/bin/vtool' " + args +
                              " > '" + out.string() + "' 2>&1";
  *status = std::system(command.c_str());
  return TestSupport::ReadFile(out);
}

class SnapshotTest : public ::testing::Test {
 protected:
  SnapshotTest() {
    // The parent folder has to exist first, as the recursive copy creates the data folder but not
    // what lies above it. Runs then work on a copy and leave the game's own content alone.
    fs::create_directories(m_dir.Path() / "content");
    fs::copy(TestSupport::GameDir() / "content" / "data", m_dir.Path() / "content" / "data",
             fs::copy_options::recursive);
    fs::create_directories(m_artifacts);
  }
  TestSupport::TempDir m_dir;
  const fs::path m_artifacts = fs::path(VANTOREL_BINARY_DIR) / "artifacts" / "editor";
};

// The windows' places and sizes as the editor sets them on first use.
const struct {
  const char* name;
  int x, y, w, h;
} kWindows[] = {{"Hierarchy", 15, 50, 300, 500},
                {"Factory", 320, 50, 300, 400},
                {"Inspector", 830, 50, 400, 500},
                {"History", 320, 455, 300, 300},
                {"Project", 625, 50, 180, 500}};

TEST_F(SnapshotTest, TheFiveWindowsStandAtTheirPlacesOverTheBackground) {
  const fs::path shot = m_artifacts / "editor-on.png";
  int status = 0;
  const std::string printed = RunVtool(m_dir.Path(), "editor-snapshot Sample '" + shot.string() + "'", &status);
  ASSERT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("editor-snapshot: level Sample, 1 space, 3 objects, selected Sample/Floor\n"
                         "windows: Hierarchy Factory Inspector History Project\n"
                         "wrote " + shot.string() + " (1280x800)\n"),
            std::string::npos)
      << printed;
  const Picture picture = Load(shot);
  ASSERT_EQ(picture.width, 1280);
  ASSERT_EQ(picture.height, 800);
  EXPECT_TRUE(picture.Background(1260, 780));
  EXPECT_TRUE(picture.Background(10, 790));
  EXPECT_FALSE(picture.Background(640, 8));  // the menu bar
  for (const auto& w : kWindows) {
    SCOPED_TRACE(w.name);
    EXPECT_FALSE(picture.Background(w.x + 4, w.y + 4));        // the title bar
    // For Hierarchy this is (307, 90), 8 pixels inside the right edge at 315, so a window that
    // came out narrower would show background here. The next check reads x = 12, just left of the
    // edge at 15.
    EXPECT_FALSE(picture.Background(w.x + w.w - 8, w.y + 40));  // inside, right edge
    EXPECT_TRUE(picture.Background(w.x - 3, w.y + 30));  // the gap to its left
  }
  // Just outside the windows' outer edges: background.
  EXPECT_TRUE(picture.Background(15 + 300 + 2, 40));
  // Inspector ends at 830 + 400 = 1230, so this point lies 2 pixels beyond it; a window drawn too
  // wide would cover it.
  EXPECT_TRUE(picture.Background(1232, 300));
}

TEST_F(SnapshotTest, OffShowsOnlyTheMenuBar) {
  const fs::path shot = m_artifacts / "editor-off.png";
  int status = 0;
  const std::string printed =
      RunVtool(m_dir.Path(), "editor-snapshot Sample '" + shot.string() + "' --off --frames 2", &status);
  ASSERT_EQ(status, 0) << printed;
  EXPECT_NE(printed.find("windows: none\n"), std::string::npos) << printed;
  const Picture picture = Load(shot);
  ASSERT_EQ(picture.width, 1280);
  EXPECT_FALSE(picture.Background(20, 8));
  // The same title bar points that had to be covered with the editor on must now show background.
  for (const auto& w : kWindows) EXPECT_TRUE(picture.Background(w.x + 4, w.y + 4)) << w.name;
}

TEST_F(SnapshotTest, AMissingLevelIsReported) {
  int status = 0;
  const std::string printed = RunVtool(m_dir.Path(), "editor-snapshot Nowhere shot.png", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(printed.find("Failed to load the level."), std::string::npos) << printed;
  EXPECT_FALSE(fs::exists(m_dir.Path() / "shot.png"));
}

TEST_F(SnapshotTest, DriveScriptsRunFromTheCommandLine) {
  for (const char* script : {"save-as.txt", "undo.txt"}) {
    SCOPED_TRACE(script);
    int status = 0;
    const std::string printed = RunVtool(
        m_dir.Path(), std::string("editor-drive Sample '") + VANTOREL_SOURCE_DIR + "/tests/editor/scripts/" + script + "'",
        &status);
    // Both the exit status and the closing text are required, so a run that ended early without an
    // error would not pass.
    EXPECT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("steps ok"), std::string::npos) << printed;
  }
}

}  // namespace
