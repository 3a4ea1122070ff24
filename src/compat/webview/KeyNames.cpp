/*
 * Translates Windows-style key codes and messages into what a browser's keyboard events carry.
 * KeyNames turns a virtual key code into the DOM's key and code strings, by arithmetic for the
 * regular ranges and by a table for the rest. Utf8FromCodePoint encodes a single character, and
 * the WebKeyboardEvent constructor unpacks a message's parameters. The functions share no state,
 * but the constructor also reads SDL's current modifier state.
 */
#include "compat/webview/internal/KeyNames.h"

#include <SDL2/SDL_keyboard.h>

#include "compat/webview/WebView.h"

namespace webview::detail {

// Both strings stay empty for a code that matches nothing, so a caller can tell an unknown key.
// `key` is what the key produces and `code` is its place on the keyboard: 0x41 without shift gives
// "a" and "KeyA".
void KeyNames(int vk, bool shift, std::string& key, std::string& code) {
  key.clear();
  code.clear();
  if (vk >= 'A' && vk <= 'Z') {
    key = std::string(1, static_cast<char>(shift ? vk : vk - 'A' + 'a'));
    code = std::string("Key") + static_cast<char>(vk);
    return;
  }
  if (vk >= '0' && vk <= '9') {
    key = std::string(1, static_cast<char>(vk));
    code = std::string("Digit") + static_cast<char>(vk);
    return;
  }
  if (vk >= 0x60 && vk <= 0x69) {  // number pad digits
    // 0x65 gives "5" and "Numpad5", which keeps the pad apart from "Digit5".
    key = std::string(1, static_cast<char>('0' + vk - 0x60));
    code = "Numpad" + key;
    return;
  }
  if (vk >= 0x70 && vk <= 0x87) {  // F1..F24
    // 0x7B - 0x70 + 1 is 12, so 0x7B becomes "F12".
    key = code = "F" + std::to_string(vk - 0x70 + 1);
    return;
  }
  struct Named {
    int vk;
    const char* key;
    const char* code;
  };
  // Not static, because the punctuation entries depend on this call's `shift`. The codes 0x10 to
  // 0x12 don't tell left from right and are given the left key's name.
  const Named named[] = {
      {0x08, "Backspace", "Backspace"}, {0x09, "Tab", "Tab"},
      {0x0D, "Enter", "Enter"},         {0x10, "Shift", "ShiftLeft"},
      {0x11, "Control", "ControlLeft"}, {0x12, "Alt", "AltLeft"},
      {0x13, "Pause", "Pause"},         {0x14, "CapsLock", "CapsLock"},
      {0x1B, "Escape", "Escape"},       {0x20, " ", "Space"},
      {0x21, "PageUp", "PageUp"},       {0x22, "PageDown", "PageDown"},
      {0x23, "End", "End"},             {0x24, "Home", "Home"},
      {0x25, "ArrowLeft", "ArrowLeft"}, {0x26, "ArrowUp", "ArrowUp"},
      {0x27, "ArrowRight", "ArrowRight"}, {0x28, "ArrowDown", "ArrowDown"},
      {0x2D, "Insert", "Insert"},       {0x2E, "Delete", "Delete"},
      {0x5B, "Meta", "MetaLeft"},       {0x5C, "Meta", "MetaRight"},
      {0x6A, "*", "NumpadMultiply"},    {0x6B, "+", "NumpadAdd"},
      {0x6D, "-", "NumpadSubtract"},    {0x6E, ".", "NumpadDecimal"},
      {0x6F, "/", "NumpadDivide"},      {0xA0, "Shift", "ShiftLeft"},
      {0xA1, "Shift", "ShiftRight"},    {0xA2, "Control", "ControlLeft"},
      {0xA3, "Control", "ControlRight"}, {0xA4, "Alt", "AltLeft"},
      {0xA5, "Alt", "AltRight"},        {0xBA, shift ? ":" : ";", "Semicolon"},
      {0xBB, shift ? "+" : "=", "Equal"}, {0xBC, shift ? "<" : ",", "Comma"},
      {0xBD, shift ? "_" : "-", "Minus"}, {0xBE, shift ? ">" : ".", "Period"},
      {0xBF, shift ? "?" : "/", "Slash"}, {0xC0, shift ? "~" : "`", "Backquote"},
      {0xDB, shift ? "{" : "[", "BracketLeft"}, {0xDC, shift ? "|" : "\\", "Backslash"},
      {0xDD, shift ? "}" : "]", "BracketRight"}, {0xDE, shift ? "\"" : "'", "Quote"},
  };
  for (const auto& n : named)
    if (n.vk == vk) {
      key = n.key;
      code = n.code;
      return;
    }
}

std::string Utf8FromCodePoint(unsigned int cp) {
  std::string out;
  // Surrogates and values past 0x10FFFF have no UTF-8 form; U+FFFD takes their place, so the
  // result is well-formed for any input.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // The lead byte holds the top bits and each following byte six more: 0xE9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // 0x20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // 0x1F600 becomes F0 9F 98 80.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

}  // namespace webview::detail

namespace webview {

WebKeyboardEvent::WebKeyboardEvent(unsigned int msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case 256: type = kTypeKeyDown; break;
    case 257: type = kTypeKeyUp; break;
    case 258: type = kTypeChar; break;
    // Any other message leaves before is_valid is set and before the modifiers are read.
    default: return;
  }
  is_valid = true;
  // A character message carries one UTF-16 unit in wParam, the key messages a virtual key code in
  // its low byte.
  if (type == kTypeChar)
    text = static_cast<char16_t>(wparam & 0xFFFF);
  else
    virtual_key_code = native_key_code = static_cast<int>(wparam & 0xFF);
  // Bit 30 of lParam: the key was already down (auto-repeat).
  is_auto_repeat = type == kTypeKeyDown && ((static_cast<uintptr_t>(lparam) >> 30) & 1);
  // These are the modifiers held while the event is being built, not ones stored in the message,
  // so an event built late can miss a key already released.
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_ALT) modifiers |= kModAltKey;
  if (mod & KMOD_CTRL) modifiers |= kModControlKey;
  if (mod & KMOD_GUI) modifiers |= kModMetaKey;
  if (mod & KMOD_SHIFT) modifiers |= kModShiftKey;
}

}  // namespace webview
