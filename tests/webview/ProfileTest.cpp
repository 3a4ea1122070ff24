// The browser's profile folder in the temporary folder: gone after the
// window's quit path (exit), and when a run was killed, gone at the next
// start, while profiles of runs still going are kept.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compat/webview/internal/Browser.h"
#include "WebViewHarness.h"

using namespace webview;
using namespace harness;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  return names;
}

bool Eventually(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(10000);
  }
  return true;
}

// Points TMPDIR, where the profile is made, at a folder of the test's own.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) m_old = old, m_had = true;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (m_had)
      setenv("TMPDIR", m_old.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string m_old;
  bool m_had = false;
};

// A process that stays alive, in a process group of its own, until killed.
pid_t StartSleeper() {
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    for (;;) pause();
  }
  setpgid(pid, pid);
  return pid;
}

// A process id that no process has any more.
pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A browser that cannot be run, before the fork or at its exec, leaves
// nothing behind: no profile folder and no pipe end.
TEST(WebViewProfile, ABrowserThatCannotRunLeavesNothing) {
  TestSupport::TempDir tmp;
  TestSupport::TempDir bin;
  ScopedTmpdir tmpdir(tmp.Path());
  const std::string notes = (bin.Path() / "notes").string();
  const std::string garbage = (bin.Path() / "garbage").string();
  TestSupport::WriteFile(notes, "not a program\n");
  TestSupport::WriteFile(garbage, "not a program either\n");
  ASSERT_EQ(chmod(garbage.c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {notes, "cannot run " + notes + ": " + std::strerror(EACCES)},         // refused before the fork
      {garbage, "cannot run " + garbage + ": " + std::strerror(ENOEXEC)},  // refused by the exec
  };
  const size_t openBefore = Names("/proc/self/fd").size();
  for (const Case& c : cases) {
    {
      detail::Browser browser;
      std::string error;
      EXPECT_FALSE(browser.Start(c.path, false, error)) << c.path;
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{}) << c.path;
    EXPECT_EQ(Names("/proc/self/fd").size(), openBefore) << c.path;
  }
}

TEST(WebViewProfile, QuitThroughExitLeavesNothingInTheTemporaryFolder) {
  // The window's quit path ends the game with exit(-1), with the browser and
  // its pages still up; a layer that never started, or found no browser,
  // must not trip over the exit either.
  struct Case {
    const char* name;
    bool start;
    const char* browser;  // empty: the default one
    bool openPage;
  } cases[] = {
      {"pages open", true, "", true},
      {"started, no page", true, "", false},
      {"never started", false, "", false},
      {"no browser", true, "/bin/false", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestSupport::TempDir tmp;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      setenv("TMPDIR", tmp.Path().c_str(), 1);
      if (c.start) {
        WebConfig config = QuietConfig();
        config.browser_path = c.browser;
        WebCore* core = WebCore::Initialize(config);
        if (c.openPage) {
          Recorder recorder;
          WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 160, 90);
          PumpUntil([&] { return v->surface() != nullptr || !core->IsAvailable(); });
        }
        dprintf(fds[1], "%d %s\n", core->browser_pid(), core->profile_path().c_str());
      }
      close(fds[1]);
      std::exit(-1);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the exit itself failed";
    int browser = 0;
    std::string profile;
    std::istringstream(out) >> browser >> profile;
    if (c.start && *c.browser == 0) {
      EXPECT_GT(browser, 0) << out;
      EXPECT_FALSE(profile.empty()) << out;
    }
    if (browser > 0) {
      EXPECT_FALSE(GroupHasLiveMembers(browser)) << "the browser outlived the game";
    }
    // Nothing at all: neither the profile nor the browser's own temporaries.
    EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{});
  }
}

