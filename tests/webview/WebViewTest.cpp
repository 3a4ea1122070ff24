// The web-view layer against the real headless browser, with the small
// pages in pages/.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "WebViewHarness.h"
#include "TestSupport.h"

using namespace webview;
using namespace harness;
namespace fs = std::filesystem;

namespace {

class CountingFactory : public SurfaceFactory {
 public:
  Surface* CreateSurface(WebView*, int w, int h) override {
    created.push_back({w, h});
    auto* s = new BitmapSurface(w, h);
    live.push_back(s);
    return s;
  }
  void DestroySurface(Surface* s) override {
    ++destroyed;
    live.erase(std::remove(live.begin(), live.end(), s), live.end());
    delete s;
  }
  std::vector<std::pair<int, int>> created;
  std::vector<Surface*> live;
  int destroyed = 0;
};

// Remembers whether any picture it was given was opaque white where the
// page is transparent (outside the box of box.html).
class WhiteWatchingFactory : public SurfaceFactory {
 public:
  class Watched : public BitmapSurface {
   public:
    Watched(int w, int h, bool& sawWhite) : BitmapSurface(w, h), m_sawWhite(sawWhite) {}
    void Paint(const unsigned char* src, int span, const Rect& from, const Rect& to) override {
      BitmapSurface::Paint(src, span, from, to);
      for (auto xy : {std::make_pair(5, 5), std::make_pair(200, 100)}) {
        const unsigned char* p = buffer() + (static_cast<size_t>(xy.second) * width() + xy.first) * 4;
        if (p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) m_sawWhite = true;
      }
    }

   private:
    bool& m_sawWhite;
  };
  Surface* CreateSurface(WebView*, int w, int h) override { return new Watched(w, h, sawWhite); }
  void DestroySurface(Surface* s) override { delete s; }
  bool sawWhite = false;
};

// One browser for all the cases of a run of this suite.
class WebViewPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WebCore::Initialize(QuietConfig()); }
  static void TearDownTestSuite() { WebCore::Shutdown(); }

  void SetUp() override { ASSERT_TRUE(WebCore::instance()->IsAvailable()); }
  void TearDown() override {
    for (WebView* v : m_views) v->Destroy();
    WebCore::instance()->set_surface_factory(nullptr);
  }

  WebView* Open(const std::string& page, int w = 320, int h = 180, unsigned int* remote = nullptr) {
    WebView* v = OpenPage(m_recorder, PageUrl(page), w, h, remote);
    m_views.push_back(v);
    return v;
  }
  bool WaitLoaded(WebView* v) {
    bool ok = PumpUntil([&] {
      for (const auto& m : m_recorder.messages)
        if (m.view == v && m.text.compare(0, 6, "loaded") == 0) return true;
      return false;
    });
    if (!ok)
      ADD_FAILURE() << "page state: "
                    << Text(v->ExecuteJavascriptWithResult(
                                 Web("location.href+' '+document.readyState+' '+typeof Kivo+' '+"
                                     "typeof __vantorelCall+' '+(window.Kivo&&typeof Kivo.DispatchMsg)"),
                                 Web(""))
                                .ToString());
    return ok;
  }
  bool WaitSurface(WebView* v) {
    return PumpUntil([&] { return v->surface() != nullptr; });
  }
  // How often the dirty flag came up within `ms` (cleared each time).
  static int CountDirty(BitmapSurface* s, int ms) {
    int count = 0;
    PumpUntil(
        [&] {
          if (s->is_dirty()) {
            ++count;
            s->set_is_dirty(false);
          }
          return false;
        },
        ms);
    return count;
  }
  // Waits until no picture came for a while (pages settle after loading).
  static bool WaitQuiet(BitmapSurface* s) {
    for (int i = 0; i < 40; ++i)
      if (CountDirty(s, 300) == 0) return true;
    return false;
  }
  std::vector<unsigned char> Pixels(WebView* v, int pitch) {
    auto* s = static_cast<BitmapSurface*>(v->surface());
    std::vector<unsigned char> out(static_cast<size_t>(pitch) * s->height(), 0xEE);
    s->CopyTo(out.data(), pitch, 4, true, false);
    return out;
  }

  Recorder m_recorder;
  CountingFactory m_factory;  // outlive the views TearDown destroys
  WhiteWatchingFactory m_whiteWatch;
  std::vector<WebView*> m_views;
};

