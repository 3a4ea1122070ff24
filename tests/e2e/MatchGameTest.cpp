// A whole match as a player meets it: Start on a private X server, a pad
// recording (menu-match.pads) replayed with '7' once the main menu shows;
// and a recording made in an arena (arena-replay.pads) started from the
// main menu, which shows its match with the HUD.
// Pad 0 chooses Play and the first arena, waits out the countdown, shoots,
// turns developer mode on, raises its score and runs the clock out; blue
// wins and the game returns to the main menu. Screen captures of each
// stage are written to build-test/artifacts/e2e/.
#include <algorithm>
#include <iostream>

#include "GameProcess.h"

namespace e2etest {
namespace {

using menutest::Clock;
using menutest::Brightness;
using menutest::GameProcess;
using menutest::LoadPicture;
using menutest::OnScreen;
using menutest::VirtualScreen;
namespace fs = std::filesystem;

class MatchGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  }
  // Waits until the page is on screen (its picture has been drawn), the
  // `times`-th time. Frames are slow under the sanitizers on a software
  // renderer: the waits are generous.
  static bool OnScreenNow(GameProcess& game, const std::string& page, size_t times = 1) {
    return game.WaitForTrace("picture", page, times, 120000);
  }
  // Starts the game with the one recording `input` (of the test inputs) in
  // its recordings folder.
  void LaunchWithRecording(GameProcess& game, const std::string& input) {
    const fs::path inputs = game.RunFolder() / "content" / "Input";
    fs::create_directories(inputs);
    fs::copy_file(fs::path(E2E_INPUTS) / input, inputs / input);
    game.Launch(screen.Display());
    OnScreen(screen.Display(), "xdotool mousemove 683 384");
  }
  // The first trace line of that kind whose detail starts with `prefix`.
  static bool WaitForPrefix(GameProcess& game, const std::string& kind, const std::string& prefix,
                            int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end && !game.Exited()) {
      for (const GameProcess::Line& l : game.Trace(kind))
        if (l.detail.rfind(prefix, 0) == 0) return true;
      usleep(100000);
    }
    return false;
  }
  // Whether the middle of the window holds the banner's big blue letters
  // ("BLUE WINS"): a tenth of the screen's centre in the blue of player 1.
  static bool ShowsBlueBanner(const menutest::Picture& p) {
    if (p.rgb.empty()) return false;
    size_t blue = 0, all = 0;
    for (int y = p.height * 40 / 100; y < p.height * 50 / 100; ++y)
      for (int x = p.width * 35 / 100; x < p.width * 65 / 100; ++x) {
        const unsigned char* c = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
        blue += c[2] > 200 && c[0] < 120 && c[1] > 100 && c[1] < 190;
        ++all;
      }
    return blue * 20 > all;
  }
  VirtualScreen screen{"1366x768"};
};

