// Saving a level replaces its files all together or not at all, and what a
// killed save leaves behind is removed by the next save or the next start.
//
// Faults are injected at the file system calls themselves: this test
// program supplies its own rename() and link(), which pass through to the
// system unless a case arms them (the engine's code calls them as it would
// any C library function).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CoreFixture.h"
#include "Core/engine/factory/SafeFile.h"

namespace fs = std::filesystem;
using coretest::CoreTest;
using coretest::Levitate;

namespace {

// What the next renames and links do. A rename fault gets the rename's
// number within the armed save (from 1) and its paths, and returns what
// the rename returns; null faults pass through.
std::function<int(int, const char*, const char*)> g_renameFault;
int g_renames = 0;
bool g_noHardLinks = false;

int RealRename(const char* from, const char* to) { return ::renameat(AT_FDCWD, from, AT_FDCWD, to); }

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  if (!g_renameFault) return RealRename(from, to);
  return g_renameFault(++g_renames, from, to);
}

extern "C" int link(const char* from, const char* to) noexcept {
  if (g_noHardLinks) {
    errno = EPERM;
    return -1;
  }
  return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace {

constexpr uid_t kNobody = 65534;

// A temporary, backup or journal a save left beside its target.
bool IsLeftover(const std::string& name) {
  return name.find(".tmp.") != std::string::npos || name.find(".bak.") != std::string::npos ||
         name.find(".log.") != std::string::npos;
}

std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (auto& entry : fs::recursive_directory_iterator(root))
    if (IsLeftover(entry.path().filename().string())) found.push_back(entry.path().string());
  return found;
}

// Runs f in a child process; returns its exit code (100 when it did not
// exit on its own, with the signal added).
int InChild(const std::function<int()>& f) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(f());
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Gives the tree to the unprivileged user, so that a child running as that
// user owns it (used when the tests run as root, who writes anywhere).
void GiveTo(const fs::path& root, uid_t user) {
  if (::chown(root.c_str(), user, user) != 0) return;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    if (::lchown(entry.path().c_str(), user, user) != 0) return;
  }
}

class SaveTest : public CoreTest {
 public:
  SaveTest() {
    g_renameFault = nullptr;
    g_renames = 0;
    g_noHardLinks = false;
  }
  ~SaveTest() override {
    g_renameFault = nullptr;
    g_noHardLinks = false;
  }

  // A space with one levitating object named name.
  GameSpace* AddSpace(const char* space, const std::string& name) {
    GameSpace* s = m_engine->AddGameSpace(space);
    Core::GameObject* o = s->CreateEmptyObject();
    o->name = name;
    auto* lev = static_cast<Levitate*>(s->CreateComponent(EComponent::Levitate));
    lev->m_speed = 2.0f;
    o->AddComponent(lev);
    return s;
  }

  // Gives what a killed save left the process id `to` in place of its
  // writer's `from`: the temporaries', backups' and journals' names, and
  // the names the journals list.
  void RenameWriter(long from, long to) const {
    const std::string was = std::to_string(from), now = std::to_string(to);
    std::vector<fs::path> paths;
    for (const char* folder : {"levels", "spaces"})
      for (auto& entry : fs::directory_iterator(Data(folder))) paths.push_back(entry.path());
    for (const fs::path& path : paths) {
      const std::string name = path.filename().string();
      for (const std::string tag : {".tmp.", ".bak.", ".log."}) {
        const size_t at = name.find(tag + was + ".");
        if (at == std::string::npos) continue;
        if (tag == ".log.") {
          std::string text = TestSupport::ReadFile(path);
          for (const std::string listed : {".tmp.", ".bak."})
            for (size_t p = 0; (p = text.find(listed + was + ".", p)) != std::string::npos;)
              text.replace(p, listed.size() + was.size(), listed + now);
          TestSupport::WriteFile(path, text);
        }
        fs::rename(path, path.parent_path() / (name.substr(0, at) + tag + now + name.substr(at + tag.size() + was.size())));
      }
    }
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* folder : {"levels", "spaces"})
      for (auto& entry : fs::directory_iterator(Data(folder)))
        if (entry.is_regular_file() && !IsLeftover(entry.path().filename().string()))
          files[std::string(folder) + "/" + entry.path().filename().string()] = TestSupport::ReadFile(entry.path());
    return files;
  }
};

}  // namespace

