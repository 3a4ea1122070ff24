#pragma once
// Names the page sees for a Windows virtual key (KeyboardEvent.key and
// .code), and UTF-16 to UTF-8 for typed characters.
#include <string>

namespace webview::detail {

// `key` for the US layout, upper-case letters when `shift`; empty strings
// for keys without a name here.
void KeyNames(int virtualKey, bool shift, std::string& key, std::string& code);
std::string Utf8FromCodePoint(unsigned int codePoint);

}  // namespace webview::detail
