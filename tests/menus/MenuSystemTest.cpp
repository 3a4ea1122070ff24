// The menu system on small fixture pages with the real browser: the pages
// and the page switch, the texts it obeys, resize, key and mouse hand-over,
// the main menu's rebuild, a missing page, the texts pages send (and those
// refused), and the menu input poll.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "MenuFixture.h"
#include "platform/GameLinks.h"

namespace menutest {
namespace {

// Every fixture page: the three navigation functions, a function that
// reports its arguments' types back through "Audio Probe ...", one that
// sends any value, and listeners that report keys and mouse buttons.
const char* kFixturePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><script>
function report(name, args) {
  var parts = ["Audio", "Probe", name];
  for (var i = 0; i < args.length; ++i) parts.push(typeof args[i] + ":" + args[i]);
  Kivo.DispatchMsg(parts.join(" "));
}
window.OnTickUp = function () {};
window.OnTickDown = function () {};
window.OnSelect = function () {};
window.updatePlayerHealth = function () { report("updatePlayerHealth", arguments); };
window.send = function (value) { Kivo.DispatchMsg(value); };
window.sendNothing = function () { Kivo.DispatchMsg(); };
window.sendObject = function () { Kivo.DispatchMsg({ text: "ChangeUI Options" }); };
window.sendNumber = function () { Kivo.DispatchMsg(5); };
window.sendLong = function () { Kivo.DispatchMsg("Audio " + new Array(10241).join("x")); };
window.sendSurrogate = function () { Kivo.DispatchMsg("Audio \uD800"); };
window.forge = function () {
  __vantorelCall(JSON.stringify({ o: "Kivo", m: "Other", a: ["ChangeUI Options"] }));
};
window.leave = function () { location.href = "../../../elsewhere.html"; };
window.go = function (address) { location.href = address; };
window.connect = function (address) { new WebSocket(address); };
window.fetchElsewhere = function () {
  fetch("../../../elsewhere.html").then(function (r) { return r.text(); }).then(
    function (t) { Kivo.DispatchMsg("Audio Probe fetched " + t.length); },
    function () { Kivo.DispatchMsg("Audio Probe fetch failed"); });
};
window.frame = function () {
  var f = document.createElement("iframe");
  f.srcdoc = "<script>Kivo.DispatchMsg('Action Quit')<\/script>";
  document.body.appendChild(f);
};
window.flood = function () { for (var i = 0; i < 300; ++i) Kivo.DispatchMsg("Audio Probe flood"); };
addEventListener("keydown", function (e) { report("keydown", [e.code]); });
addEventListener("mousedown", function (e) { report("mousedown", [e.button]); });
addEventListener("mouseup", function (e) { report("mouseup", [e.button]); });
</script></head><body style="background: transparent"><p style="color: #fff">fixture</p></body></html>
)";

// A listener on this machine that notes whether anything connects to it.
class LocalListener {
 public:
  LocalListener() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_fd, 4) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
      while (!m_stop) {
        pollfd fds{m_fd, POLLIN, 0};
        if (poll(&fds, 1, 50) <= 0) continue;
        const int connection = accept(m_fd, nullptr, nullptr);
        if (connection < 0) continue;
        m_reached = true;
        close(connection);
      }
    });
  }
  ~LocalListener() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
  }
  int Port() const { return m_port; }
  bool Reached() const { return m_reached; }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_reached{false};
  std::thread m_thread;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The number that stands just before `end` at the end of `line` (-1 when
// the line does not end so).
long long CountBefore(const std::string& line, const std::string& end) {
  if (!EndsWith(line, end)) return -1;
  const size_t stop = line.size() - end.size();
  size_t start = stop;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1]))) --start;
  return start < stop ? std::stoll(line.substr(start, stop - start)) : -1;
}

// The messages of the page the reports say were dropped, in the first
// report of drops (0 when there is none).
long long DroppedReported(const std::string& text, const std::string& page) {
  const std::string head = "HTML page " + page + ": ";
  for (const std::string& line : TestSupport::Lines(text)) {
    if (line.find(head) == std::string::npos) continue;
    for (const char* end : {" messages dropped (more than 256 in one frame)", " message dropped (more than 256 in one frame)"}) {
      const long long n = CountBefore(line, end);
      if (n >= 0) return n;
    }
  }
  return 0;
}

// How many refusals of the page its reports account for: a line of its
// own stands for one, with "; N more refused before" for N more, and "N
// more times" for N.
long long RefusalsReported(const std::string& text, const std::string& page) {
  const std::string head = "HTML page " + page + ": refused DispatchMsg";
  long long n = 0;
  for (const std::string& line : TestSupport::Lines(text)) {
    if (line.find(head) == std::string::npos) continue;
    const long long times = CountBefore(line, " more times");
    const long long before = CountBefore(line, " more refused before");
    n += times >= 0 ? times : 1 + std::max(before, 0LL);
  }
  return n;
}

class MenuSystem : public MenuTest {
 protected:
  void StartWithFixtures(std::map<std::string, std::string> pages = {}) {
    WritePages(pages, kFixturePage);
    Build();
  }
  // Calls a page function of the shown page.
  void CallPage(const std::string& function) {
    JSCall call;
    call.SetObject(menus->GetWindowObject());
    call.Invoke(function);
  }
  bool Released(const Kivo::ResourceHandle& texture) const {
    for (const auto& call : host->renderer.CallsNamed("ReleaseResource"))
      if (call.handle == texture) return true;
    return false;
  }
  std::vector<std::string> PageNamesInOrder() const {
    std::vector<std::string> names;
    for (const PageRecord& record : menus->GetPages()) names.push_back(record.GetName());
    return names;
  }
};

