// The game as a player meets it: Start on a private X server, driven with
// xdotool, captured with import (build-test/artifacts/menus/*.png). From
// the splash to a level and back, the pause, a focus round trip, the way
// out; no browser left behind however the game ends; and the notice when
// there is no browser.
#include <stb/stb_image_write.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "GameProcess.h"
#include "WindowClose.h"

namespace menutest {
namespace {

const char* const kScreen = "1366x768";

// How many pixels differ between two pictures of one size.
size_t Differences(const Picture& a, const Picture& b) {
  if (a.rgb.size() != b.rgb.size()) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  return n;
}

class StartGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  }
  // Waits until the page is shown and its picture is on screen.
  bool Reached(GameProcess& game, const std::string& page, size_t times = 1, int timeoutMs = 30000) {
    return game.WaitForTrace("page", page, times, timeoutMs) && game.WaitForTrace("picture", page, times, timeoutMs);
  }
  // The first page after start-up: the sanitizer build loads and compiles
  // for a long while when the machine is busy.
  bool StartedUp(GameProcess& game) { return Reached(game, "SplashScreens", 1, kStartUpMs); }
  static constexpr int kStartUpMs = 180000;
  // The screen read about every 100 ms, for at least `ms` and until `done`
  // holds (a minute more at most); the number of black samples (the first
  // one is written as NAME-black.png and fails the test).
  int BlackSamples(int ms, const std::function<bool()>& done, const std::string& name) {
    int blacks = 0;
    const Clock::time_point least = Clock::now() + std::chrono::milliseconds(ms);
    const Clock::time_point most = least + std::chrono::seconds(60);
    while (Clock::now() < most && (Clock::now() < least || !done())) {
      const std::vector<unsigned char> rgb = ReadScreen(screen.Display(), 1366, 768);
      if (!rgb.empty() && IsBlack(rgb) && blacks++ == 0) {
        const fs::path file = fs::path(VANTOREL_BINARY_DIR) / "artifacts" / "menus" / (name + "-black.png");
        stbi_write_png(file.c_str(), 1366, 768, 3, rgb.data(), 1366 * 3);
        ADD_FAILURE() << "a black screen: " << file.string();
      }
      usleep(100000);
    }
    return blacks;
  }
  // Starts the game and skips the splash: true once the main menu's
  // picture is on screen.
  bool StartAtTheMainMenu(GameProcess& game) {
    game.Launch(screen.Display());
    OnScreen(screen.Display(), "xdotool mousemove 683 384");
    if (!StartedUp(game)) return false;
    Choose(game, "Return");  // the splash skipped
    return Reached(game, "MainMenu");
  }
  // Presses a key until the game has taken it: under the sanitizers on a
  // software renderer a frame can stall past a whole press, and a press and
  // release within one frame is not seen (as for a player). A press counts
  // once `taken` holds; one not taken within a few seconds is made again.
  static bool Press(GameProcess& game, const std::string& key, const std::function<bool()>& taken) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      game.Key(key, taken);
      const Clock::time_point end = Clock::now() + std::chrono::seconds(4);
      while (Clock::now() < end) {
        if (taken()) return true;
        usleep(50000);
      }
    }
    return false;
  }
  // Presses a key that should change the page shown (or end the game).
  void Choose(GameProcess& game, const std::string& key) {
    const size_t pages = game.Trace("page").size();
    EXPECT_TRUE(Press(game, key, [&] { return game.Trace("page").size() > pages || game.Exited(); })) << key;
  }
  // Presses a key that moves the selection; the page answers with its sound.
  void Move(GameProcess& game, const std::string& key) {
    const size_t moves = game.CountTrace("text", "Audio PlayMenuSFX MenuMove");
    EXPECT_TRUE(Press(game, key, [&] { return game.CountTrace("text", "Audio PlayMenuSFX MenuMove") > moves; }))
        << key;
  }
  // A capture once the screen stands still (the page's entry and selection
  // transitions over): the first of two captures a second apart that are
  // the same.
  static Picture Steady(GameProcess& game, const std::string& name) {
    Picture before = LoadPicture(game.Capture(name));
    const Clock::time_point end = Clock::now() + std::chrono::seconds(30);
    for (;;) {
      sleep(1);
      Picture now = LoadPicture(game.Capture(name + "-check"));
      if (Differences(before, now) == 0 || Clock::now() > end) {
        fs::remove(fs::path(VANTOREL_BINARY_DIR) / "artifacts" / "menus" / (name + "-check.png"));
        return before;
      }
      before = LoadPicture(game.Capture(name));
    }
  }
  VirtualScreen screen{kScreen};
};

