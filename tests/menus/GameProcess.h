#pragma once
// The real game (Start) on a private X server, in a scratch copy of the run
// folder, with the trace on: tests wait for trace lines, press keys with
// xdotool, take screen captures with ImageMagick's import (written under
// build-test/artifacts/menus/) and look at the processes left behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VirtualScreen.h"

namespace menutest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A private X server for the test's life, of that size ("1366x768").
// Keys are held until the game has seen them, which on a slow frame can take
// seconds: no auto-repeat, so that a held key is one press.
class VirtualScreen : public TestSupport::VirtualScreen {
 public:
  explicit VirtualScreen(const std::string& size) : TestSupport::VirtualScreen(size + "x24", {"-ardelay", "60000"}) {}
};

inline std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A screen capture as RGB bytes, row after row; empty when unreadable.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

inline Picture LoadPicture(const fs::path& file) {
  Picture p;
  int channels = 0;
  unsigned char* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3);
  if (!data) return p;
  p.rgb.assign(data, data + static_cast<size_t>(p.width) * p.height * 3);
  stbi_image_free(data);
  return p;
}

// Mean brightness of a picture (0-255), 0 when it is empty.
inline double Brightness(const Picture& p) {
  if (p.rgb.empty()) return 0.0;
  double sum = 0;
  for (unsigned char c : p.rgb) sum += c;
  return sum / static_cast<double>(p.rgb.size());
}

// Black: nearly every pixel of RGB rows is (close to) pure black. The
// game's dark pictures (the loading picture, the menus) are never that dark.
inline bool IsBlack(const std::vector<unsigned char>& rgb) {
  size_t black = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) black += rgb[i] + rgb[i + 1] + rgb[i + 2] <= 3;
  return black * 100 >= (rgb.size() / 3) * 99;
}

// Runs a shell command on the screen; its exit status.
inline int OnScreen(const std::string& display, const std::string& command) {
  const std::string line = "DISPLAY=" + display + " " + command + " >/dev/null 2>&1";
  return std::system(line.c_str());
}

// Whether any process's command line contains `text` (zombies aside).
inline bool AnyProcessNames(const std::string& text) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string status = ReadAll(entry.path() / "stat");
    const size_t close = status.rfind(')');
    if (close != std::string::npos && close + 2 < status.size() &&
        (status[close + 2] == 'Z' || status[close + 2] == 'X'))
      continue;
    std::string command = ReadAll(entry.path() / "cmdline");
    for (char& c : command)
      if (c == '\0') c = ' ';
    if (command.find(text) != std::string::npos) return true;
  }
  return false;
}

inline bool ProcessAlive(int pid) {
  if (pid <= 0) return false;
  const std::string status = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = status.rfind(')');
  if (close == std::string::npos || close + 2 >= status.size()) return false;
  return status[close + 2] != 'Z' && status[close + 2] != 'X';
}

class GameProcess {
 public:
  // A copy of the run folder to play in; `prepare` may change it first.
  // Screen captures go to build-test/artifacts/ARTIFACTS/.
  explicit GameProcess(const std::string& artifacts = "menus") {
    fs::copy(TestSupport::GameDir(), m_run.Path() / "game", fs::copy_options::recursive);
    m_artifacts = fs::path(VANTOREL_BINARY_DIR) / "artifacts" / artifacts;
    fs::create_directories(m_artifacts);
  }
  ~GameProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  fs::path RunFolder() const { return m_run.Path() / "game"; }