TEST_F(MenuSystem, StartsWithElevenPagesAndTheSplashShown) {
  StartWithFixtures();
  EXPECT_TRUE(menus->IsReady());
  EXPECT_EQ(PageNamesInOrder(), KivoAwesomium::PageNames());
  for (size_t i = 0; i < KivoAwesomium::PageNames().size(); ++i)
    EXPECT_EQ(menus->GetPagePosition(KivoAwesomium::PageNames()[i]), static_cast<int>(i));
  EXPECT_EQ(menus->GetCurrentPage(), 10);
  EXPECT_EQ(menus->GetCurrentPageName(), "SplashScreens");
  for (const PageRecord& record : menus->GetPages()) {
    ASSERT_NE(record.GetView(), nullptr) << record.GetName();
    EXPECT_EQ(record.GetView()->IsShown(), record.GetName() == "SplashScreens") << record.GetName();
    EXPECT_EQ(record.GetUrl(), "file:///UserInterface/MorvaneUI/GameMenus/" + record.GetName() + ".html");
  }
  EXPECT_EQ(menus->GetJSHandler()->PageCount(), 11u);
  // The splash page reaches the overlay with its first picture.
  ASSERT_TRUE(RunUntil([&] { return host->overlay.IsValid(); }));
  EXPECT_EQ(host->overlay, menus->GetPages()[10].m_pSurface->GetTexture());
  EXPECT_EQ(host->calls, std::vector<std::string>());
}

TEST_F(MenuSystem, ObeysItsTextsAndNothingElse) {
  StartWithFixtures();
  using Calls = std::vector<std::string>;
  const Calls mainMenu = {"StopAllSounds", "ChangeLevel 0", "PlayMusic MenuTrackLoopV1 (2)"};
  const struct {
    const char* text;
    const char* shown;  // the page shown afterwards
    Calls calls;        // what the host was asked
  } cases[] = {
      {"ChangeUI HUD", "HUD", {}},
      {"ChangeUI MainMenu", "MainMenu", mainMenu},
      {"ChangeUI Credits", "Credits", {}},
      {"ChangeUI  MainMenu  with more words", "MainMenu", mainMenu},
      {"ChangeUI", "MainMenu", {}},
      {"ChangeUI Nowhere", "MainMenu", {}},
      {"ChangeUI mainmenu", "MainMenu", {}},
      {"JSMethod f", "MainMenu", {}},
      {"JSMethod", "MainMenu", {}},
      {"Action Pause", "MainMenu", {"SetPaused 1"}},
      {"Action unPause", "MainMenu", {"SetPaused 0"}},
      {"Action Quit", "MainMenu", {}},
      {"Action", "MainMenu", {}},
      {"ChangeLevel Level1", "MainMenu", {}},
      {"Audio PauseAll", "MainMenu", {}},
  };
  for (const auto& c : cases) {
    host->calls.clear();
    Broadcast(c.text);
    EXPECT_EQ(host->calls, c.calls) << c.text;
    EXPECT_EQ(menus->GetCurrentPageName(), c.shown) << c.text;
    for (const PageRecord& record : menus->GetPages())
      EXPECT_EQ(record.GetView()->IsShown(), record.GetName() == c.shown) << c.text << " " << record.GetName();
  }
  EXPECT_FALSE(host->paused);
  EXPECT_EQ(menus->GetPagePosition("HUD"), 4);
}

TEST_F(MenuSystem, TheOverlayCoversTheWindowOnlyWhileTheShownPageIsOpaque) {
  // Credits paints an opaque background; the other pages are transparent
  // but for their text. The views beneath are left out only while the
  // shown page is opaque all over, and a new picture is announced.
  const std::string opaque = std::string(kFixturePage).replace(std::string(kFixturePage).find("background: transparent"),
                                                               23, "background: #203040");
  StartWithFixtures({{"Credits", opaque}});
  std::set<std::string> shown;
  for (const char* page : {"Credits", "HowToPlay", "Credits", "Options"}) {
    SCOPED_TRACE(page);
    const bool expected = std::string(page) == "Credits";
    const int changes = host->changes;
    // A page shown again still has its picture: nothing new to announce.
    const bool again = !shown.insert(page).second;
    ASSERT_TRUE(Show(page));
    // The page's picture reaches the overlay, announced as new the first
    // time.
    ASSERT_TRUE(RunUntil([&] {
      const PageRecord& record = menus->GetPages()[static_cast<size_t>(menus->GetPagePosition(page))];
      return record.m_pSurface && host->overlay == record.m_pSurface->GetTexture() &&
             (again || host->changes > changes);
    }));
    RunFor(200);
    EXPECT_EQ(host->covers, expected);
  }
}

TEST_F(MenuSystem, TheLoadingPictureStaysUntilThePagePaintsOrAnArenaLoads) {
  // A splash page that paints nothing until asked: its pictures are clear
  // all over, and would leave the window to the black behind them. The
  // main menu's level has no views to show either; an arena does.
  std::string clear = kFixturePage;
  clear.replace(clear.find("<p style=\"color: #fff\">fixture</p>"), 34, "");
  clear.replace(clear.find("window.OnTickUp"), 0,
                "window.paint = function () { document.body.innerHTML = '<p style=\"color: #fff\">painted</p>'; };\n");
  WritePages({{"SplashScreens", clear}}, kFixturePage);
  TestSupport::WriteFile(std::filesystem::path("textures") / "loading" / "LoadingScreen.png", "a picture");
  for (const int level : {Platform::kMainMenuLevel, 1}) {
    SCOPED_TRACE(level);
    delete engine;
    Build();
    const Kivo::ResourceHandle loading = host->overlay;
    ASSERT_TRUE(loading.IsValid());
    const size_t splash = static_cast<size_t>(menus->GetPagePosition("SplashScreens"));
    ASSERT_TRUE(RunUntil([&] { return menus->GetPages()[splash].m_pSurface != nullptr; }));
    host->level = level;
    RunFor(300);
    const Kivo::ResourceHandle page = menus->GetPages()[splash].m_pSurface->GetTexture();
    if (Platform::IsArena(level)) {
      EXPECT_TRUE(Released(loading));
      EXPECT_EQ(host->overlay, page);
      continue;
    }
    EXPECT_EQ(host->overlay, loading) << "a clear picture took the loading picture's place";
    EXPECT_TRUE(host->covers);
    CallPage("paint");
    ASSERT_TRUE(RunUntil([&] { return host->overlay == page; }));
    EXPECT_TRUE(Released(loading));
  }
}

