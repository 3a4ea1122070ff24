// The game window as a whole process on a virtual X server: placement,
// the full-screen switch, and the two ways the process ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "VirtualScreen.h"

namespace {

struct ChildRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
};

ChildRun RunChild(const std::string& display, const char* scenario, const char* argument = nullptr) {
  int fds[2];
  ChildRun run;
  if (pipe(fds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // X11 and D-Bus keep one-time allocations to the end; unless the run
    // says otherwise, use the project's suppressions for them.
    setenv("LSAN_OPTIONS", "suppressions=" VANTOREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    execl(VANTOREL_WINDOW_CHILD, VANTOREL_WINDOW_CHILD, scenario, argument, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

class WindowProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  }
  TestSupport::VirtualScreen screen;
};

TEST_F(WindowProcess, CoversTheScreenAndSwitchesToACentredWindow) {
  const ChildRun run = RunChild(screen.Display(), "geometry");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("start title=Vantorel x=0 y=0 w=1920 h=1080 borderless=1 cursor=0 full=1 client=1920x1080"),
            std::string::npos)
      << run.out;
  // (1920 - 1366) / 2 = 277, (1080 - 768) / 2 = 156; no window manager
  // here, so the frame adds nothing.
  EXPECT_NE(run.out.find("windowed title=Vantorel x=277 y=156 w=1366 h=768 borderless=0 cursor=0 full=1 client=1366x768"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("full title=Vantorel x=0 y=0 w=1920 h=1080 borderless=1 cursor=0 full=1 client=1920x1080"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("ordered shutdown"), std::string::npos);
}

TEST_F(WindowProcess, ActionQuitEndsThroughTheOrderedShutdown) {
  const ChildRun run = RunChild(screen.Display(), "quit");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "frame 3\nordered shutdown\n");
}

TEST_F(WindowProcess, ClosingTheWindowEndsAtOnceWith255) {
  for (const char* scenario : {"close", "altf4"}) {
    SCOPED_TRACE(scenario);
    const ChildRun run = RunChild(screen.Display(), scenario);
    EXPECT_EQ(run.status, 255) << run.out;
    EXPECT_EQ(run.out, "frame 3\n");  // flushed, and no shutdown ran
  }
}

// The real X server's mouse: with the cursor hidden, 5,000 pixels to the
// right reach the game whole, from the middle of the screen as from its
// right edge, where the pointer itself cannot go further.
TEST_F(WindowProcess, TheHiddenMouseMovesPastTheScreenEdge) {
  for (const char* from : {"960", "1919"}) {
    SCOPED_TRACE(from);
    const ChildRun run = RunChild(screen.Display(), "look", from);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("turned 5000\n"), std::string::npos) << run.out;
  }
}

}  // namespace
