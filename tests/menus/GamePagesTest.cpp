// The game's own pages driven the way the game drives them: keys and pads
// through the input state, one press per frame, and the texts each page
// sends in return, in their order.
#include "MenuFixture.h"

namespace menutest {
namespace {

using Texts = std::vector<std::string>;

class GamePages : public MenuTest {
 protected:
  void SetUp() override {
    UseGamePages();
    Build();
    // The splash plays by itself and ends in the main menu a few seconds
    // after its first picture, whatever page is shown by then: skipped
    // here, so that its text never comes in the middle of a test.
    ASSERT_TRUE(WaitForShownPage());
    CallPage("OnSelect");
    ASSERT_TRUE(WaitForText("ChangeUI MainMenu"));
    ASSERT_TRUE(RoundTrip());
    TakeTexts();
    host->calls.clear();
    host->level = 8;
  }

  // Waits for exactly these texts (and no others) from now on: once as
  // many have come, a round trip through the pages ends the wait for more.
  void Expect(const Texts& texts, const char* what, int timeoutMs = 10000) {
    RunUntil([&] { return probe->texts.size() >= texts.size(); }, timeoutMs);
    EXPECT_TRUE(RoundTrip()) << what;
    EXPECT_EQ(TakeTexts(), texts) << what;
  }

  void CallPage(const std::string& function) {
    JSCall call;
    call.SetObject(menus->GetWindowObject());
    call.Invoke(function);
  }

  void PressKey(int key) {
    // The window hands the shown page the raw key too (never Esc).
    if (key != 0x1B) HandKey(key);
    Input::InputHandler::UpdateKeyboard();
    Input::InputHandler::SetKey(key, true);
    menus->Update(1.0f / 60.0f);
    Input::InputHandler::SetKey(key, false);
    Input::InputHandler::UpdateKeyboard();
    menus->Update(1.0f / 60.0f);
  }
  void PressPad(uint16_t buttons, int16_t leftY = 0) {
    GamePad* pad = Input::InputHandler::GetGamePad(0);
    XINPUT_STATE state{};
    state.Gamepad.wButtons = buttons;
    state.Gamepad.sThumbLY = leftY;
    pad->SetState(state);
    menus->Update(1.0f / 60.0f);
    pad->SetState(XINPUT_STATE{});
    menus->Update(1.0f / 60.0f);
  }
  // A key the page reads itself (left and right on the options and the
  // confirmations).
  void PageKey(int key) { HandKey(key); }
  // Hands the shown page a raw key, as the window does, and waits until the
  // page has taken it: keys travel apart from the page's texts, so a round
  // trip alone does not follow them.
  void HandKey(int key) {
    webview::WebView* view = menus->GetPages()[static_cast<size_t>(menus->GetCurrentPage())].GetView();
    const int seen = Ask(view,
                         "(window.__keysSeen || (window.__keysSeen = { n: 0 },"
                         " addEventListener('keydown', function () { ++window.__keysSeen.n; }, true),"
                         " window.__keysSeen)).n");
    ASSERT_GE(seen, 0);
    Core::KeyboardEventMessage message(256, 0, key);
    engine->Broadcast(&message);
    ASSERT_TRUE(RunUntil([&] { return Evaluate(view, "window.__keysSeen.n") > seen; }));
  }

  void Open(const std::string& page) {
    ASSERT_TRUE(Show(page)) << page;
    ASSERT_TRUE(RoundTrip()) << page;
    TakeTexts();
    host->calls.clear();
  }

