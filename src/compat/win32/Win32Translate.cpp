// SDL events to window messages. Keys are mapped from SDL scancodes (the
// key's place on the keyboard), so the game's WASD and number-row bindings
// hold on every layout.
#include <cstring>

#include "compat/win32/Win32Sdl.h"

namespace win32sdl {
namespace {

// A vk of 0 marks an empty entry, which LookUp reports as unmapped.
struct KeyInfo {
  uint8_t vk;
  uint8_t scan;      // the PC set-1 scan code carried in lParam bits 16-23
  bool extended;     // lParam bit 24
};

// Indexed by SDL_Scancode; entries left zero are keys we don't report.
struct KeyTable {
  KeyInfo keys[SDL_NUM_SCANCODES] = {};

  // Both codes are cut to one byte, so vk and scan must stay within 255.
  void Set(SDL_Scancode sc, int vk, int scan, bool ext = false) {
    keys[sc] = KeyInfo{static_cast<uint8_t>(vk), static_cast<uint8_t>(scan), ext};
  }

  // Fills the table in runs where SDL numbers its scancodes in sequence, and key by key elsewhere.
  // letterScans is in alphabetical order while set-1 codes follow the keyboard rows: Q is index 16
  // and gets 0x10, A is index 0 and gets 0x1E.
  KeyTable() {
    static const uint8_t letterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (int i = 0; i < 26; ++i)
      Set(static_cast<SDL_Scancode>(SDL_SCANCODE_A + i), 'A' + i, letterScans[i]);
    // SDL orders the top row 1..9, 0.
    for (int i = 0; i < 9; ++i) Set(static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i), '1' + i, 0x02 + i);
    // Outside the loop because '0' comes before '1' in ASCII but after 9 in SDL's order.
    Set(SDL_SCANCODE_0, '0', 0x0B);
    Set(SDL_SCANCODE_BACKSPACE, 0x08, 0x0E);
    Set(SDL_SCANCODE_TAB, 0x09, 0x0F);
    Set(SDL_SCANCODE_RETURN, 0x0D, 0x1C);
    // Same virtual key and scan code as Return; only the extended bit tells the two apart.
    Set(SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true);
    Set(SDL_SCANCODE_LSHIFT, 0x10, 0x2A);
    // The two Shift keys differ by scan code and not by the extended bit, unlike Ctrl and Alt.
    Set(SDL_SCANCODE_RSHIFT, 0x10, 0x36);
    Set(SDL_SCANCODE_LCTRL, 0x11, 0x1D);
    Set(SDL_SCANCODE_RCTRL, 0x11, 0x1D, true);
    Set(SDL_SCANCODE_LALT, 0x12, 0x38);
    Set(SDL_SCANCODE_RALT, 0x12, 0x38, true);
    Set(SDL_SCANCODE_PAUSE, 0x13, 0x45);
    Set(SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A);
    Set(SDL_SCANCODE_ESCAPE, 0x1B, 0x01);
    Set(SDL_SCANCODE_SPACE, 0x20, 0x39);
    // The navigation keys share scan codes with the keypad, for example 0x49 for both Page Up and
    // keypad 9, so the extended flag is needed to separate them.
    Set(SDL_SCANCODE_PAGEUP, 0x21, 0x49, true);
    Set(SDL_SCANCODE_PAGEDOWN, 0x22, 0x51, true);
    Set(SDL_SCANCODE_END, 0x23, 0x4F, true);
    Set(SDL_SCANCODE_HOME, 0x24, 0x47, true);
    Set(SDL_SCANCODE_LEFT, 0x25, 0x4B, true);
    Set(SDL_SCANCODE_UP, 0x26, 0x48, true);
    Set(SDL_SCANCODE_RIGHT, 0x27, 0x4D, true);
    Set(SDL_SCANCODE_DOWN, 0x28, 0x50, true);
    Set(SDL_SCANCODE_INSERT, 0x2D, 0x52, true);
    Set(SDL_SCANCODE_DELETE, 0x2E, 0x53, true);
    // Keypad 1..9, 0 in SDL's order.
    static const uint8_t padScans[10] = {0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52};
    // Keypad digits are 0x60 plus the digit: i = 4 is keypad 5, with virtual key 0x65 and scan
    // code 0x4C. They give these codes whatever the Num Lock state.
    for (int i = 0; i < 9; ++i) Set(static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i), 0x61 + i, padScans[i]);
    Set(SDL_SCANCODE_KP_0, 0x60, padScans[9]);
    Set(SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37);
    Set(SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E);
    Set(SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A);
    Set(SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53);
    Set(SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35, true);
    static const uint8_t fScans[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
    // A table is needed because the scan codes jump after F10, from 0x44 to 0x57.
    for (int i = 0; i < 12; ++i) Set(static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i), 0x70 + i, fScans[i]);
    // Punctuation is keyed by its place on a US keyboard, like the letters.
    Set(SDL_SCANCODE_SEMICOLON, 0xBA, 0x27);
    Set(SDL_SCANCODE_EQUALS, 0xBB, 0x0D);
    Set(SDL_SCANCODE_COMMA, 0xBC, 0x33);
    Set(SDL_SCANCODE_MINUS, 0xBD, 0x0C);
    Set(SDL_SCANCODE_PERIOD, 0xBE, 0x34);
    Set(SDL_SCANCODE_SLASH, 0xBF, 0x35);
    Set(SDL_SCANCODE_GRAVE, 0xC0, 0x29);
    Set(SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A);
    Set(SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B);
    Set(SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B);
    Set(SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28);
  }
};