TEST_F(MenuSystem, JSMethodCallsTheShownPageWithStrings) {
  StartWithFixtures();
  ASSERT_TRUE(Show("HUD"));
  Broadcast("JSMethod updatePlayerHealth 1 80");
  EXPECT_TRUE(WaitForText("Audio Probe updatePlayerHealth string:1 string:80"));
  // Game logic calls page functions with numbers through JSCall.
  JSCall call;
  call.SetObject(menus->GetWindowObject());
  call.PushInt(2);
  call.PushCString("blue");
  call.Invoke("updatePlayerHealth");
  EXPECT_TRUE(call.Arguments().size() == 0);
  EXPECT_TRUE(WaitForText("Audio Probe updatePlayerHealth number:2 string:blue"));
}

TEST_F(MenuSystem, WindowMessagesBeforeStartUpDoNothing) {
  StartWithFixtures();
  delete engine;
  engine = nullptr;
  Build(/*postInit=*/false);
  // A key can arrive between the system's construction and its start-up.
  Core::KeyboardEventMessage key(256, 0, 0x41);
  Core::MouseButtonMessage press(0, true, float2(0, 0));
  Core::ResizeMessage resize(800, 450);
  engine->Broadcast(&key);
  engine->Broadcast(&press);
  engine->Broadcast(&resize);
  EXPECT_FALSE(menus->GetWindowObject().IsObject());
  EXPECT_TRUE(menus->GetPages().empty());
  menus->Update(1.0f / 60.0f);
  menus->PollMenuInput();
  menus->PostInit();
  for (const PageRecord& record : menus->GetPages()) EXPECT_EQ(record.GetView()->width(), 640);
}

TEST_F(MenuSystem, ResizeRemakesEveryPageAndNeverLeavesAReleasedTextureOnScreen) {
  StartWithFixtures();
  ASSERT_TRUE(RunUntil([&] { return host->overlay.IsValid(); }));
  const Kivo::ResourceHandle before = host->overlay;
  EXPECT_EQ(host->renderer.sizes[before.index].x, 640);

  host->width = 800;
  host->height = 450;
  host->renderer.ClearCalls();
  Core::ResizeMessage resize(800, 450);
  engine->Broadcast(&resize);
  for (const PageRecord& record : menus->GetPages()) {
    EXPECT_EQ(record.GetView()->width(), 800) << record.GetName();
    EXPECT_EQ(record.GetView()->height(), 450) << record.GetName();
  }
  // Until the shown page's picture at the new size is on the overlay, the
  // old one stays there, its texture kept; then it is released (never
  // drawn once released: the renderer reuses its slot).
  EXPECT_EQ(host->overlay, before);
  EXPECT_FALSE(Released(before));
  ASSERT_TRUE(RunUntil([&] { return host->overlay.IsValid() && host->overlay != before; }));
  EXPECT_TRUE(Released(before));
  EXPECT_EQ(host->renderer.sizes[host->overlay.index].x, 800);
  EXPECT_EQ(host->renderer.sizes[host->overlay.index].y, 450);
}

TEST_F(MenuSystem, HandsKeysAndLeftClicksToTheShownPage) {
  StartWithFixtures();
  ASSERT_TRUE(Show("Options"));
  TakeTexts();
  const struct {
    const char* what;
    std::function<void()> send;
    const char* reported;  // null: nothing reaches the page
  } cases[] = {
      {"a key", [&] { Core::KeyboardEventMessage m(256, 0, 0x44); engine->Broadcast(&m); }, "Audio Probe keydown string:KeyD"},
      {"a right press", [&] { Core::MouseButtonMessage m(1, true, float2(10, 10)); engine->Broadcast(&m); }, nullptr},
      {"a right release", [&] { Core::MouseButtonMessage m(1, false, float2(10, 10)); engine->Broadcast(&m); }, nullptr},
      {"a left press", [&] { Core::MouseButtonMessage m(0, true, float2(10, 10)); engine->Broadcast(&m); }, "Audio Probe mousedown number:0"},
      {"a left release", [&] { Core::MouseButtonMessage m(0, false, float2(10, 10)); engine->Broadcast(&m); }, "Audio Probe mouseup number:0"},
  };
  const std::string end = "Audio Probe keydown string:KeyE";
  for (const auto& c : cases) {
    c.send();
    if (c.reported) {
      EXPECT_TRUE(WaitForText(c.reported)) << c.what;
    } else {
      // A key behind it comes the same way in, after anything it would
      // have made the page do: its report ends the wait.
      Core::KeyboardEventMessage key(256, 0, 0x45);
      engine->Broadcast(&key);
      EXPECT_TRUE(WaitForText(end)) << c.what;
      EXPECT_EQ(TakeTexts(), std::vector<std::string>{end}) << c.what;
    }
    TakeTexts();
  }
}