TEST_F(MatchGame, FromTheMainMenuThroughAMatchToTheWinnerAndBack) {
  GameProcess game{"e2e"};
  LaunchWithRecording(game, "menu-match.input");

  ASSERT_TRUE(OnScreenNow(game, "MainMenu")) << game.Errors();
  usleep(600000);
  const double menuLight = Brightness(LoadPicture(game.Capture("01-main-menu")));

  // '7' replays the recording: pad 0 takes over.
  game.Key("7");
  ASSERT_TRUE(OnScreenNow(game, "LevelSelectMainMenu")) << game.Errors();
  usleep(600000);
  game.Capture("02-level-list");

  ASSERT_TRUE(game.WaitForTrace("text", "ChangeLevel Level1", 1, 60000)) << game.Errors();
  ASSERT_TRUE(OnScreenNow(game, "HUD")) << game.Errors();
  // The countdown ends ("go"), then pad 0 fires: its heat reaches the HUD.
  ASSERT_TRUE(game.WaitForTrace("call", "toggleAllPlayerDead 0", 1, 120000)) << game.Errors();
  ASSERT_TRUE(WaitForPrefix(game, "text", "JSMethod updatePlayerAmmo 1 ", 120000)) << game.Errors();
  usleep(500000);
  const double matchLight = Brightness(LoadPicture(game.Capture("03-match-with-hud")));

  ASSERT_TRUE(game.WaitForTrace("call", "displayWinner Blue", 1, 120000)) << game.Errors();
  // The banner reaches the window a few frames behind the call, and the game
  // leaves it for the main menu 2.5 s of game time later: the capture is
  // taken as soon as the banner is on screen, or is the last picture before
  // the main menu when a slow frame went past it.
  bool bannerSeen = false;
  const Clock::time_point bannerEnd = Clock::now() + std::chrono::seconds(60);
  while (!bannerSeen && Clock::now() < bannerEnd && game.CountTrace("call", "goMainMenu") == 0 && !game.Exited())
    bannerSeen = ShowsBlueBanner(LoadPicture(game.Capture("04-winner")));
  std::cout << (bannerSeen ? "the winner's banner was on screen\n"
                           : "a slow frame took the game past the winner's banner before a capture saw it\n");

  ASSERT_TRUE(game.WaitForTrace("text", "ChangeLevel MainMenu", 1, 60000)) << game.Errors();
  ASSERT_TRUE(OnScreenNow(game, "MainMenu", 2)) << game.Errors();
  usleep(600000);
  game.Capture("05-main-menu-again");

  // What happened, in order.
  const std::vector<GameProcess::Line> texts = game.Trace("text");
  auto indexOf = [&](const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i].detail == text) return static_cast<long>(i);
    return -1L;
  };
  const long list = indexOf("ChangeUI LevelSelectMainMenu");
  const long hud = indexOf("ChangeUI HUD");
  const long level = indexOf("ChangeLevel Level1");
  const long back = indexOf("ChangeLevel MainMenu");
  EXPECT_GE(list, 0);
  EXPECT_LT(list, hud);
  EXPECT_LT(hud, level);
  EXPECT_LT(level, back);
  // Blue is the only winner ever shown: developer points put it ahead.
  size_t winners = 0;
  for (const GameProcess::Line& l : game.Trace("call")) {
    if (l.detail.rfind("displayWinner ", 0) != 0) continue;
    ++winners;
    EXPECT_EQ(l.detail, "displayWinner Blue");
  }
  EXPECT_GE(winners, 1u);
  EXPECT_GE(game.CountTrace("call", "goMainMenu"), 1u);
  EXPECT_GE(game.CountTrace("page", "MainMenu"), 2u);
  // The pictures show something: the menus and the lit arena.
  EXPECT_GT(menuLight, 8.0);
  EXPECT_GT(matchLight, 8.0);

  // Alt+F4 ends the game; its browser goes with it.
  int browser = 0;
  std::string profile;
  const bool hadBrowser = game.Browser(&browser, &profile);
  const int pid = game.Pid();
  OnScreen(screen.Display(), "xdotool key alt+F4");
  EXPECT_NE(game.WaitForExit(60000), -1) << game.Errors();
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  const std::string marker = "vantorel-web-" + std::to_string(pid) + "-";
  while ((menutest::ProcessAlive(browser) || menutest::AnyProcessNames(marker)) && Clock::now() < end)
    usleep(100000);
  EXPECT_TRUE(hadBrowser);
  EXPECT_FALSE(menutest::ProcessAlive(browser)) << "browser " << browser;
  EXPECT_FALSE(menutest::AnyProcessNames(marker)) << marker;
  const std::string errors = game.Errors();
  EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

TEST_F(MatchGame, AnArenaRecordingStartedFromTheMainMenuShowsItsMatchWithTheHud) {
  GameProcess game{"e2e"};
  LaunchWithRecording(game, "arena-replay.input");
  ASSERT_TRUE(OnScreenNow(game, "MainMenu")) << game.Errors();
  usleep(600000);

  // '7' replays the Colonnade recording: the game goes to its arena, and
  // the HUD takes the main menu's place before the match talks to it.
  game.Key("7", [&] { return game.CountTrace("text", "ChangeUI HUD") > 0; });
  ASSERT_TRUE(game.WaitForTrace("text", "ChangeUI HUD", 1, 60000)) << game.Errors();
  ASSERT_TRUE(OnScreenNow(game, "HUD")) << game.Errors();
  ASSERT_TRUE(WaitForPrefix(game, "call", "updateTimer ", 120000)) << game.Errors();
  sleep(2);
  game.Capture("06-replay-from-the-main-menu");

  long long hudShown = -1;
  for (const GameProcess::Line& l : game.Trace("page"))
    if (l.detail == "HUD") hudShown = l.ms;
  ASSERT_GE(hudShown, 0);
  // The match's calls reach the HUD: none came before it was shown.
  size_t calls = 0;
  for (const GameProcess::Line& l : game.Trace("call")) {
    if (l.detail.rfind("updateTimer ", 0) != 0 && l.detail.rfind("toggleAllPlayerDead ", 0) != 0) continue;
    ++calls;
    EXPECT_GE(l.ms, hudShown) << l.detail << " went to the page shown before the HUD";
  }
  EXPECT_GT(calls, 0u);
  EXPECT_EQ(game.Trace("page").back().detail, "HUD");
  OnScreen(screen.Display(), "xdotool key alt+F4");
  EXPECT_NE(game.WaitForExit(60000), -1) << game.Errors();
  const std::string errors = game.Errors();
  EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

}  // namespace
}  // namespace e2etest