  static constexpr int kUp = 0x26, kDown = 0x28, kReturn = 0x0D, kSpace = 0x20, kW = 0x57, kS = 0x53;
  const std::string kMove = "Audio PlayMenuSFX MenuMove";
  const std::string kSelect = "Audio PlayMenuSFX MenuSelect";
  const std::string kBack = "Audio PlayMenuSFX MenuBack";
};

TEST_F(GamePages, SplashEndsInTheMainMenuOnceOnSelectOrByItself) {
  // Skipped with Return while no level is loaded.
  menus->DestroyPage("SplashScreens");
  menus->CreatePage("SplashScreens");
  ASSERT_TRUE(WaitForShownPage());
  PressKey(kReturn);
  Expect({"ChangeUI MainMenu"}, "skipped splash");
  EXPECT_EQ(menus->GetCurrentPageName(), "MainMenu");
  EXPECT_EQ(host->calls, (Texts{"StopAllSounds", "ChangeLevel 0", "PlayMusic MenuTrackLoopV1 (2)"}));

  // A fresh splash plays its two cards, then the main menu, exactly once.
  menus->DestroyPage("SplashScreens");
  menus->CreatePage("SplashScreens");
  ASSERT_TRUE(WaitForShownPage());
  TakeTexts();
  ASSERT_TRUE(WaitForText("ChangeUI MainMenu", 15000));
  Expect({"ChangeUI MainMenu"}, "the splash by itself");
}

TEST_F(GamePages, ASplashLeftBeforeItsEndNeverCallsTheMainMenu) {
  // Another page takes the screen while the cards play (a tool shows a
  // page, a replayed recording starts its level): the splash is over.
  menus->DestroyPage("SplashScreens");
  menus->CreatePage("SplashScreens");
  ASSERT_TRUE(WaitForShownPage());
  webview::WebView* splash = menus->GetPages().back().GetView();
  ASSERT_TRUE(RunUntil([&] {
    return Evaluate(splash, "document.getElementById('team').classList.contains('is-playing') ? 1 : 0") == 1;
  }));
  Open("Credits");
  // The end of the wait, in the splash's own time: a timer due after the
  // one that would end its cards. Set once: a busy page may run the script
  // and answer too late, and then it is asked again.
  ASSERT_EQ(Ask(splash,
                "window.__cardsOver || (window.__cardsOver = setTimeout(function () {"
                " Kivo.DispatchMsg('Audio Probe cards over'); }, 5500)), 1"),
            1);
  ASSERT_TRUE(WaitForText("Audio Probe cards over", 30000));
  EXPECT_EQ(TakeTexts(), Texts{"Audio Probe cards over"});
  EXPECT_EQ(menus->GetCurrentPageName(), "Credits");
}

TEST_F(GamePages, TheKeyboardReachesALevel) {
  Open("MainMenu");
  host->level = 0;
  PressKey(kReturn);  // Play
  Expect({kSelect, "ChangeUI LevelSelectMainMenu"}, "Play");
  ASSERT_TRUE(WaitForShownPage());
  PressKey(kDown);
  Expect({kMove}, "down to Colonnade");
  PressKey(kS);
  Expect({kMove}, "down to Terraces");
  PressKey(kUp);
  Expect({kMove}, "up to Colonnade");
  PressKey(kS);
  Expect({kMove}, "down to Terraces again");
  PressKey(kSpace);
  Expect({"ChangeUI HUD", "ChangeLevel Level3", kSelect}, "Level3");
  EXPECT_EQ(menus->GetCurrentPageName(), "HUD");
}

TEST_F(GamePages, APadReachesALevel) {
  Open("MainMenu");
  host->level = 0;
  PressPad(0x1000);  // A on Play
  Expect({kSelect, "ChangeUI LevelSelectMainMenu"}, "Play");
  ASSERT_TRUE(WaitForShownPage());
  PressPad(0x0002);  // D-pad down
  Expect({kMove}, "D-pad down");
  PressPad(0, -32767);  // the stick down across the line
  Expect({kMove}, "stick down");
  PressPad(0, 32767);  // and up
  Expect({kMove}, "stick up");
  PressPad(0x0002);
  Expect({kMove}, "D-pad down again");
  PressPad(0x0010);  // Start selects too (no level to pause yet)
  Expect({"ChangeUI HUD", "ChangeLevel Level3", kSelect}, "Level3");
}

TEST_F(GamePages, TheMainMenuLeadsEverywhereAndBack) {
  const struct {
    int downs;
    const char* page;
  } items[] = {{1, "HowToPlay"}, {2, "Options"}, {3, "Credits"}, {4, "ConfirmationMainMenu"}};
  for (const auto& item : items) {
    Open("MainMenu");
    menus->ReloadMainMenu();  // starts on Play again
    ASSERT_TRUE(WaitForShownPage());
    TakeTexts();
    for (int i = 0; i < item.downs; ++i) {
      PressKey(kDown);
      Expect({kMove}, item.page);
    }
    PressKey(kReturn);
    Expect({kSelect, std::string("ChangeUI ") + item.page}, item.page);
    if (std::string(item.page) == "ConfirmationMainMenu") continue;
    ASSERT_TRUE(WaitForShownPage());
    if (std::string(item.page) == "Options")
      for (int i = 0; i < 5; ++i) {
        PressKey(kDown);
        Expect({kMove}, "to Back");
      }
    PressKey(kReturn);
    Expect({"ChangeUI MainMenu", kBack}, item.page);
  }
}

TEST_F(GamePages, OptionsSendTheirTexts) {
  Open("Options");
  const struct {
    std::function<void()> act;
    Texts texts;
    const char* what;
  } steps[] = {
      {[&] { PressKey(kReturn); }, {kSelect, "MuteAll true"}, "sound off"},
      {[&] { PressKey(kDown); }, {kMove}, "to volume"},
      {[&] { PressKey(kReturn); }, {kSelect}, "volume chosen while sound is off: kept for later"},
      {[&] { PressKey(kUp); }, {kMove}, "to sound"},
      {[&] { PressKey(kReturn); }, {kSelect, "MuteAll false", "Audio SetVolumeAll 0.75"}, "sound on at the chosen volume"},
      {[&] { PressKey(kDown); }, {kMove}, "to volume"},
      {[&] { PressKey(kReturn); }, {kSelect, "Audio SetVolumeAll 0.5"}, "volume 50%"},
      {[&] { PageKey(0x25); }, {kSelect, "Audio SetVolumeAll 0.75"}, "left: back to 75%"},
      {[&] { PageKey(0x44); }, {kSelect, "Audio SetVolumeAll 0.5"}, "D: on to 50%"},
      {[&] { PressPad(0x0004); }, {kSelect, "Audio SetVolumeAll 0.75"}, "D-pad left: back to 75%"},
      {[&] { PressPad(0x0008); }, {kSelect, "Audio SetVolumeAll 0.5"}, "D-pad right: on to 50%"},
      {[&] { PressKey(kDown); }, {kMove}, "to music"},
      {[&] { PressKey(kReturn); }, {kSelect, "MuteMusic true"}, "music off"},
      {[&] { PressKey(kReturn); }, {kSelect, "MuteMusic false"}, "music on"},
      {[&] { PressKey(kDown); }, {kMove}, "to music volume"},
      {[&] { PressKey(kReturn); }, {kSelect, "Audio SetVolumeMusicAll 0.75"}, "music 75%"},
      {[&] { PressKey(kDown); }, {kMove}, "to display"},
      {[&] { PressKey(kReturn); }, {kSelect, "FullScreen false"}, "windowed"},
      {[&] { PageKey(0x27); }, {kSelect, "FullScreen true"}, "right: full screen"},
      {[&] { PressKey(kDown); }, {kMove}, "to back"},
      {[&] { PageKey(0x27); }, {}, "right on Back does nothing"},
      {[&] { PressPad(0x0008); }, {}, "D-pad right on Back does nothing"},
      {[&] { PressKey(kDown); }, {kMove}, "wraps to sound"},
      {[&] { PressKey(kUp); }, {kMove}, "and back"},
      {[&] { PressKey(kReturn); }, {"ChangeUI MainMenu", kBack}, "back"},
  };
  for (const auto& step : steps) {
    step.act();
    Expect(step.texts, step.what);
  }
}

TEST_F(GamePages, ConfirmationsAnswerNoUnlessAskedForYes) {
  Open("ConfirmationMainMenu");
  PressKey(kReturn);
  Expect({"ChangeUI MainMenu", kBack}, "quit? no");
  Open("ConfirmationMainMenu");
  PressKey(kDown);
  Expect({kMove}, "to yes");
  PressKey(kReturn);
  Expect({kSelect, "Action Quit"}, "quit? yes");

  Open("Confirmation");
  PressKey(kReturn);
  Expect({kBack, "ChangeUI PauseMenu"}, "leave? no");
  Open("Confirmation");
  PressKey(kUp);
  Expect({kMove}, "to yes");
  PressKey(kReturn);
  Expect({"Action unPause", "Audio ResumeAll", "ChangeUI MainMenu", kSelect}, "leave? yes");
  // Asked again, the answer is No again.
  Open("Confirmation");
  PressKey(kReturn);
  Expect({kBack, "ChangeUI PauseMenu"}, "asked again");
}

TEST_F(GamePages, ConfirmationsMoveSidewaysWithoutWrapping) {
  const int kLeft = 0x25, kRight = 0x27, kA = 0x41, kD = 0x44;
  const uint16_t kPadLeft = 0x0004, kPadRight = 0x0008;
  const struct {
    const char* page;
    Texts yes;
  } pages[] = {
      {"Confirmation", {"Action unPause", "Audio ResumeAll", "ChangeUI MainMenu", kSelect}},
      {"ConfirmationMainMenu", {kSelect, "Action Quit"}},
  };
  for (const auto& page : pages) {
    Open(page.page);
    const struct {
      std::function<void()> act;
      Texts texts;
      const char* what;
    } steps[] = {
        {[&] { PageKey(kLeft); }, {}, "left on No: No stays"},
        {[&] { PageKey(kRight); }, {kMove}, "right to Yes"},
        {[&] { PageKey(kRight); }, {}, "right on Yes: Yes stays"},
        {[&] { PageKey(kA); }, {kMove}, "A to No"},
        {[&] { PageKey(kD); }, {kMove}, "D to Yes"},
        {[&] { PressPad(kPadLeft); }, {kMove}, "D-pad left to No"},
        {[&] { PressPad(kPadLeft); }, {}, "D-pad left on No"},
        {[&] { PressPad(kPadRight); }, {kMove}, "D-pad right to Yes"},
        {[&] { PressKey(kReturn); }, page.yes, "yes"},
    };
    for (const auto& step : steps) {
      step.act();
      Expect(step.texts, (std::string(page.page) + ": " + step.what).c_str());
    }
  }
}

TEST_F(GamePages, StartInAMatchEitherPausesOrGoesBackNeverBoth) {
  const uint16_t kStart = 0x0010;
  const struct {
    const char* page;
    int level;
    bool paused;                  // before
    std::function<void()> moves;  // on the page first: its highlight moved
    Texts texts;                  // every text that follows Start, in order
    bool pausedAfter;
    const char* what;
  } rows[] = {
      {"HUD", 3, false, nullptr, {"ChangeUI PauseMenu", "Action Pause"}, true, "over the HUD: pause"},
      {"PauseMenu", 3, true, nullptr, {"ChangeUI HUD", "Action unPause"}, false, "pause menu: resume"},
      {"PauseMenu", 3, true, [&] { PressKey(kUp); }, {"ChangeUI HUD", "Action unPause"}, false,
       "pause menu with Leave match highlighted: resume, nothing chosen"},
      {"Confirmation", 3, true, nullptr, {kBack, "ChangeUI PauseMenu"}, true, "leave? back, still paused"},
      {"Confirmation", 3, true, [&] { PageKey(0x27); }, {kBack, "ChangeUI PauseMenu"}, true,
       "leave? with Yes highlighted: back, the match kept"},
      {"LevelSelectPauseMenu", 3, true, nullptr, {kBack, "ChangeUI PauseMenu"}, true,
       "arena list: back, no arena launched"},
      {"ConfirmationMainMenu", 0, false, nullptr, {"ChangeUI MainMenu", kBack}, false,
       "quit? at the main menu: Start chooses the highlighted No"},
  };
  for (const auto& row : rows) {
    Open(row.page);
    host->level = row.level;
    host->paused = row.paused;
    if (row.moves) {
      row.moves();
      Expect({kMove}, row.what);
    }
    PressPad(kStart);
    Expect(row.texts, row.what);
    EXPECT_EQ(host->paused, row.pausedAfter) << row.what;
  }
}

TEST_F(GamePages, ThePauseMenuOffersResumeEveryTime) {
  Open("PauseMenu");
  host->level = 3;
  PressKey(kReturn);
  Expect({kSelect, "ChangeUI HUD", "Action unPause", "Audio ResumeAll"}, "resume");
  Open("PauseMenu");
  PressKey(kDown);
  Expect({kMove}, "to change arena");
  PressKey(kReturn);
  Expect({kSelect, "ChangeUI LevelSelectPauseMenu"}, "change arena");
  ASSERT_TRUE(WaitForShownPage());
  PressKey(kDown);
  Expect({kMove}, "to Colonnade");
  PressKey(kReturn);
  Expect({"ChangeUI HUD", "Action unPause", "ChangeLevel Level2", kSelect}, "Colonnade");

  Open("LevelSelectPauseMenu");  // still on Colonnade
  PressKey(kUp);
  Expect({kMove}, "up to Court");
  PressKey(kUp);
  Expect({kMove}, "up to back");
  PressKey(kReturn);
  Expect({kBack, "ChangeUI PauseMenu"}, "back to the pause menu");

  Open("PauseMenu");
  PressKey(kUp);
  Expect({kMove}, "to leave");
  PressKey(kReturn);
  Expect({kSelect, "ChangeUI Confirmation"}, "leave match");

  // Moved away from Resume, then hidden: shown again, Resume it is.
  Open("PauseMenu");
  PressKey(kDown);
  Expect({kMove}, "to change arena");
  Open("HUD");
  Open("PauseMenu");
  PressKey(kReturn);
  Expect({kSelect, "ChangeUI HUD", "Action unPause", "Audio ResumeAll"}, "resume after a return");
}

TEST_F(GamePages, HowToPlayAndCreditsGoBack) {
  for (const char* page : {"HowToPlay", "Credits"}) {
    Open(page);
    PressKey(kDown);  // one item: nothing moves
    Expect({}, page);
    PressKey(kReturn);
    Expect({"ChangeUI MainMenu", kBack}, page);
  }
}

// A text as a script's string literal.
std::string ScriptString(const std::string& text) {
  std::string literal = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') literal += '\\';
    if (c == '\n') literal += "\\n";
    else if (c != '\r') literal += c;
  }
  return literal + "\"";
}

// What a picture of the page shows, measured where the page shows it: its
// box within its panel and the panel on the screen, and every shape and
// text of the picture, laid out at that size, within the picture's view box
// (what lies outside it is cut off). "ok" or the faults.
const char* const kMeasurePicture = R"((function (source, file) {
  var img = document.querySelector('img[src="images/' + file + '"]');
  if (!img) return "no picture " + file;
  var faults = [];
  var box = img.getBoundingClientRect();
  var panel = img.closest(".panel").getBoundingClientRect();
  var within = function (a, b) {
    return a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5;
  };
  if (box.width < 1 || box.height < 1) faults.push("not shown");
  if (!within(box, panel)) faults.push("outside its panel");
  if (!within(panel, { left: 0, top: 0, right: innerWidth, bottom: innerHeight })) faults.push("its panel is off the screen");
  var holder = document.createElement("div");
  holder.style.cssText = "position: fixed; left: 0; top: 0; visibility: hidden";
  holder.innerHTML = source;
  document.body.appendChild(holder);
  var svg = holder.querySelector("svg");
  svg.setAttribute("width", box.width);
  svg.setAttribute("height", box.height);
  var view = svg.viewBox.baseVal;
  svg.querySelectorAll("text, rect, path, circle, ellipse, line, polyline, polygon").forEach(function (e) {
    var b = e.getBBox();
    var style = getComputedStyle(e);
    var half = style.stroke === "none" ? 0 : (parseFloat(style.strokeWidth) || 0) / 2;
    if (b.x - half < view.x || b.y - half < view.y || b.x + b.width + half > view.x + view.width ||
        b.y + b.height + half > view.y + view.height)
      faults.push(e.tagName + " \"" + (e.textContent || "").trim() + "\" cut at the view box");
  });
  holder.remove();
  return faults.length ? faults.join("; ") : "ok";
}))";