TEST_F(MenuSystem, ReloadMainMenuRebuildsItsPageLast) {
  StartWithFixtures();
  ASSERT_TRUE(Show("MainMenu"));
  ASSERT_TRUE(RunUntil([&] { return menus->GetPages()[9].m_pSurface != nullptr && host->overlay.IsValid() &&
                                    host->overlay == menus->GetPages()[9].m_pSurface->GetTexture(); }));
  const Kivo::ResourceHandle oldTexture = host->overlay;
  const int oldViewId = menus->GetPages()[9].GetView()->id();
  host->renderer.ClearCalls();

  menus->ReloadMainMenu();
  EXPECT_EQ(menus->GetPages().size(), 11u);
  EXPECT_EQ(menus->GetPagePosition("MainMenu"), 10);
  EXPECT_EQ(menus->GetPagePosition("SplashScreens"), 9);
  EXPECT_EQ(menus->GetPages()[10].GetName(), "MainMenu");
  EXPECT_EQ(menus->GetCurrentPageName(), "MainMenu");
  EXPECT_NE(menus->GetPages()[10].GetView()->id(), oldViewId);
  EXPECT_TRUE(menus->GetPages()[10].GetView()->IsShown());
  EXPECT_EQ(menus->GetJSHandler()->PageCount(), 11u);
  // The old view is closed; its picture stays on the overlay until the new
  // page has painted, then its texture is released.
  EXPECT_EQ(host->overlay, oldTexture);
  EXPECT_FALSE(Released(oldTexture));
  ASSERT_TRUE(RunUntil([&] {
    return menus->GetPages()[10].m_pSurface && host->overlay == menus->GetPages()[10].m_pSurface->GetTexture();
  }));
  EXPECT_TRUE(Released(oldTexture));
  // And its texts still reach the engine.
  ASSERT_TRUE(WaitForShownPage());
  CallPage("updatePlayerHealth");
  EXPECT_TRUE(WaitForText("Audio Probe updatePlayerHealth"));
}

// A browser killed while the game runs (as the out-of-memory killer would
// kill it) comes back with the pages: the page shown before is shown again
// and answers, and the overlay holds a live texture all the while (the last
// picture until the new one); the level is left alone. After the restarts
// allowed, the notice takes the menus' place.
TEST_F(MenuSystem, ABrowserLostWhileTheGameRunsComesBackWithThePages) {
  StartWithFixtures();
  ASSERT_TRUE(Show("Credits"));
  const auto shownPicture = [&] {
    const int position = menus->GetPagePosition("Credits");
    const PageRecord* record = position < 0 ? nullptr : &menus->GetPages()[static_cast<size_t>(position)];
    return menus->GetCurrentPageName() == "Credits" && record && record->m_pSurface &&
           host->overlay == record->m_pSurface->GetTexture();
  };
  ASSERT_TRUE(RunUntil(shownPicture));
  // What the game told the page: only the last call of a function for each
  // first argument counts.
  for (const char* call : {"2 7", "3 1", "2 9"}) Broadcast(std::string("JSMethod updatePlayerHealth ") + call);
  ASSERT_TRUE(WaitForText("Audio Probe updatePlayerHealth string:2 string:9"));
  host->level = 3;
  host->calls.clear();
  StartCapture();
  webview::WebCore* core = webview::WebCore::instance();
  for (int loss = 1; loss <= KivoAwesomium::kBrowserRestarts + 1; ++loss) {
    SCOPED_TRACE(loss);
    const bool last = loss > KivoAwesomium::kBrowserRestarts;
    const int pid = core->browser_pid();
    TakeTexts();
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int frames = 0, bare = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          ++frames;
          if (!host->overlay.IsValid() || !host->renderer.IsLive(host->overlay)) ++bare;
          if (last) return menus->IsUnavailable() && host->overlay.IsValid();
          return core->browser_starts() == loss + 1 && shownPicture();
        },
        60000));
    EXPECT_EQ(bare, 0) << "frames without a picture on the overlay, of " << frames;
    if (last) break;
    EXPECT_NE(core->browser_pid(), pid);
    std::vector<std::string> names;
    for (const PageRecord& record : menus->GetPages()) names.push_back(record.GetName());
    EXPECT_EQ(names, KivoAwesomium::PageNames());
    ASSERT_TRUE(WaitForShownPage());
    // The page made again is told again what the game told it, in order.
    ASSERT_TRUE(WaitForText("Audio Probe updatePlayerHealth string:2 string:9"));
    EXPECT_EQ(TakeTexts(), (std::vector<std::string>{"Audio Probe updatePlayerHealth string:3 string:1",
                                                     "Audio Probe updatePlayerHealth string:2 string:9"}));
    JSCall call;
    call.SetObject(menus->GetWindowObject());
    call.PushCString("Audio Probe back");
    call.Invoke("send");
    EXPECT_TRUE(WaitForText("Audio Probe back"));
  }
  // The notice: the picture a game without the browser shows.
  const auto loads = host->renderer.CallsNamed("LoadTexture");
  ASSERT_FALSE(loads.empty());
  EXPECT_EQ(host->overlay, loads.back().handle);
  EXPECT_EQ(host->calls, std::vector<std::string>()) << "the game was taken elsewhere";
  EXPECT_EQ(host->level, 3);
  const std::string errors = StopCapture();
  EXPECT_EQ(Count(errors, "; starting it again ("), static_cast<size_t>(KivoAwesomium::kBrowserRestarts)) << errors;
  EXPECT_EQ(Count(errors, "HTML menus unavailable: the browser exited (killed by signal 9)\n"), 1u) << errors;
}

