// SDL events to window messages: the bits the window procedures read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compat/win32/Win32Sdl.h"

using win32sdl::Msg;

namespace {

// Feeds hand-built SDL events through the translator and compares the window messages that come
// out with literal expectations. Small builders make one event each, always for the same window
// id; a table pairs lists of events with the messages wanted, and one parameterised test walks
// both in step. The events of a case share one translation state, so their order counts: text
// takes its lParam from the key press before it. Two further tests check the mapping from scan
// codes to virtual keys by itself, without events.
constexpr uint32_t kWin = 7;

// The modifiers are only what the caller passes and are not derived from the scan code. A left Alt
// press built with the default therefore carries no Alt modifier, which is what the case for Alt
// itself relies on.
SDL_Event Key(Uint32 type, SDL_Scancode sc, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = kWin;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

// Coordinates may be negative. Each is expected back as a 16-bit half of lParam: -5 is 0xFFFB in
// the low word and -10 is 0xFFF6 in the high word, together 0xFFF6FFFB.
SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = kWin;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Button(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.windowID = kWin;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// The pointer is fixed at (3, 4), which the wheel cases expect back as lParam 4 << 16 | 3 =
// 0x40003. Changing it here means changing those cases.
SDL_Event Wheel(int x, int y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = kWin;
  e.wheel.x = x;
  e.wheel.y = y;
  e.wheel.direction = direction;
  e.wheel.mouseX = 3;
  e.wheel.mouseY = 4;
  return e;
}

SDL_Event WindowEvent(Uint8 event, int d1 = 0, int d2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = kWin;
  e.window.event = event;
  e.window.data1 = d1;
  e.window.data2 = d2;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = kWin;
  // The event holds a fixed array, so longer text is cut to fit and still terminated. The cut
  // counts bytes, so it could split a UTF-8 sequence; keep test strings short.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

// One state lives for the whole list and is new for each call: a key press can affect the text
// that follows it, but nothing carries over from one case to the next.
std::vector<Msg> TranslateAll(const std::vector<SDL_Event>& events) {
  win32sdl::TranslateState state;
  std::vector<Msg> out;
  for (const SDL_Event& e : events) win32sdl::Translate(e, state, out);
  return out;
}

// lParam of a key: repeat count 1, scan code, extended, Alt, previous, up.
LPARAM KeyL(uint32_t scan, bool ext, bool alt, bool prev, bool up) {
  // W going up gives 1 | 0x11 << 16 | 1 << 30 | 1 << 31 = 0xC0110001. The bits are joined as
  // unsigned values because bit 31 does not fit a signed 32-bit int.
  return static_cast<LPARAM>(1u | scan << 16 | (ext ? 1u << 24 : 0) | (alt ? 1u << 29 : 0) |
                             (prev ? 1u << 30 : 0) | (up ? 1u << 31 : 0));
}

// The name becomes part of the test's name, so it must be unique in the table and hold no spaces
// or punctuation. An empty expected list is a real check: the events must yield no message.
struct Case {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<Msg> expected;
};

class Translation : public testing::TestWithParam<Case> {};

TEST_P(Translation, ProducesTheMessages) {
  const Case& c = GetParam();
  const std::vector<Msg> got = TranslateAll(c.events);
  // Stops here on a different count, since the loop below indexes both lists by the same i.
  ASSERT_EQ(got.size(), c.expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].windowId, c.expected[i].windowId);
    EXPECT_EQ(got[i].message, c.expected[i].message);
    EXPECT_EQ(got[i].wParam, c.expected[i].wParam);
    // Only the low 32 bits are compared. Where LPARAM is 64 bits wide, a value with bit 31 set may
    // arrive sign-extended or zero-extended, and both are accepted.
    EXPECT_EQ(static_cast<uint32_t>(got[i].lParam), static_cast<uint32_t>(c.expected[i].lParam));
  }
}

const LPARAM kW = KeyL(0x11, false, false, false, false);
const LPARAM kReturn = KeyL(0x1C, false, false, false, false);
const LPARAM kA = KeyL(0x1E, false, false, false, false);

// Some cases pin down what is dropped: the X1 button, a moved window, and unmapped keys, one of
// them beyond SDL's last scan code. The text ends in U+1D11E, which needs two UTF-16 units:
// 0x1D11E - 0x10000 = 0xD11E, whose upper ten bits give 0xD800 + 0x34 = 0xD834 and lower ten
// 0xDC00 + 0x11E = 0xDD1E. A wheel step of -1 is -120, as 16 bits 0xFF88, so wParam is 0xFF880000;
// a flipped wheel turns +1 into the same value.
INSTANTIATE_TEST_SUITE_P(
    Events, Translation,
    testing::Values(
        Case{"KeyDown", {Key(SDL_KEYDOWN, SDL_SCANCODE_W)}, {{kWin, WM_KEYDOWN, 'W', kW}}},
        Case{"KeyRepeatSetsBit30",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_W, KMOD_NONE, 1)},
             {{kWin, WM_KEYDOWN, 'W', KeyL(0x11, false, false, true, false)}}},
        Case{"KeyUpSetsBits30And31",
             {Key(SDL_KEYUP, SDL_SCANCODE_W)},
             {{kWin, WM_KEYUP, 'W', KeyL(0x11, false, false, true, true)}}},
        Case{"AltF4IsSystemKeyWithBit29",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_LALT)},
             {{kWin, WM_SYSKEYDOWN, 0x73, KeyL(0x3E, false, true, false, false)}}},
        Case{"AltItselfIsSystemKey",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_LALT)},
             {{kWin, WM_SYSKEYDOWN, 0x12, KeyL(0x38, false, true, false, false)}}},
        Case{"F10IsSystemKeyWithoutAlt",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_F10)},
             {{kWin, WM_SYSKEYDOWN, 0x79, KeyL(0x44, false, false, false, false)}}},
        Case{"KeyUpWhileAltHeldIsSystemKeyUp",
             {Key(SDL_KEYUP, SDL_SCANCODE_W, KMOD_RALT)},
             {{kWin, WM_SYSKEYUP, 'W', KeyL(0x11, false, true, true, true)}}},
        Case{"ReturnAlsoGivesChar13",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)},
             {{kWin, WM_KEYDOWN, 0x0D, kReturn}, {kWin, WM_CHAR, 13, kReturn}}},
        Case{"EscTabBackspaceGiveTheirChars",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), Key(SDL_KEYDOWN, SDL_SCANCODE_TAB),
              Key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE)},
             {{kWin, WM_KEYDOWN, 0x1B, KeyL(0x01, false, false, false, false)},
              {kWin, WM_CHAR, 27, KeyL(0x01, false, false, false, false)},
              {kWin, WM_KEYDOWN, 0x09, KeyL(0x0F, false, false, false, false)},
              {kWin, WM_CHAR, 9, KeyL(0x0F, false, false, false, false)},
              {kWin, WM_KEYDOWN, 0x08, KeyL(0x0E, false, false, false, false)},
              {kWin, WM_CHAR, 8, KeyL(0x0E, false, false, false, false)}}},
        Case{"ArrowIsExtended",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_UP)},
             {{kWin, WM_KEYDOWN, 0x26, KeyL(0x48, true, false, false, false)}}},
        Case{"UnmappedKeysProduceNothing",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_F20), Key(SDL_KEYUP, SDL_SCANCODE_AUDIOPLAY),
              Key(SDL_KEYDOWN, static_cast<SDL_Scancode>(SDL_NUM_SCANCODES + 5))},
             {}},
        Case{"TextAsUtf16UnitsWithLastKeyLParam",
             {Key(SDL_KEYDOWN, SDL_SCANCODE_A), Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E")},
             {{kWin, WM_KEYDOWN, 'A', kA},
              {kWin, WM_CHAR, 'a', kA},
              {kWin, WM_CHAR, 0x00E9, kA},
              {kWin, WM_CHAR, 0x20AC, kA},
              {kWin, WM_CHAR, 0xD834, kA},
              {kWin, WM_CHAR, 0xDD1E, kA}}},
        Case{"MouseMoveNegativeCoordinates",
             {Motion(-5, -10)},
             {{kWin, WM_MOUSEMOVE, 0, static_cast<LPARAM>(0xFFF6FFFBu)}}},
        Case{"MouseButtons",
             {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2),
              Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 2),
              Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2),
              Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 2),
              Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2),
              Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 2),
              Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 2)},
             {{kWin, WM_LBUTTONDOWN, 0, 0x20001},
              {kWin, WM_LBUTTONUP, 0, 0x20001},
              {kWin, WM_RBUTTONDOWN, 0, 0x20001},
              {kWin, WM_RBUTTONUP, 0, 0x20001},
              {kWin, WM_MBUTTONDOWN, 0, 0x20001},
              {kWin, WM_MBUTTONUP, 0, 0x20001}}},
        Case{"WheelNotchesOf120InTheHighWord",
             {Wheel(0, 1), Wheel(0, -1), Wheel(0, 1, SDL_MOUSEWHEEL_FLIPPED), Wheel(-1, 0)},
             {{kWin, WM_MOUSEWHEEL, 120u << 16, 0x40003},
              {kWin, WM_MOUSEWHEEL, 0xFF880000u, 0x40003},
              {kWin, WM_MOUSEWHEEL, 0xFF880000u, 0x40003},
              {kWin, WM_MOUSEHWHEEL, 0xFF880000u, 0x40003}}},
        Case{"WindowEvents",
             {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1366, 768),
              WindowEvent(SDL_WINDOWEVENT_MINIMIZED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
              WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowEvent(SDL_WINDOWEVENT_CLOSE),
              WindowEvent(SDL_WINDOWEVENT_MOVED, 3, 4)},
             {{kWin, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1366, 768)},
              {kWin, WM_SIZE, SIZE_MINIMIZED, 0},
              {kWin, WM_ACTIVATE, WA_INACTIVE, 0},
              {kWin, WM_ACTIVATE, WA_ACTIVE, 0},
              {kWin, WM_CLOSE, 0, 0}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(VirtualKeys, EveryMappedScancodeGivesACodeBelow256) {
  int mapped = 0;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const int vk = win32sdl::VirtualKeyFromScancode(static_cast<SDL_Scancode>(sc));
    EXPECT_GE(vk, 0);
    EXPECT_LT(vk, 256);
    // Zero means "no virtual key", so the comparison adds 1 for a mapped scan code and 0
    // otherwise. The total guards against a table that has lost entries but still passes the range
    // checks.
    mapped += vk != 0;
  }
  // Scan codes just outside both ends of the range must give 0 as well, not read outside a table.
  EXPECT_EQ(win32sdl::VirtualKeyFromScancode(static_cast<SDL_Scancode>(-1)), 0);
  EXPECT_EQ(win32sdl::VirtualKeyFromScancode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), 0);
  EXPECT_GT(mapped, 90);
}