TEST_F(WebViewPages, PageFunctionGetsStringAndNumberAndAnswersThroughDispatchMsg) {
  unsigned int firstId = 0, secondId = 0;
  WebView* first = Open("bridge.html", 320, 180, &firstId);
  WebView* second = Open("bridge.html", 320, 180, &secondId);
  ASSERT_TRUE(WaitLoaded(first));
  ASSERT_TRUE(WaitLoaded(second));
  EXPECT_TRUE(m_recorder.Has("loaded 320x180"));

  JSArray args;
  args.Push(JSValue(Web("1")));
  args.Push(JSValue(80));
  Call(second, "f", args);
  ASSERT_TRUE(PumpUntil([&] { return m_recorder.Has("string 1 number 80"); }));
  for (const auto& m : m_recorder.messages) {
    if (m.text != "string 1 number 80") continue;
    EXPECT_EQ(m.view, second);
    EXPECT_EQ(m.remoteId, secondId);
    EXPECT_EQ(m.method, "DispatchMsg");
    EXPECT_EQ(m.argCount, 1u);
  }
  EXPECT_NE(firstId, secondId);
}

TEST_F(WebViewPages, TransparentPageGivesStraightAlpha) {
  WebCore::instance()->set_surface_factory(&m_whiteWatch);
  WebView* v = Open("box.html", 320, 180);
  ASSERT_TRUE(WaitLoaded(v));
  // The box's picture may come well after the page said it loaded when the
  // machine is busy.
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto* s = static_cast<BitmapSurface*>(v->surface());
        if (!s || s->width() < 61 || s->height() < 31) return false;
        const unsigned char* c = s->buffer() + (30 * s->width() + 60) * 4;
        return c[0] >= 254 && c[1] == 0 && c[2] == 0 && c[3] >= 127 && c[3] <= 129;
      },
      60000))
      << "the box never painted";
  // A white picture would flash over the game while a menu page loads.
  EXPECT_FALSE(m_whiteWatch.sawWhite) << "a transparent page showed an opaque white picture";
  auto* s = static_cast<BitmapSurface*>(v->surface());
  ASSERT_EQ(s->width(), 320);
  ASSERT_EQ(s->height(), 180);
  const int pitch = 320 * 4 + 32;  // a texture row may be wider than the picture
  std::vector<unsigned char> px = Pixels(v, pitch);
  auto at = [&](int x, int y) { return &px[static_cast<size_t>(y) * pitch + x * 4]; };
  struct Probe {
    int x, y;
    bool inBox;
  } probes[] = {{60, 30, true}, {21, 11, true}, {118, 68, true},
                {5, 5, false},  {200, 100, false}, {319, 179, false}};
  for (const auto& p : probes) {
    const unsigned char* c = at(p.x, p.y);
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    if (p.inBox) {
      EXPECT_NEAR(c[0], 255, 1);
      EXPECT_EQ(c[1], 0);
      EXPECT_EQ(c[2], 0);
      EXPECT_NEAR(c[3], 128, 1);
    } else {
      EXPECT_EQ(c[3], 0);
    }
  }
  EXPECT_EQ(at(0, 0)[320 * 4], 0xEE) << "wrote past the row";
}

TEST_F(WebViewPages, DirtyFlagSetOncePerChangeAndNotWhileIdle) {
  WebView* v = Open("bridge.html", 320, 180);
  ASSERT_TRUE(WaitLoaded(v));
  ASSERT_TRUE(WaitSurface(v));
  auto* s = static_cast<BitmapSurface*>(v->surface());
  ASSERT_TRUE(WaitQuiet(s));
  EXPECT_EQ(CountDirty(s, 600), 0) << "an idle page must not mark its surface";

  JSArray blue;
  for (int c : {0, 0, 255}) blue.Push(JSValue(c));
  Call(v, "paint", blue);
  ASSERT_TRUE(PumpUntil([&] { return s->is_dirty(); }));
  s->set_is_dirty(false);
  EXPECT_EQ(s->buffer()[2], 255);
  EXPECT_EQ(s->buffer()[3], 255);
  EXPECT_EQ(CountDirty(s, 800), 0) << "one change, one picture";
}