TEST(WebViewProfile, ProfilesOfGoneOwnersAreRemovedAtTheNextStart) {
  TestSupport::TempDir tmp;
  TestSupport::TempDir outside;
  TestSupport::WriteFile(outside.Path() / "keep.txt", "not the game's");
  ScopedTmpdir tmpdir(tmp.Path());
  const pid_t live = StartSleeper();
  const pid_t dead = DeadPid();
  const std::string deadPrefix = "vantorel-web-" + std::to_string(dead) + "-";

  auto makeProfile = [&](const std::string& name) {
    const fs::path p = tmp.Path() / name;
    TestSupport::WriteFile(p / "Default" / "Cache" / "data", "cache");
    TestSupport::WriteFile(p / "Local State", "{}");
    // A link inside leads out of the profile: the removal must not follow it.
    fs::create_directory_symlink(outside.Path(), p / "Default" / "outside");
    return p;
  };
  struct Case {
    std::string name;
    bool removed;
  };
  std::vector<Case> cases = {
      {deadPrefix + "AbC123", true},                                  // owner gone
      {"vantorel-web-" + std::to_string(live) + "-AbC123", false},   // owner still running
      {"vantorel-web-" + std::to_string(getpid()) + "-AbC123", false},  // ours
      {"vantorel-web-AbC123", false},  // no owner named: cannot tell, kept
      {deadPrefix + "browser", false},  // owner gone, its browser still running
  };
  for (const auto& c : cases) makeProfile(c.name);
  fs::create_symlink(tmp.Path() / (deadPrefix + "browser"), tmp.Path() / (deadPrefix + "link"));
  fs::create_symlink("vm-" + std::to_string(live),
                     tmp.Path() / (deadPrefix + "browser") / "SingletonLock");
  TestSupport::WriteFile(tmp.Path() / (deadPrefix + "file"), "a file, not a folder");
  cases.push_back({deadPrefix + "link", false});
  cases.push_back({deadPrefix + "file", false});

  WebCore* core = WebCore::Initialize(QuietConfig());
  ASSERT_TRUE(core->IsAvailable());
  const std::string ours = core->profile_path();
  EXPECT_EQ(fs::path(ours).parent_path(), tmp.Path());
  EXPECT_EQ(fs::path(ours).filename().string().rfind("vantorel-web-" + std::to_string(getpid()) + "-", 0),
            0u)
      << ours;
  for (const auto& c : cases)
    EXPECT_EQ(!fs::exists(fs::symlink_status(tmp.Path() / c.name)), c.removed) << c.name;
  EXPECT_TRUE(fs::exists(outside.Path() / "keep.txt"));
  EXPECT_TRUE(fs::exists(tmp.Path() / (deadPrefix + "browser") / "Local State"));
  WebCore::Shutdown();
  EXPECT_FALSE(fs::exists(ours));
  kill(live, SIGKILL);
  waitpid(live, nullptr, 0);
}

// vtool web-smoke killed outright leaves its profile; the next start of the
// layer (here in this process) removes it once its browser is gone.
TEST(WebViewProfile, KilledRunLeavesItsProfileForTheNextStart) {
  TestSupport::TempDir tmp;
  ScopedTmpdir tmpdir(tmp.Path());
  int errPipe[2];
  ASSERT_EQ(pipe(errPipe), 0);
  const std::string page = std::string(VANTOREL_SOURCE_DIR) + "/tests/webview/pages/bridge.html";
  pid_t tool = fork();
  ASSERT_GE(tool, 0);
  if (tool == 0) {
    close(errPipe[0]);
    dup2(errPipe[1], 2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(VTOOL_PATH, VTOOL_PATH, "web-smoke", page.c_str(), "--wait", "60000", nullptr);
    _exit(127);
  }
  close(errPipe[1]);
  // Killed once the page showed: the browser and its profile are in use.
  std::string said;
  char buf[256];
  ssize_t n;
  while (said.find("first picture") == std::string::npos &&
         (n = read(errPipe[0], buf, sizeof buf)) > 0)
    said.append(buf, static_cast<size_t>(n));
  ASSERT_NE(said.find("first picture"), std::string::npos) << said;
  std::vector<std::string> left = Names(tmp.Path());
  ASSERT_EQ(left.size(), 1u);
  const fs::path profile = tmp.Path() / left[0];
  EXPECT_EQ(left[0].rfind("vantorel-web-" + std::to_string(tool) + "-", 0), 0u) << left[0];
  char lock[256] = {};
  ASSERT_GT(readlink((profile / "SingletonLock").c_str(), lock, sizeof lock - 1), 0);
  const int browser = std::atoi(std::strrchr(lock, '-') + 1);
  kill(tool, SIGKILL);
  ASSERT_EQ(waitpid(tool, nullptr, 0), tool);
  close(errPipe[0]);
  ASSERT_TRUE(Eventually([&] { return !GroupHasLiveMembers(browser); }, 20000))
      << "the killed run's browser lives on";
  EXPECT_TRUE(fs::exists(profile)) << "nothing was left to remove it";

  WebCore* core = WebCore::Initialize(QuietConfig());
  EXPECT_TRUE(core->IsAvailable());
  EXPECT_FALSE(fs::exists(profile)) << "the next start kept the killed run's profile";
  WebCore::Shutdown();
  EXPECT_EQ(Names(tmp.Path()), std::vector<std::string>{});
}

}  // namespace