  void Launch(const std::string& display, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    m_display = display;
    m_errors = m_run.Path() / "stderr.txt";
    m_out = m_run.Path() / "stdout.txt";
    m_started = Clock::now();
    m_pid = fork();
    if (m_pid == 0) {
      if (chdir(RunFolder().c_str()) != 0) _exit(126);
      FILE* err = std::fopen(m_errors.c_str(), "w");
      FILE* out = std::fopen(m_out.c_str(), "w");
      if (!err || !out) _exit(126);
      dup2(fileno(err), 2);
      dup2(fileno(out), 1);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("VANTOREL_TRACE", "1", 1);
      setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      setenv("LSAN_OPTIONS", "suppressions=" VANTOREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
      for (const auto& e : env) setenv(e.first.c_str(), e.second.c_str(), 1);
      const std::string start = std::string(VANTOREL_BINARY_DIR) + "/bin/Start";
      execl(start.c_str(), start.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  std::string Errors() const { return ReadAll(m_errors); }
  int Pid() const { return m_pid; }

  // The trace lines of one kind ("trace MS KIND DETAIL"), as DETAIL, in
  // order, with their times.
  struct Line {
    long long ms;
    std::string detail;
  };
  std::vector<Line> Trace(const std::string& kind) const {
    std::vector<Line> lines;
    std::istringstream text(Errors());
    std::string line;
    while (std::getline(text, line)) {
      if (line.compare(0, 6, "trace ") != 0) continue;
      std::istringstream words(line.substr(6));
      long long ms = 0;
      std::string k;
      words >> ms >> k;
      if (k != kind) continue;
      std::string detail;
      std::getline(words, detail);
      if (!detail.empty() && detail[0] == ' ') detail.erase(0, 1);
      lines.push_back({ms, detail});
    }
    return lines;
  }
  // Waits until `reached` holds for the trace lines of that kind.
  bool WaitForTraceLines(const std::string& kind, const std::function<bool(const std::vector<Line>&)>& reached,
                         int timeoutMs = 30000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (reached(Trace(kind))) return true;
      if (Exited()) return false;
      usleep(50000);
    }
    return false;
  }
  // Waits until the trace has `count` lines of that kind and detail.
  bool WaitForTrace(const std::string& kind, const std::string& detail, size_t count = 1, int timeoutMs = 30000) {
    return WaitForTraceLines(
        kind,
        [&](const std::vector<Line>& lines) {
          size_t n = 0;
          for (const Line& l : lines) n += l.detail == detail;
          return n >= count;
        },
        timeoutMs);
  }
  size_t CountTrace(const std::string& kind, const std::string& detail) const {
    size_t n = 0;
    for (const Line& l : Trace(kind)) n += l.detail == detail;
    return n;
  }

  // One key, held until `seen` says the game took it (at least 0.3 s; at
  // most 1.5 s when nothing tells, 20 s when `seen` does): a press and
  // release within one frame would go unseen, as it would for a player, and
  // a frame can take seconds on a software renderer under the sanitizers on
  // a busy machine. Held keys do nothing more in the menus (the screen
  // repeats no key).
  void Key(const std::string& name, const std::function<bool()>& seen = nullptr) {
    OnScreen(m_display, "xdotool keydown " + name);
    const Clock::time_point start = Clock::now();
    const long long most = seen ? 20000 : 1500;
    for (;;) {
      const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (held >= most || (held >= 300 && seen && seen())) break;
      usleep(50000);
    }
    OnScreen(m_display, "xdotool keyup " + name);
    usleep(200000);
  }

  // A screen capture kept as an artifact; its path.
  fs::path Capture(const std::string& name) {
    const fs::path file = m_artifacts / (name + ".png");
    OnScreen(m_display, "import -window root " + file.string());
    return file;
  }

  bool Exited() {
    if (m_pid <= 0) return true;
    int status = 0;
    const pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      m_pid = -1;
      return true;
    }
    return false;
  }
  // The exit status (128 + signal for a signal), or -1 after the timeout.
  int WaitForExit(int timeoutMs = 30000) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      if (Exited()) return m_status;
      usleep(50000);
    }
    return -1;
  }

  // The browser's process and profile folder, from the trace.
  bool Browser(int* pid, std::string* profile) const {
    const auto lines = Trace("browser");
    if (lines.empty()) return false;
    std::istringstream words(lines[0].detail);
    words >> *pid >> *profile;
    return true;
  }

 private:
  TestSupport::TempDir m_run;
  fs::path m_artifacts;
  fs::path m_errors;
  fs::path m_out;
  std::string m_display;
  Clock::time_point m_started;
  pid_t m_pid = -1;
  int m_status = -1;
};

// Whether the match clock runs, from the "call" trace lines: the HUD was
// shown a second below the one the clock stood at through the countdown.
// The clock shows each second it passes once, and a frame longer than a
// second passes several at once: no one value is sure to be shown.
inline bool MatchClockRunning(const std::vector<GameProcess::Line>& calls) {
  static const std::string kShown = "updateTimer ";
  bool standing = false;
  int first = 0;
  for (const GameProcess::Line& l : calls) {
    if (l.detail.compare(0, kShown.size(), kShown) != 0) continue;
    const int second = std::atoi(l.detail.c_str() + kShown.size());
    if (!standing) {
      standing = true;
      first = second;
    } else if (second < first) {
      return true;
    }
  }
  return false;
}

}  // namespace menutest
