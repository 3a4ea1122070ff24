// Pages that try to stall or swamp the game, against the real browser: a
// script that never returns, dialogs, huge and countless messages, half
// UTF-16 pairs, page files that are no files. Whatever the page does, every
// call of the layer comes back at once and the game goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "WebViewHarness.h"
#include "compat/files/ContentFile.h"

using namespace webview;
using namespace harness;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A call that takes this long has waited on the page (the layer used to wait
// up to 10 s); well above what a busy machine adds to a call that does not
// (a loaded test machine was seen to hold a thread back for over a second).
constexpr long long kStallMs = 2500;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The last messages a page sent, shortened, for failure messages.
std::string Joined(const Recorder& r) {
  std::string all = std::to_string(r.messages.size()) + " messages: ";
  const size_t from = r.messages.size() > 12 ? r.messages.size() - 12 : 0;
  for (size_t i = from; i < r.messages.size(); ++i) {
    const std::string& t = r.messages[i].text;
    all += (t.size() > 40 ? t.substr(0, 40) + "..." : t) + "|";
  }
  return all;
}

// Standard error into a file while a case runs, readable as it goes.
class ErrorTap {
 public:
  ErrorTap() {
    std::fflush(nullptr);
    char name[] = "/tmp/vantorel-errtap-XXXXXX";
    int fd = mkstemp(name);
    m_file = name;
    m_saved = dup(2);
    dup2(fd, 2);
    close(fd);
  }
  ~ErrorTap() { Stop(); }
  std::string Peek() const {
    std::fflush(nullptr);
    return TestSupport::ReadFile(m_file);
  }
  std::string Stop() {
    if (m_saved < 0) return {};
    std::string text = Peek();
    dup2(m_saved, 2);
    close(m_saved);
    m_saved = -1;
    unlink(m_file.c_str());
    return text;
  }

 private:
  std::string m_file;
  int m_saved = -1;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HostilePages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { WebCore::Initialize(QuietConfig()); }
  static void TearDownTestSuite() { WebCore::Shutdown(); }

  void SetUp() override { ASSERT_TRUE(WebCore::instance()->IsAvailable()); }
  void TearDown() override {
    for (WebView* v : m_views) v->Destroy();
  }

  // Runs `call` and fails when it took long enough to have waited on the page.
  void Timed(const std::string& what, const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    const long long took = MsSince(start);
    m_slowest = std::max(m_slowest, took);
    EXPECT_LT(took, kStallMs) << what << " waited on the page";
  }
  // Pumps the core as the game's frames would, each Update timed.
  bool Frames(const std::function<bool()>& done, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      Timed("Update", [] { WebCore::instance()->Update(); });
      if (done && done()) return true;
      if (Clock::now() >= end) return false;
      usleep(2000);
    }
  }
  WebView* Open(Recorder& recorder, const std::string& page, int w = 320, int h = 180) {
    WebView* v = nullptr;
    Timed("opening " + page, [&] { v = OpenPage(recorder, PageUrl(page), w, h); });
    m_views.push_back(v);
    return v;
  }
  void Close(WebView* v) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), v), m_views.end());
    Timed("Destroy", [&] { v->Destroy(); });
  }
  static bool HasFrom(const Recorder& r, WebView* v, const std::string& text) {
    for (const auto& m : r.messages)
      if (m.view == v && m.text == text) return true;
    return false;
  }
  // Every call the game makes on a view, each timed.
  void EveryCall(WebView* v) {
    Timed("window", [&] { v->ExecuteJavascriptWithResult(Web("window"), Web("")); });
    for (int i = 0; i < 3; ++i)
      Timed("a script", [&] { v->ExecuteJavascriptWithResult(Web("document.title"), Web("")); });
    JSArray args;
    args.Push(JSValue(Web("x")));
    args.Push(JSValue(1));
    Timed("a page function", [&] { Call(v, "f", args); });
    Timed("a key", [&] { v->InjectKeyboardEvent(WebKeyboardEvent(256, 0x57, 0)); });
    Timed("a character", [&] { v->InjectKeyboardEvent(WebKeyboardEvent(258, 'w', 0)); });
    Timed("a click", [&] {
      v->InjectMouseDown(kMouseButton_Left);
      v->InjectMouseUp(kMouseButton_Left);
    });
    Timed("Focus", [&] { v->Focus(); });
    Timed("Unfocus", [&] { v->Unfocus(); });
    Timed("Resize", [&] { v->Resize(400, 200); });
    Timed("SetShown", [&] {
      v->SetShown(false);
      v->SetShown(true);
    });
    Timed("a global object", [&] {
      v->CreateGlobalJavascriptObject(Web("Other")).ToObject().SetCustomMethod(Web("Call"), false);
    });
    Timed("SetTransparent", [&] { v->SetTransparent(true); });
    Timed("LoadURL", [&] { v->LoadURL(WebURL(Web(PageUrl("bridge.html")))); });
    Frames(nullptr, 300);
  }

  Recorder m_recorder;
  std::vector<WebView*> m_views;
  long long m_slowest = 0;
};