// A page's entry slides its parts in; a part's own transform (the main
// menu's tilted board) holds all the while, so that the page looks the same
// during and after its entry but for the slide.
TEST_F(GamePages, EntriesKeepEachPartsOwnTransform) {
  // Per page: the parts with a transform of their own, and how many of them
  // read another transform at the start of the entry than when settled.
  const std::string script =
      "(function () {"
      "  var parts = [].slice.call(document.querySelectorAll('.enter, .enter-2, .enter-3'));"
      "  document.getAnimations().forEach(function (a) { a.cancel(); });"
      "  document.body.classList.remove('is-entering');"
      "  var settled = parts.map(function (e) { return getComputedStyle(e).transform; });"
      "  document.body.classList.add('is-entering');"
      "  document.getAnimations().forEach(function (a) { a.pause(); a.currentTime = 0; });"
      "  var own = 0, changed = 0;"
      "  parts.forEach(function (e, i) {"
      "    if (settled[i] === 'none') return;"
      "    ++own;"
      "    if (getComputedStyle(e).transform !== settled[i]) ++changed;"
      "  });"
      "  document.getAnimations().forEach(function (a) { a.cancel(); });"
      "  document.body.classList.remove('is-entering');"
      "  return own * 1000 + changed;"
      "})()";
  int own = 0;
  for (const std::string& page : KivoAwesomium::PageNames()) {
    if (page == "SplashScreens") continue;  // it plays on into the main menu
    SCOPED_TRACE(page);
    Open(page);
    webview::WebView* view = menus->GetPages()[static_cast<size_t>(menus->GetCurrentPage())].GetView();
    const int answer = Ask(view, script);
    ASSERT_GE(answer, 0);
    EXPECT_EQ(answer % 1000, 0) << "parts whose own transform the entry replaces";
    own += answer / 1000;
    if (page == "MainMenu") {
      EXPECT_GE(answer / 1000, 1) << "the board";
    }
  }
  EXPECT_GE(own, 1);
}