TEST_F(MenuSystem, ADestroyedShownPageLeavesNothingToReach) {
  StartWithFixtures();
  // The splash page is shown (position 10); the main menu goes, so the
  // shown position is past the end.
  menus->DestroyPage("MainMenu");
  EXPECT_EQ(menus->GetCurrentPage(), 10);
  EXPECT_EQ(menus->GetPages().size(), 10u);
  EXPECT_EQ(menus->GetCurrentPageName(), "");
  Core::KeyboardEventMessage key(256, 0, 0x41);
  Core::MouseButtonMessage press(0, true, float2(0, 0));
  engine->Broadcast(&key);
  engine->Broadcast(&press);
  EXPECT_FALSE(menus->GetWindowObject().IsObject());
  Frame();
  Broadcast("JSMethod updatePlayerHealth 1 2");
  // The rebuild appends it again and shows it.
  menus->CreatePage("MainMenu");
  EXPECT_EQ(menus->GetCurrentPageName(), "MainMenu");
  EXPECT_EQ(menus->GetPagePosition("SplashScreens"), 9);
  ASSERT_TRUE(WaitForShownPage());
}

TEST_F(MenuSystem, AMissingPageIsReportedOnceAndStaysClear) {
  WritePages({{"Credits", ""}}, kFixturePage);
  StartCapture();
  Build();
  menus->ReloadMainMenu();
  Broadcast("ChangeUI Credits");
  menus->DestroyPage("Credits");
  menus->CreatePage("Credits");
  // Shown, and painted: what it shows is all it will show, since nothing
  // was ever loaded into it (the address it is at says so).
  ASSERT_TRUE(RunUntil([&] { return menus->GetPages().back().m_pSurface != nullptr; }));
  EXPECT_EQ(Ask(menus->GetPages().back().GetView(), "location.href === 'about:blank' ? 1 : 0"), 1);
  const std::string errors = StopCapture();
  const std::string report = "HTML page Credits: cannot load UserInterface/MorvaneUI/GameMenus/Credits.html\n";
  ASSERT_NE(errors.find(report), std::string::npos) << errors;
  EXPECT_EQ(errors.find(report), errors.rfind(report)) << "reported twice";
  // No browser error page: the view shows nothing, or nothing opaque.
  const AwesomiumD3DSurface* surface = menus->GetPages().back().m_pSurface;
  if (surface) {
    int opaque = 0;
    for (int i = 0; i < surface->width() * surface->height(); ++i) opaque += surface->buffer()[i * 4 + 3] != 0;
    EXPECT_EQ(opaque, 0);
  }
}

TEST_F(MenuSystem, EveryPageReachesTheEngineNotOnlyTheLastOne) {
  StartWithFixtures();
  ASSERT_TRUE(Show("HowToPlay"));
  TakeTexts();
  JSCall call;
  call.SetObject(menus->GetWindowObject());
  call.PushCString("ChangeUI Options");
  call.Invoke("send");
  ASSERT_TRUE(WaitForText("ChangeUI Options"));
  EXPECT_EQ(menus->GetCurrentPageName(), "Options");
}