TEST_F(HostilePages, EveryCallReturnsAtOnceWhateverThePageDoes) {
  struct Case {
    const char* page;
    const char* settled;  // the page's message once it has done its worst at load
    const char* provoke;  // then the page function that does its worst later
  } cases[] = {
      {"hang.html", "loaded", "spin"},
      {"hang-at-load.html", "spinning", nullptr},
      {"dialogs.html", "loaded false null", "ask"},
      {"big-message.html", "loaded", "big"},
      {"flood.html", "loaded", nullptr},
      {"surrogate.html", "loaded", "lone"},
  };
  TestSupport::CaptureFd err(2);  // the reports are looked at elsewhere
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << (c.provoke ? c.provoke : ""));
    Recorder recorder;
    WebView* v = Open(recorder, c.page);
    EXPECT_TRUE(Frames([&] { return recorder.Has(c.settled); }, 30000))
        << "the page never settled: " << Joined(recorder);
    if (c.provoke) Timed(c.provoke, [&] { Call(v, c.provoke); });
    Frames(nullptr, 500);
    EveryCall(v);
    Close(v);
  }
  err.Stop();
  RecordProperty("slowest_call_ms", std::to_string(m_slowest));
}

TEST_F(HostilePages, DialogsAreDismissedAtLoadAndLater) {
  // The page opens an alert, a confirm and a prompt while it loads: it must
  // still load and show, the confirm and prompt answered as dismissed.
  WebView* v = Open(m_recorder, "dialogs.html");
  ASSERT_TRUE(Frames([&] { return m_recorder.Has("loaded false null"); }, 30000))
      << Joined(m_recorder);
  ASSERT_TRUE(Frames(
      [&] {
        auto* s = static_cast<BitmapSurface*>(v->surface());
        if (!s || s->width() < 61 || s->height() < 31) return false;
        const unsigned char* c = s->buffer() + (30 * s->width() + 60) * 4;
        return c[0] == 0 && c[1] == 255 && c[2] == 0 && c[3] == 255;
      },
      30000))
      << "a page with dialogs at load never showed";
  Timed("ask", [&] { Call(v, "ask"); });
  EXPECT_TRUE(Frames([&] { return m_recorder.Has("asked false null"); }, 20000))
      << Joined(m_recorder);
}

