// vtool's menu commands with the real browser: "menus" prints what the
// stand-ins are asked and writes the shown page's picture; "pages-check"
// passes the game's pages and names each fault of a broken copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::Lines;

const char* const kPages = "UserInterface/MorvaneUI/GameMenus";

// Runs vtool in the folder; stdout, with stderr dropped unless asked for.
std::string Vtool(const std::string& args, const fs::path& in, int* status, bool withErrors = false) {
  return TestSupport::RunCommand("cd '" + in.string() + "' && SDL_AUDIODRIVER=dummy " + VTOOL_PATH + " " + args, status,
                                 withErrors ? "" : "/dev/null");
}

// Whether `expected` appears in `lines` in that order (other lines between
// them allowed: the pages' sounds, the printer's texts).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  size_t at = 0;
  for (const std::string& want : expected) {
    auto it = std::find(lines.begin() + static_cast<long>(at), lines.end(), want);
    if (it == lines.end()) return ::testing::AssertionFailure() << "missing or out of order: \"" << want << "\"";
    at = static_cast<size_t>(it - lines.begin()) + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST(VtoolMenus, PressesReachThePagesAndTheirTextsReachTheStandIns) {
  const struct {
    const char* args;
    std::vector<std::string> expected;
  } rows[] = {
      {"--text \"ChangeUI MainMenu\" --keys return",
       {"text: ChangeUI MainMenu", "StopAllSounds", "ChangeLevel 0", "PlayMusic MenuTrackLoopV1 (2)",
        "page MainMenu", "text: Audio PlayMenuSFX MenuSelect", "text: ChangeUI LevelSelectMainMenu",
        "page LevelSelectMainMenu"}},
      // Down to "How to play" and back up to "Play" on the pad, then A.
      {"--text \"ChangeUI MainMenu\" --pad dpad-down,stick-up,a",
       {"page MainMenu", "text: Audio PlayMenuSFX MenuMove", "text: Audio PlayMenuSFX MenuMove",
        "text: ChangeUI LevelSelectMainMenu", "page LevelSelectMainMenu"}},
      // The first arena from the list: the HUD first, then the level.
      {"--text \"ChangeUI LevelSelectMainMenu\" --keys space",
       {"page LevelSelectMainMenu", "text: ChangeUI HUD", "page HUD", "text: ChangeLevel Level1"}},
      // Start in a level pauses, and again resumes.
      {"--text \"ChangeLevel Level3\" --text \"ChangeUI HUD\" --pad start,start",
       {"page HUD", "text: ChangeUI PauseMenu", "page PauseMenu", "text: Action Pause", "SetPaused 1", "PauseAll",
        "text: ChangeUI HUD", "page HUD", "text: Action unPause", "SetPaused 0", "ResumeAll"}},
      // Esc selects only while no level is loaded: here it skips the splash.
      {"--keys esc", {"text: ChangeUI MainMenu", "page MainMenu"}},
      // A page function reaches the page the texts before it showed (with
      // one argument at least: the function name alone calls nothing).
      {"--text \"ChangeUI HUD\" --text \"JSMethod goMainMenu now\"",
       {"text: ChangeUI HUD", "page HUD", "text: JSMethod goMainMenu now", "text: ChangeUI MainMenu",
        "page MainMenu"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    int status = -1;
    const std::string out = Vtool(std::string("menus --frames 2 ") + row.args, TestSupport::GameDir(), &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_TRUE(InOrder(Lines(out), row.expected)) << out;
  }
}

TEST(VtoolMenus, WritesTheShownPagesPictureAtTheAskedSize) {
  TestSupport::TempDir dir;
  const fs::path file = dir.Path() / "levels.png";
  int status = -1;
  const std::string out = Vtool("menus --size 1024 576 --text \"ChangeUI LevelSelectMainMenu\" --out '" +
                                    file.string() + "'",
                                TestSupport::GameDir(), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("wrote " + file.string()), std::string::npos) << out;
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 576);
  // A menu at the main menu has its own full background: opaque all over.
  size_t transparent = 0;
  for (int i = 0; i < width * height; ++i) transparent += pixels[i * 4 + 3] < 255;
  stbi_image_free(pixels);
  EXPECT_EQ(transparent, 0u);
}

// A temporary folder whose path is too long for the browser's socket: the
// browser's profile goes to a short folder, and the menus are there.
TEST(VtoolMenus, ALongTemporaryFolderStillGivesTheMenus) {
  TestSupport::TempDir dir;
  fs::path tmp = dir.Path() / "t";
  tmp += std::string(60 - tmp.string().size(), 'x');
  ASSERT_EQ(tmp.string().size(), 60u) << tmp;
  fs::create_directories(tmp);
  const fs::path file = fs::path(VANTOREL_BINARY_DIR) / "artifacts" / "menus" / "long-tmpdir-main-menu.png";
  fs::create_directories(file.parent_path());
  fs::remove(file);
  int status = -1;
  const std::string out = TestSupport::RunCommand(
      "cd '" + TestSupport::GameDir().string() + "' && TMPDIR='" + tmp.string() + "' SDL_AUDIODRIVER=dummy " +
          VTOOL_PATH + " menus --text \"ChangeUI MainMenu\" --out '" + file.string() + "'",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("HTML menus unavailable"), std::string::npos) << out;
  EXPECT_TRUE(InOrder(Lines(out), {"page MainMenu", "wrote " + file.string()})) << out;
  int width = 0, height = 0, channels = 0;
  unsigned char* pixels = stbi_load(file.c_str(), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  // Nothing of the browser is left in the folder asked for.
  EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(VtoolMenus, RefusesWhatItCannotPlay) {
  const struct {
    const char* args;
    const char* message;
  } rows[] = {
      {"menus --keys return,tab", "unknown key in return,tab"},
      {"menus --pad a,x", "unknown button in a,x"},
      {"menus --size 8 8", "a size from 16x16"},
      {"menus --frames", "usage: vtool menus"},
      {"menus --colour red", "usage: vtool menus"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    int status = -1;
    const std::string out = Vtool(row.args, TestSupport::GameDir(), &status, true);
    EXPECT_EQ(status, 2);
    EXPECT_NE(out.find(row.message), std::string::npos) << out;
  }
}

TEST(VtoolPagesCheck, TheGamesPagesPass) {
  int status = -1;
  const std::string out = Vtool("pages-check", TestSupport::GameDir(), &status);
  EXPECT_EQ(status, 0) << out;
  const std::vector<std::string> lines = Lines(out);
  const std::vector<std::string> expected = {
      "ok Confirmation", "ok ConfirmationMainMenu", "ok Credits", "ok HowToPlay",
      "ok HUD", "ok LevelSelectMainMenu", "ok LevelSelectPauseMenu", "ok Options",
      "ok PauseMenu", "ok MainMenu", "ok SplashScreens"};
  EXPECT_EQ(lines, expected) << out;
}

// Replaces the first `from` in a file by `to`; false when it is not there.
bool Edit(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = TestSupport::ReadFile(file);
  const size_t at = text.find(from);
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  TestSupport::WriteFile(file, text);
  return true;
}

TEST(VtoolPagesCheck, NamesEachFaultOfABrokenCopy) {
  TestSupport::TempDir run;
  const fs::path pages = run.Path() / kPages;
  fs::create_directories(pages.parent_path());
  fs::copy(TestSupport::GameDir() / kPages, pages, fs::copy_options::recursive);

  // One fault a page, so that each line names one.
  const struct {
    const char* page;
    const char* file;
    const char* from;
    const char* to;
    const char* reason;
  } faults[] = {
      {"Credits", nullptr, nullptr, nullptr, "file missing"},
      {"SplashScreens", "SplashScreens.html", "window.OnSelect = finish;", "", "OnSelect is not a function"},
      {"HUD", "js/hud.js", "window.updateTimer =", "window.updateClock =", "HUD function updateTimer missing"},
      {"HowToPlay", "HowToPlay.html", "</body>", "<script>noSuchFunction();</script></body>",
       "script error: "},
      // Addresses the browser would not fetch while loading (a link, a rule
      // that matches nothing) are faults all the same.
      {"Options", "Options.html", "</body>", "<a href=\"https://example.org/\"></a></body>",
       "names \"https://example.org/\""},
      {"MainMenu", "MainMenu.html", "</head>", "<style>.none { background: url(//example.org/b.png); }</style></head>",
       "names \"//example.org/b.png\""},
      {"ConfirmationMainMenu", "ConfirmationMainMenu.html", "</body>", "<img src=\"images/nowhere.png\"></body>",
       "names missing images/nowhere.png"},
  };
  for (const auto& f : faults) {
    if (!f.file) {
      fs::remove(pages / (std::string(f.page) + ".html"));
      continue;
    }
    ASSERT_TRUE(Edit(pages / f.file, f.from, f.to)) << f.file;
  }

  int status = -1;
  const std::string out = Vtool("pages-check", run.Path(), &status);
  EXPECT_EQ(status, 1) << out;
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 11u) << out;
  for (const auto& f : faults) {
    SCOPED_TRACE(f.page);
    const std::string head = std::string("FAIL ") + f.page + ": ";
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    ASSERT_NE(line, lines.end()) << out;
    EXPECT_NE(line->find(f.reason), std::string::npos) << *line;
  }
  // The pages left alone still pass.
  for (const char* page : {"Confirmation", "LevelSelectMainMenu", "LevelSelectPauseMenu", "PauseMenu"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("ok ") + page), lines.end()) << page << "\n" << out;
}

}  // namespace