// A page that changes quickly and then stops: the picture that stays is
// the page's last state, however many of the pictures in between were
// skipped on the way (the browser drops pictures while earlier ones are
// still being read).
TEST_F(WebViewPages, TheLastPictureIsThePagesSettledState) {
  WebView* v = Open("settle.html", 1366, 768);
  ASSERT_TRUE(WaitLoaded(v));
  ASSERT_TRUE(WaitSurface(v));
  auto* s = static_cast<BitmapSurface*>(v->surface());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    m_recorder.messages.clear();
    JSArray ms;
    ms.Push(JSValue(1500));
    Call(v, "animate", ms);
    ASSERT_TRUE(PumpUntil([&] { return m_recorder.Has("settled"); }, 30000));
    // The box's middle. Each picture of this page is slow to make and to
    // read (a sanitizer build on a busy machine takes a second or more),
    // and pictures of the change may still come in after it ended.
    const auto green = [&] {
      const unsigned char* p = s->buffer() + (40 * s->width() + 70) * 4;
      return p[0] < 20 && p[1] > 235 && p[2] < 20;
    };
    PumpUntil(green, 20000);
    const unsigned char* p = s->buffer() + (40 * s->width() + 70) * 4;
    EXPECT_TRUE(green()) << "the box stays " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
  }
}

TEST_F(WebViewPages, KeyDownAndCharReachThePage) {
  WebView* v = Open("bridge.html");
  ASSERT_TRUE(WaitLoaded(v));
  v->Focus();
  v->InjectKeyboardEvent(WebKeyboardEvent(256, 0x57, 0));  // W down
  v->InjectKeyboardEvent(WebKeyboardEvent(258, 'w', 0));
  v->InjectKeyboardEvent(WebKeyboardEvent(256, 0x26, 0));  // Up
  ASSERT_TRUE(PumpUntil([&] { return m_recorder.Has("keydown 38 ArrowUp"); }));
  EXPECT_TRUE(m_recorder.Has("keydown 87 w"));
  EXPECT_TRUE(m_recorder.Has("keypress 119 w"));

  // A character outside the basic plane arrives as two UTF-16 halves.
  v->InjectKeyboardEvent(WebKeyboardEvent(258, 0xD83D, 0));
  v->InjectKeyboardEvent(WebKeyboardEvent(258, 0xDE00, 0));
  // The page gets the whole character as its key.
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& m : m_recorder.messages)
      if (m.text.size() > 4 && m.text.compare(0, 9, "keypress ") == 0 &&
          m.text.compare(m.text.size() - 5, 5, " \xF0\x9F\x98\x80") == 0)
        return true;
    return false;
  })) << [&] {
    std::string all;
    for (const auto& m : m_recorder.messages) all += m.text + "|";
    return all;
  }();
}

TEST_F(WebViewPages, LeftClickReachesThePage) {
  WebView* v = Open("bridge.html");
  ASSERT_TRUE(WaitLoaded(v));
  v->InjectMouseDown(kMouseButton_Left);
  v->InjectMouseUp(kMouseButton_Left);
  ASSERT_TRUE(PumpUntil([&] { return m_recorder.Has("click 0"); }));
  EXPECT_TRUE(m_recorder.Has("mousedown 0"));
}

TEST_F(WebViewPages, ResizeGivesPicturesOfTheNewSizeInANewSurface) {
  CountingFactory& factory = m_factory;
  WebCore::instance()->set_surface_factory(&factory);
  WebView* v = Open("bridge.html", 320, 180);
  ASSERT_TRUE(WaitLoaded(v));
  JSArray green;
  for (int c : {0, 255, 0}) green.Push(JSValue(c));
  Call(v, "paint", green);
  auto greenAt = [&](int x, int y) {
    auto* s = static_cast<BitmapSurface*>(v->surface());
    if (!s || x >= s->width() || y >= s->height()) return false;
    const unsigned char* p = s->buffer() + (static_cast<size_t>(y) * s->width() + x) * 4;
    return p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255;
  };
  ASSERT_TRUE(PumpUntil([&] { return greenAt(319, 179); }));
  ASSERT_EQ(factory.created.size(), 1u);
  Surface* old = v->surface();

  v->Resize(1366, 768);  // the game window's size, larger than the browser's own
  EXPECT_EQ(factory.destroyed, 1);
  ASSERT_EQ(factory.created.size(), 2u);
  EXPECT_EQ(factory.created[1], std::make_pair(1366, 768));
  EXPECT_NE(v->surface(), old);
  ASSERT_TRUE(PumpUntil([&] { return greenAt(1365, 767); })) << "no picture of the new size";

  v->Destroy();
  m_views.clear();
  EXPECT_TRUE(factory.live.empty()) << "a destroyed view keeps its surface";
}