TEST_F(HostilePages, PageThatStopsAnsweringIsReportedAndTheOthersGoOn) {
  ErrorTap err;
  Recorder hungRecorder;
  WebView* hung = Open(hungRecorder, "hang.html");
  WebView* atLoad = Open(hungRecorder, "hang-at-load.html");
  WebView* fine = Open(m_recorder, "bridge.html");
  ASSERT_TRUE(Frames([&] { return HasFrom(hungRecorder, hung, "loaded"); }, 30000));
  ASSERT_TRUE(Frames([&] { return HasFrom(hungRecorder, atLoad, "spinning"); }, 30000));
  Timed("spin", [&] { Call(hung, "spin"); });
  Frames(nullptr, 300);
  for (WebView* v : {hung, atLoad}) {
    JSValue answer;
    Timed("a script", [&] { answer = v->ExecuteJavascriptWithResult(Web("1+1"), Web("")); });
    EXPECT_TRUE(answer.IsUndefined());
    Timed("a page function", [&] { Call(v, "f", JSArray()); });
  }
  const std::string reportHung = "HTML page " + std::to_string(hung->id()) + " not responding\n";
  const std::string reportAtLoad =
      "HTML page " + std::to_string(atLoad->id()) + " not responding\n";
  std::string text;
  // The game goes on meanwhile: the page that answers keeps answering.
  int round = -1;
  EXPECT_TRUE(Frames(
      [&] {
        if (round < 0 ||
            HasFrom(m_recorder, fine, "string round number " + std::to_string(round))) {
          JSArray args;
          args.Push(JSValue(Web("round")));
          args.Push(JSValue(++round));
          Call(fine, "f", args);
        }
        text = err.Peek();
        return Count(text, reportHung) == 1 && Count(text, reportAtLoad) == 1 && round > 3;
      },
      40000))
      << text << " rounds " << round;
  // Reported once, not once a frame.
  Frames(nullptr, 500);
  text = err.Stop();
  EXPECT_EQ(Count(text, reportHung), 1u) << text;
  EXPECT_EQ(Count(text, reportAtLoad), 1u) << text;
  EXPECT_EQ(Count(text, "HTML page " + std::to_string(fine->id()) + " "), 0u) << text;
  // Left as it is: a new page for the hung view does not get through, and
  // asking it again does not wait.
  Timed("LoadURL", [&] { hung->LoadURL(WebURL(Web(PageUrl("bridge.html")))); });
  Frames(nullptr, 500);
  EXPECT_FALSE(HasFrom(hungRecorder, hung, "loaded 320x180"));
  Timed("a script", [&] { hung->ExecuteJavascriptWithResult(Web("1+1"), Web("")); });
}

TEST_F(HostilePages, AnsweringPageGivesScriptValuesWithinTheBudget) {
  WebView* v = Open(m_recorder, "bridge.html");
  ASSERT_TRUE(Frames([&] { return m_recorder.HasPrefix("loaded"); }, 30000));
  struct Case {
    const char* script;
    JSValue::Kind kind;
    const char* text;
  } cases[] = {{"1+1", JSValue::Kind::Integer, "2"},
               {"'a'+'b'", JSValue::Kind::String, "ab"},
               {"1.5", JSValue::Kind::Double, "1.5"},
               {"innerWidth>0", JSValue::Kind::Boolean, "true"},
               {"null", JSValue::Kind::Null, "null"},
               {"throw 1", JSValue::Kind::Undefined, "undefined"}};
  for (const auto& c : cases) {
    JSValue value;
    // A busy machine may miss the budget now and then: the answer comes
    // later and the page is asked again.
    EXPECT_TRUE(Frames(
        [&] {
          Timed(c.script, [&] { value = v->ExecuteJavascriptWithResult(Web(c.script), Web("")); });
          return value.kind() == c.kind || c.kind == JSValue::Kind::Undefined;
        },
        10000))
        << c.script;
    EXPECT_EQ(Text(value.ToString()), c.text) << c.script;
  }
}

TEST_F(HostilePages, OversizedMessagesAreRefusedWithAReport) {
  // The JSON text a DispatchMsg call makes around its one text argument.
  const size_t overhead = std::string(R"({"o":"Kivo","m":"DispatchMsg","a":[""]})").size();
  const int limit = 64 * 1024;
  WebView* v = Open(m_recorder, "big-message.html");
  ASSERT_TRUE(Frames([&] { return m_recorder.Has("loaded"); }, 30000));
  const std::string refused = "HTML page " + std::to_string(v->id()) + ": 1 message over 64 KB refused\n";
  const std::string tooLong = "HTML pages: a message from the browser over 64 MB dropped\n";
  struct Case {
    const char* function;
    int chars;      // sized(): characters of the text
    int bytesEach;  // sized(): UTF-8 bytes per character
    const char* after;
    bool delivered;  // sized(): the text itself arrived
    const char* report;
    bool busy;  // the page works long enough to be reported as not responding
  } cases[] = {
      {"sized", static_cast<int>(limit - overhead), 1, "after sized", true, nullptr, false},
      {"sized", static_cast<int>(limit - overhead + 1), 1, "after sized", false, "refused", false},
      {"sized", static_cast<int>((limit - overhead) / 3), 3, "after sized", true, nullptr, false},
      {"sized", static_cast<int>((limit - overhead) / 3 + 1), 3, "after sized", false, "refused",
       false},
      {"big", 0, 0, "after big", false, "refused", false},
      {"direct", 0, 0, "after direct", false, "too long", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.function << " " << c.chars << "x" << c.bytesEach);
    m_recorder.messages.clear();
    TestSupport::CaptureFd err(2);
    JSArray args;
    if (c.chars) {
      args.Push(JSValue(c.chars));
      args.Push(JSValue(c.bytesEach));
    }
    Timed(c.function, [&] { Call(v, c.function, args); });
    EXPECT_TRUE(Frames([&] { return m_recorder.Has(c.after); }, c.busy ? 200000 : 30000))
        << Joined(m_recorder);
    EXPECT_TRUE(RoundTrip(v));  // nothing more from the page
    std::string text = err.Stop();
    if (c.busy) {
      // Building and sending 96 MB keeps the page busy for seconds: long
      // enough, on a loaded machine, to be reported as not responding.
      const std::string busy = "HTML page " + std::to_string(v->id()) + " not responding\n";
      if (text.compare(0, busy.size(), busy) == 0) text.erase(0, busy.size());
    }
    bool sawText = false;
    for (const auto& m : m_recorder.messages)
      sawText = sawText || m.text.size() == static_cast<size_t>(c.chars) * c.bytesEach;
    if (c.chars) {
      EXPECT_EQ(sawText, c.delivered);
    }
    const std::string expected = !c.report ? "" : std::string(c.report) == "refused" ? refused : tooLong;
    EXPECT_EQ(text, expected);
  }
}

