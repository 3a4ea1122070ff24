// A save killed between its renames leaves a level half new and half old,
// with its journal beside the files. Whatever program reads the level next
// rolls that save back before it reads: the level tools, the editor's
// tools, the headless game and the game itself, each on a copy of game/.
// Afterwards every file is the old version, no journal is left, and what
// the program showed or saved was the old version.
//
// The save is killed by this program's own rename(), which passes through
// to the system until a child that saves arms it (the engine calls it as it
// would any C library function); kept apart so no other test runs over it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../menus/GameProcess.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "TestSupport.h"
#include "main/EngineAssembly.h"

namespace {

int g_killAtRename = 0;  // the rename of the save that is not reached (0: none)
int g_renames = 0;

}  // namespace

extern "C" int rename(const char* from, const char* to) noexcept {
  if (g_killAtRename > 0 && ++g_renames == g_killAtRename) ::raise(SIGKILL);
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

namespace fs = std::filesystem;

// A level of two arenas' spaces: its save replaces spaces/Level1.space
// (rename 1), spaces/Level2.space (2) and levels/Pair.level (3).
const char* const kPair = "Level1\nLevel2\n";
const char* const kEdited = "EditedBeforeTheCrash";

const char* const kSaveScript =
    "menu Editor > Editor ON\n"
    "menu File > Save Level\n"
    "click \"Confirm Save Level\" \" Save \"\n"
    "frames 1\n";

bool IsSideFile(const std::string& name) {
  return name.find(".tmp.") != std::string::npos || name.find(".bak.") != std::string::npos ||
         name.find(".log.") != std::string::npos;
}

// The level and space files of a run folder by name; side files apart.
std::map<std::string, std::string> DataFiles(const fs::path& run, std::vector<std::string>* sideFiles = nullptr) {
  std::map<std::string, std::string> files;
  for (const char* folder : {"levels", "spaces"}) {
    for (const auto& entry : fs::directory_iterator(run / "content" / "data" / folder)) {
      const std::string name = entry.path().filename().string();
      if (IsSideFile(name)) {
        if (sideFiles) sideFiles->push_back(std::string(folder) + "/" + name);
      } else {
        files[std::string(folder) + "/" + name] = TestSupport::ReadFile(entry.path());
      }
    }
  }
  return files;
}

// Prepares the run folder (a copy of game/) with the level Pair, then saves
// Pair with the first object of each space renamed, in a child that is
// killed at the save's second rename: Level1.space is the new version,
// Level2.space and Pair.level the old. Returns the files as they were before.
std::map<std::string, std::string> KillASaveIn(const fs::path& run) {
  TestSupport::WriteFile(run / "content/data/levels/Pair.level", kPair);
  const std::map<std::string, std::string> before = DataFiles(run);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (::chdir(run.c_str()) != 0) _exit(2);
    RegisterReflectedTypes();
    Engine engine;
    AddGameSystems(engine, AssemblyOptions::ForLevelFiles());
    engine.LoadLevel("Pair");
    if (engine.GetGameSpaces().size() != 2) _exit(3);
    for (GameSpace* space : engine.GetGameSpaces()) space->GetObjectAt(0)->name = kEdited;
    g_killAtRename = 2;
    engine.SaveLevel("Pair");
    _exit(4);  // not reached
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child ended with " << status;
  std::vector<std::string> sideFiles;
  const std::map<std::string, std::string> killed = DataFiles(run, &sideFiles);
  EXPECT_NE(killed.at("spaces/Level1.space"), before.at("spaces/Level1.space")) << "Level1.space not replaced";
  EXPECT_EQ(killed.at("spaces/Level2.space"), before.at("spaces/Level2.space"));
  EXPECT_FALSE(sideFiles.empty());
  return before;
}

// What every next program must leave: the old files, nothing beside them.
void ExpectRolledBack(const fs::path& run, const std::map<std::string, std::string>& before,
                      const std::string& printed) {
  std::vector<std::string> sideFiles;
  const std::map<std::string, std::string> after = DataFiles(run, &sideFiles);
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [file, text] : before) {
    auto it = after.find(file);
    ASSERT_NE(it, after.end()) << file << " is gone";
    EXPECT_TRUE(it->second == text) << file << " is not the version before the killed save";
  }
  EXPECT_EQ(sideFiles, std::vector<std::string>{});
  EXPECT_NE(printed.find("The save of content/data/levels/Pair.level was interrupted; it is rolled back"),
            std::string::npos)
      << printed.substr(0, 4000);
}

TEST(KilledSave, EveryToolRollsItBackBeforeItReadsTheLevel) {
  struct Row {
    const char* what;
    std::string args;
  };
  const Row rows[] = {
      {"vtool level-roundtrip", "level-roundtrip Pair Pair"},
      {"vtool editor-drive, saving", "editor-drive Pair save.txt"},
      {"vtool level-dump", "level-dump Pair"},
      {"vtool editor-snapshot", "editor-snapshot Pair shot.png"},
      {"vtool run", "run Pair --frames 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestSupport::TempDir dir;
    fs::copy(TestSupport::GameDir(), dir.Path(), fs::copy_options::recursive);
    TestSupport::WriteFile(dir.Path() / "save.txt", kSaveScript);
    const std::map<std::string, std::string> before = KillASaveIn(dir.Path());

    const std::string command = "cd '" + dir.Path().string() + "' && SDL_AUDIODRIVER=dummy '" +
                                VANTOREL_BINARY_DIR + "/bin/vtool' " + row.args + " 2>&1";
    int status = -1;
    const std::string printed = TestSupport::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << printed.substr(0, 4000);
    // What it read, showed or saved was the old version.
    EXPECT_EQ(printed.find(kEdited), std::string::npos) << printed.substr(0, 4000);
    ExpectRolledBack(dir.Path(), before, printed);
  }
}

TEST(KilledSave, TheGameRollsItBackAsItStarts) {
  menutest::VirtualScreen screen("1366x768");
  if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  menutest::GameProcess game("killed-save");
  const std::map<std::string, std::string> before = KillASaveIn(game.RunFolder());
  game.Launch(screen.Display());
  // The sanitizer build starts slowly on a busy machine.
  const auto end = menutest::Clock::now() + std::chrono::seconds(180);
  while (game.Errors().find("was interrupted; it is rolled back") == std::string::npos &&
         menutest::Clock::now() < end && !game.Exited())
    usleep(100000);
  ASSERT_FALSE(game.Exited()) << game.Errors();
  kill(game.Pid(), SIGTERM);
  game.WaitForExit(120000);
  ExpectRolledBack(game.RunFolder(), before, game.Errors());
}

}  // namespace