TEST_F(WebViewPages, MissingFunctionAndFailedLoadAreHarmless) {
  TestSupport::CaptureFd err(2);
  WebView* v = Open("bridge.html");
  ASSERT_TRUE(WaitLoaded(v));
  Call(v, "noSuchFunction", JSArray());
  JSArray args;
  args.Push(JSValue(Web("after")));
  args.Push(JSValue(1));
  Call(v, "f", args);
  ASSERT_TRUE(PumpUntil([&] { return m_recorder.Has("string after number 1"); }));

  WebView* broken = Open("no-such-page.html");
  // The load has failed once the view is at the address and done with it.
  ASSERT_TRUE(PumpUntil([&] {
    const JSValue state = broken->ExecuteJavascriptWithResult(
        Web("document.readyState === 'complete' && location.href !== 'about:blank' ? location.href : ''"), Web(""));
    return state.IsString() && !Text(state.ToString()).empty();
  }));
  Call(broken, "f", args);
  Call(broken, "noSuchFunction", JSArray());
  ASSERT_TRUE(RoundTrip(broken));
  EXPECT_EQ(err.Stop(), "");
  for (const auto& m : m_recorder.messages) EXPECT_NE(m.view, broken);
  EXPECT_FALSE(broken->IsCrashed());
}

TEST_F(WebViewPages, RootContentAddressResolvesUnderTheWorkingFolder) {
  TestSupport::TempDir dir;
  fs::create_directories(dir.Path() / "UserInterface" / "Menus");
  fs::copy_file(fs::path(VANTOREL_SOURCE_DIR) / "tests/webview/pages/bridge.html",
                dir.Path() / "UserInterface" / "Menus" / "Page.html");
  TestSupport::ScopedCwd cwd(dir.Path());
  WebView* v = OpenPage(m_recorder, "file:///UserInterface/Menus/Page.html", 200, 100);
  m_views.push_back(v);
  ASSERT_TRUE(WaitLoaded(v));
}

TEST_F(WebViewPages, HiddenViewKeepsItsLastPicture) {
  WebView* v = Open("bridge.html");
  ASSERT_TRUE(WaitLoaded(v));
  ASSERT_TRUE(WaitSurface(v));
  auto* s = static_cast<BitmapSurface*>(v->surface());
  ASSERT_TRUE(WaitQuiet(s));
  v->SetShown(false);
  JSArray red;
  for (int c : {255, 0, 0}) red.Push(JSValue(c));
  Call(v, "paint", red);
  PumpFor(500);
  EXPECT_FALSE(s->is_dirty());
  v->SetShown(true);
  ASSERT_TRUE(PumpUntil([&] { return s->buffer()[0] == 255 && s->buffer()[3] == 255; }));
}

TEST_F(WebViewPages, EarlierPageShownAgainGetsPictures) {
  // As the menus do: every page made in turn, the one made last shown, then
  // an earlier one shown instead and changed.
  std::vector<WebView*> pages;
  for (int i = 0; i < 3; ++i) {
    if (!pages.empty()) pages.back()->SetShown(false);
    pages.push_back(Open("bridge.html", 320, 180));
  }
  for (WebView* p : pages) ASSERT_TRUE(WaitLoaded(p));
  pages[2]->SetShown(false);
  pages[0]->SetShown(true);
  JSArray green;
  for (int c : {0, 255, 0}) green.Push(JSValue(c));
  Call(pages[0], "paint", green);
  ASSERT_TRUE(PumpUntil([&] {
    auto* s = static_cast<BitmapSurface*>(pages[0]->surface());
    return s && s->buffer()[1] == 255 && s->buffer()[3] == 255;
  }));
}

// The browser's life around the core's own.
TEST(WebViewLifetime, ShutdownLeavesNoBrowserAndNoProfile) {
  WebCore* core = WebCore::Initialize(QuietConfig());
  ASSERT_TRUE(core->IsAvailable());
  const int pid = core->browser_pid();
  const std::string profile = core->profile_path();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(fs::is_directory(profile));
  Recorder recorder;
  OpenPage(recorder, PageUrl("bridge.html"), 160, 90);
  ASSERT_TRUE(PumpUntil([&] { return recorder.HasPrefix("loaded"); }));
  WebCore::Shutdown();
  EXPECT_EQ(WebCore::instance(), nullptr);
  errno = 0;
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the browser was not reaped";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(GroupHasLiveMembers(pid));
  EXPECT_FALSE(fs::exists(profile));
}