TEST_F(MenuSystem, RefusesHostileTextsAndReportsThem) {
  StartWithFixtures();
  ASSERT_TRUE(Show("Credits"));
  TakeTexts();
  StartCapture();
  const struct {
    const char* function;
    const char* argument;  // for "send"
    const char* reason;    // the start of the reason; null: ignored without a report
  } cases[] = {
      {"sendNothing", nullptr, "no text"},
      {"sendNumber", nullptr, "unknown command \"5\""},
      {"sendObject", nullptr, "unknown command \"[object\""},
      {"send", "", "empty text"},
      {"send", "   ", "blank text"},
      {"sendLong", nullptr, "text too long: 10246 bytes"},
      {"send", "ChangeUI\x01Options", "control character U+0001"},
      {"send", "ChangeUI Options\nAction Quit", "control character U+000A"},
      {"sendSurrogate", nullptr, "broken character U+FFFD at byte 6"},
      {"send", "Frobnicate x", "unknown command \"Frobnicate\""},
      {"forge", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    host->refused.clear();
    JSCall call;
    call.SetObject(menus->GetWindowObject());
    if (c.argument) call.PushCString(c.argument);
    call.Invoke(c.function);
    if (c.reason) {
      ASSERT_TRUE(RunUntil([&] { return !host->refused.empty(); }, 10000)) << c.function << " " << (c.argument ? c.argument : "");
      EXPECT_EQ(host->refused.size(), 1u);
      const std::string expected = std::string("Credits: ") + c.reason;
      EXPECT_EQ(host->refused[0].compare(0, expected.size(), expected), 0)
          << c.function << ": " << host->refused[0];
    } else {
      ASSERT_TRUE(RoundTrip()) << c.function;
      EXPECT_TRUE(host->refused.empty()) << c.function;
    }
    EXPECT_EQ(TakeTexts(), std::vector<std::string>()) << c.function;
  }
  // The NUL goes through the layer as text too.
  {
    host->refused.clear();
    JSCall call;
    call.SetObject(menus->GetWindowObject());
    call.PushString(std::string("ChangeUI\0Options", 16));
    call.Invoke("send");
    ASSERT_TRUE(RunUntil([&] { return !host->refused.empty(); }, 10000));
    EXPECT_EQ(host->refused[0], "Credits: control character U+0000 at byte 8");
  }
  // The same page's valid text still works.
  JSCall valid;
  valid.SetObject(menus->GetWindowObject());
  valid.PushCString("ChangeUI Options");
  valid.Invoke("send");
  ASSERT_TRUE(WaitForText("ChangeUI Options"));
  EXPECT_EQ(menus->GetCurrentPageName(), "Options");

  // A page can reach nothing outside the pages' folder, and nothing but
  // the page itself commands the game: a page that goes, or is sent, to a
  // file elsewhere (also through a link in the pages' folder) stays where
  // it was; a frame in the page and a document at a data: address have
  // their texts refused. (The browser does not let a page send itself to a
  // data: address; the view is sent there.)
  const std::string quit = "<script>Kivo.DispatchMsg('Action Quit')</script>";
  TestSupport::WriteFile(m_run.Path() / "elsewhere.html", quit);
  std::filesystem::create_symlink(m_run.Path() / "elsewhere.html", PageFolder(m_run.Path()) / "linked.html");
  const auto sendView = [&](const std::string& url) {
    menus->GetPages()[static_cast<size_t>(menus->GetPagePosition("Credits"))].GetView()->LoadURL(
        webview::WebURL(webview::WebString::CreateFromUTF8(url.data(), static_cast<unsigned>(url.size()))));
  };
  const std::string loadRefused = "HTML page Credits: refused to load file://" + m_run.Path().string();
  // A WebSocket carries what it likes in its address; nothing reaches the
  // listener.
  LocalListener listener;
  ASSERT_NE(listener.Port(), 0);
  const std::string socketAddress = "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/secret?data=page";
  const struct {
    const char* what;
    std::function<void()> go;
    const char* refused;  // the start of the text refusal; null: none
    std::string report;   // a report of a refused load; empty: none
  } elsewhere[] = {
      {"a file elsewhere", [&] { CallPage("leave"); }, nullptr, loadRefused + "/elsewhere.html"},
      {"the view sent to a file elsewhere", [&] { sendView("file://" + (m_run.Path() / "elsewhere.html").string()); },
       nullptr, loadRefused + "/elsewhere.html"},
      {"a link in the pages' folder to a file elsewhere",
       [&] {
         JSCall call;
         call.SetObject(menus->GetWindowObject());
         call.PushCString("linked.html");
         call.Invoke("go");
       },
       nullptr, loadRefused + "/UserInterface/MorvaneUI/GameMenus/linked.html"},
      {"a WebSocket to this machine",
       [&] {
         JSCall call;
         call.SetObject(menus->GetWindowObject());
         call.PushString(socketAddress);
         call.Invoke("connect");
       },
       nullptr, "HTML page Credits: refused to load " + socketAddress + ": outside the pages' folder"},
      {"a frame in the page", [&] { CallPage("frame"); }, "Credits: from a frame in the page", ""},
      {"a data: address", [&] { sendView("data:text/html," + quit); }, "Credits: not a game page: data:text/html,",
       ""},
  };
  for (const auto& e : elsewhere) {
    ASSERT_TRUE(Show("Credits")) << e.what;
    const std::string page = menus->GetPages()[static_cast<size_t>(menus->GetPagePosition("Credits"))].GetView()->url();
    TakeTexts();
    host->refused.clear();
    const size_t reportsBefore = e.report.empty() ? 0 : Count(PeekCapture(), e.report);
    e.go();
    if (e.refused) {
      ASSERT_TRUE(RunUntil([&] { return !host->refused.empty(); }, 10000)) << e.what << ": not refused";
      EXPECT_EQ(host->refused[0].compare(0, std::strlen(e.refused), e.refused), 0) << host->refused[0];
      ASSERT_TRUE(RoundTrip()) << e.what;
      EXPECT_EQ(TakeTexts(), std::vector<std::string>()) << e.what;
    } else if (!RunUntil([&] { return Count(PeekCapture(), e.report) > reportsBefore; }, 10000)) {
      ADD_FAILURE() << e.what << ": no report \"" << e.report << "\"";
    } else {
      // The menu keeps its page, which still answers.
      JSCall call;
      call.SetObject(menus->GetWindowObject());
      call.PushCString("Audio Probe still here");
      call.Invoke("send");
      ASSERT_TRUE(WaitForText("Audio Probe still here")) << e.what;
      EXPECT_EQ(menus->GetPages()[static_cast<size_t>(menus->GetPagePosition("Credits"))].GetView()->url(), page)
          << e.what;
      EXPECT_TRUE(host->refused.empty()) << e.what << ": " << host->refused[0];
      ASSERT_TRUE(RoundTrip()) << e.what;
      for (const std::string& text : TakeTexts()) EXPECT_EQ(text.find("Action Quit"), std::string::npos) << e.what;
    }
    menus->DestroyPage("Credits");
    menus->CreatePage("Credits");
  }

  EXPECT_FALSE(listener.Reached()) << "a page reached the network";

  // A page that reads another file gets nothing.
  ASSERT_TRUE(Show("Credits"));
  TakeTexts();
  const size_t fetchReportsBefore = Count(PeekCapture(), loadRefused + "/elsewhere.html");
  CallPage("fetchElsewhere");
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& t : probe->texts)
          if (t.compare(0, 11, "Audio Probe") == 0) return true;
        return false;
      },
      10000));
  EXPECT_EQ(TakeTexts(), std::vector<std::string>{"Audio Probe fetch failed"});
  EXPECT_TRUE(RunUntil([&] { return Count(PeekCapture(), loadRefused + "/elsewhere.html") > fetchReportsBefore; },
                       10000))
      << PeekCapture();

  // Reports name the page. The flood is 300 messages: 44 are dropped when
  // one frame takes them all, fewer when a frame comes while they arrive.
  CallPage("flood");
  EXPECT_TRUE(RunUntil([&] { return DroppedReported(PeekCapture(), "Credits") > 0; }, 10000)) << PeekCapture();
  EXPECT_LE(DroppedReported(PeekCapture(), "Credits"), 300 - 256) << PeekCapture();

  const std::string errors = StopCapture();
  EXPECT_NE(errors.find("HTML page Credits: refused DispatchMsg (no text)"), std::string::npos) << errors;
  EXPECT_NE(errors.find("trace "), std::string::npos);
  EXPECT_NE(errors.find(" refused Credits text too long: 10246 bytes"), std::string::npos);
}

