// The keyboard and the mouse as a player meets them in Start on a private X
// server: instant taps (down and up at once, quicker than any frame) work
// the menus into a match, and in the match the hidden mouse, pushed on
// against the screen's right edge, turns the players' views. Screen
// captures are written to build-test/artifacts/e2e/.
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "GameProcess.h"

namespace e2etest {
namespace {

using menutest::Clock;
using menutest::GameProcess;
using menutest::LoadPicture;
using menutest::Picture;
using menutest::OnScreen;
using menutest::VirtualScreen;
namespace fs = std::filesystem;

// The share (0-1) of the top-right quarter's pixels (player 2's view) that
// differ between two captures by more than a little.
double QuarterChange(const Picture& a, const Picture& b) {
  if (a.rgb.empty() || a.rgb.size() != b.rgb.size()) return 0.0;
  size_t changed = 0, total = 0;
  for (int y = 0; y < a.height / 2; ++y)
    for (int x = a.width / 2; x < a.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.rgb[i + c] - b.rgb[i + c]));
      changed += d > 24;
      ++total;
    }
  return static_cast<double>(changed) / static_cast<double>(total);
}

class InputGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  }
  // One tap of the key, down and up at once; true once `taken` holds.
  bool Tap(GameProcess& game, const std::string& key, const std::function<bool()>& taken) {
    OnScreen(screen.Display(), "xdotool key " + key);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end && !game.Exited()) {
      if (taken()) return true;
      usleep(50000);
    }
    return false;
  }
  bool Moved(GameProcess& game, const std::string& key) {
    const size_t moves = game.CountTrace("text", "Audio PlayMenuSFX MenuMove");
    return Tap(game, key, [&] { return game.CountTrace("text", "Audio PlayMenuSFX MenuMove") > moves; });
  }
  VirtualScreen screen{"1366x768"};
};

TEST_F(InputGame, TapsWorkTheMenusAndTheHiddenMouseTurnsTheViewsAtTheScreenEdge) {
  GameProcess game{"e2e"};
  game.Launch(screen.Display());
  ASSERT_TRUE(game.WaitForTrace("picture", "MainMenu", 1, 180000)) << game.Errors();

  // Down and up, Return: the arena list; space: the first arena.
  EXPECT_TRUE(Moved(game, "Down")) << "an instant tap of Down was lost";
  EXPECT_TRUE(Moved(game, "Up")) << "an instant tap of Up was lost";
  ASSERT_TRUE(Tap(game, "Return", [&] { return game.CountTrace("page", "LevelSelectMainMenu") > 0; }))
      << game.Errors();
  ASSERT_TRUE(game.WaitForTrace("picture", "LevelSelectMainMenu", 1, 60000)) << game.Errors();
  ASSERT_TRUE(Tap(game, "space", [&] { return game.CountTrace("text", "ChangeLevel Level1") > 0; }))
      << game.Errors();
  // The countdown ends, and the next frame takes longer than a second, as
  // frames do on a busy machine (here the game is stopped for a moment):
  // the clock passes more than one second in it.
  ASSERT_TRUE(game.WaitForTrace("call", "toggleAllPlayerDead 0", 1, 120000)) << game.Errors();
  kill(game.Pid(), SIGSTOP);
  usleep(2500000);
  kill(game.Pid(), SIGCONT);
  // The clock running: everyone may look around.
  ASSERT_TRUE(game.WaitForTraceLines("call", menutest::MatchClockRunning, 120000)) << game.Errors();

  // The pointer against the right edge, then on to the right: without pads
  // every player follows the one mouse.
  OnScreen(screen.Display(), "xdotool mousemove 1365 384");
  usleep(1000000);
  const Picture before = LoadPicture(game.Capture("input-01-at-the-edge"));
  // Pushed right until player 2's view has turned away from where it
  // looked (a minute at most: frames are slow under the sanitizers).
  double change = 0.0;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  for (int step = 1; Clock::now() < end && change < 0.5; ++step) {
    OnScreen(screen.Display(), "xdotool mousemove_relative -- 40 0");
    usleep(100000);
    if (step % 10 == 0) change = QuarterChange(before, LoadPicture(game.Capture("input-02-turned")));
  }
  EXPECT_GE(change, 0.5) << "the view did not turn";
  game.Capture("input-02-turned");
  OnScreen(screen.Display(), "xdotool key alt+F4");
  EXPECT_NE(game.WaitForExit(60000), -1) << game.Errors();
  const std::string errors = game.Errors();
  EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

}  // namespace
}  // namespace e2etest