// SDL numbers the digit row 1 to 9 and then 0, while the virtual keys run from 0 to 9, so 0, 1 and
// 9 are all checked. Keypad digits have codes of their own, 0x60 to 0x69, and left Shift and right
// Ctrl give the codes that do not tell the sides apart.
TEST(VirtualKeys, PositionalCodesTheGameBindsTo) {
  const struct {
    SDL_Scancode sc;
    int vk;
  } table[] = {{SDL_SCANCODE_TAB, 0x09},       {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_ESCAPE, 0x1B},
               {SDL_SCANCODE_SPACE, 0x20},     {SDL_SCANCODE_UP, 0x26},     {SDL_SCANCODE_DOWN, 0x28},
               {SDL_SCANCODE_0, 0x30},         {SDL_SCANCODE_1, 0x31},      {SDL_SCANCODE_6, 0x36},
               {SDL_SCANCODE_9, 0x39},         {SDL_SCANCODE_W, 'W'},       {SDL_SCANCODE_A, 'A'},
               {SDL_SCANCODE_Z, 'Z'},          {SDL_SCANCODE_F4, 0x73},     {SDL_SCANCODE_SEMICOLON, 0xBA},
               {SDL_SCANCODE_COMMA, 0xBC},     {SDL_SCANCODE_MINUS, 0xBD},  {SDL_SCANCODE_PERIOD, 0xBE},
               {SDL_SCANCODE_SLASH, 0xBF},     {SDL_SCANCODE_GRAVE, 0xC0},  {SDL_SCANCODE_KP_0, 0x60},
               {SDL_SCANCODE_KP_9, 0x69},      {SDL_SCANCODE_LSHIFT, 0x10}, {SDL_SCANCODE_RCTRL, 0x11}};
  for (const auto& row : table) EXPECT_EQ(win32sdl::VirtualKeyFromScancode(row.sc), row.vk) << row.sc;
}

}  // namespace