TEST_F(MenuSystem, RefusalReportsAreLimitedToOneLineAPageASecond) {
  StartWithFixtures();
  // Twenty refused texts from a page: all at once, and in two halves more
  // than a second apart (as a frame slower than a second splits them). The
  // first refusal has a line; what is held back is counted in the next
  // line, at most one a second. All at once: the line and "19 more times".
  struct Case {
    const char* page;
    bool split;
  };
  const Case cases[] = {{"Credits", false}, {"Options", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(Show(c.page));
    StartCapture();
    const size_t refusedBefore = host->refused.size();
    auto send = [&](int count) {
      for (int i = 0; i < count; ++i) {
        JSCall call;
        call.SetObject(menus->GetWindowObject());
        call.PushCString("Frobnicate");
        call.Invoke("send");
      }
      const size_t expected = host->refused.size() + static_cast<size_t>(count);
      return RunUntil([&] { return host->refused.size() == expected; }, 10000);
    };
    const auto sent = std::chrono::steady_clock::now();
    if (c.split) {
      ASSERT_TRUE(send(10));
      RunFor(1500);
      ASSERT_TRUE(send(10));
    } else {
      ASSERT_TRUE(send(20));
    }
    EXPECT_EQ(host->refused.size() - refusedBefore, 20u);
    EXPECT_TRUE(RunUntil([&] { return RefusalsReported(PeekCapture(), c.page) == 20; }, 10000)) << PeekCapture();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - sent);
    const std::string errors = StopCapture();
    EXPECT_EQ(RefusalsReported(errors, c.page), 20) << errors;
    const size_t lines = Count(errors, std::string("HTML page ") + c.page + ": refused DispatchMsg");
    EXPECT_GE(lines, c.split ? 3u : 2u) << errors;
    EXPECT_LE(lines, 1u + static_cast<size_t>(seconds.count())) << errors;
  }
}

// The menu input poll. Each case is a few frames of input; what the shown
// page was called with comes from the trace.
struct PollFrame {
  std::function<void()> input;
};

class MenuInput : public MenuSystem {
 protected:
  void SetUp() override {
    StartWithFixtures();
    ASSERT_TRUE(Show("Options"));
  }
  static XINPUT_STATE Pad(uint16_t buttons, int16_t leftY = 0, int16_t rightY = 0) {
    XINPUT_STATE state{};
    state.Gamepad.wButtons = buttons;
    state.Gamepad.sThumbLY = leftY;
    state.Gamepad.sThumbRY = rightY;
    return state;
  }
  static void SetPad(unsigned index, const XINPUT_STATE& state) { Input::InputHandler::GetGamePad(index)->SetState(state); }
  static void Key(int key, bool down) { Input::InputHandler::SetKey(key, down); }
};

