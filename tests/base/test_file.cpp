/*
 * Exercises the reporting functions and the file helpers against real descriptors and temporary
 * folders. Reports are first checked as text on the error stream, then through an installed sink
 * that collects them, and finally with the default output restored. The file tests follow a stream
 * from opening through reading, writing and closing, and the last ones cover folder listings and
 * path names. Sinks are process-wide state, so the tests that change them also set them back to
 * the default or the previous one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "Base/util/debug/ReportSink.h"
#include "Base/util/file/File.h"
#include "compat/report/Report.h"

namespace {

using TestSupport::CaptureFd;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The condition text passed first does not appear in the output. A null format is accepted and
// replaced by a fixed message.
TEST(ReportAssert, WritesFileLineAndMessageToStderr) {
  CaptureFd err(2);
  ReportAssert("a == b", "Space.cpp", 42, "Invalid level: %s (%d)", "Level9", 9);
  ReportAssert("ptr", "Engine.cpp", 7, nullptr);
  EXPECT_EQ("Space.cpp(42) : Invalid level: Level9 (9)\nEngine.cpp(7) : No Error Message\n", err.Stop());
}

// The prefix "f.cpp(1) : " takes 11 characters, so 2036 of the 5000 x's fit before the line feed.
// The line feed is kept even when the text is cut.
TEST(ReportAssert, CutsTheLineToItsBuffer) {
  const std::string longText(5000, 'x');
  CaptureFd err(2);
  ReportAssert("", "f.cpp", 1, "%s", longText.c_str());
  std::string out = err.Stop();
  ASSERT_EQ(2048u, out.size());  // 2047 characters, then the line feed
  EXPECT_EQ(0u, out.find("f.cpp(1) : xxx"));
  EXPECT_EQ('\n', out.back());
}

TEST(ReportAssert, MacrosReportOnlyFailedChecksWithTheirPlace) {
  CaptureFd err(2);
  REPORT_ASSERT(1 + 1 == 2, "never");
  // The macro reports the line it stands on, so this has to remain directly above the failing
  // check.
  const int line = __LINE__ + 1;
  REPORT_ASSERT(1 + 1 == 3, "sum was %d", 2);
  REPORT("plain");
  std::string out = err.Stop();
  const std::string expected = std::string(__FILE__) + "(" + std::to_string(line) + ") : sum was 2\n";
  EXPECT_EQ(0u, out.find(expected)) << out;
  // Only the end of this report is compared, because its line number is not computed here.
  EXPECT_NE(std::string::npos, out.find(") : plain\n"));
  EXPECT_EQ(std::string::npos, out.find("never"));
}

// Every report leaves through the installed sink, with the stream it is
// meant for; the once-helpers let only the first of a kind through.
struct SentReport {
  ReportStream stream;
  std::string text;
};
// The sinks are plain functions and cannot capture a local list, so they share this one. It keeps
// its contents between tests, which is why users clear it.
std::vector<SentReport>& Sent() {
  static std::vector<SentReport> sent;
  return sent;
}
// The text is copied by its given length, so the record does not depend on the buffer after the
// call returns.
void Keep(ReportStream stream, const char* text, size_t length) { Sent().push_back({stream, std::string(text, length)}); }
// This callback receives no stream, so what arrives here is filed under errors.
void CompatKeep(const char* text, size_t length) { Sent().push_back({ReportStream::kError, std::string(text, length)}); }

// Names the line of the REPORT_ONCE call two lines below; inserting a line between them would
// break the expected text.
constexpr int kOnceLine = __LINE__ + 2;
// One call site reached with i = 0, 1 and 2. Only the first pass gets through, so the report reads
// "size 0".
void ReportThreeTimes() {
  for (int i = 0; i < 3; ++i) REPORT_ONCE("size %d", i);
}

TEST(ReportSink, EveryReportReachesTheSinkOnce) {
  const std::string longText(5000, 'y');
  struct Row {
    const char* what;
    std::function<void()> report;
    std::vector<std::string> errors;   // what reaches the error stream, in order
    std::vector<std::string> outputs;  // what reaches the standard output
  };
  const std::vector<Row> rows = {
      {"a check report", [] { ReportAssert("x", "f.cpp", 3, "lost %d", 2); }, {"f.cpp(3) : lost 2\n"}, {}},
      {"a passing check", [] { REPORT_ASSERT(1 < 2, "never"); }, {}, {}},
      {"an error line, as printf would write it", [] { ReportError("Font %s not read: %s\n", "a.ttf", "no such file"); },
       {"Font a.ttf not read: no such file\n"}, {}},
      {"a long error line is not cut", [&] { ReportError("%s\n", longText.c_str()); }, {longText + "\n"}, {}},
      {"a script error, among the scripts' prints", [] { ReportOutput("Error: %s\n", "boom"); }, {}, {"Error: boom\n"}},
      {"a text without a line feed", [] { ReportOutput("ERROR! IN SOUND SYSTEM"); }, {}, {"ERROR! IN SOUND SYSTEM"}},
      {"a stand-in layer's report", [] { compat::Report("shader failed to compile: %s\n", "log"); },
       {"shader failed to compile: log\n"}, {}},
      {"the same line reached three times reports once", [] { ReportThreeTimes(); },
       {std::string(__FILE__) + "(" + std::to_string(kOnceLine) + ") : size 0\n"}, {}},
      {"each key once",
       [] {
         // A local object holds its own keys, so this row is unaffected by reports made elsewhere.
         // Of the five keys, the second a and the second b are held back.
         ReportOnce once;
         for (const char* key : {"a", "b", "a", "b", "c"})
           if (once.First(key)) ReportError("%s\n", key);
       },
       {"a\n", "b\n", "c\n"}, {}},
      {"past its limit it starts afresh",
       [] {
         // With a limit of two, a and b fill the memory. The new key c makes it start over, so the
         // final a counts as unseen and is reported a second time.
         ReportOnce once(2);
         for (const char* key : {"a", "a", "b", "c", "a"})
           if (once.First(key)) ReportError("%s\n", key);
       },
       {"a\n", "b\n", "c\n", "a\n"}, {}},
      {"forgotten keys report again",
       [] {
         ReportOnce once;
         // The answer is ignored on purpose: the call only marks the key as seen, so that Forget
         // has something to clear.
         once.First("a");
         once.Forget();
         if (once.First("a")) ReportError("again\n");
       },
       {"again\n"}, {}},
  };
  // The compat layer has a hook of its own, so both must be installed for its reports to land in
  // the same list.
  compat::SetReportFunction(&CompatKeep);
  // The previous sink is kept so it can be put back after the rows.
  const ReportSink before = SetReportSink(&Keep);
  for (const Row& row : rows) {
    // Without this, a row would also be compared against the reports of the rows before it.
    Sent().clear();
    CaptureFd err(2);
    row.report();
    EXPECT_EQ(err.Stop(), "") << row.what;  // nothing around the sink
    std::vector<std::string> errors, outputs;
    // Order is preserved within each stream, but the relative order of an error and an output is
    // not checked.
    for (const SentReport& r : Sent()) (r.stream == ReportStream::kError ? errors : outputs).push_back(r.text);
    EXPECT_EQ(errors, row.errors) << row.what;
    EXPECT_EQ(outputs, row.outputs) << row.what;
  }
  // Installing a sink returns the one it replaces, so this both restores the old sink and shows
  // that Keep was still in place after the last row.
  EXPECT_EQ(SetReportSink(before), &Keep);
  compat::SetReportFunction(nullptr);
  Sent().clear();
}

// Without a sink of their own, reports are written to their streams as they
// always were, byte for byte.
TEST(ReportSink, TheDefaultWritesToTheStreams) {
  // A null sink selects the default output, and the same holds for the compat hook on the next
  // line.
  SetReportSink(nullptr);
  compat::SetReportFunction(nullptr);
  CaptureFd err(2);
  ReportError("HTML page %s not responding\n", "Hud");
  compat::Report("HTML menus unavailable: %s\n", "no browser");
  EXPECT_EQ(err.Stop(), "HTML page Hud not responding\nHTML menus unavailable: no browser\n");
  CaptureFd out(1);
  ReportOutput("Error: %s <-----> %s\n", "a.lua", "boom");
  // Output to a captured descriptor may still sit in the stdio buffer, so it is flushed before the
  // capture stops.
  std::fflush(stdout);
  EXPECT_EQ(out.Stop(), "Error: a.lua <-----> boom\n");
}

// Open gives no result that the test uses; failure shows in Validate and in the report on the
// error stream.
TEST(File, OpeningAMissingFileReportsAndIsInvalid) {
  TempDir dir;
  const std::string missing = (dir.Path() / "missing.txt").string();
  CaptureFd err(2);
  File file;
  file.Open(missing.c_str(), File::ReadMode);
  std::string out = err.Stop();
  EXPECT_FALSE(file.Validate());
  // "<source>File.cpp(<line>) : File pointer is null!" on one line.
  const std::string tail = ") : File pointer is null!\n";
  ASSERT_GT(out.size(), tail.size());
  EXPECT_EQ(tail, out.substr(out.size() - tail.size())) << out;
  const std::size_t open = out.find("File.cpp(");
  ASSERT_NE(std::string::npos, open) << out;
  // Cuts out the digits between "File.cpp(", which is 9 characters, and the tail of 26. For a
  // 41-character text with the match at 4, that leaves 41 - 26 - 4 - 9 = 2 digits. Any number is
  // accepted, so edits to the source that move the check do not break the test.
  const std::string line = out.substr(open + 9, out.size() - tail.size() - open - 9);
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789")) << out;
  EXPECT_FALSE(File::Exists(missing.c_str()));
}

// A folder cannot be read as a file: it is refused like a missing one (on
// Linux fopen would succeed and every read fail).
TEST(File, AFolderIsNotAFile) {
  TempDir dir;
  CaptureFd err(2);
  File file;
  file.Open(dir.Str().c_str(), File::ReadMode);
  std::string out = err.Stop();
  EXPECT_FALSE(file.Validate());
  EXPECT_NE(std::string::npos, out.find("File pointer is null!")) << out;
  EXPECT_FALSE(File::Exists(dir.Str().c_str()));
}

// Asking whether a FIFO no one writes to exists answers at once: opening it
// for reading would wait for a writer forever.
TEST(File, ExistsNeverWaitsOnAFifo) {
  TempDir dir;
  const std::string fifo = (dir.Path() / "fifo.arche").string();
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
  // Empties the stdio buffers before the fork, so the child does not inherit pending text.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child carries the risk of blocking. If the call waits, the alarm kills the child after
    // 10 seconds and WIFEXITED is false, so the test fails instead of hanging. Otherwise the exit
    // status carries the answer, with 0 for true.
    alarm(10);
    _exit(File::Exists(fifo.c_str()) ? 0 : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "File::Exists waited on the FIFO";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The end is noticed only when a read runs into it. A freshly opened empty file therefore
// validates, the first read returns EOF, and only then does Validate turn false. A loop guarded by
// Validate alone still has to check what its read returned.
TEST(File, AnEmptyFileIsNotAtItsEndBeforeARead) {
  TempDir dir;
  const std::string path = (dir.Path() / "empty.txt").string();
  WriteFile(path, "");
  CaptureFd err(2);
  File file;
  file.Open(path.c_str(), File::ReadMode);
  EXPECT_EQ("", err.Stop());
  EXPECT_TRUE(file.Validate());
  EXPECT_TRUE(File::Exists(path.c_str()));
  char c = 0;
  EXPECT_EQ(EOF, file.Read("%c", &c));
  EXPECT_FALSE(file.Validate());
}

// Mode 7 matches no known mode. Open must neither close the current stream nor replace it, so the
// pointer is the same afterwards.
TEST(File, AnUnknownModeLeavesTheStreamAsItWas) {
  TempDir dir;
  const std::string path = (dir.Path() / "a.txt").string();
  WriteFile(path, "abc");
  File file;
  file.Open(path.c_str(), File::ReadMode);
  std::FILE* before = file.m_file;
  file.Open(path.c_str(), 7);
  EXPECT_EQ(before, file.m_file);
}

// Write returns the number of characters written: "ab 12" and its line feed make 6. The two scopes
// end each File before the next step, so the appended text is on disk when the file is read back.
TEST(File, WritesAppendsAndClosesOnce) {
  TempDir dir;
  const std::string path = (dir.Path() / "out.txt").string();
  {
    File file;
    file.Open(path.c_str(), File::WriteMode);
    EXPECT_EQ(6, file.Write("%s %d\n", "ab", 12));
    file.Close();
    // Close resets the pointer, which lets a repeated close, or the destructor, find nothing left
    // to do.
    EXPECT_EQ(nullptr, file.m_file);
    file.Close();  // a second close is harmless
  }
  {
    File file;
    file.Open(path.c_str(), File::AppendMode);
    file.Write("more\n");
    // closed by the destructor
  }
  EXPECT_EQ("ab 12\nmore\n", TestSupport::ReadFile(path));
}

// Both readers consume the delimiter but leave it out of the result. After "abc" the line feed is
// gone, so the next character is d.
TEST(File, ReadUntilAndReadUntilAny) {
  TempDir dir;
  const std::string path = (dir.Path() / "in.txt").string();
  WriteFile(path, "abc\ndef name: value\nlast");
  File file;
  file.Open(path.c_str(), File::ReadMode);
  EXPECT_EQ("abc", file.ReadUntil('\n'));
  char c = 0;
  file.Read("%c", &c);
  EXPECT_EQ('d', c);
  // Seek moves relative to the current position and returns 0 on success. One step back puts the d
  // in front of the next read again.
  EXPECT_EQ(0, file.Seek(-1));
  EXPECT_EQ("def", file.ReadUntilAny(" \n:"));
  EXPECT_EQ("name", file.ReadUntilAny(" \n:"));
  EXPECT_EQ("", file.ReadUntilAny(" \n:"));  // the blank after the colon
  EXPECT_EQ("value", file.ReadUntil('\n'));
  EXPECT_EQ("last", file.ReadUntil('\n'));   // end of file ends it
  // An empty result is ambiguous: here it means the end of the file, while after the colon it
  // meant two delimiters in a row.
  EXPECT_EQ("", file.ReadUntilAny("}"));
}

// Hidden files and subfolders are listed along with regular files, sorted by name, which puts the
// leading dot first. A trailing separator on the folder is reused, not doubled.
TEST(ListDirectory, ListsEveryEntrySortedWithOneSeparator) {
  TempDir dir;
  WriteFile(dir.Path() / "b.space", "");
  WriteFile(dir.Path() / "a.level", "");
  WriteFile(dir.Path() / ".hidden", "");
  std::filesystem::create_directory(dir.Path() / "sub");
  const std::string folder = dir.Str();
  const std::vector<std::string> expected = {folder + "/.hidden", folder + "/a.level",
                                             folder + "/b.space", folder + "/sub"};
  EXPECT_EQ(expected, ListDirectory(folder));
  EXPECT_EQ(expected, ListDirectory(folder + "/"));
  // A backslash separates as a slash does; the names keep the folder as given.
  const std::vector<std::string> backslashed = {folder + "\\.hidden", folder + "\\a.level",
                                                folder + "\\b.space", folder + "\\sub"};
  EXPECT_EQ(backslashed, ListDirectory(folder + "\\"));
  WriteFile(dir.Path() / "sub" / "x.arche", "");
  // Without a trailing separator a slash is added, even when the given folder contains a
  // backslash, so the result mixes both.
  EXPECT_EQ(std::vector<std::string>{folder + "\\sub/x.arche"}, ListDirectory(folder + "\\sub"));
  // A missing folder and a path that names a file both give an empty list, so the caller cannot
  // tell them from an empty folder.
  EXPECT_TRUE(ListDirectory(folder + "/missing").empty());
  EXPECT_TRUE(ListDirectory((dir.Path() / "a.level").string()).empty());
}

// StripExtension cuts at the last dot anywhere in the path, while GetFileStem drops the folders
// first. For "my.folder/file" the first gives "my" and the second "file". A path ending in a
// separator has an empty stem.
TEST(FileNames, StripExtensionAndGetFileStem) {
  struct Case {
    const char* path;
    const char* stripped;
    const char* stem;
  };
  const Case cases[] = {
      {"content/data/levels/Level1.level", "content/data/levels/Level1", "Level1"},
      {"archive.tar.gz", "archive.tar", "archive.tar"},
      {"my.folder/file", "my", "file"},  // the last dot may sit in a folder name
      {"noextension", "noextension", "noextension"},
      {"content\\lua\\Player.lua", "content\\lua\\Player", "Player"},
      {"content/levels/", "content/levels/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stripped, StripExtension(c.path)) << c.path;
    EXPECT_EQ(c.stem, GetFileStem(c.path)) << c.path;
  }
}

}  // namespace