TEST_F(StartGame, FromTheSplashToALevelAndBack) {
  GameProcess game;
  game.Launch(screen.Display());
  OnScreen(screen.Display(), "xdotool mousemove 683 384");

  // The splash, then the main menu by itself.
  ASSERT_TRUE(StartedUp(game)) << game.Errors();
  usleep(1500000);  // the frames that show it (slow on a software renderer)
  game.Capture("01-splash");
  ASSERT_TRUE(Reached(game, "MainMenu")) << game.Errors();
  const long long splash = game.Trace("picture")[0].ms;
  const long long menu = game.Trace("page").back().ms;
  EXPECT_LE(menu - splash, 8000) << "the main menu came " << menu - splash << " ms after the splash";
  usleep(600000);
  game.Capture("02-main-menu");

  // Down, W, Return: the arena list; S, W, Space: Level1.
  Move(game, "Down");
  Move(game, "w");
  Choose(game, "Return");
  ASSERT_TRUE(Reached(game, "LevelSelectMainMenu")) << game.Errors();
  usleep(600000);
  game.Capture("03-arena-list");
  Move(game, "s");
  Move(game, "w");
  Choose(game, "space");
  ASSERT_TRUE(game.WaitForTrace("text", "ChangeLevel Level1")) << game.Errors();
  const auto texts = game.Trace("text");
  size_t hud = texts.size(), level = texts.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].detail == "ChangeUI HUD" && hud == texts.size()) hud = i;
    if (texts[i].detail == "ChangeLevel Level1") level = i;
  }
  EXPECT_LT(hud, level) << "the HUD comes first";
  ASSERT_TRUE(Reached(game, "HUD")) << game.Errors();
  sleep(3);
  game.Capture("04-hud-over-the-views");

  // Esc pauses everything; the frozen frame stands still.
  Choose(game, "Escape");
  ASSERT_TRUE(game.WaitForTrace("paused", "1")) << game.Errors();
  EXPECT_GE(game.CountTrace("text", "Action Pause"), 1u);
  ASSERT_TRUE(Reached(game, "PauseMenu")) << game.Errors();
  // The pause page's entry reaches the screen picture by picture (slowly
  // on a busy machine); then two captures a second apart are the same.
  Picture paused1, paused2;
  const Clock::time_point settle = Clock::now() + std::chrono::seconds(30);
  do {
    sleep(1);
    paused1 = LoadPicture(game.Capture("05-paused"));
    sleep(1);
    paused2 = LoadPicture(game.Capture("06-paused-a-second-later"));
  } while (Differences(paused1, paused2) != 0 && Clock::now() < settle);
  EXPECT_EQ(Differences(paused1, paused2), 0u) << "the paused game moved";

  // Esc again resumes: the pause page goes, the HUD is back over the views.
  Choose(game, "Escape");
  ASSERT_TRUE(game.WaitForTrace("paused", "0")) << game.Errors();
  ASSERT_TRUE(Reached(game, "HUD", 2)) << game.Errors();
  sleep(2);
  const Picture running = LoadPicture(game.Capture("07-resumed"));
  EXPECT_GT(Differences(paused2, running), 0u) << "the pause page stayed";

  // Leave the match: back to the main menu, unpaused.
  Choose(game, "Escape");
  ASSERT_TRUE(Reached(game, "PauseMenu", 2)) << game.Errors();
  Move(game, "Down");
  Move(game, "s");
  Choose(game, "Return");
  ASSERT_TRUE(Reached(game, "Confirmation")) << game.Errors();
  // No and Yes stand side by side: Right moves to Yes.
  Move(game, "Right");
  Steady(game, "08-leave-the-match-yes");
  Choose(game, "Return");
  ASSERT_TRUE(game.WaitForTrace("text", "ChangeUI MainMenu", 2)) << game.Errors();
  EXPECT_EQ(game.Trace("paused").back().detail, "0");
  ASSERT_TRUE(Reached(game, "MainMenu", 2)) << game.Errors();
  usleep(600000);
  game.Capture("09-main-menu-again");

  // Quit, Yes: the ordered end.
  for (int i = 0; i < 4; ++i) Move(game, "Down");
  Choose(game, "Return");
  ASSERT_TRUE(Reached(game, "ConfirmationMainMenu")) << game.Errors();
  usleep(300000);
  game.Capture("10-quit");
  Move(game, "Down");
  Choose(game, "Return");
  EXPECT_EQ(game.WaitForExit(), 0) << game.Errors();
}