TEST_F(HostilePages, FloodIsCutToTheFrameLimitWithOneReportPerFrame) {
  struct Case {
    const char* page;
    int frameGapMs;  // slow frames let the messages pile up between them
  } cases[] = {{"flood.html", 2}, {"flood-direct.html", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Recorder recorder;
    ErrorTap err;
    WebView* v = Open(recorder, c.page);
    const std::string report = "HTML page " + std::to_string(v->id()) + ": ";
    size_t seen = 0;
    int frames = 0, framesOverLimit = 0, framesWithTwoReports = 0;
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(60);
    bool loaded = false;
    while (!loaded && Clock::now() < end) {
      Timed("Update", [] { WebCore::instance()->Update(); });
      ++frames;
      if (recorder.messages.size() - seen > 256) ++framesOverLimit;
      seen = recorder.messages.size();
      const std::string all = err.Peek();
      if (Count(all, report) > Count(text, report) + 1) ++framesWithTwoReports;
      text = all;
      loaded = recorder.Has("loaded") && v->surface() != nullptr;
      usleep(c.frameGapMs * 1000);
    }
    text = err.Stop();
    EXPECT_TRUE(loaded) << "the flooded page never loaded and showed: " << Joined(recorder) << " "
                        << (v->surface() ? "picture" : "no picture") << "\n" << text.substr(0, 2000);
    EXPECT_EQ(framesOverLimit, 0) << "more than 256 messages of a page in one frame";
    EXPECT_EQ(framesWithTwoReports, 0) << "more than one report in one frame";
    // "1 message dropped" is a report too.
    const std::string dropped = " dropped (more than 256 in one frame)\n";
    EXPECT_GE(Count(text, dropped), 1u) << text;
    EXPECT_EQ(Count(text, report), Count(text, dropped)) << text;
    RecordProperty(std::string(c.page) + "_frames_to_first_picture", std::to_string(frames));
    Close(v);
  }
}

TEST_F(HostilePages, LoneSurrogatesArriveAsReplacementCharacters) {
  WebView* v = Open(m_recorder, "surrogate.html");
  ASSERT_TRUE(Frames([&] { return m_recorder.Has("loaded"); }, 30000));
  Call(v, "lone");
  ASSERT_TRUE(Frames([&] { return m_recorder.Has("done"); }, 20000)) << Joined(m_recorder);
  const char* expected[] = {"a\xEF\xBF\xBD" "b", "c\xEF\xBF\xBD" "d", "pair \xF0\x9F\x98\x80",
                            "e\xEF\xBF\xBD" "f", "g\xEF\xBF\xBD" "h"};
  for (const char* text : expected) EXPECT_TRUE(m_recorder.Has(text)) << text << ": " << Joined(m_recorder);
}

// Pages are content files: a menu page that is not a regular file, or is
// larger than the page cap, is refused with a report naming it.
TEST_F(HostilePages, PageFileThatIsNoPlainFileIsRefused) {
  TestSupport::TempDir dir;
  const fs::path menus = dir.Path() / "UserInterface" / "Menus";
  fs::create_directories(menus);
  const fs::path source = fs::path(VANTOREL_SOURCE_DIR) / "tests/webview/pages/bridge.html";
  fs::copy_file(source, menus / "Plain.html");
  ASSERT_EQ(mkfifo((menus / "Fifo.html").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", menus / "Zero.html");
  fs::create_directories(menus / "Folder.html");
  {
    std::ofstream huge(menus / "Huge.html");
    huge << "<html>";
  }
  fs::resize_file(menus / "Huge.html", ContentFile::kPageCap + 1);  // sparse: no disk used
  fs::copy_file(source, menus / "With Space.html");
  TestSupport::ScopedCwd cwd(dir.Path());

  struct Case {
    const char* page;
    const char* why;  // nullptr: loads
  } cases[] = {
      {"Plain.html", nullptr},
      {"With%20Space.html", nullptr},
      {"Plain.html?x=1#top", nullptr},
      {"Fifo.html", "not a regular file"},
      {"Zero.html", "not a regular file"},
      {"Folder.html", "a folder, not a file"},
      {"Huge.html", "larger than 16 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Recorder recorder;
    TestSupport::CaptureFd err(2);
    WebView* v = nullptr;
    Timed("opening", [&] {
      v = OpenPage(recorder, std::string("file:///UserInterface/Menus/") + c.page, 200, 100);
    });
    m_views.push_back(v);
    const bool loaded = Frames([&] { return recorder.HasPrefix("loaded"); }, c.why ? 1500 : 30000);
    const std::string text = err.Stop();
    EXPECT_EQ(loaded, c.why == nullptr);
    if (c.why) {
      std::string file = c.page;
      EXPECT_EQ(text, "HTML page " + std::to_string(v->id()) + ": cannot load " +
                          (fs::current_path() / "UserInterface/Menus" / file).string() + ": " +
                          c.why + "\n");
    } else {
      EXPECT_EQ(text, "");
    }
  }
}

}  // namespace

namespace {

// A browser that stops reading its commands (hung as a whole, not one of
// its pages): sending to it still never waits, and its page is reported.
TEST(HungBrowser, CommandsNeverWaitOnABrowserThatStopsReading) {
  TestSupport::TempDir dir;
  const fs::path mark = dir.Path() / "stopped";
  setenv("STALLING_BROWSER_MARK", mark.c_str(), 1);
  ErrorTap err;
  WebConfig config = QuietConfig();
  config.browser_path = STALLING_BROWSER;
  WebCore* core = WebCore::Initialize(config);
  ASSERT_TRUE(core->IsAvailable());
  Recorder recorder;
  WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 320, 180);
  PumpUntil([&] { return fs::exists(mark); }, 20000);
  ASSERT_TRUE(fs::exists(mark)) << "the page was never made";
  // Far more than the pipe holds, and more than the queue for a browser
  // that reads nothing takes: every call comes back at once all the same.
  long long slowest = 0;
  auto timed = [&](const std::function<void()>& call) {
    const auto start = Clock::now();
    call();
    slowest = std::max(slowest, MsSince(start));
  };
  for (int i = 0; i < 300000; ++i) {
    timed([&] { v->InjectKeyboardEvent(WebKeyboardEvent(256, 0x57, 0)); });
    if (i % 1000 == 0) timed([] { WebCore::instance()->Update(); });
  }
  timed([&] { v->ExecuteJavascriptWithResult(Web("1+1"), Web("")); });
  timed([&] { Call(v, "f"); });
  EXPECT_LT(slowest, kStallMs) << "a call waited on the browser";
  const std::string report = "HTML page " + std::to_string(v->id()) + " not responding\n";
  EXPECT_TRUE(PumpUntil([&] { return err.Peek().find(report) != std::string::npos; }, 30000))
      << err.Peek();
  const auto closing = Clock::now();
  WebCore::Shutdown();
  RecordProperty("shutdown_ms", std::to_string(MsSince(closing)));
  EXPECT_EQ(err.Stop(), report);
  unsetenv("STALLING_BROWSER_MARK");
}

}  // namespace