TEST_F(SaveTest, ALevelIsReplacedWholeOrNotAtAll) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::function<void(const fs::path& data)> before;  // done to the folders before the save
    std::function<int(int, const char*, const char*)> fault;  // at each rename of the save
    bool noHardLinks;
    bool unprivileged;  // needs a user a read-only folder stops
    const char* reported;
    bool stuck = false;  // a read-only folder keeps its temporary and backup
  };
  // The save replaces, in order: spaces/First.space (1), spaces/Second.space
  // (2, a new file) and levels/Keep.level (3).
  auto failAt = [](int n, int error) {
    return [n, error](int call, const char* from, const char* to) {
      if (call == n) {
        errno = error;
        return -1;
      }
      return RealRename(from, to);
    };
  };
  const std::vector<Case> cases = {
      {"a folder stands where the second space file belongs",
       [](const fs::path& data) { fs::create_directories(data / "spaces/Second.space"); }, nullptr, false, false,
       "content/data/spaces/Second.space"},
      {"a folder appears where the second space file belongs after the first was replaced", nullptr,
       [](int call, const char* from, const char* to) {
         if (call == 2) ::mkdir(to, 0755);
         return RealRename(from, to);
       },
       false, false, "content/data/spaces/Second.space"},
      {"the level file's rename fails", nullptr, failAt(3, EIO), false, false, "content/data/levels/Keep.level"},
      {"the second rename fails where the file system has no hard links", nullptr, failAt(2, EIO), true, false,
       "content/data/spaces/Second.space"},
      {"a read-only spaces folder",
       [](const fs::path& data) { fs::permissions(data / "spaces", fs::perms::owner_write | fs::perms::group_write |
                                                               fs::perms::others_write, fs::perm_options::remove); },
       nullptr, false, true, "content/data/spaces/"},
      {"the level folder turns read-only after the spaces were replaced", nullptr,
       [](int call, const char* from, const char* to) {
         if (call == 3) ::chmod(fs::path(to).parent_path().c_str(), 0555);
         return RealRename(from, to);
       },
       false, true, "content/data/levels/Keep.level", true},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The saved level, in folders of its own: one space; then a change and
    // a second space.
    for (const char* folder : {"levels", "spaces"}) {
      fs::remove_all(Data(folder));
      fs::create_directories(Data(folder));
    }
    m_engine->NewLevel("Scratch");
    AddSpace("First", "old");
    ASSERT_TRUE(m_engine->SaveLevel("Keep"));
    const std::map<std::string, std::string> old = Files();
    m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "new";
    AddSpace("Second", "second");
    if (c.before) c.before(Data(""));
    if (c.unprivileged && root) GiveTo(m_dir.Path(), kNobody);

    g_renameFault = c.fault;
    g_renames = 0;
    g_noHardLinks = c.noHardLinks;
    TestSupport::CaptureFd err(2);
    const int saved = InChild([&] {
      if (c.unprivileged && root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 99;
      return m_engine->SaveLevel("Keep") ? 1 : 0;
    });
    const std::string report = err.Stop();
    g_renameFault = nullptr;
    g_noHardLinks = false;
    fs::permissions(Data("spaces"), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(Data("levels"), fs::perms::owner_all, fs::perm_options::add);

    EXPECT_EQ(saved, 0) << report;
    EXPECT_NE(report.find(std::string("Failed to save a level? ") + c.reported), std::string::npos) << report;
    // Every file of the level has its old bytes; nothing new, nothing left over.
    EXPECT_EQ(Files(), old);
    if (c.stuck) {
      // What the folder would not let go is removed once it can be.
      for (const std::string& left : Leftovers(m_dir.Path()))
        EXPECT_EQ(fs::path(left).parent_path(), Data("levels")) << left;
      Factory::RemoveStaleSaveFiles();
    }
    EXPECT_EQ(Leftovers(m_dir.Path()), std::vector<std::string>{});
    if (fs::is_directory(Data("spaces/Second.space"))) fs::remove(Data("spaces/Second.space"));
    if (root) GiveTo(m_dir.Path(), 0);
  }
}

TEST_F(SaveTest, ASpaceIsWrittenOnlyOverAFileItsLevelReadOrWhereNoneExists) {
  auto spaceText = [](const std::string& space, const std::string& object) {
    return space + "\nGameObject\n{\n  name std::string \"" + object + "\"\n  archetype std::string \"\"\n}\n";
  };
  auto edit = [this](const char* space) { m_engine->GetGameSpace(space)->GetObjectAt(0)->name = "edited"; };
  auto addSpace = [this](const char* space) {
    m_engine->AddGameSpace(space)->CreateEmptyObject()->name = "made here";
  };
  struct Row {
    const char* what;
    std::function<bool()> save;  // what the designer did, ending with the save
    bool saved;
    std::vector<std::string> reported;  // in the one report of a refused save
    std::vector<std::string> changed;   // the files a save wrote (new or replaced)
  };
  const Row rows[] = {
      {"a new space named like another level's space",
       [&] {
         m_engine->LoadLevel("Mine");
         addSpace("Shared");
         return m_engine->SaveLevel("Mine");
       },
       false,
       {"content/data/levels/Mine.level: space Shared would replace content/data/spaces/Shared.space, which "
        "this level did not read (the space is new)"},
       {}},
      {"a new level with a space named like another level's space",
       [&] {
         m_engine->NewLevel("Fresh");
         addSpace("Shared");
         return m_engine->SaveLevel("Fresh");
       },
       false,
       {"content/data/levels/Fresh.level: space Shared would replace content/data/spaces/Shared.space"},
       {"levels/Fresh.level"}},  // made empty by New Level, not by the save
      {"a copied space file whose first line still names the space it was copied from",
       [&] {
         m_engine->LoadLevel("Variant");
         edit("Shared");
         return m_engine->SaveLevel("Variant");
       },
       false,
       {"content/data/levels/Variant.level: space Shared would replace content/data/spaces/Shared.space, "
        "which this level did not read (the space was read from content/data/spaces/Variant.space)"},
       {}},
      {"that copied space file loaded into another level",
       [&] {
         m_engine->LoadLevel("Mine");
         m_engine->LoadSpace("Variant");
         return m_engine->SaveLevel("Mine");
       },
       false,
       {"space Shared would replace content/data/spaces/Shared.space",
        "the space was read from content/data/spaces/Variant.space"},
       {}},
      {"one space saved under another level's space's name",
       [&] {
         m_engine->LoadLevel("Mine");
         return m_engine->SaveSpace(m_engine->GetGameSpace("Mine"), "Shared");
       },
       false,
       {"space Mine would replace content/data/spaces/Shared.space"},
       {}},
      {"a level saved over its own files",
       [&] {
         m_engine->LoadLevel("Other");
         return m_engine->SaveLevel("Other");
       },
       true,
       {},
       {}},
      {"a level saved as another over the original's own space",
       [&] {
         m_engine->LoadLevel("Other");
         edit("Shared");
         return m_engine->SaveLevel("OtherCopy");
       },
       true,
       {},
       {"levels/OtherCopy.level", "spaces/Shared.space"}},
      {"a level that lists another level's space",
       [&] {
         m_engine->LoadLevel("Two");
         edit("Shared");
         return m_engine->SaveLevel("Two");
       },
       true,
       {},
       {"spaces/Shared.space"}},
      {"a new space where no file exists",
       [&] {
         m_engine->LoadLevel("Mine");
         addSpace("Brand");
         return m_engine->SaveLevel("Mine");
       },
       true,
       {},
       {"levels/Mine.level", "spaces/Brand.space"}},
      {"a space of the level removed and made again under its name",
       [&] {
         m_engine->LoadLevel("Other");
         m_engine->GetGameSpace("Shared")->Destroy();
         m_engine->RemoveQueuedSpaces();
         addSpace("Shared");
         return m_engine->SaveLevel("Other");
       },
       true,
       {},
       {"spaces/Shared.space"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* folder : {"levels", "spaces"}) {
      fs::remove_all(Data(folder));
      fs::create_directories(Data(folder));
    }
    // Other and Two share the space Shared; Variant.space is a copy of
    // Shared.space whose first line still says Shared.
    Put("levels/Other.level", "Shared\n");
    Put("levels/Two.level", "Shared\n");
    Put("spaces/Shared.space", spaceText("Shared", "theirs"));
    Put("levels/Mine.level", "Mine\n");
    Put("spaces/Mine.space", spaceText("Mine", "mine"));
    Put("levels/Variant.level", "Variant\n");
    Put("spaces/Variant.space", spaceText("Shared", "variant"));
    m_engine->NewLevel("Scratch");
    const auto before = Files();

    TestSupport::CaptureFd err(2);
    const bool saved = row.save();
    const std::string report = err.Stop();
    EXPECT_EQ(saved, row.saved) << report;
    const auto after = Files();
    for (const auto& [file, text] : after) {
      const bool changed = std::find(row.changed.begin(), row.changed.end(), file) != row.changed.end();
      if (!changed && before.count(file)) {
        EXPECT_EQ(text, before.at(file)) << file;
      }
      EXPECT_TRUE(changed || before.count(file)) << file << " was made";
    }
    for (const std::string& part : row.reported) EXPECT_NE(report.find(part), std::string::npos) << report;
    if (!row.saved) {
      EXPECT_NE(report.find("nothing is saved"), std::string::npos) << report;
      EXPECT_EQ(report.find("Failed to save a level?"), report.rfind("Failed to save a level?")) << report;
    }
    EXPECT_EQ(Leftovers(m_dir.Path()), std::vector<std::string>{});
  }
}

TEST_F(SaveTest, ASaveKeepsEachFilesProtectionModeAndLink) {
  auto modeOf = [this](const std::string& rel) {
    struct stat st {};
    ::stat(Data(rel).c_str(), &st);
    return st.st_mode & 07777;
  };
  auto isLink = [this](const std::string& rel) { return fs::is_symlink(Data(rel)); };
  const TestSupport::TempDir elsewhere;  // a folder beside no data folder
  struct Row {
    const char* what;
    std::function<void()> before;  // done to the saved level's files
    bool saved;
    const char* reported;  // in the one report of a refused save
    std::function<void()> after;  // checks of the files afterwards
  };
  const Row rows[] = {
      {"a read-only space file",
       [&] { fs::permissions(Data("spaces/First.space"), fs::perms(0444)); }, false,
       "content/data/spaces/First.space is read-only: not saved",
       [&] { EXPECT_EQ(modeOf("spaces/First.space"), 0444u); }},
      {"a read-only level file",
       [&] { fs::permissions(Data("levels/Keep.level"), fs::perms(0444)); }, false,
       "content/data/levels/Keep.level is read-only: not saved",
       [&] { EXPECT_EQ(modeOf("levels/Keep.level"), 0444u); }},
      {"a level only its owner reads and a space its group reads",
       [&] {
         fs::permissions(Data("levels/Keep.level"), fs::perms(0600));
         fs::permissions(Data("spaces/First.space"), fs::perms(0640));
       },
       true, nullptr,
       [&] {
         EXPECT_EQ(modeOf("levels/Keep.level"), 0600u);
         EXPECT_EQ(modeOf("spaces/First.space"), 0640u);
       }},
      {"a space file that is a link to another file of its folder",
       [&] {
         fs::rename(Data("spaces/First.space"), Data("spaces/First-v2.space"));
         fs::create_symlink("First-v2.space", Data("spaces/First.space"));
       },
       true, nullptr,
       [&] {
         EXPECT_TRUE(isLink("spaces/First.space"));
         std::error_code error;
         EXPECT_EQ(fs::read_symlink(Data("spaces/First.space"), error), "First-v2.space");
         EXPECT_NE(Slurp("spaces/First-v2.space").find("\"new\""), std::string::npos);
       }},
      {"a space file that is a link into a folder beside the data folders",
       [&] {
         fs::create_directories(Data("shared"));
         fs::rename(Data("spaces/First.space"), Data("shared/First.space"));
         fs::create_symlink("../shared/First.space", Data("spaces/First.space"));
       },
       true, nullptr,
       [&] {
         EXPECT_TRUE(isLink("spaces/First.space"));
         EXPECT_NE(Slurp("shared/First.space").find("\"new\""), std::string::npos);
       }},
      {"a space file that is a link to a folder no save of the level can reach",
       [&] {
         fs::rename(Data("spaces/First.space"), elsewhere.Path() / "First.space");
         fs::create_symlink(elsewhere.Path() / "First.space", Data("spaces/First.space"));
       },
       false, "content/data/spaces/First.space (a link to ",
       [&] { EXPECT_TRUE(isLink("spaces/First.space")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* folder : {"levels", "spaces", "shared"}) fs::remove_all(Data(folder));
    fs::create_directories(Data("levels"));
    fs::create_directories(Data("spaces"));
    m_engine->NewLevel("Scratch");
    AddSpace("First", "old");
    ASSERT_TRUE(m_engine->SaveLevel("Keep"));
    row.before();
    m_engine->LoadLevel("Keep");
    m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "new";
    const auto before = Files();

    TestSupport::CaptureFd err(2);
    EXPECT_EQ(m_engine->SaveLevel("Keep"), row.saved);
    const std::string report = err.Stop();
    if (row.saved) {
      EXPECT_EQ(report, "");
      EXPECT_NE(Files(), before);
      EXPECT_NE(Files().at("spaces/First.space").find("\"new\""), std::string::npos);
    } else {
      EXPECT_EQ(Files(), before);
      EXPECT_NE(report.find(row.reported), std::string::npos) << report;
      EXPECT_EQ(TestSupport::Lines(report).size(), 1u) << report;
    }
    row.after();
    // Nothing beside the files: no temporary, backup or journal.
    EXPECT_EQ(Leftovers(m_dir.Path()), std::vector<std::string>{});
    for (const char* rel : {"levels/Keep.level", "spaces/First.space"})
      fs::permissions(Data(rel), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
}

TEST_F(SaveTest, AFileThatCannotBePutBackIsKeptAsItsBackupAndNamed) {
  AddSpace("First", "old");
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const std::string old = Slurp("spaces/First.space");
  m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "new";
  // The level's rename fails, and so does putting First.space back.
  g_renameFault = [](int call, const char* from, const char* to) {
    if (call >= 2) {
      errno = EIO;
      return -1;
    }
    return RealRename(from, to);
  };
  TestSupport::CaptureFd err(2);
  EXPECT_FALSE(m_engine->SaveLevel("Keep"));
  const std::string report = err.Stop();
  g_renameFault = nullptr;
  const std::string marker = "could not be put back; its previous version is kept as ";
  const size_t at = report.find(marker);
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_NE(report.find("content/data/spaces/First.space could not be put back"), std::string::npos) << report;
  const std::string backup = report.substr(at + marker.size(), report.find('\n', at) - at - marker.size());
  EXPECT_EQ(TestSupport::ReadFile(backup), old);
}

TEST_F(SaveTest, WhatAKilledSaveLeftIsRemovedByTheNextSaveOrTheNextStart) {
  AddSpace("First", "first");
  AddSpace("Second", "second");
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "changed";

  // Files another running writer owns, and files that only look alike,
  // stay; one of this process that no save holds goes.
  const std::string parents = ".First.space.tmp." + std::to_string(::getppid()) + ".7";
  const std::string unheld = ".First.space.bak." + std::to_string(::getpid()) + ".99999";
  std::vector<std::string> kept = {".First.space.tmp.1.0", parents, "First.space.tmp.notes", ".x.tmp.12.a"};
  std::sort(kept.begin(), kept.end());
  for (const std::string& name : kept) Put("spaces/" + name, "someone's");
  fs::create_directories(Data("spaces/.Dir.space.tmp.999999.0"));
  auto leftoversBesidesKept = [&] {
    std::vector<std::string> left;
    for (const std::string& path : Leftovers(m_dir.Path())) {
      const std::string name = fs::path(path).filename().string();
      if (!std::binary_search(kept.begin(), kept.end(), name) && name != ".Dir.space.tmp.999999.0")
        left.push_back(name);
    }
    return left;
  };
  auto keptStay = [&] {
    for (const std::string& name : kept) EXPECT_TRUE(fs::exists(Data("spaces/" + name))) << name;
    EXPECT_TRUE(fs::is_directory(Data("spaces/.Dir.space.tmp.999999.0")));
    EXPECT_EQ(leftoversBesidesKept(), std::vector<std::string>{});
  };

  // Killed between writing and renaming: every temporary and backup exists.
  auto killedSave = [&] {
    Put("spaces/" + unheld, "left by a failed clean-up");
    const auto before = Files();
    g_renameFault = [](int, const char*, const char*) {
      ::raise(SIGKILL);
      return -1;
    };
    const int status = InChild([&] { return m_engine->SaveLevel("Keep") ? 1 : 0; });
    g_renameFault = nullptr;
    EXPECT_EQ(status, 100 + SIGKILL);
    EXPECT_EQ(Files(), before);
    // Three temporaries, three backups, a journal in each folder, the unheld one.
    EXPECT_EQ(leftoversBesidesKept().size(), 9u);
  };

  {
    SCOPED_TRACE("the next save into the same folders");
    killedSave();
    ASSERT_TRUE(m_engine->SaveLevel("Keep"));
    keptStay();
  }
  {
    SCOPED_TRACE("saving one space cleans the space folder");
    killedSave();
    ASSERT_TRUE(m_engine->SaveSpace(m_engine->GetGameSpace("First"), "First"));
    for (const std::string& name : leftoversBesidesKept())
      EXPECT_EQ(name.rfind(".Keep.level.", 0), 0u) << name;  // only the level folder's are left
    ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  }
  {
    SCOPED_TRACE("the next start");
    killedSave();
    delete m_engine;
    m_engine = new Engine();
    coretest::RegisterTestCreators(*m_engine);
    m_engine->PostInit();
    keptStay();
  }
}

TEST_F(SaveTest, ASaveKilledBetweenItsRenamesIsRolledBackByTheNextProgram) {
  // The level on disk holds First; the save replaces spaces/First.space
  // (rename 1), creates spaces/Second.space (2) and replaces
  // levels/Keep.level (3).
  AddSpace("First", "old");
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const auto old = Files();
  m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "new";
  AddSpace("Second", "second");
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const auto saved = Files();
  ASSERT_NE(saved, old);

  // What the next program does first.
  enum class Next { kStart, kSave, kLoadLevel, kLoadSpace };
  struct Case {
    const char* what;
    int killAt;        // the rename the save is killed at
    bool afterRename;  // killed once that rename is done, else before it
    Next next;
    bool rolledBack;   // old files (and a report), else the saved ones
  };
  const Case cases[] = {
      {"before the first rename", 1, false, Next::kStart, true},
      {"between the first and the second", 2, false, Next::kStart, true},
      {"between the second and the last", 3, false, Next::kStart, true},
      {"between the second and the last, found by the next save", 3, false, Next::kSave, true},
      {"between the first and the second, found by loading the level", 2, false, Next::kLoadLevel, true},
      {"between the second and the last, found by loading the level", 3, false, Next::kLoadLevel, true},
      {"between the second and the last, found by loading one space", 3, false, Next::kLoadSpace, true},
      {"after the last rename", 3, true, Next::kStart, false},
      {"after the last rename, found by loading the level", 3, true, Next::kLoadLevel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old level on disk, the new one in memory.
    for (const auto& [file, text] : saved) fs::remove(Data(file));
    for (const auto& [file, text] : old) Put(file, text);
    m_engine->LoadLevel("Keep");
    m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "new";
    AddSpace("Second", "second");

    g_renameFault = [&c](int call, const char* from, const char* to) {
      if (call == c.killAt && !c.afterRename) ::raise(SIGKILL);
      const int result = RealRename(from, to);
      if (call == c.killAt) ::raise(SIGKILL);
      return result;
    };
    g_renames = 0;
    const int status = InChild([&] { return m_engine->SaveLevel("Keep") ? 1 : 0; });
    g_renameFault = nullptr;
    ASSERT_EQ(status, 100 + SIGKILL);
    const auto killed = Files();
    if (c.killAt > 1 && !c.afterRename) {
      EXPECT_TRUE(killed != old && killed != saved);  // a mix until the next program
    }

    TestSupport::CaptureFd err(2);
    std::string read;  // the name of First's object as the next program read it
    switch (c.next) {
      case Next::kStart:
        delete m_engine;
        m_engine = new Engine();
        coretest::RegisterTestCreators(*m_engine);
        m_engine->PostInit();
        break;
      case Next::kSave: {
        GameSpace* other = m_engine->AddGameSpace("Other");
        ASSERT_TRUE(m_engine->SaveSpace(other, "Other"));
        break;
      }
      case Next::kLoadLevel:
        m_engine->LoadLevel("Keep");
        break;
      case Next::kLoadSpace:
        m_engine->DestroyAllGameSpaces();
        m_engine->RemoveQueuedSpaces();
        ASSERT_NE(m_engine->LoadSpace("First"), nullptr);
        break;
    }
    if (c.next == Next::kLoadLevel || c.next == Next::kLoadSpace) {
      GameSpace* first = m_engine->GetGameSpace("First");
      ASSERT_NE(first, nullptr);
      ASSERT_EQ(first->GetObjectCount(), 1);
      read = first->GetObjectAt(0)->name;
      EXPECT_EQ(read, c.rolledBack ? "old" : "new");
    }
    const std::string report = err.Stop();
    auto files = Files();
    files.erase("spaces/Other.space");
    fs::remove(Data("spaces/Other.space"));
    EXPECT_EQ(files, c.rolledBack ? old : saved);
    EXPECT_EQ(Leftovers(m_dir.Path()), std::vector<std::string>{});
    const bool replacedSome = c.killAt > 1 && !c.afterRename;
    EXPECT_EQ(report.find("The save of content/data/levels/Keep.level was interrupted; it is rolled back") !=
                  std::string::npos,
              replacedSome)
        << report;
    if (replacedSome) {
      EXPECT_NE(report.find("First.space put back"), std::string::npos) << report;
    }
    if (c.killAt == 3 && !c.afterRename) {
      EXPECT_NE(report.find("Second.space (new) removed"), std::string::npos) << report;
    }
  }
}

TEST_F(SaveTest, AJournalIsRolledBackOnceItsWriterIsGoneWhateverProcessHasItsIdNow) {
  // Process ids come round again (after a restart, in a container): what a
  // killed save left may name a process that runs but is not its writer.
  AddSpace("First", "old");
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const auto old = Files();

  struct Case {
    const char* what;
    long id;  // the process id its files name in place of the killed writer's; 0: the writer, stopped
  };
  const Case cases[] = {
      {"the system's first process", 1},
      {"this test", static_cast<long>(::getpid())},
      {"the test's parent", static_cast<long>(::getppid())},
      {"the writer itself, stopped between its renames and killed later", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The new version in memory: First changed, Second added.
    m_engine->LoadLevel("Keep");
    m_engine->GetGameSpace("First")->GetObjectAt(0)->name = "new";
    AddSpace("Second", "second");
    ASSERT_EQ(Files(), old);

    // Killed (or stopped) once First.space is replaced, before Second.space.
    const int signal = c.id ? SIGKILL : SIGSTOP;
    g_renameFault = [signal](int call, const char* from, const char* to) {
      if (call == 2) ::raise(signal);
      return RealRename(from, to);
    };
    g_renames = 0;
    std::fflush(nullptr);
    const pid_t writer = fork();
    if (writer == 0) _exit(m_engine->SaveLevel("Keep") ? 1 : 0);
    g_renameFault = nullptr;
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, WUNTRACED), writer);
    const auto mixed = Files();
    ASSERT_NE(mixed, old);
    if (c.id) {
      ASSERT_TRUE(WIFSIGNALED(status));
      RenameWriter(writer, c.id);
    } else {
      ASSERT_TRUE(WIFSTOPPED(status));
      // While the writer lives, its save is left as it lies.
      m_engine->LoadLevel("Keep");
      EXPECT_EQ(Files(), mixed);
      EXPECT_NE(Leftovers(m_dir.Path()), std::vector<std::string>{});
      ::kill(writer, SIGKILL);
      ASSERT_EQ(waitpid(writer, &status, 0), writer);
    }

    TestSupport::CaptureFd err(2);
    m_engine->LoadLevel("Keep");
    const std::string report = err.Stop();
    ASSERT_NE(m_engine->GetGameSpace("First"), nullptr);
    EXPECT_EQ(m_engine->GetGameSpace("First")->GetObjectAt(0)->name, "old");
    EXPECT_EQ(Files(), old);
    EXPECT_EQ(Leftovers(m_dir.Path()), std::vector<std::string>{});
    EXPECT_NE(report.find("The save of content/data/levels/Keep.level was interrupted; it is rolled back"),
              std::string::npos)
        << report;
  }
}

TEST_F(SaveTest, SavesKilledAtRandomMomentsLeaveWholeFilesAndTheNextSaveCleansUp) {
  // Two versions of the level; a save killed at any moment leaves each file
  // as one of them, never a mix inside one file.
  AddSpace("First", std::string(3000, 'a'));
  AddSpace("Second", std::string(3000, 'b'));
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const auto first = Files();
  m_engine->GetGameSpace("First")->GetObjectAt(0)->name = std::string(5000, 'c');
  m_engine->GetGameSpace("Second")->GetObjectAt(0)->name = std::string(5000, 'd');
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  const auto second = Files();

  std::mt19937 random(12345);
  std::uniform_int_distribution<int> delay(0, 30000);  // microseconds: a few saves' time
  int killed = 0;
  int leftBehind = 0;
  for (int round = 0; round < 30; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(ready[0]);
      if (::write(ready[1], "r", 1) != 1) _exit(1);
      for (int i = 0;; ++i) {
        m_engine->GetGameSpace("First")->GetObjectAt(0)->name = std::string(i % 2 ? 3000 : 5000, i % 2 ? 'a' : 'c');
        m_engine->GetGameSpace("Second")->GetObjectAt(0)->name = std::string(i % 2 ? 3000 : 5000, i % 2 ? 'b' : 'd');
        m_engine->SaveLevel("Keep");
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status);
    for (const auto& [file, text] : Files()) {
      const bool whole = (first.count(file) && first.at(file) == text) || (second.count(file) && second.at(file) == text);
      EXPECT_TRUE(whole) << "round " << round << ": " << file;
    }
    leftBehind += !Leftovers(m_dir.Path()).empty();
  }
  EXPECT_EQ(killed, 30);
  EXPECT_GT(leftBehind, 0);  // some saves were killed half-way
  ASSERT_TRUE(m_engine->SaveLevel("Keep"));
  EXPECT_EQ(Leftovers(m_dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(Files(), second);
}