// A player switches to another program and back: the game never shows a
// black screen meanwhile, and comes back to the page it showed (at the
// main menu as it was, the highlight where the player left it; in a match
// the pause menu).
TEST_F(StartGame, AFocusRoundTripNeverGoesBlackAndKeepsThePage) {
  GameProcess game;
  ASSERT_TRUE(StartAtTheMainMenu(game)) << game.Errors();
  Move(game, "Down");  // the highlight on "How to play"
  const Picture before = Steady(game, "14-main-menu-before-focus-change");

  OtherWindow other(screen.Display());
  int blacks = 0;
  const auto watch = [&](int ms, const std::function<bool()>& done, const std::string& name) {
    blacks += BlackSamples(ms, done, name);
  };
  const auto roundTrip = [&](const std::string& name) {
    const size_t pauses = game.CountTrace("paused", "1");
    ASSERT_TRUE(other.TakeFocus());
    watch(2000, [&] { return game.CountTrace("paused", "1") > pauses; }, name + "-away");
    ASSERT_GT(game.CountTrace("paused", "1"), pauses) << "the game did not notice the focus going";
    ASSERT_TRUE(other.GiveFocusBack());
    watch(4000, [] { return true; }, name + "-back");
  };

  // At the main menu: the page as it was, its music going on.
  const size_t resumes = game.CountTrace("paused", "0");
  roundTrip("focus-main-menu");
  ASSERT_TRUE(game.WaitForTrace("paused", "0", resumes + 1)) << game.Errors();
  const Picture after = Steady(game, "15-main-menu-after-focus-change");
  EXPECT_EQ(Differences(before, after), 0u) << "the main menu changed";
  EXPECT_EQ(game.Trace("page").back().detail, "MainMenu");

  // In a match: the pause menu, over the match.
  Move(game, "Up");
  Choose(game, "Return");
  ASSERT_TRUE(Reached(game, "LevelSelectMainMenu")) << game.Errors();
  Choose(game, "space");
  ASSERT_TRUE(Reached(game, "HUD")) << game.Errors();
  sleep(3);
  roundTrip("focus-match");
  ASSERT_TRUE(Reached(game, "PauseMenu")) << game.Errors();
  Steady(game, "16-match-after-focus-change");
  EXPECT_EQ(blacks, 0);

  OnScreen(screen.Display(), "xdotool key alt+F4");
  EXPECT_EQ(game.WaitForExit(), 255) << game.Errors();
  const std::string errors = game.Errors();
  EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

// The browser killed while the game runs, as the out-of-memory killer
// would: the menu or the HUD comes back on screen, the game where it was;
// once it has been started again three times, the notice of a game without
// the browser shows, and Alt+F4 still ends the game.
TEST_F(StartGame, AKilledBrowserComesBackUntilTheNoticeTakesItsPlace) {
  GameProcess game;
  ASSERT_TRUE(StartAtTheMainMenu(game)) << game.Errors();
  const Picture before = Steady(game, "17-main-menu-before-the-browser-is-killed");

  std::vector<std::string> profiles;
  // Kills the browser that runs now (the last one the trace names).
  const auto killBrowser = [&] {
    const auto browsers = game.Trace("browser");
    ASSERT_FALSE(browsers.empty());
    std::istringstream words(browsers.back().detail);
    int pid = 0;
    std::string profile;
    words >> pid >> profile;
    ASSERT_TRUE(ProcessAlive(pid));
    profiles.push_back(profile);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  };
  const auto levelChanges = [&] {
    size_t n = 0;
    for (const auto& l : game.Trace("text")) n += l.detail.rfind("ChangeLevel", 0) == 0 || l.detail == "ChangeUI MainMenu";
    return n;
  };

  // At the main menu: the main menu again, as it was.
  size_t changes = levelChanges();
  killBrowser();
  const auto startedAgain = [&](size_t starts) {
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    while (game.Trace("browser").size() < starts && Clock::now() < end && !game.Exited()) usleep(50000);
    return game.Trace("browser").size() >= starts;
  };
  // The window is never black while the browser comes back: the page's
  // last picture stays until the new page has one.
  EXPECT_EQ(BlackSamples(0, [&] { return game.CountTrace("picture", "MainMenu") >= 2 || game.Exited(); },
                         "browser-killed-main-menu"),
            0);
  ASSERT_TRUE(startedAgain(2)) << game.Errors();
  ASSERT_TRUE(Reached(game, "MainMenu", 2, 60000)) << game.Errors();
  const Picture after = Steady(game, "18-main-menu-after-the-browser-is-killed");
  EXPECT_EQ(Differences(before, after), 0u) << "the main menu changed";
  EXPECT_EQ(levelChanges(), changes) << "the game was taken elsewhere";

  // In a match: the HUD again over the views, the match going on.
  Choose(game, "Return");
  ASSERT_TRUE(Reached(game, "LevelSelectMainMenu")) << game.Errors();
  Choose(game, "space");
  ASSERT_TRUE(Reached(game, "HUD")) << game.Errors();
  sleep(3);
  game.Capture("19-match-before-the-browser-is-killed");
  changes = levelChanges();
  killBrowser();
  EXPECT_EQ(BlackSamples(0, [&] { return game.CountTrace("picture", "HUD") >= 2 || game.Exited(); },
                         "browser-killed-match"),
            0);
  ASSERT_TRUE(startedAgain(3)) << game.Errors();
  ASSERT_TRUE(Reached(game, "HUD", 2, 60000)) << game.Errors();
  sleep(2);
  const Picture match = LoadPicture(game.Capture("20-match-after-the-browser-is-killed"));
  EXPECT_GT(Brightness(match), 8.0);
  EXPECT_EQ(levelChanges(), changes) << "the game was taken elsewhere";
  EXPECT_EQ(game.Trace("page").back().detail, "HUD");

  // Once more, and then it is not started again: the notice.
  killBrowser();
  ASSERT_TRUE(startedAgain(4)) << game.Errors();
  ASSERT_TRUE(Reached(game, "HUD", 3, 60000)) << game.Errors();
  killBrowser();
  ASSERT_TRUE(game.WaitForTrace("picture", "menus-unavailable", 1, 60000)) << game.Errors();
  sleep(2);
  const Picture notice = LoadPicture(game.Capture("21-notice-once-the-browser-stays-away"));
  EXPECT_GT(Brightness(notice), 8.0);
  EXPECT_EQ(game.Trace("browser").size(), 4u);

  const int pid = game.Pid();
  OnScreen(screen.Display(), "xdotool key alt+F4");
  EXPECT_EQ(game.WaitForExit(), 255) << game.Errors();
  const std::string errors = game.Errors();
  size_t restarts = 0, unavailable = 0;
  for (size_t at = errors.find("; starting it again ("); at != std::string::npos;
       at = errors.find("; starting it again (", at + 1))
    ++restarts;
  for (size_t at = errors.find("HTML menus unavailable: the browser exited (killed by signal 9)"); at != std::string::npos;
       at = errors.find("HTML menus unavailable", at + 1))
    ++unavailable;
  EXPECT_EQ(restarts, 3u) << errors;
  EXPECT_EQ(unavailable, 1u) << errors;
  EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  // Nothing of the browsers is left.
  const std::string marker = "vantorel-web-" + std::to_string(pid) + "-";
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (AnyProcessNames(marker) && Clock::now() < end) usleep(100000);
  EXPECT_FALSE(AnyProcessNames(marker)) << marker;
  for (const std::string& profile : profiles) EXPECT_FALSE(fs::exists(profile)) << profile;
}

TEST_F(StartGame, HowToPlayReadsWholeOnTheSmallestScreenAndInFullHd) {
  for (const char* size : {"1024x576", "1920x1080"}) {
    SCOPED_TRACE(size);
    VirtualScreen own(size);
    ASSERT_FALSE(own.Display().empty());
    GameProcess game;
    game.Launch(own.Display());
    OnScreen(own.Display(), "xdotool mousemove 10 10");
    ASSERT_TRUE(StartedUp(game)) << game.Errors();
    Choose(game, "Return");  // the splash skipped
    ASSERT_TRUE(Reached(game, "MainMenu")) << game.Errors();
    Move(game, "Down");
    Choose(game, "Return");
    ASSERT_TRUE(Reached(game, "HowToPlay")) << game.Errors();
    const Picture shot = Steady(game, std::string("13-how-to-play-") + size);
    const std::string expected = size;
    EXPECT_EQ(std::to_string(shot.width) + "x" + std::to_string(shot.height), expected);
    OnScreen(own.Display(), "xdotool key alt+F4");
    EXPECT_EQ(game.WaitForExit(), 255) << game.Errors();
  }
}

TEST_F(StartGame, NoBrowserOutlivesTheGame) {
  const struct {
    const char* way;
    int status;  // -1: any
  } cases[] = {
      {"Action Quit", 0}, {"Alt+F4", 255}, {"close request", 255}, {"SIGTERM", 255},
      {"SIGKILL", 128 + SIGKILL}, {"SIGSEGV", -1}, {"no sound index", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    GameProcess game;
    const std::string way = c.way;
    if (way == "no sound index") fs::remove(game.RunFolder() / "content/audio/SoundBanks/GUIDs.txt");
    game.Launch(screen.Display());
    OnScreen(screen.Display(), "xdotool mousemove 683 384");
    int browser = 0;
    std::string profile;
    if (way != "no sound index") {
      ASSERT_TRUE(StartedUp(game)) << game.Errors();
      ASSERT_TRUE(game.Browser(&browser, &profile));
      ASSERT_TRUE(ProcessAlive(browser));
    }
    const int pid = game.Pid();
    if (way == "Action Quit") {
      // Return skips the splash: the main menu within a second of the press.
      // Timed from before the key goes down to the moment the trace is seen
      // (the main menu's page was switched to once already, when made). A
      // player gets it within a second; the sanitizer build on a busy
      // machine is given three.
      const size_t made = game.CountTrace("page", "MainMenu");
      const Clock::time_point pressed = Clock::now();
      OnScreen(screen.Display(), "xdotool keydown Return");
      const bool skipped = game.WaitForTrace("page", "MainMenu", made + 1, 10000);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed).count();
      OnScreen(screen.Display(), "xdotool keyup Return");
      ASSERT_TRUE(skipped) << game.Errors();
      EXPECT_LE(took, 3000) << "the main menu came " << took << " ms after Return";
      std::printf("main menu %lld ms after Return\n", static_cast<long long>(took));
      EXPECT_EQ(game.CountTrace("text", "ChangeUI MainMenu"), 1u);
      ASSERT_TRUE(Reached(game, "MainMenu")) << game.Errors();
      usleep(300000);
      for (int i = 0; i < 4; ++i) Move(game, "Down");
      Choose(game, "Return");
      ASSERT_TRUE(Reached(game, "ConfirmationMainMenu"));
      Move(game, "Down");
      Choose(game, "Return");
    } else if (way == "Alt+F4") {
      OnScreen(screen.Display(), "xdotool key alt+F4");
    } else if (way == "close request") {
      ASSERT_TRUE(RequestClose(screen.Display()));
    } else if (way == "SIGTERM") {
      kill(pid, SIGTERM);
    } else if (way == "SIGKILL") {
      kill(pid, SIGKILL);
    } else if (way == "SIGSEGV") {
      kill(pid, SIGSEGV);
    }
    const int status = game.WaitForExit(120000);
    if (c.status >= 0) {
      EXPECT_EQ(status, c.status) << game.Errors();
    } else {
      EXPECT_NE(status, -1);
    }
    // The browser goes with the game, at once or within a moment.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    while (browser && ProcessAlive(browser) && Clock::now() < end) usleep(100000);
    if (browser) {
      EXPECT_FALSE(ProcessAlive(browser)) << "browser " << browser;
    }
    const std::string marker = "vantorel-web-" + std::to_string(pid) + "-";
    while (AnyProcessNames(marker) && Clock::now() < end) usleep(100000);
    EXPECT_FALSE(AnyProcessNames(marker)) << "a process still names " << marker;
    if (way == "Action Quit") {
      EXPECT_FALSE(fs::exists(profile)) << profile;
    }
    // Left by an abrupt end; the next start would remove it, and another
    // game starting meanwhile (tests run side by side) may be doing so now.
    std::error_code error;
    if (!profile.empty()) fs::remove_all(profile, error);
  }
}

// The browser's profile folders of the game `pid` in the temporary folders
// a profile may go to.
std::vector<fs::path> ProfilesOf(int pid, const fs::path& tmp) {
  const std::string marker = "vantorel-web-" + std::to_string(pid) + "-";
  std::vector<fs::path> found;
  for (const fs::path& folder : {tmp, fs::path("/tmp"), fs::path("/var/tmp"), fs::path("/dev/shm")}) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().filename().string().rfind(marker, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// A start-up script that never returns keeps the pump from hearing the
// quit request SDL makes of SIGTERM and SIGINT: the game still ends within
// seconds, and its browser and profile with it.
TEST_F(StartGame, ASignalEndsTheGameWhileAScriptNeverReturns) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    GameProcess game;
    const fs::path script = game.RunFolder() / "content/lua/engine/includes/interface.lua";
    std::string text = ReadAll(script);
    ASSERT_FALSE(text.empty()) << script;
    text += "\nlocal mark = io.open(\"looping\", \"w\") mark:write(\"1\") mark:close()\nwhile true do end\n";
    TestSupport::WriteFile(script, text);
    TestSupport::TempDir tmp;
    game.Launch(screen.Display(), {{"TMPDIR", tmp.Path().string()}});
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kStartUpMs);
    while (!fs::exists(game.RunFolder() / "looping") && !game.Exited() && Clock::now() < end) usleep(100000);
    ASSERT_TRUE(fs::exists(game.RunFolder() / "looping")) << game.Errors();
    const int pid = game.Pid();
    ASSERT_FALSE(ProfilesOf(pid, tmp.Path()).empty()) << "no browser profile while the script runs";
    sleep(1);
    ASSERT_FALSE(game.Exited()) << game.Errors();

    const Clock::time_point sent = Clock::now();
    kill(pid, signal);
    const int status = game.WaitForExit(30000);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
    EXPECT_EQ(status, 255) << game.Errors();
    EXPECT_LE(took, 5000) << "the game ended " << took << " ms after the signal";
    const std::string errors = game.Errors();
    EXPECT_NE(errors.find(std::string("Quitting: ") + strsignal(signal) + " was not heard"), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
    EXPECT_FALSE(AnyProcessNames("vantorel-web-" + std::to_string(pid) + "-"));
    EXPECT_EQ(ProfilesOf(pid, tmp.Path()), std::vector<fs::path>());
  }
}

TEST_F(StartGame, WithoutTheBrowserTheNoticeShows) {
  // The notice names the setup script as it is reached from the run folder,
  // where the game runs (its picture is made from this page).
  const std::string notice =
      ReadAll(TestSupport::GameDir() / "UserInterface/MorvaneUI/GameMenus/images/menus-unavailable.html");
  const size_t end = notice.find("setup.sh</code>");
  ASSERT_NE(end, std::string::npos) << notice;
  const size_t start = notice.rfind("<code>", end) + 6;
  const std::string script = notice.substr(start, end + 8 - start);
  EXPECT_TRUE(fs::is_regular_file(TestSupport::GameDir() / script)) << script << " from the run folder";

  GameProcess game;
  game.Launch(screen.Display(), {{"VANTOREL_CHROMIUM", "/nonexistent"}});
  OnScreen(screen.Display(), "xdotool mousemove 683 384");
  // Start-up is slow under the sanitizers (and shows the loading picture):
  // wait until the notice is on the overlay and a few frames have shown it.
  ASSERT_TRUE(game.WaitForTrace("picture", "menus-unavailable", 1, kStartUpMs)) << game.Errors();
  sleep(2);
  Picture first;
  first = LoadPicture(game.Capture("11-menus-unavailable"));
  sleep(1);
  const Picture second = LoadPicture(game.Capture("12-menus-unavailable-later"));
  ASSERT_FALSE(game.Exited()) << game.Errors();
  // The notice: a dark picture with a bright panel and text, steady.
  EXPECT_GT(Brightness(first), 8.0);
  EXPECT_EQ(Differences(first, second), 0u);
  OnScreen(screen.Display(), "xdotool key alt+F4");
  EXPECT_EQ(game.WaitForExit(), 255) << game.Errors();
  const std::string errors = game.Errors();
  size_t reports = 0;
  for (size_t at = errors.find("HTML menus unavailable"); at != std::string::npos;
       at = errors.find("HTML menus unavailable", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << errors;
  EXPECT_EQ(errors.find("ERROR: AddressSanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}

}  // namespace
}  // namespace menutest