TEST(WebViewLifetime, BrowserDiesWhenTheGameEndsAbruptly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    WebCore* core = WebCore::Initialize(QuietConfig());
    Recorder recorder;
    WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 160, 90);
    PumpUntil([&] { return v->surface() != nullptr; });
    dprintf(fds[1], "%d %s\n", core->browser_pid(), core->profile_path().c_str());
    _exit(v->surface() ? 0 : 3);  // no shutdown, no destructors
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child saw no picture";
  int pid = 0;
  std::string profile;
  std::istringstream(out) >> pid >> profile;
  ASSERT_GT(pid, 0) << out;
  const bool gone = [&] {
    for (int i = 0; i < 1000; ++i) {
      if (!GroupHasLiveMembers(pid)) return true;
      usleep(10000);
    }
    return false;
  }();
  // Nobody else is left to do it, unless another run's start-up found it first.
  std::error_code ec;
  if (!profile.empty()) fs::remove_all(profile, ec);
  if (!gone) kill(-pid, SIGKILL);
  EXPECT_TRUE(gone) << "browser still running after the game ended";
}

TEST(WebViewLifetime, BrowserGoneAtRunTimeLeavesInertViews) {
  TestSupport::CaptureFd err(2);
  WebCore* core = WebCore::Initialize(QuietConfig());
  ASSERT_TRUE(core->IsAvailable());
  Recorder recorder;
  WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 160, 90);
  ASSERT_TRUE(PumpUntil([&] { return v->surface() != nullptr; }));
  kill(core->browser_pid(), SIGKILL);
  ASSERT_TRUE(PumpUntil([&] { return v->IsCrashed(); }));
  EXPECT_EQ(v->surface(), nullptr);
  EXPECT_FALSE(core->IsAvailable());
  Call(v, "f");
  v->Resize(200, 100);
  EXPECT_TRUE(v->CreateGlobalJavascriptObject(Web("Kivo")).IsObject());
  PumpFor(100);
  const std::string profile = core->profile_path();
  WebCore::Shutdown();
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_EQ(err.Stop(), "HTML menus unavailable: the browser exited (killed by signal 9)\n");
}

// A core allowed to start its browser again does so, as often as it may:
// each time its views turn inert and new ones work; then the loss is said
// as the browser's absence. No profile is left behind.
TEST(WebViewLifetime, ALostBrowserIsStartedAgainAsOftenAsAllowed) {
  TestSupport::CaptureFd err(2);
  WebConfig config = QuietConfig();
  config.restarts = 2;
  WebCore* core = WebCore::Initialize(config);
  ASSERT_TRUE(core->IsAvailable());
  EXPECT_EQ(core->browser_starts(), 1);
  std::vector<std::string> profiles;
  for (int loss = 1; loss <= 3; ++loss) {
    SCOPED_TRACE(loss);
    Recorder recorder;
    WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 160, 90);
    ASSERT_TRUE(PumpUntil([&] { return recorder.HasPrefix("loaded"); }, 30000)) << "a page in browser " << loss;
    ASSERT_TRUE(PumpUntil([&] { return v->surface() != nullptr; }));
    profiles.push_back(core->profile_path());
    const int pid = core->browser_pid();
    // As the out-of-memory killer would: the browser, its helpers with it.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return v->IsCrashed(); }));
    EXPECT_EQ(core->IsAvailable(), loss < 3);
    EXPECT_EQ(core->browser_starts(), loss < 3 ? loss + 1 : 3);
    if (loss < 3) {
      EXPECT_NE(core->browser_pid(), pid);
    }
    v->Destroy();
  }
  EXPECT_EQ(core->unavailable_reason(), "the browser exited (killed by signal 9)");
  WebCore::Shutdown();
  for (const std::string& profile : profiles) EXPECT_FALSE(fs::exists(profile)) << profile;
  EXPECT_EQ(err.Stop(),
            "HTML menus: the browser exited (killed by signal 9); starting it again (1 of 2)\n"
            "HTML menus: the browser exited (killed by signal 9); starting it again (2 of 2)\n"
            "HTML menus unavailable: the browser exited (killed by signal 9)\n");
}