const KeyTable& Keys() {
  // Built on the first lookup, and the language makes that happen once even if several threads
  // arrive together.
  static const KeyTable table;
  return table;
}

const KeyInfo* LookUp(SDL_Scancode sc) {
  // The range check must come before the indexing. A null result covers both a scancode out of
  // range and an entry with no virtual key.
  if (sc <= SDL_SCANCODE_UNKNOWN || sc >= SDL_NUM_SCANCODES) return nullptr;
  const KeyInfo& k = Keys().keys[sc];
  return k.vk ? &k : nullptr;
}

// Packs the key details into the Win32 layout. Pressing A without Alt gives 0x001E0001; releasing
// it sets bits 30 and 31 as well and gives 0xC01E0001. Built in 32 unsigned bits, since shifting
// into bit 31 of a signed int is best avoided.
LPARAM KeyLParam(const KeyInfo& k, bool alt, bool previousDown, bool up) {
  uint32_t l = 1u;  // repeat count
  l |= static_cast<uint32_t>(k.scan) << 16;
  if (k.extended) l |= 1u << 24;
  if (alt) l |= 1u << 29;
  if (previousDown) l |= 1u << 30;
  if (up) l |= 1u << 31;
  return static_cast<LPARAM>(l);
}

// The characters a key-down stands for that SDL's text input never sends.
int ControlChar(int vk) {
  // Enter, Backspace, Tab and Escape; 0 means the key has no such character.
  switch (vk) {
    case 0x0D: return 13;
    case 0x08: return 8;
    case 0x09: return 9;
    case 0x1B: return 27;
    default: return 0;
  }
}

// Decodes UTF-8 into UTF-16 code units; malformed bytes are skipped.
void Utf8ToUtf16(const char* s, std::vector<uint16_t>& out) {
  // Unsigned, so that bytes from 0x80 up are not negative in the tests below.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) { cp = *p; extra = 0; }
    else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
    else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
    else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
    else { ++p; continue; }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      // The terminating zero fails this test too, so a sequence cut short cannot run past the end
      // of the string.
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (*p & 0x3F);
      ++p;
    }
    // Drops broken sequences, values beyond Unicode and lone surrogates. After a break, p stands
    // on the byte that did not fit, which is then decoded as a new start.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    if (cp >= 0x10000) {
      // Splits the value into a surrogate pair: U+1F600 becomes 0xF600, then 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(cp));
    }
  }
}

}  // namespace

// Uses the same lookup as Translate, so both agree on which keys are mapped.
int VirtualKeyFromScancode(SDL_Scancode scancode) {
  const KeyInfo* k = LookUp(scancode);
  return k ? k->vk : 0;
}

