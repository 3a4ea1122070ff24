// What a modder's or an attacker's data files can do to the readers: files
// that are no regular files or are too large are refused with a report
// naming them, without hanging or exhausting the game; a level keeps the
// spaces it could not load; a level listing too many spaces is cut short.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "compat/files/ContentFile.h"

namespace fs = std::filesystem;
using coretest::CoreTest;
using coretest::Levitate;

namespace {

// Gives the level, space and archetype readers files they must refuse, and checks that the engine
// reports each one and keeps what it had. The first test pairs each reader with each kind of bad
// file and runs the read under a bound. The others load a level, save it again and compare the
// text, so that names whose spaces did not load are shown to survive in their places. Reports are
// caught by capturing descriptor 2 around a call, and the capture is stopped before its text is
// searched.
const char* const kGood =
    "GameObject\n{\n  name std::string \"Keeper\"\n  archetype std::string \"\"\n"
    "  Levitate\n  {\n    m_offsetRange float 0.250000\n    m_speed float 4.000000\n  }\n}\n";

// Every kind of hostile file, made at path.
struct Hostile {
  const char* what;
  const char* why;  // the reason the report gives
  std::function<void(const fs::path&)> make;
};

std::vector<Hostile> HostileFiles() {
  return {
      {"a FIFO no one writes to", "not a regular file",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/zero", "not a regular file",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a link to /dev/null", "not a regular file",
       [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
      {"a folder", "a folder, not a file", [](const fs::path& p) { fs::create_directories(p); }},
      {"a socket", "",
       [](const fs::path& p) {
         // Binding creates the socket's entry in the file system, and closing the descriptor
         // leaves it there, so the reader meets a socket that nobody serves.
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
         ::close(fd);
       }},
      {"a file over the text cap", "larger than 64 MB",
       [](const fs::path& p) {
         // The file must exist before resize_file can grow it. One byte past kTextCap is the
         // smallest size over the limit, and growing it this way avoids writing the content out.
         TestSupport::WriteFile(p, "Hostile\n");
         fs::resize_file(p, ContentFile::kTextCap + 1);
       }},
      {"a dangling link", "no such file", [](const fs::path& p) { fs::create_symlink("nowhere", p); }},
      {"a link to itself", "", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
  };
}

}  // namespace

TEST_F(CoreTest, HostileDataFilesAreRefusedWithAReportNamingThem) {
  struct Reader {
    const char* what;
    const char* file;  // below content/data
    // Reads the hostile file; returns 0 when the game went on as it should.
    std::function<int(Engine&)> read;
  };
  const std::vector<Reader> readers = {
      {"level", "levels/Hostile.level",
       [](Engine& e) {
         e.LoadLevel("Hostile");
         // The level that was loaded stays.
         return e.GetCurrentLevelName() == "Good" && e.GetGameSpace("Good") ? 0 : 1;
       }},
      {"space", "spaces/Hostile.space",
       [](Engine& e) { return e.LoadSpace("Hostile") == nullptr && e.GetGameSpaces().size() == 1 ? 0 : 1; }},
      {"space in a level", "spaces/Hostile.space",
       [](Engine& e) {
         // Good is listed after Hostile, so this passes only if reading goes on past the refused
         // entry.
         e.LoadLevel("WithHostile");
         return e.GetGameSpace("Good") && e.GetGameSpaces().size() == 1 ? 0 : 1;
       }},
      {"archetype", "archetypes/Hostile.arche",
       [](Engine& e) {
         // The good space holds the one object from kGood, so a count of 1 shows that the failed
         // creation left nothing behind in it.
         GameSpace* good = e.GetGameSpace("Good");
         return e.CreateObjectFromArchetype(good, "Hostile") == nullptr && good->GetObjectCount() == 1 ? 0 : 1;
       }},
  };
  Put("levels/Good.level", "Good\n");
  Put("spaces/Good.space", std::string("Good\n") + kGood);
  Put("levels/WithHostile.level", "Hostile\nGood\n");
  for (const Reader& reader : readers) {
    for (const Hostile& hostile : HostileFiles()) {
      SCOPED_TRACE(std::string(reader.what) + ", " + hostile.what);
      // Loaded before the bad file is made, so that each pair starts from the same state: level
      // Good with its one space.
      m_engine->LoadLevel("Good");
      const fs::path path = Data(reader.file);
      hostile.make(path);
      TestSupport::CaptureFd err(2);
      const int result = TestSupport::Bounded([&] { return reader.read(*m_engine); });
      const std::string report = err.Stop();
      // A result of 100 + SIGALRM is read as the bound's alarm having ended the call, which tells
      // a hang from a wrong answer.
      EXPECT_EQ(result, 0) << (result == 100 + SIGALRM ? "the reader hung" : "") << report;
      EXPECT_NE(report.find(std::string("content/data/") + reader.file), std::string::npos) << report;
      EXPECT_NE(report.find(hostile.why), std::string::npos) << report;
      // The path must be free for the next row, since mkfifo, bind and create_symlink fail on an
      // existing entry. For a link, remove deletes the link and not its target.
      fs::remove(path);
    }
  }
}

TEST_F(CoreTest, ALevelKeepsTheSpacesItCouldNotLoad) {
  const std::string good = std::string(kGood);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> makeB;  // makes what stands at spaces/B.space
    const char* report;                          // what loading reports about B
  };
  // Builds a maker that writes a fixed text. The inner lambda keeps only the pointer, so the text
  // must outlive the cases, as a literal does.
  auto put = [](const char* text) { return [text](const fs::path& b) { TestSupport::WriteFile(b, text); }; };
  // The row naming a loaded space relies on the level listing A before B: A is taken by the time
  // B.space is read, so B is the one refused.
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, "Invalid level: content/data/spaces/B.space (no such file)"},
      {"empty", put(""), "Invalid level: content/data/spaces/B.space (empty)"},
      {"naming a space already loaded", put("A\n"), "A space named A exists already"},
      {"with an unsafe space name", put("../B\n"), "Invalid space name in content/data/spaces/B.space"},
      {"a FIFO", [](const fs::path& b) { ASSERT_EQ(::mkfifo(b.c_str(), 0644), 0); }, "(not a regular file)"},
      {"a folder", [](const fs::path& b) { fs::create_directories(b); }, "(a folder, not a file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only A and C can load; P and Q have no file, B is the case's own and ../R is no usable name.
    // Mixing them shows up any name that is dropped or moved on saving.
    Put("levels/L.level", "P\nA\nQ\nB\n../R\nC\n");
    Put("spaces/A.space", "A\n" + good);
    Put("spaces/C.space", "C\n" + good);
    const fs::path b = Data("spaces/B.space");
    c.makeB(b);
    // symlink_status looks at the entry without following or opening it. The text is read only
    // from a regular file, because opening a FIFO with no writer would block.
    const auto bBefore = fs::symlink_status(b).type();
    const std::string bText = fs::is_regular_file(b) ? Slurp("spaces/B.space") : "";
    TestSupport::CaptureFd loadErr(2);
    m_engine->LoadLevel("L");
    EXPECT_NE(loadErr.Stop().find(c.report), std::string::npos);
    ASSERT_EQ(m_engine->GetGameSpaces().size(), 2u);

    TestSupport::CaptureFd saveErr(2);
    EXPECT_TRUE(m_engine->SaveLevel("L"));
    const std::string report = saveErr.Stop();
    // Every listed name in its place; only the loaded spaces written.
    EXPECT_EQ(Slurp("levels/L.level"), "P\nA\nQ\nB\n../R\nC\n");
    // The report names the spaces that were not loaded in level order, with A and C left out.
    EXPECT_NE(report.find("P, Q, B, ../R"), std::string::npos) << report;
    // Saving must leave whatever stands at B alone: the same kind of entry, and the same text
    // where it is a file.
    EXPECT_EQ(fs::symlink_status(b).type(), bBefore);
    if (fs::is_regular_file(b)) {
      EXPECT_EQ(Slurp("spaces/B.space"), bText);
    }
    EXPECT_FALSE(fs::exists(Data("spaces/P.space")));
    EXPECT_EQ(Slurp("spaces/A.space"), "A\n" + good);
    fs::remove_all(b);
  }
}

// A name that did not load stays behind the loaded space it followed. Gone2 and Gone3 follow A, so
// when A is removed they come straight after Gone1 and still before C. A new space goes after C
// and its follower Gone4, which puts New last.
TEST_F(CoreTest, KeptSpacesFollowTheSpaceTheyFollowedInTheLevel) {
  Put("spaces/A.space", std::string("A\n") + kGood);
  Put("spaces/C.space", std::string("C\n") + kGood);
  Put("levels/L.level", "Gone1\nA\nGone2\nGone3\nC\nGone4\n");
  struct Case {
    const char* what;
    std::function<void(Engine&)> change;
    const char* saved;
  } cases[] = {
      {"nothing changed", [](Engine&) {}, "Gone1\nA\nGone2\nGone3\nC\nGone4\n"},
      {"a space added", [](Engine& e) { e.AddGameSpace("New"); }, "Gone1\nA\nGone2\nGone3\nC\nGone4\nNew\n"},
      {"the first loaded space removed",
       [](Engine& e) { e.RemoveGameSpace(e.GetGameSpace("A")); },
       "Gone1\nGone2\nGone3\nC\nGone4\n"},
      {"the last loaded space removed",
       [](Engine& e) { e.RemoveGameSpace(e.GetGameSpace("C")); },
       "Gone1\nA\nGone2\nGone3\nGone4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written again for each case, because the previous case saved its own result over it.
    Put("levels/L.level", "Gone1\nA\nGone2\nGone3\nC\nGone4\n");
    TestSupport::CaptureFd err(2);
    m_engine->LoadLevel("L");
    c.change(*m_engine);
    EXPECT_TRUE(m_engine->SaveLevel("L"));
    err.Stop();
    EXPECT_EQ(Slurp("levels/L.level"), c.saved);
  }
  // A new level forgets them.
  m_engine->NewLevel("Fresh");
  m_engine->AddGameSpace("Only");
  EXPECT_TRUE(m_engine->SaveLevel("Fresh"));
  EXPECT_EQ(Slurp("levels/Fresh.level"), "Only\n");
}

TEST_F(CoreTest, ALevelReadsAtMostItsCapOfSpacesAndKeepsTheRest) {
  // With a cap of 1024, as the expected message has it, this lists 1100 names, S0 to S1099, none
  // of which has a file.
  const int listed = Factory::kMaxLevelSpaces + 76;
  std::string level;
  for (int i = 0; i < listed; ++i) level += "S" + std::to_string(i) + "\n";
  Put("levels/Many.level", level);
  TestSupport::CaptureFd err(2);
  m_engine->LoadLevel("Many");
  const std::string reports = err.Stop();
  size_t opened = 0;
  // Each space that is tried reports its missing file, so counting the reports counts the
  // attempts. The search resumes one character past the last match, or it would find the same one
  // for ever.
  for (size_t at = reports.find("Invalid level: "); at != std::string::npos; at = reports.find("Invalid level: ", at + 1))
    ++opened;
  EXPECT_EQ(opened, static_cast<size_t>(Factory::kMaxLevelSpaces));
  // Numbering starts at 0, so S1024 is the first name beyond the cap.
  EXPECT_EQ(reports.find("S1024.space"), std::string::npos);
  const std::string cap = "Level Many lists " + std::to_string(listed) + " spaces; only the first 1024 are read";
  EXPECT_NE(reports.find(cap), std::string::npos);
  EXPECT_EQ(reports.find(cap), reports.rfind(cap));  // reported once
  TestSupport::CaptureFd saveErr(2);
  EXPECT_TRUE(m_engine->SaveLevel("Many"));
  saveErr.Stop();
  // All 1100 names are written back, the 76 that were never tried included.
  EXPECT_EQ(Slurp("levels/Many.level"), level);
}
