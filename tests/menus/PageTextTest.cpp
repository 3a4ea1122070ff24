// What a page may send: the text checks, the page-file check on addresses,
// and the printable form used in reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

#include "menus/internal/PageText.h"

namespace {

// Runs tables of inputs through CheckPageText, IsGamePageUrl and Printable and compares each
// answer with the one written beside it. CheckPageText answers with an empty string for accepted
// text and otherwise a reason, so the tables pin both the verdict and the wording. The checks are
// EXPECTs, so one failing row does not hide the rows after it. The tests share no state, and only
// the one about real paths creates files and links.
struct TextCase {
  const char* what;
  // A std::string rather than a C string, because one row holds a NUL in its middle.
  std::string text;
  std::string reason;  // empty: accepted; else the start of the reason
};

TEST(PageText, AcceptsTheProgramsCommandsAndRefusesEverythingElse) {
  // "Audio " is 6 bytes, so 1018 times x makes exactly 1024 bytes, which is accepted; the row that
  // adds one more x has 1025 and is refused.
  const std::string longest = "Audio " + std::string(1024 - 6, 'x');
  // Byte positions in the reasons count from 0: after "Audio " the first bad byte is at 6. The NUL
  // row passes its length, 8 + 1 + 7 = 16, since the string would otherwise end at the NUL. "\x80"
  // stands apart from "Audio" because the A would be read as another hex digit.
  const TextCase cases[] = {
      {"every command word", "Audio PlayMenuSFX MenuMove", ""},
      {"", "ChangeUI Options", ""},
      {"", "JSMethod updatePlayerHealth 1 80", ""},
      {"", "Action Quit", ""},
      {"", "FullScreen false", ""},
      {"", "ChangeLevel Level3", ""},
      {"", "MuteMusic true", ""},
      {"", "MuteAll false", ""},
      {"a command alone", "ChangeUI", ""},
      {"blanks around and between", " \tChangeUI \t Options ", ""},
      {"UTF-8 after the command", "Audio PlayMenuSFX Men\xC3\xBC", ""},
      {"exactly the longest", longest, ""},
      {"empty", "", "empty text"},
      {"blank", " \t ", "blank text"},
      {"one byte too long", longest + "x", "text too long: 1025 bytes"},
      {"10 KB", std::string(10240, 'A'), "text too long: 10240 bytes"},
      {"NUL", std::string("ChangeUI\0Options", 16), "control character U+0000 at byte 8"},
      {"line feed", "ChangeUI Options\nAction Quit", "control character U+000A"},
      {"escape", "\x1b[2J", "control character U+001B"},
      {"delete", "Audio \x7f", "control character U+007F"},
      {"C1 control", "Audio \xC2\x85", "control character U+0085"},
      {"lone surrogate as CESU", "Audio \xED\xA0\x80", "not UTF-8 at byte 6"},
      {"overlong slash", "Audio \xC0\xAF", "not UTF-8 at byte 6"},
      {"cut sequence", "Audio \xE2\x82", "not UTF-8 at byte 6"},
      {"beyond U+10FFFF", "Audio \xF4\x90\x80\x80", "not UTF-8 at byte 6"},
      {"stray continuation", "\x80" "Audio", "not UTF-8 at byte 0"},
      {"unknown command", "Frobnicate x", "unknown command \"Frobnicate\""},
      {"case matters", "changeui Options", "unknown command"},
      {"a number", "5", "unknown command \"5\""},
      {"an object", "[object Object]", "unknown command \"[object\""},
      {"the replacement character", "Audio \xEF\xBF\xBD", "broken character U+FFFD at byte 6"},
  };
  for (const TextCase& c : cases) {
    const std::string reason = CheckPageText(c.text);
    // Accepted text needs its own exact comparison: an empty expected reason is a prefix of every
    // string, so the prefix check below would pass whatever came back.
    if (c.reason.empty())
      EXPECT_EQ(reason, "") << c.what << ": " << Printable(c.text, 60);
    else
      EXPECT_EQ(reason.compare(0, c.reason.size(), c.reason), 0)
          << c.what << ": got \"" << reason << "\", wanted \"" << c.reason << "...\"";
  }
}

// Percent escapes and dot segments count before the folder is compared: a/../b.html stays inside,
// while %2e%2e climbs out just as a plain .. does. UserInterfaceX begins with the root's text but
// is a sibling folder, so a bare prefix comparison would not do.
TEST(PageText, GamePagesAreFilesUnderThePagesFolder) {
  const std::string root = "/run/game/UserInterface";
  const struct {
    const char* url;
    bool page;
  } cases[] = {
      {"file:///run/game/UserInterface/MorvaneUI/GameMenus/MainMenu.html", true},
      {"file:///run/game/UserInterface/MorvaneUI/GameMenus/MainMenu.html#top", true},
      {"file:///run/game/UserInterface/MorvaneUI/GameMenus/Main%20Menu.html?x=1", true},
      {"file:///run/game/UserInterface/a/../b.html", true},
      {"file:///run/game/UserInterface", false},
      {"file:///run/game/UserInterface/", false},
      {"file:///run/game/UserInterface/../secret.html", false},
      {"file:///run/game/UserInterface/%2e%2e/secret.html", false},
      {"file:///run/game/UserInterfaceX/page.html", false},
      {"file:///run/game/UserInterface/page%00.html", false},
      {"file:///run/game/UserInterface/%zz.html", false},
      {"file://host/run/game/UserInterface/page.html", false},
      {"data:text/html,<script>Kivo.DispatchMsg('Action Quit')</script>", false},
      {"about:blank", false},
      {"http://example.invalid/UserInterface/page.html", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGamePageUrl(c.url, root), c.page) << c.url;
  // Every path begins with an empty string, so an empty root has to refuse all addresses instead
  // of matching them.
  EXPECT_FALSE(IsGamePageUrl("file:///run/game/UserInterface/page.html", ""));
}

TEST(PageText, GamePagesAreJudgedByTheirRealPath) {
  // A run folder whose pages' folder holds links: to a file elsewhere, to
  // a folder elsewhere, to one of its own pages; and a run folder reached
  // through a link itself.
  TestSupport::TempDir run;
  const std::filesystem::path pages = run.Path() / "game" / "UserInterface";
  // The files are written before the links, as create_symlink does not make missing parent
  // folders.
  TestSupport::WriteFile(pages / "Menu.html", "menu");
  TestSupport::WriteFile(run.Path() / "secret" / "passwords.html", "secret");
  std::filesystem::create_symlink(run.Path() / "secret" / "passwords.html", pages / "file-link.html");
  std::filesystem::create_symlink(run.Path() / "secret", pages / "folder-link");
  // This link's target stays inside the pages' folder, so being a link is no ground for refusal.
  std::filesystem::create_symlink(pages / "Menu.html", pages / "page-link.html");
  std::filesystem::create_symlink(run.Path() / "game", run.Path() / "game-link");
  const std::string url = "file://" + run.Path().string();
  const struct {
    std::string url;
    bool page;
  } cases[] = {
      {url + "/game/UserInterface/Menu.html", true},
      {url + "/game/UserInterface/file-link.html", false},
      {url + "/game/UserInterface/folder-link/passwords.html", false},
      {url + "/game/UserInterface/page-link.html", true},
      {url + "/game-link/UserInterface/Menu.html", true},
  };
  // Each address is tried against both spellings of the root, so address and root must both be
  // resolved before they are compared.
  for (const std::string& root : {pages.string(), (run.Path() / "game-link" / "UserInterface").string()})
    for (const auto& c : cases) EXPECT_EQ(IsGamePageUrl(c.url, root), c.page) << c.url << " under " << root;
}

// The limit counts bytes of the text, and the dots come on top: "abcdef" at 3 gives "abc...". The
// five-byte row cut at 4 would split its last letter, so it falls back to 3 bytes. Each control
// character or invalid byte becomes one question mark.
TEST(PageText, PrintableCutsAndMasks) {
  const struct {
    std::string text;
    size_t max;
    std::string shown;
  } cases[] = {
      {"ChangeUI", 40, "ChangeUI"},
      {"abcdef", 3, "abc..."},
      {"a\nb\x1b", 40, "a?b?"},
      {"\xC3\xA9t\xC3\xA9", 40, "\xC3\xA9t\xC3\xA9"},
      {"\xC3\xA9t\xC3\xA9", 4, "\xC3\xA9t..."},  // never half a character
      {"\xFF\xFE", 40, "??"},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.text, c.max), c.shown) << c.text;
}

}  // namespace
