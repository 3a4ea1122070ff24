// The game's window on a private virtual X server: Start shows the loading
// picture while it loads and then draws its frames (black while no level
// is loaded); vtool view --window shows a level's four views. Pictures of
// the screen are taken as the programs run and kept as artifacts.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "VirtualScreen.h"

namespace {

namespace fs = std::filesystem;

constexpr int kScreenW = 1366, kScreenH = 768;

struct Shot {
  std::vector<uint8_t> rgba;  // kScreenW x kScreenH
  int Count(const std::function<bool(const uint8_t*)>& wanted) const {
    int n = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) n += wanted(&rgba[i]) ? 1 : 0;
    return n;
  }
  void Save(const std::string& name) const {
    if (rgba.empty()) return;
    const fs::path dir = fs::path(VANTOREL_BINARY_DIR) / "artifacts";
    fs::create_directories(dir);
    stbi_write_png((dir / name).string().c_str(), kScreenW, kScreenH, 4, rgba.data(), kScreenW * 4);
  }
};

// The whole screen as the X server has it.
Shot TakeShot(Display* display) {
  Shot shot;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, kScreenW, kScreenH, AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.rgba.resize(static_cast<size_t>(kScreenW) * kScreenH * 4);
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      uint8_t* out = &shot.rgba[(static_cast<size_t>(y) * kScreenW + static_cast<size_t>(x)) * 4];
      out[0] = static_cast<uint8_t>((p >> 16) & 0xFF);
      out[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
      out[2] = static_cast<uint8_t>(p & 0xFF);
      out[3] = 255;
    }
  XDestroyImage(image);
  return shot;
}

// Starts a program in the run folder on the display; its output goes to a
// file.
pid_t Launch(const std::string& display, const std::vector<std::string>& argv, const fs::path& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(TestSupport::GameDir().c_str()) != 0) _exit(126);
    FILE* out = std::fopen(log.c_str(), "w");
    if (out) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("LSAN_OPTIONS", "suppressions=" VANTOREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Takes pictures until one satisfies the condition or the time is up. The
// last picture taken stays in *found either way, so that a failure can be
// looked at.
bool WaitForShot(Display* display, const std::function<bool(const Shot&)>& wanted, int seconds, Shot* found) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    Shot shot = TakeShot(display);
    if (!shot.rgba.empty()) {
      *found = std::move(shot);
      if (wanted(*found)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class WindowedFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
    display = XOpenDisplay(screen.Display().c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }
  TestSupport::VirtualScreen screen{std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24"};
  Display* display = nullptr;
  TestSupport::TempDir dir;
};

TEST_F(WindowedFrame, StartShowsTheLoadingPictureThenDrawsItsFrames) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* loading = stbi_load((TestSupport::GameDir() / "textures/loading/LoadingScreen.png").c_str(), &w, &h,
                               &channels, 4);
  ASSERT_NE(loading, nullptr);
  ASSERT_EQ(w, kScreenW);
  ASSERT_EQ(h, kScreenH);
  std::vector<uint8_t> picture(loading, loading + static_cast<size_t>(w) * h * 4);
  stbi_image_free(loading);
  auto looksLikeLoading = [&](const Shot& s) {
    long difference = 0;
    for (size_t i = 0; i < s.rgba.size(); i += 4)
      for (size_t c = 0; c < 3; ++c) difference += std::abs(static_cast<int>(s.rgba[i + c]) - picture[i + c]);
    return difference / static_cast<long>(s.rgba.size() / 4 * 3) < 3;
  };

  const fs::path log = dir.Path() / "start.txt";
  const pid_t pid = Launch(screen.Display(), {std::string(VANTOREL_BINARY_DIR) + "/bin/Start"}, log);
  Shot first, later;
  const bool sawLoading = WaitForShot(display, looksLikeLoading, 120, &first);
  // Then the frames, which keep the loading picture up until the first
  // menu page (the splash) is drawn over them: never a black window.
  const bool sawFrames = WaitForShot(display, [&](const Shot& s) {
    const int black = s.Count([](const uint8_t* p) { return p[0] + p[1] + p[2] == 0; });
    return !looksLikeLoading(s) && black < kScreenW * kScreenH / 2;
  }, 120, &later);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  first.Save(sawLoading ? "start-loading.png" : "start-loading-missed.png");
  later.Save(sawFrames ? "start-frames.png" : "start-frames-missed.png");
  EXPECT_TRUE(sawLoading) << TestSupport::ReadFile(log);
  EXPECT_TRUE(sawFrames) << TestSupport::ReadFile(log);
  // SDL turns SIGTERM into a quit request, which ends the game as closing
  // its window does.
  const std::string output = TestSupport::ReadFile(log);
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) || WIFEXITED(status)) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

TEST_F(WindowedFrame, ViewShowsALevelsFourViewsInTheWindow) {
  const fs::path log = dir.Path() / "view.txt";
  // Frames enough to be seen on a busy machine; the tool reports what its
  // last frame drew.
  const pid_t pid = Launch(screen.Display(),
                           {std::string(VANTOREL_BINARY_DIR) + "/bin/vtool", "view", "Level1", "--window", "--frames",
                            "120", "--size", "1366x768"},
                           log);
  // Lit pixels in each quarter of the screen.
  auto litQuarters = [](const Shot& s) {
    std::string counts;
    int quarters = 0;
    for (int q = 0; q < 4; ++q) {
      int lit = 0;
      const int x0 = (q % 2) * kScreenW / 2, y0 = (q / 2) * kScreenH / 2;
      for (int y = y0; y < y0 + kScreenH / 2; y += 4)
        for (int x = x0; x < x0 + kScreenW / 2; x += 4) {
          const uint8_t* p = &s.rgba[(static_cast<size_t>(y) * kScreenW + static_cast<size_t>(x)) * 4];
          lit += p[0] + p[1] + p[2] > 60 ? 1 : 0;
        }
      quarters += lit > 2000 ? 1 : 0;
      counts += " " + std::to_string(lit);
    }
    return std::make_pair(quarters, counts);
  };
  Shot shot;
  const bool sawViews = WaitForShot(display, [&](const Shot& s) { return litQuarters(s).first == 4; }, 300, &shot);
  int status = 0;
  waitpid(pid, &status, 0);
  shot.Save(sawViews ? "view-window.png" : "view-window-missed.png");
  const std::string output = TestSupport::ReadFile(log);
  EXPECT_TRUE(sawViews) << "lit samples per quarter in the last picture:"
                        << (shot.rgba.empty() ? std::string(" no picture") : litQuarters(shot).second) << "\n"
                        << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // The level is drawn to the last frame: no menu page takes the window.
  EXPECT_NE(output.find("4 views, 51 renderables"), std::string::npos) << output;
}

}  // namespace
