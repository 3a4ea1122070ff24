/*
 * Decodes text from pages one UTF-8 character at a time, to judge whether it may count as a
 * command and to quote it in reports. CheckPageText and Printable share one decoder but treat bad
 * bytes differently: the first stops and names the position, the second puts in a mark and goes
 * on. CheckPageText relies on Printable to quote an unknown first word. The address check stands
 * apart and leaves path handling to the webview layer. No state is kept between calls.
 */
#include "menus/internal/PageText.h"

#include <cstdio>
#include <vector>

#include "Core/engine/Message.h"
#include "compat/webview/FileUrl.h"

namespace {

const char* const kCommands[] = {"Audio",       "ChangeUI",  "JSMethod", "Action",
                                 "FullScreen", "ChangeLevel", "MuteMusic", "MuteAll"};

// Length of the UTF-8 character starting at text[i], or 0 when the bytes
// there are not a valid, shortest-form encoding of a scalar value.
size_t Utf8CharLength(const std::string& text, size_t i, unsigned int* codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  unsigned int value;
  unsigned int smallest;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a character cut off by the end of the text
  // is refused without reading past it.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // The bytes C0 80 decode to 0, below the two-byte minimum of 0x80, so the overlong form is
  // refused; ED A0 80 gives 0xD800, a surrogate, and is refused too.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

bool IsControl(unsigned int c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool IsBlank(unsigned int c) { return c == ' ' || c == '\t'; }


}  // namespace

std::string Printable(const std::string& text, size_t maxBytes) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned int c = 0;
    size_t length = Utf8CharLength(text, i, &c);
    const bool bad = length == 0 || IsControl(c);
    // An undecodable byte is skipped alone, which keeps the loop moving and lets decoding pick up
    // at the next byte.
    if (length == 0) length = 1;
    // The dots come on top of the limit: "abcdef" with maxBytes 4 gives "abcd...", seven bytes.
    if (out.size() + (bad ? 1 : length) > maxBytes) return out + "...";
    if (bad)
      out += '?';
    else
      out.append(text, i, length);
    i += length;
  }
  return out;
}

std::string CheckPageText(const std::string& text) {
  if (text.empty()) return "empty text";
  if (text.size() > kMaxPageTextBytes)
    return "text too long: " + std::to_string(text.size()) + " bytes";
  for (size_t i = 0; i < text.size();) {
    unsigned int c = 0;
    const size_t length = Utf8CharLength(text, i, &c);
    if (length == 0) return "not UTF-8 at byte " + std::to_string(i);
    // What the web layer leaves of half a UTF-16 pair: the text was broken.
    if (c == 0xFFFD) return "broken character U+FFFD at byte " + std::to_string(i);
    if (IsControl(c) && !IsBlank(c)) {
      char code[8];
      std::snprintf(code, sizeof code, "%02X", c);
      return std::string("control character U+00") + code + " at byte " + std::to_string(i);
    }
    i += length;
  }
  const std::vector<std::string> words = Core::SplitWords(text);
  if (words.empty()) return "blank text";
  for (const char* command : kCommands)
    if (words[0] == command) return std::string();
  return "unknown command \"" + Printable(words[0], 40) + "\"";
}

bool IsGamePageUrl(const std::string& url, const std::string& pagesRoot) {
  return webview::IsFileUnder(url, pagesRoot);
}