// A browser that cannot start is reported by its own reason: its last
// fatal log line, else how it ended.
TEST(WebViewLifetime, ABrowserThatCannotStartIsReportedByItsOwnReason) {
  const struct {
    const char* script;  // what the browser does instead of starting
    const char* report;
  } rows[] = {
      {"echo '[7:7:0101/000000.000000:ERROR:bus.cc(405)] Failed to connect to the bus' >&2\n"
       "echo '[7:7:0101/000000.000000:FATAL:process_singleton_posix.cc(315)] Socket path too long: "
       "/long/SingletonSocket.' >&2\n"
       "kill -ABRT $$\n",
       "HTML menus unavailable: the browser exited at start-up: Socket path too long: /long/SingletonSocket\n"},
      {"echo '[7:7:0101/000000.000000:ERROR:bus.cc(405)] Failed to connect to the bus' >&2\nexit 3\n",
       "HTML menus unavailable: the browser exited at start-up (status 3)\n"},
      {"kill -KILL $$\n", "HTML menus unavailable: the browser exited at start-up (killed by signal 9)\n"},
  };
  TestSupport::TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    const fs::path browser = dir.Path() / "browser";
    TestSupport::WriteFile(browser, std::string("#!/bin/sh\n") + row.script);
    fs::permissions(browser, fs::perms::owner_all);
    TestSupport::CaptureFd err(2);
    WebConfig config = QuietConfig();
    config.browser_path = browser.string();
    WebCore* core = WebCore::Initialize(config);
    EXPECT_FALSE(core->IsAvailable());
    WebCore::Shutdown();
    EXPECT_EQ(err.Stop(), row.report);
  }
}

// No browser: one report, and views that do nothing.
class WebViewWithoutBrowser : public ::testing::TestWithParam<const char*> {};

TEST_P(WebViewWithoutBrowser, ReportsOnceAndViewsAreInert) {
  TestSupport::CaptureFd err(2);
  WebConfig config = QuietConfig();
  config.browser_path = GetParam();
  WebCore* core = WebCore::Initialize(config);
  ASSERT_NE(core, nullptr);
  EXPECT_FALSE(core->IsAvailable());
  Recorder recorder;
  WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 160, 90);
  JSValue kivo = v->CreateGlobalJavascriptObject(Web("Kivo"));
  EXPECT_TRUE(kivo.IsObject());
  v->Resize(200, 100);
  v->Focus();
  v->InjectKeyboardEvent(WebKeyboardEvent(256, 0x57, 0));
  v->InjectMouseDown(kMouseButton_Left);
  Call(v, "f");
  WebView* other = core->CreateWebView(10, 10);
  PumpFor(200);
  EXPECT_FALSE(v->ExecuteJavascriptWithResult(Web("window"), Web("")).IsObject());
  EXPECT_EQ(v->surface(), nullptr);
  EXPECT_TRUE(recorder.messages.empty());
  other->Destroy();
  WebCore::Shutdown();
  const std::string text = err.Stop();
  size_t count = 0;
  for (size_t at = text.find("HTML menus unavailable: "); at != std::string::npos;
       at = text.find("HTML menus unavailable: ", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
}

INSTANTIATE_TEST_SUITE_P(Paths, WebViewWithoutBrowser,
                         ::testing::Values("/nonexistent/chromium", "/bin/false"));

}  // namespace

namespace {

// A view's address follows the document it shows: its own page first,
// then wherever the page went (the menus trust only their own files).
TEST_F(WebViewPages, UrlIsTheAddressOfTheDocumentShown) {
  WebView* v = Open("bridge.html");
  EXPECT_EQ(v->url(), "");
  ASSERT_TRUE(WaitLoaded(v));
  EXPECT_EQ(v->url(), PageUrl("bridge.html"));
  v->ExecuteJavascriptWithResult(Web("location.hash = 'part'; 1"), Web(""));
  ASSERT_TRUE(PumpUntil([&] { return v->url() == PageUrl("bridge.html") + "#part"; }, 5000)) << v->url();
  // The browser does not let a page send itself to a data: address: the
  // view is sent there.
  v->LoadURL(WebURL(Web("data:text/html,<script>Kivo.DispatchMsg(\"moved\")</script>")));
  ASSERT_TRUE(PumpUntil([&] { return m_recorder.Has("moved"); }, 10000));
  EXPECT_EQ(v->url().compare(0, 15, "data:text/html,"), 0) << v->url();
}

}  // namespace