TEST_F(GamePages, HowToPlaysPicturesFitAtEverySize) {
  const int sizes[][2] = {{1024, 576}, {1280, 720}, {1366, 768}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  const std::filesystem::path images = PageFolder(TestSupport::GameDir()) / "images";
  for (const auto& size : sizes) {
    const std::string at = std::to_string(size[0]) + "x" + std::to_string(size[1]);
    host->width = size[0];
    host->height = size[1];
    Core::ResizeMessage resize(size[0], size[1]);
    engine->Broadcast(&resize);
    Open("HowToPlay");
    webview::WebView* view = menus->GetPages()[static_cast<size_t>(menus->GetCurrentPage())].GetView();
    ASSERT_TRUE(RunUntil([&] {
      return Evaluate(view, "innerWidth") == size[0] && Evaluate(view, "innerHeight") == size[1];
    })) << at;
    for (const char* file : {"controls-pad.svg", "controls-keyboard.svg"}) {
      const std::string script = std::string(kMeasurePicture) + "(" +
                                 ScriptString(TestSupport::ReadFile(images / file)) + ", \"" + file + "\")";
      std::string answer;
      ASSERT_TRUE(RunUntil([&] {
        const webview::JSValue value = view->ExecuteJavascriptWithResult(
            webview::WebString::CreateFromUTF8(script.data(), static_cast<unsigned>(script.size())),
            webview::WebString());
        if (!value.IsString()) return false;
        answer = ToStdString(value.ToString());
        return true;
      })) << at << " " << file;
      EXPECT_EQ(answer, "ok") << at << " " << file;
    }
  }
}

TEST_F(GamePages, TheHudTakesEveryCallWithNumbersOrTexts) {
  Open("HUD");
  auto call = [&](const std::string& function, const std::vector<std::string>& args, bool asNumbers) {
    JSCall c;
    c.SetObject(menus->GetWindowObject());
    for (const std::string& a : args) {
      const bool numeric = !a.empty() && a.find_first_not_of("-0123456789") == std::string::npos;
      if (asNumbers && numeric) c.PushInt(std::stoi(a));
      else c.PushString(a);
    }
    c.Invoke(function);
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> match = {
      {"updatePlayerStats", {"1", "25", "0", "0"}},  {"updatePlayerStats", {"2", "25", "0", "0"}},
      {"toggleAllPlayerDead", {"4"}},                {"updateTimer", {"60"}},
      {"toggleAllPlayerDead", {"5"}},                {"toggleAllPlayerDead", {"6"}},
      {"toggleAllPlayerDead", {"7"}},                {"toggleAllPlayerDead", {"0"}},
      {"updatePlayerAmmo", {"1", "55"}},             {"updatePlayerAmmo", {"1", "99"}},
      {"updatePlayerAmmo", {"1", "0"}},              {"updatePlayerHealth", {"3", "20"}},
      {"updatePlayerHealth", {"3", "0"}},            {"togglePlayerHasBall", {"2"}},
      {"updatePlayerScore", {"2", "50", "0"}},       {"updatePlayerScore", {"2", "53", "1"}},
      {"togglePlayerDead", {"2", "1"}},              {"togglePlayerDead", {"2", "4"}},
      {"togglePlayerDead", {"2", "5"}},              {"togglePlayerDead", {"2", "6"}},
      {"togglePlayerDead", {"2", "0"}},              {"showLeading", {"purple"}},
      {"updateTimer", {"9"}},                        {"updateTimer", {"-1"}},
      {"displayWinner", {"Purple"}},                 {"displayWinner", {"Draw"}},
      {"updatePlayerHealth", {"7", "10"}},           {"updatePlayerHealth", {"x", "y"}},
      {"showLeading", {"orange"}},                   {"togglePlayerDead", {"1", "3"}},
  };
  for (bool asNumbers : {false, true}) {
    for (const auto& c : match) call(c.first, c.second, asNumbers);
    call("goMainMenu", {}, asNumbers);
    Expect({"ChangeUI MainMenu"}, asNumbers ? "numbers" : "texts");
    Open("HUD");
  }
  // Also with nothing at all.
  for (const auto& c : match) call(c.first, {}, false);
  ASSERT_TRUE(RoundTrip());  // the calls have run
  webview::WebView* view = menus->GetPages()[static_cast<size_t>(menus->GetPagePosition("HUD"))].GetView();
  std::string errors;
  ASSERT_TRUE(RunUntil([&] {
    const webview::JSValue v = view->ExecuteJavascriptWithResult(
        webview::WebString::CreateFromUTF8("JSON.stringify(window.__pageErrors)", 35), webview::WebString());
    if (!v.IsString()) return false;
    errors = ToStdString(v.ToString());
    return true;
  }));
  EXPECT_EQ(errors, "[]");
}

}  // namespace
}  // namespace menutest