TEST_F(MenuInput, ReadsKeysAndPadsOncePerPress) {
  using Strings = std::vector<std::string>;
  const int16_t kFull = 32767, kHalf = 16000;
  const char* const kOptions = "Options";
  const struct {
    const char* what;
    const char* page;  // shown while the input comes
    int level;
    bool paused;
    std::vector<std::function<void()>> frames;  // input set before each frame
    Strings calls;
    Strings texts;
    Strings host;
  } cases[] = {
      {"W held five frames", kOptions, 3, false,
       {[] { Key(0x57, true); }, [] {}, [] {}, [] {}, [] {}, [] { Key(0x57, false); }},
       {"OnTickUp"}, {}, {}},
      {"Up, then Down, then S", kOptions, 0, false,
       {[] { Key(0x26, true); }, [] { Key(0x26, false); Key(0x28, true); }, [] { Key(0x28, false); Key(0x53, true); },
        [] { Key(0x53, false); }},
       {"OnTickUp", "OnTickDown", "OnTickDown"}, {}, {}},
      {"Space and Return", kOptions, 0, false,
       {[] { Key(0x20, true); }, [] { Key(0x20, false); Key(0x0D, true); }, [] { Key(0x0D, false); }},
       {"OnSelect", "OnSelect"}, {}, {}},
      {"Esc with no level", kOptions, 8, false, {[] { Key(0x1B, true); }, [] { Key(0x1B, false); }}, {"OnSelect"}, {}, {}},
      {"Esc at the main menu", kOptions, 0, false, {[] { Key(0x1B, true); }, [] { Key(0x1B, false); }}, {}, {}, {}},
      {"Esc in a level", kOptions, 3, false, {[] { Key(0x1B, true); }, [] { Key(0x1B, false); }}, {}, {}, {}},
      {"left stick up, held, back, up again", kOptions, 0, false,
       {[] { SetPad(0, Pad(0, kFull)); }, [] { SetPad(0, Pad(0, kFull)); }, [] { SetPad(0, Pad(0, kFull)); },
        [] { SetPad(0, Pad(0, kHalf)); }, [] { SetPad(0, Pad(0, kFull)); }, [] { SetPad(0, Pad(0)); }},
       {"OnTickUp", "OnTickUp"}, {}, {}},
      {"left stick down", kOptions, 0, false,
       {[] { SetPad(0, Pad(0, -kFull)); }, [] { SetPad(0, Pad(0, -kFull)); }, [] { SetPad(0, Pad(0)); }},
       {"OnTickDown"}, {}, {}},
      {"right stick up and down", kOptions, 0, false,
       {[] { SetPad(1, Pad(0, 0, kFull)); }, [] { SetPad(1, Pad(0, 0, -kFull)); }, [] { SetPad(1, Pad(0)); }},
       {"OnTickUp", "OnTickDown"}, {}, {}},
      {"D-pad up, held, then down", kOptions, 0, false,
       {[] { SetPad(2, Pad(0x0001)); }, [] { SetPad(2, Pad(0x0001)); }, [] { SetPad(2, Pad(0x0002)); },
        [] { SetPad(2, Pad(0)); }},
       {"OnTickUp", "OnTickDown"}, {}, {}},
      {"A", kOptions, 0, false, {[] { SetPad(3, Pad(0x1000)); }, [] { SetPad(3, Pad(0)); }}, {"OnSelect"}, {}, {}},
      {"two pads in one frame", kOptions, 0, false,
       {[] { SetPad(0, Pad(0x1000)); SetPad(1, Pad(0x0001)); }, [] { SetPad(0, Pad(0)); SetPad(1, Pad(0)); }},
       {"OnSelect", "OnTickUp"}, {}, {}},
      {"Start at the main menu", kOptions, 0, false, {[] { SetPad(0, Pad(0x0010)); }, [] { SetPad(0, Pad(0)); }},
       {"OnSelect"}, {}, {}},
      {"D-pad left, held, then right", kOptions, 0, false,
       {[] { SetPad(2, Pad(0x0004)); }, [] { SetPad(2, Pad(0x0004)); }, [] { SetPad(2, Pad(0x0008)); },
        [] { SetPad(2, Pad(0)); }},
       {"OnTickLeft", "OnTickRight"}, {}, {}},
      // Start in a level: the pause over the HUD and on the pause menu, Back
      // on the pause menu's other pages, never a choice on the page with it.
      {"Start over the HUD", "HUD", 3, false, {[] { SetPad(0, Pad(0x0010)); }, [] { SetPad(0, Pad(0)); }},
       {}, {"ChangeUI PauseMenu", "Action Pause"}, {"SetPaused 1", "PauseAll"}},
      {"Start on the pause menu", "PauseMenu", 3, true, {[] { SetPad(0, Pad(0x0010)); }, [] { SetPad(0, Pad(0)); }},
       {}, {"ChangeUI HUD", "Action unPause"}, {"SetPaused 0", "ResumeAll"}},
      {"Start on Leave the match?", "Confirmation", 3, true,
       {[] { SetPad(1, Pad(0x0010)); }, [] { SetPad(1, Pad(0)); }}, {"OnBack"}, {}, {}},
      {"Start on the pause menu's arena list", "LevelSelectPauseMenu", 3, true,
       {[] { SetPad(1, Pad(0x0010)); }, [] { SetPad(1, Pad(0)); }}, {"OnBack"}, {}, {}},
      {"Start on another page in a level", kOptions, 3, true,
       {[] { SetPad(1, Pad(0x0010)); }, [] { SetPad(1, Pad(0)); }}, {"OnBack"}, {}, {}},
      {"Start on Quit Vantorel? at the main menu", "ConfirmationMainMenu", 0, false,
       {[] { SetPad(0, Pad(0x0010)); }, [] { SetPad(0, Pad(0)); }}, {"OnSelect"}, {}, {}},
      {"A on Leave the match?", "Confirmation", 3, true, {[] { SetPad(0, Pad(0x1000)); }, [] { SetPad(0, Pad(0)); }},
       {"OnSelect"}, {}, {}},
      {"a disconnected pad with stale buttons", kOptions, 3, false,
       {[] {
          SetPad(0, Pad(0));
          SetPad(0, Pad(0x1010, kFull, kFull));
          Input::InputHandler::GetGamePad(0)->m_bConnected = false;
        },
        [] {}},
       {}, {}, {}},
  };
  for (const auto& c : cases) {
    ResetInput();
    if (menus->GetCurrentPageName() != c.page) {
      ASSERT_TRUE(Show(c.page)) << c.what;
    }
    ASSERT_TRUE(WaitForShownPage()) << c.what;
    host->level = c.level;
    host->paused = c.paused;
    host->calls.clear();
    TakeTexts();
    StartCapture();
    for (const auto& frame : c.frames) {
      Input::InputHandler::UpdateKeyboard();
      frame();
      menus->Update(1.0f / 60.0f);
    }
    const std::string trace = StopCapture();
    EXPECT_EQ(Calls(trace), c.calls) << c.what;
    EXPECT_EQ(TakeTexts(), c.texts) << c.what;
    EXPECT_EQ(host->calls, c.host) << c.what;
    // The pause changes only by what the host was asked.
    bool paused = c.paused;
    for (const std::string& call : c.host)
      if (call.compare(0, 10, "SetPaused ") == 0) paused = call == "SetPaused 1";
    EXPECT_EQ(host->paused, paused) << c.what;
  }
}

TEST_F(MenuInput, StartInALevelStopsThePadsShaking) {
  for (unsigned i = 0; i < 4; ++i) {
    SetPad(i, Pad(0));
    Input::InputHandler::GetGamePad(i)->m_Vibration = {1000, 2000};
  }
  ASSERT_TRUE(Show("HUD"));
  host->level = 5;
  SetPad(2, Pad(0x0010));
  menus->Update(1.0f / 60.0f);
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(Input::InputHandler::GetGamePad(i)->m_Vibration.wLeftMotorSpeed, 0) << i;
    EXPECT_EQ(Input::InputHandler::GetGamePad(i)->m_Vibration.wRightMotorSpeed, 0) << i;
  }
}

TEST_F(MenuInput, NothingWhileTheWindowIsInTheBackground) {
  // The input state stands still then: a key read "pressed this frame"
  // would be read so every frame.
  host->active = false;
  host->level = 3;
  TakeTexts();
  StartCapture();
  Input::InputHandler::UpdateKeyboard();
  Key(0x0D, true);
  SetPad(0, Pad(0x1010));
  for (int frame = 0; frame < 5; ++frame) menus->Update(1.0f / 60.0f);
  EXPECT_EQ(Calls(StopCapture()), std::vector<std::string>());
  EXPECT_EQ(TakeTexts(), std::vector<std::string>());
  EXPECT_EQ(host->calls, std::vector<std::string>());
  host->active = true;
  StartCapture();
  menus->Update(1.0f / 60.0f);
  const std::string trace = StopCapture();
  // Return and A choose; Start on a page of a paused level goes back.
  EXPECT_EQ(Calls(trace), (std::vector<std::string>{"OnSelect", "OnSelect", "OnBack"})) << trace;
}

}  // namespace
}  // namespace menutest
