// The window procedure with probe systems: what each message writes to the
// input state, broadcasts, and asks of the game logic, audio and menus.
#include <string>
#include <vector>

#include "PlatformFixture.h"

namespace platform_test {
namespace {

// Sends window messages straight to WndProc and checks what they leave behind: key states, a
// posted quit, the window's active flag and the log kept in TheWorld(). Tests set the level and
// pause flag there first, because the same message acts differently at the main menu (level 0),
// with no level (8) and in play (2 or 3 here). A table covers single messages and short runs;
// separate tests cover sequences in which the pause flag itself changes, the pads' motors, and
// text commands, which go to the window's ReceiveMessage instead of WndProc.
constexpr LPARAM kAlt = 1 << 29;
// Bit 30 of a key's lParam says the key was already down. Esc with this bit is still recorded as
// down but must not toggle the pause.
constexpr LPARAM kRepeat = 1 << 30;

struct Call {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// Rows fill the members by position, so a new member belongs at the end with a default. Rows that
// leave off the tail expect no quit and an active window; a row that expects an inactive one has
// to spell out quit too.
struct ProcCase {
  const char* name;
  int level;
  bool paused;
  std::vector<Call> calls;
  std::vector<std::string> log;
  std::vector<int> keysDown;  // of the keys below, exactly these end down
  bool quit = false;
  bool active = true;
};

// Tab, Esc, W, F4 and F10. The key check looks at these alone, so a case that expects some other
// key to end down needs that key added here.
const int kWatchedKeys[] = {9, 27, 'W', 0x73, 0x79};

// Takes the fixture and the parameter from separate bases, so that plain TEST_F tests can use the
// same PlatformTest without a parameter.
class WindowProc : public PlatformTest, public testing::WithParamInterface<ProcCase> {};

TEST_P(WindowProc, Table) {
  const ProcCase& c = GetParam();
  TheWorld().level = c.level;
  TheWorld().paused = c.paused;
  // The messages run in order within one window, so later ones see what earlier ones stored: a
  // button reports the position of the move before it.
  for (const Call& call : c.calls) WndProc(window->GetHandle(), call.message, call.wParam, call.lParam);
  EXPECT_EQ(TheWorld().log, c.log);
  // Each watched key is checked both ways, so a key that stays down without being listed fails the
  // case too.
  for (int key : kWatchedKeys) {
    const bool expected = std::find(c.keysDown.begin(), c.keysDown.end(), key) != c.keysDown.end();
    EXPECT_EQ(Input::InputHandler::IsKeyTriggered(key), expected) << "key " << key;
  }
  EXPECT_EQ(QuitPosted(), c.quit);
  EXPECT_EQ(window->IsActive(), c.active);
}

// F10 is sent without the Alt bit, as it is a system key on its own.
TEST_F(PlatformTest, SystemKeysNeverReachTheDefault) {
  // Alt combinations and F10 return 0 (no menu activation, no beep).
  EXPECT_EQ(WndProc(window->GetHandle(), WM_SYSKEYDOWN, 'W', kAlt), 0);
  EXPECT_EQ(WndProc(window->GetHandle(), WM_SYSKEYDOWN, 0x79, 0), 0);
  DrainQueue();
}

// Log lines for keys hold the message number and the key: "Key 256 87" is WM_KEYDOWN (0x100) with
// 'W', "Key 258 9" is WM_CHAR (0x102) with Tab. Buttons ignore their own lParam, so (100, 100)
// never shows up. The vertical wheel keeps its sign while the horizontal one is negated, 120
// becoming "HWheel -120". In the last case the low word of 0x10001 is WA_ACTIVE, but the high word
// is set as well and nothing happens, so the whole wParam matters and not just its low word.
INSTANTIATE_TEST_SUITE_P(
    Messages, WindowProc,
    testing::Values(
        ProcCase{"TabDownIsIgnoredItsCharIsNot",
                 3, false,
                 {{WM_KEYDOWN, 9, 0}, {WM_CHAR, 9, 0}},
                 {"Key 258 9"},
                 {}},
        ProcCase{"TabUpStillClears", 3, false, {{WM_KEYUP, 9, 0}}, {}, {}},
        ProcCase{"OtherKeyDown", 3, false, {{WM_KEYDOWN, 'W', 0}}, {"Key 256 87"}, {'W'}},
        ProcCase{"KeyUp", 3, false, {{WM_KEYDOWN, 'W', 0}, {WM_KEYUP, 'W', 0}}, {"Key 256 87"}, {}},
        ProcCase{"KeysOutsideTheTableAreNotStored", 3, false, {{WM_KEYDOWN, 300, 0}}, {"Key 256 300"}, {}},
        ProcCase{"EscAtMainMenuOnlyRecordsTheKey", 0, false, {{WM_KEYDOWN, 27, 0}}, {}, {27}},
        ProcCase{"EscWithNoLevelOnlyRecordsTheKey", 8, false, {{WM_KEYDOWN, 27, 0}}, {}, {27}},
        ProcCase{"EscInPlayPauses",
                 3, false,
                 {{WM_KEYDOWN, 27, 0}},
                 {"Text ChangeUI PauseMenu", "Text Action Pause", "PauseAll"},
                 {27}},
        ProcCase{"EscWhilePausedResumes",
                 3, true,
                 {{WM_KEYDOWN, 27, 0}},
                 {"Text ChangeUI HUD", "Text Action unPause", "ResumeAll"},
                 {27}},
        ProcCase{"EscAutoRepeatDoesNotToggle", 3, false, {{WM_KEYDOWN, 27, kRepeat}}, {}, {27}},
        ProcCase{"EscUp", 3, false, {{WM_KEYDOWN, 27, kRepeat}, {WM_KEYUP, 27, 0}}, {}, {}},
        ProcCase{"AltF4Quits", 3, false, {{WM_SYSKEYDOWN, 0x73, kAlt}}, {}, {}, true},
        ProcCase{"F4WithoutAltDoesNot", 3, false, {{WM_SYSKEYDOWN, 0x73, 0}}, {}, {}, false},
        ProcCase{"F10DoesNothing", 3, false, {{WM_SYSKEYDOWN, 0x79, 0}}, {}, {}, false},
        ProcCase{"SystemKeyUpReleasesTheKey",
                 3, false,
                 {{WM_KEYDOWN, 'W', 0}, {WM_SYSKEYUP, 'W', kAlt}},
                 {"Key 256 87"},
                 {}},
        ProcCase{"MouseMoveIsSigned", 3, false, {{WM_MOUSEMOVE, 0, static_cast<LPARAM>(0xFFF6FFFBu)}}, {"Move -5 -10"}, {}},
        ProcCase{"ButtonsCarryTheLastMovePosition",
                 3, false,
                 {{WM_MOUSEMOVE, 0, MAKELPARAM(-5, -10)}, {WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100)},
                  {WM_LBUTTONUP, 0, MAKELPARAM(100, 100)}},
                 {"Move -5 -10", "Button 0 1 -5 -10", "Button 0 0 -5 -10"},
                 {}},
        ProcCase{"ButtonBeforeAnyMoveIsAtTheOrigin",
                 3, false,
                 {{WM_RBUTTONDOWN, 0, MAKELPARAM(7, 8)}},
                 {"Button 1 1 0 0"},
                 {}},
        ProcCase{"MiddleButtonSendsNothing",
                 3, false,
                 {{WM_MBUTTONDOWN, 0, 0}, {WM_MBUTTONUP, 0, 0}},
                 {},
                 {}},
        ProcCase{"WheelSigns",
                 3, false,
                 {{WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0}, {WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0},
                  {WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), 0}, {WM_MOUSEHWHEEL, MAKEWPARAM(0, -120), 0}},
                 {"Wheel -120", "Wheel 240", "HWheel -120", "HWheel 120"},
                 {}},
        // Focus: lost and gained at the main menu, in play (paused or not),
        // and with no level.
        ProcCase{"FocusLostAtMainMenu",
                 0, false,
                 {{WM_ACTIVATE, WA_INACTIVE, 0}},
                 {"Text Action Pause", "PauseAll", "PauseAll"},
                 {}, false, false},
        ProcCase{"FocusLostInPlay",
                 3, false,
                 {{WM_ACTIVATE, WA_INACTIVE, 0}},
                 {"Text ChangeUI PauseMenu", "Text Action Pause", "PauseAll", "PauseAll"},
                 {}, false, false},
        ProcCase{"FocusLostAtPausedMainMenu", 0, true, {{WM_ACTIVATE, WA_INACTIVE, 0}}, {"PauseAll"}, {}, false, false},
        ProcCase{"FocusLostWhilePaused", 3, true, {{WM_ACTIVATE, WA_INACTIVE, 0}}, {"PauseAll"}, {}, false, false},
        ProcCase{"FocusLostWithNoLevel", 8, false, {{WM_ACTIVATE, WA_INACTIVE, 0}}, {}, {}, false, true},
        // The main menu goes on with the page the player left: no page is
        // shown in its place and none is rebuilt.
        ProcCase{"FocusGainedAtMainMenuKeepsThePage",
                 0, false,
                 {{WM_ACTIVATE, WA_ACTIVE, 0}},
                 {"ResumeAll", "Text Action unPause", "ResumeAll"},
                 {}},
        ProcCase{"FocusClickedAtMainMenuKeepsThePage",
                 0, false,
                 {{WM_ACTIVATE, WA_CLICKACTIVE, 0}},
                 {"ResumeAll", "Text Action unPause", "ResumeAll"},
                 {}},
        ProcCase{"FocusGainedAtPausedMainMenu",
                 0, true,
                 {{WM_ACTIVATE, WA_ACTIVE, 0}},
                 {"Text Action unPause", "ResumeAll"},
                 {}},
        ProcCase{"FocusGainedInPlay", 3, false, {{WM_ACTIVATE, WA_ACTIVE, 0}}, {"ResumeAll"}, {}},
        ProcCase{"FocusGainedWhilePausedStaysPaused", 3, true, {{WM_ACTIVATE, WA_ACTIVE, 0}}, {}, {}},
        ProcCase{"FocusGainedWithNoLevel", 8, false, {{WM_ACTIVATE, WA_ACTIVE, 0}}, {}, {}},
        ProcCase{"ActivationWithOtherBitsIsLeftAlone",
                 3, false,
                 {{WM_ACTIVATE, 0x10001, 0}},
                 {},
                 {}}),
    [](const testing::TestParamInfo<ProcCase>& info) { return std::string(info.param.name); });

// A focus round trip with menus that follow "Action Pause": the main menu
// gets its audio back, a level stays paused.
TEST_F(PlatformTest, FocusRoundTripResumesTheMainMenuOnly) {
  for (int level : {0, 3}) {
    SCOPED_TRACE(level);
    // Both rounds share one fixture, so what the first left behind is cleared. The level is set
    // after this, as the reset would wipe it, and g_bFocusPaused is reset separately because it
    // lives outside World.
    TheWorld() = World{};
    TheWorld().level = level;
    TheWorld().menusFollowPause = true;
    g_bFocusPaused = false;
    WndProc(window->GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(TheWorld().audioPaused);
    EXPECT_TRUE(g_bFocusPaused);
    WndProc(window->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    // Losing the focus has set the pause flag in both rounds. At level 0 regaining it clears the
    // audio pause, the focus flag and the pause flag; at level 3 all three stay set, and the
    // player has to resume by hand.
    EXPECT_EQ(TheWorld().audioPaused, level != 0);
    EXPECT_EQ(g_bFocusPaused, level != 0);
    EXPECT_EQ(TheWorld().paused, level != 0);
    EXPECT_TRUE(window->IsActive());
  }
}

TEST_F(PlatformTest, EscTogglesThroughTheMenusPauseFlag) {
  TheWorld().level = 2;
  // The second press can only resume if the first one changed the pause flag. Without this setting
  // the flag would keep the value the test gave it, as it does in the table cases.
  TheWorld().menusFollowPause = true;
  WndProc(window->GetHandle(), WM_KEYDOWN, 27, 0);
  EXPECT_TRUE(TheWorld().paused);
  WndProc(window->GetHandle(), WM_KEYDOWN, 27, kRepeat);  // held: no change
  EXPECT_TRUE(TheWorld().paused);
  WndProc(window->GetHandle(), WM_KEYUP, 27, 0);
  // A new press after the release, with bit 30 clear, so it toggles again and brings the audio
  // back along with the game.
  WndProc(window->GetHandle(), WM_KEYDOWN, 27, 0);
  EXPECT_FALSE(TheWorld().paused);
  EXPECT_FALSE(TheWorld().audioPaused);
}

// Opening the pause menu with Esc stops every pad's motors; resuming, Esc
// outside play and losing the focus leave them running.
TEST_F(PlatformTest, OnlyEscIntoThePauseMenuStopsTheMotors) {
  // The members mirror a single message plus the world it meets; stopped tells whether all four
  // pads must end with both motors at zero.
  struct Row {
    const char* name;
    int level;
    bool paused;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool stopped;
  };
  const Row rows[] = {
      {"EscInPlay", 3, false, WM_KEYDOWN, 27, 0, true},
      {"EscWhilePaused", 3, true, WM_KEYDOWN, 27, 0, false},
      {"EscRepeat", 3, false, WM_KEYDOWN, 27, kRepeat, false},
      {"EscAtMainMenu", 0, false, WM_KEYDOWN, 27, 0, false},
      {"EscWithNoLevel", 8, false, WM_KEYDOWN, 27, 0, false},
      {"FocusLostInPlay", 3, false, WM_ACTIVATE, WA_INACTIVE, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Level and pause flag are set anew for each row, so the order of the rows does not matter.
    TheWorld().level = row.level;
    TheWorld().paused = row.paused;
    for (unsigned i = 0; i < 4; ++i) {
      GamePad* pad = Input::InputHandler::GetGamePad(i);
      pad->m_nIndex = static_cast<int8_t>(i);
      pad->SetState(XINPUT_STATE{});  // a replayed state: connected
      // Both motors get a speed above zero, since a pad at rest could not show whether the message
      // stopped it.
      pad->SetVibration(0.5f, 1.0f);
    }
    WndProc(window->GetHandle(), row.message, row.wParam, row.lParam);
    for (unsigned i = 0; i < 4; ++i) {
      // The pads belong to the input handler and not to the row, so each is put back to a default
      // GamePad once checked, before the next row sets it up again.
      GamePad* pad = Input::InputHandler::GetGamePad(i);
      const bool stopped = pad->m_Vibration.wLeftMotorSpeed == 0 && pad->m_Vibration.wRightMotorSpeed == 0;
      EXPECT_EQ(stopped, row.stopped) << "pad " << i;
      *pad = GamePad{};
    }
  }
}

TEST_F(PlatformTest, SizeBroadcastsTheClientArea) {
  // The size in lParam, 1 by 1, is deliberately wrong: the broadcast has to carry the window's own
  // client size, and the window must still report the screen's width afterwards.
  WndProc(window->GetHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(1, 1));
  const std::string expected =
      "Resize " + std::to_string(window->GetWidth()) + " " + std::to_string(window->GetHeight());
  EXPECT_EQ(TheWorld().log, std::vector<std::string>{expected});
  EXPECT_EQ(window->GetWidth(), GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(PlatformTest, DestroyPostsQuit) {
  EXPECT_EQ(WndProc(window->GetHandle(), WM_DESTROY, 0, 0), 0);
  EXPECT_TRUE(QuitPosted());
}

// An empty log together with running set means that the text must be ignored without any trace.
struct TextCase {
  const char* text;
  std::vector<std::string> log;
  bool running;
};

class WindowText : public PlatformTest, public testing::WithParamInterface<TextCase> {};

// The message is handed to the window directly and not broadcast, so the result shows the window's
// own reading of the text.
TEST_P(WindowText, Commands) {
  const TextCase& c = GetParam();
  Core::MessageUI message(c.text);
  window->ReceiveMessage(&message);
  EXPECT_EQ(TheWorld().log, c.log);
  EXPECT_EQ(engine->IsRunning(), c.running);
}

// Words are matched in order with extra spaces skipped, and words after a complete command are
// ignored, so "Action Quit now" still quits. Half a command, swapped words or an unknown value do
// nothing. A quit also stops all sounds.
INSTANTIATE_TEST_SUITE_P(Texts, WindowText,
                         testing::Values(TextCase{"Action Quit now", {"StopAllSounds"}, false},
                                         TextCase{"  Action   Quit", {"StopAllSounds"}, false},
                                         TextCase{"Action", {}, true},
                                         TextCase{"Action Pause", {}, true},
                                         TextCase{"Quit Action", {}, true},
                                         TextCase{"FullScreen maybe", {}, true},
                                         TextCase{"FullScreen", {}, true}));

// IsFullScreen keeps the value given to the constructor and does not follow the switches, so it
// stays true while the window is 1366 by 768. To see which mode is in force, compare the size with
// the screen's, as done here.
TEST_F(PlatformTest, FullScreenSwitchesKeepTheConstructorsFlag) {
  Core::MessageUI windowed("FullScreen false");
  window->ReceiveMessage(&windowed);
  EXPECT_EQ(window->GetWidth(), 1366);
  EXPECT_EQ(window->GetHeight(), 768);
  EXPECT_TRUE(window->IsFullScreen());
  Core::MessageUI full("FullScreen true");
  window->ReceiveMessage(&full);
  EXPECT_EQ(window->GetWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(window->GetHeight(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_TRUE(window->IsFullScreen());
}

// A resize message reaching the window must not be taken for a text command. The names are
// compared exactly because they are what the two systems report about themselves.
TEST_F(PlatformTest, OtherMessageIdsAreIgnored) {
  Core::ResizeMessage resize(5, 5);
  window->ReceiveMessage(&resize);
  EXPECT_TRUE(engine->IsRunning());
  EXPECT_EQ(window->GetName(), "Window");
  EXPECT_EQ(input->GetName(), "Input");
}

}  // namespace
}  // namespace platform_test
