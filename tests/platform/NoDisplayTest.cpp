// The game where no window can be made says so and ends at once, before
// anything (the browser above all) starts; with a display, SIGINT ends it
// as SIGTERM does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../menus/GameProcess.h"

namespace {

using menutest::AnyProcessNames;
using menutest::Clock;
using menutest::GameProcess;
namespace fs = std::filesystem;

struct GameRun {
  int status = -1;  // -1: still running after the wait (then killed)
  std::string errors;
  pid_t pid = -1;
};

constexpr int kEndSeconds = 60;

// Start in a copy of the run folder, DISPLAY unset, SDL's video driver as
// given (empty: unset); waits up to a minute for it to end (it ends within
// a second or two; the sanitizer build on a busy machine takes longer).
GameRun StartWithoutDisplay(const std::string& driver) {
  TestSupport::TempDir run;
  fs::copy(TestSupport::GameDir(), run.Path() / "game", fs::copy_options::recursive);
  const fs::path errors = run.Path() / "stderr.txt";
  GameRun result;
  result.pid = fork();
  if (result.pid == 0) {
    if (chdir((run.Path() / "game").c_str()) != 0) _exit(126);
    FILE* err = std::fopen(errors.c_str(), "w");
    if (!err) _exit(126);
    dup2(fileno(err), 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (driver.empty())
      unsetenv("SDL_VIDEODRIVER");
    else
      setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VANTOREL_TRACE", "1", 1);
    setenv("LSAN_OPTIONS", "suppressions=" VANTOREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    const std::string start = std::string(VANTOREL_BINARY_DIR) + "/bin/Start";
    execl(start.c_str(), start.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const Clock::time_point end = Clock::now() + std::chrono::seconds(kEndSeconds);
  int status = 0;
  while (Clock::now() < end) {
    if (waitpid(result.pid, &status, WNOHANG) == result.pid) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    usleep(20000);
  }
  if (result.status == -1) {
    kill(result.pid, SIGKILL);
    waitpid(result.pid, nullptr, 0);
  }
  result.errors = menutest::ReadAll(errors);
  return result;
}

TEST(NoDisplay, TheGameSaysItCannotOpenItsWindowAndEnds) {
  for (const char* driver : {"", "x11"}) {
    SCOPED_TRACE(std::string("SDL_VIDEODRIVER=") + driver);
    const GameRun run = StartWithoutDisplay(driver);
    EXPECT_GT(run.status, 0) << run.errors;
    EXPECT_NE(run.status, -1) << "still running after " << kEndSeconds << " s";
    // Said once, last (the display libraries SDL tries may say their own
    // words first), with SDL's reason.
    const size_t said = run.errors.find("Cannot open the game window: ");
    ASSERT_NE(said, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n', said), run.errors.size() - 1) << run.errors;
    EXPECT_NE(run.errors.find("x11 not available", said), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("trace "), std::string::npos) << "it went on: " << run.errors;
    EXPECT_FALSE(AnyProcessNames("vantorel-web-" + std::to_string(run.pid) + "-"));
  }
}

TEST(NoDisplay, WithADisplaySigintEndsTheGame) {
  menutest::VirtualScreen screen("1366x768");
  if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  GameProcess game;
  game.Launch(screen.Display());
  // The sanitizer build loads for a long while on a busy machine.
  ASSERT_TRUE(game.WaitForTrace("page", "SplashScreens", 1, 180000)) << game.Errors();
  int browser = 0;
  std::string profile;
  ASSERT_TRUE(game.Browser(&browser, &profile));
  const int pid = game.Pid();
  kill(pid, SIGINT);
  EXPECT_EQ(game.WaitForExit(120000), 255) << game.Errors();
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  const std::string marker = "vantorel-web-" + std::to_string(pid) + "-";
  while (AnyProcessNames(marker) && Clock::now() < end) usleep(100000);
  EXPECT_FALSE(AnyProcessNames(marker));
  if (!profile.empty()) fs::remove_all(profile);
}

}  // namespace