// Pass the same state for successive events, in the order SDL gave them, since text input relies
// on the key-down before it. One event can add no message, one, or several.
void Translate(const SDL_Event& e, TranslateState& state, std::vector<Msg>& out) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      const uint32_t id = e.window.windowID;
      switch (e.window.event) {
        // SDL sends this for size changes made by the program as well as by the user.
        // SDL_WINDOWEVENT_RESIZED follows it for the user's, so handling that too would send
        // WM_SIZE twice.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // Width goes in the low word and height in the high word: 1280 by 720 is 0x02D00500.
          out.push_back({id, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.window.data1, e.window.data2)});
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          out.push_back({id, WM_SIZE, SIZE_MINIMIZED, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out.push_back({id, WM_ACTIVATE, WA_ACTIVE, 0});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out.push_back({id, WM_ACTIVATE, WA_INACTIVE, 0});
          break;
        case SDL_WINDOWEVENT_CLOSE:
          out.push_back({id, WM_CLOSE, 0, 0});
          break;
        default:
          break;
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const KeyInfo* k = LookUp(e.key.keysym.scancode);
      if (!k) break;
      const bool altKey = k->vk == VK_MENU;
      // Pressing Alt sets the Alt bit even if the modifier state does not show it; on release the
      // modifier state alone decides.
      const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0 || (altKey && e.type == SDL_KEYDOWN);
      // Testing altKey as well keeps the release of Alt a system message when its modifier is
      // already clear.
      const bool sys = alt || altKey || k->vk == VK_F10;
      const uint32_t id = e.key.windowID;
      if (e.type == SDL_KEYDOWN) {
        // Auto-repeat arrives as separate messages, each with a count of 1; bit 30 marks the key
        // as already held.
        const LPARAM l = KeyLParam(*k, alt, e.key.repeat != 0, false);
        // Set on key-down only, so releasing another key does not change what the next text input
        // carries.
        state.lastKeyDownLParam = l;
        out.push_back({id, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(k->vk), l});
        // Alt combinations send no character: Alt+Enter gives WM_SYSKEYDOWN alone, while Enter
        // gives WM_KEYDOWN and then WM_CHAR 13.
        if (!sys) {
          if (int c = ControlChar(k->vk)) out.push_back({id, WM_CHAR, static_cast<WPARAM>(c), l});
        }
      } else {
        // A released key was down before, so bits 30 and 31 are both set.
        const LPARAM l = KeyLParam(*k, alt, true, true);
        out.push_back({id, sys ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(k->vk), l});
      }
      break;
    }
    case SDL_TEXTINPUT: {
      std::vector<uint16_t> units;
      Utf8ToUtf16(e.text.text, units);
      // Each unit becomes its own WM_CHAR, with surrogate pairs kept in order. Dropping control
      // characters here prevents a second WM_CHAR for keys that ControlChar has already served.
      // Text with no key before it carries an lParam of 0.
      for (uint16_t u : units)
        if (u >= 0x20 && u != 0x7F)  // control characters come from their keys
          out.push_back({e.text.windowID, WM_CHAR, static_cast<WPARAM>(u), state.lastKeyDownLParam});
      break;
    }
    case SDL_MOUSEMOTION:
      // wParam is 0, so the message does not tell which buttons are held; that has to be followed
      // from the button messages.
      out.push_back({e.motion.windowID, WM_MOUSEMOVE, 0, MAKELPARAM(e.motion.x, e.motion.y)});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT msg;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        // Leaves without a message, as msg has no value for other buttons.
        default: return;
      }
      out.push_back({e.button.windowID, msg, 0, MAKELPARAM(e.button.x, e.button.y)});
      break;
    }
    case SDL_MOUSEWHEEL: {
      // With a flipped wheel SDL reports the opposite sign, and this turns it back.
      const int sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
      const LPARAM at = MAKELPARAM(e.wheel.mouseX, e.wheel.mouseY);
      // The axes are independent, so a diagonal scroll sends the vertical message and then the
      // horizontal one. A y of -2 becomes -240, stored as 0xFF10 in the high word.
      if (e.wheel.y != 0)
        out.push_back({e.wheel.windowID, WM_MOUSEWHEEL, MAKEWPARAM(0, sign * e.wheel.y * WHEEL_DELTA), at});
      if (e.wheel.x != 0)
        out.push_back({e.wheel.windowID, WM_MOUSEHWHEEL, MAKEWPARAM(0, sign * e.wheel.x * WHEEL_DELTA), at});
      break;
    }
    default:
      break;
  }
}

}  // namespace win32sdl
