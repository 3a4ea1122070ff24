#pragma once
// The checks a page's text passes before the engine broadcasts it: pages
// are outside input, so a text must look like one of the program's own
// commands, and it must come from one of the game's own page files.
#include <string>

// The longest text a page may send, in bytes of UTF-8.
constexpr size_t kMaxPageTextBytes = 1024;

// Empty when the text may be broadcast; otherwise why not, for a report:
// 1 to kMaxPageTextBytes bytes of valid UTF-8, no control characters but
// blanks (space, tab), no replacement character U+FFFD (the web layer's
// stand-in for half a UTF-16 pair: the page's text was broken), and a first
// word that is one of the commands
// "Audio", "ChangeUI", "JSMethod", "Action", "FullScreen", "ChangeLevel",
// "MuteMusic", "MuteAll".
std::string CheckPageText(const std::string& text);

// Whether `url` names a file under the folder `pagesRoot` (an absolute
// path without a trailing "/"): a "file://" address whose path, once
// percent-decoded and with links, "." and ".." resolved, lies inside the
// folder's real path.
bool IsGamePageUrl(const std::string& url, const std::string& pagesRoot);

// A short printable form of an outside text for a report: at most
// `maxBytes` bytes (cut at a character boundary, "..." added), control
// characters and invalid bytes shown as "?".
std::string Printable(const std::string& text, size_t maxBytes);
