// Saving a level loses nothing, through every program that saves one: `vtool
// level-roundtrip`, `vtool editor-drive` with a saving script, and the
// editor's Save Level with the game's own systems in this process, all on
// copies of game/. Each reads the level with every component kind the game
// makes and keeps what nothing can make (a script component, an entry
// nobody knows), so an untouched level saves byte for byte; a space that
// could not keep everything is not saved and its file stays as it was.
// Then the six arenas opened in the editor with the game's systems running
// two seconds of frames: saved untouched, every file as committed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/handle/HandleTable.h"
#include "TestSupport.h"
#include "editor/InGameEditor.h"
#include "editor/UiDriver.h"
#include "editor/UiHosts.h"
#include "main/EngineAssembly.h"

namespace fs = std::filesystem;

namespace {

const char* const kArenas[] = {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6"};

// A space with entries no program makes: a script component block (no
// kind has fewer creators), an entry no program knows, braces inside
// quoted texts; between them a component the game makes, all laid out as
// the writer lays them out.
const char* const kKeepSpace =
    "Keep\n"
    "GameObject\n"
    "{\n"
    "  name std::string \"Lamp\"\n"
    "  archetype std::string \"\"\n"
    "  Wobble\n"
    "  {\n"
    "    m_bTouched bool true\n"
    "  }\n"
    "  Levitate\n"
    "  {\n"
    "    m_offsetRange float 1.500000\n"
    "    m_speed float 6.000000\n"
    "  }\n"
    "  LuaComponent\n"
    "  {\n"
    "    m_scriptName std::string \"Spin } {\"\n"
    "  }\n"
    "}\n";

// Objects past what a space can hold: the last ones can be neither made
// nor kept, so the space must not be saved.
std::string BigSpace() {
  std::string text = "Big\n";
  for (int i = 0; i < HandleTable::kMaxEntries + 2; ++i)
    text += "GameObject\n{\n  name std::string \"O" + std::to_string(i) + "\"\n  archetype std::string \"\"\n}\n";
  return text;
}

const char* const kSaveScript =
    "menu Editor > Editor ON\n"
    "menu File > Save Level\n"
    "click \"Confirm Save Level\" \" Save \"\n"
    "frames 1\n";

// A copy of game/ with the levels "Keep" and "Big" added.
class GameCopy {
 public:
  GameCopy() {
    fs::copy(TestSupport::GameDir(), Path(), fs::copy_options::recursive);
    std::error_code error;
    fs::remove(Path() / "imgui.ini", error);
    Put("levels/Keep.level", "Keep\n");
    Put("spaces/Keep.space", kKeepSpace);
    Put("levels/Big.level", "Big\n");
    Put("spaces/Big.space", BigSpace());
    TestSupport::WriteFile(Path() / "save.txt", kSaveScript);
  }
  const fs::path& Path() const { return m_dir.Path(); }
  fs::path Data(const std::string& rel) const { return Path() / "content" / "data" / rel; }
  std::string Slurp(const std::string& rel) const { return TestSupport::ReadFile(Data(rel)); }
  void Put(const std::string& rel, const std::string& text) const { TestSupport::WriteFile(Data(rel), text); }

  // vtool's exit status and what it printed, run in the copy.
  int Vtool(const std::string& args, std::string* printed) const {
    const fs::path out = Path() / "out.txt";
    const std::string command = "cd '" + Path().string() + "' && SDL_AUDIODRIVER=dummy '" + VANTOREL_BINARY_DIR +
                                "/bin/vtool' " + args + " > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    *printed = TestSupport::ReadFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  TestSupport::TempDir m_dir;
};

// Empty when the texts are the same; otherwise where they first differ (a
// whole-file difference of long files would swamp the report).
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::istringstream left(a), right(b);
  std::string l, r;
  for (int line = 1;; ++line) {
    const bool moreLeft = static_cast<bool>(std::getline(left, l));
    const bool moreRight = static_cast<bool>(std::getline(right, r));
    if (!moreLeft || !moreRight || l != r)
      return "line " + std::to_string(line) + ": \"" + (moreLeft ? l : "(end)") + "\" against \"" +
             (moreRight ? r : "(end)") + "\"";
  }
}

// The committed text of a data file of the game.
std::string Committed(const std::string& rel) {
  return TestSupport::ReadFile(TestSupport::GameDir() / "content" / "data" / rel);
}

// The game's systems as StartEditor assembles them, without a window: the
// effects animated as in the game window, nothing drawn, the editor last
// and drawn on the null host. Runs in the working folder.
class EditorRun {
 public:
  EditorRun() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RegisterReflectedTypes();
    Editor::InGameEditor::ResetForTests();
    m_engine = new Engine();
    AssemblyOptions assembly;
    assembly.gameMode = false;
    assembly.window = false;
    assembly.audioOptional = true;
    assembly.graphics = AssemblyOptions::Graphics::CamerasAndEffects;
    AddGameSystems(*m_engine, assembly);
    m_host = std::make_unique<Editor::NullUiHost>();
    m_engine->AddSystem(new Editor::InGameEditor());
    StartGameEngine(*m_engine);
    m_ui = std::make_unique<Editor::UiDriver>(*m_host);
  }
  ~EditorRun() {
    m_ui.reset();
    m_host.reset();
    m_engine->Shutdown();
    delete m_engine;
    Editor::InGameEditor::ResetForTests();
  }
  EditorRun(const EditorRun&) = delete;
  EditorRun& operator=(const EditorRun&) = delete;

  void Step(const std::string& step) {
    std::string error;
    EXPECT_TRUE(m_ui->Step(step, &error)) << step << ": " << error;
  }
  // Engine frames of 1/60 s: every system updates, the editor's UI too.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      m_engine->Update();
      m_ui->Frames(1);
    }
  }

  Engine* m_engine = nullptr;
  std::unique_ptr<Editor::NullUiHost> m_host;
  std::unique_ptr<Editor::UiDriver> m_ui;
};

// "Save Level" of the level in the editor run in the copy.
void SaveInEditor(const GameCopy& copy, const std::string& level) {
  TestSupport::ScopedCwd cwd(copy.Path());
  EditorRun run;
  run.Step("menu Editor > Editor ON");
  run.Step("menu File > Open Level > " + level);
  EXPECT_EQ(run.m_engine->GetCurrentLevelName(), level);
  run.Step("menu File > Save Level");
  run.Step("click \"Confirm Save Level\" \" Save \"");
  run.m_ui->Frames(1);
}

// The file's identity: a save replaces a file by a new one.
ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(LevelFiles, EverySaveKeepsEveryBlockOrIsRefused) {
  struct Row {
    const char* what;
    const char* level;
    // Runs the save in the copy; what was printed.
    std::function<void(const GameCopy&, std::string* printed)> save;
  };
  auto vtool = [](const char* args) {
    return [args](const GameCopy& c, std::string* printed) { c.Vtool(args, printed); };
  };
  auto editor = [](const char* level) {
    return [level](const GameCopy& c, std::string*) { SaveInEditor(c, level); };
  };
  const Row rows[] = {
      {"vtool level-roundtrip, an arena", "Level1", vtool("level-roundtrip Level1 Copy1")},
      {"vtool level-roundtrip, kinds nothing makes", "Keep", vtool("level-roundtrip Keep Copy2")},
      {"vtool level-roundtrip, a space too big to read whole", "Big", vtool("level-roundtrip Big Copy3")},
      {"vtool editor-drive, an arena", "Level1", vtool("editor-drive Level1 save.txt")},
      {"vtool editor-drive, kinds nothing makes", "Keep", vtool("editor-drive Keep save.txt")},
      {"vtool editor-drive, a space too big to read whole", "Big", vtool("editor-drive Big save.txt")},
      {"the editor's Save Level, kinds nothing makes", "Keep", editor("Keep")},
      {"the editor's Save Level, a space too big to read whole", "Big", editor("Big")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GameCopy copy;
    const fs::path space = copy.Data("spaces/" + std::string(row.level) + ".space");
    const std::string before = TestSupport::ReadFile(space);
    const ino_t file = Inode(space);
    std::string printed;
    TestSupport::CaptureFd err(2);
    row.save(copy, &printed);
    printed = err.Stop() + printed;
    const std::string shown = printed.substr(0, 4000);
    // Every block kept, byte for byte (nothing was edited), or the save
    // refused with the report naming what the space lacks, the file as it
    // was.
    EXPECT_EQ(FirstDifference(TestSupport::ReadFile(space), before), "") << shown;
    if (std::string(row.level) == "Big") {
      EXPECT_EQ(Inode(space), file) << shown;
      EXPECT_NE(printed.find("Space Big was read without"), std::string::npos) << shown;
    } else {
      EXPECT_NE(Inode(space), file) << "not saved\n" << shown;
    }
  }
}

// A save never replaces another level's space file, by either way in: the
// editor making a space named like it, or a space file copied under a new
// name whose first line still names the space it was copied from. Each
// run says why it did not save, and the arenas' files stay as committed.
TEST(LevelFiles, NoSaveReplacesAnotherLevelsSpaceFile) {
  struct Row {
    const char* what;
    const char* args;
    int status;  // every step passed (Sample saved); the level not saved
    const char* said;
  };
  const Row rows[] = {
      {"the editor's Create Space of an arena's space name in Sample, then Save Level",
       "editor-drive Sample create.txt", 0,
       "Level1\\\" would replace content/data/spaces/Level1.space, which this level did not read; choose "
       "another name\" ok"},
      {"a copy of Level2.space as the level Variant, saved back",
       "level-roundtrip Variant Variant", 1,
       "Failed to save a level? content/data/levels/Variant.level: space Level2 would replace "
       "content/data/spaces/Level2.space, which this level did not read (the space was read from "
       "content/data/spaces/Variant.space); nothing is saved"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GameCopy copy;
    TestSupport::WriteFile(copy.Path() / "create.txt",
                           "menu Editor > Editor ON\n"
                           "click \"Factory\" \" Create Space \"\n"
                           "click \" Create Space \" \"##SpaceName\"\n"
                           "type \"Level1\"\n"
                           "click \" Create Space \" \" Create \"\n"
                           "menu File > Save Level\n"
                           "click \"Confirm Save Level\" \" Save \"\n"
                           "frames 1\n"
                           "expect \" Create Space \" \"Space \\\"Level1\\\" would replace "
                           "content/data/spaces/Level1.space, which this level did not read; choose another "
                           "name\"\n");
    std::string variant = copy.Slurp("spaces/Level2.space");
    const std::string speed = "m_speed float 0.500000";
    ASSERT_NE(variant.find(speed), std::string::npos);
    variant.replace(variant.find(speed), speed.size(), "m_speed float 0.750000");
    copy.Put("spaces/Variant.space", variant);
    copy.Put("levels/Variant.level", "Variant\n");

    std::string printed;
    EXPECT_EQ(copy.Vtool(row.args, &printed), row.status) << printed.substr(0, 4000);
    EXPECT_NE(printed.find(row.said), std::string::npos) << printed.substr(0, 4000);
    for (const char* rel : {"spaces/Level1.space", "spaces/Level2.space", "levels/Level1.level", "levels/Level2.level"})
      EXPECT_EQ(FirstDifference(copy.Slurp(rel), Committed(rel)), "") << rel;
    EXPECT_EQ(copy.Slurp("spaces/Variant.space"), variant);
    EXPECT_EQ(copy.Slurp("levels/Variant.level"), "Variant\n");
  }
}

// What a designer does first with a level tool, as its help says: from a
// copy of game/, every arena saved under a new name keeps its space file
// as committed, and the new level lists the same spaces.
TEST(LevelFiles, LevelRoundtripOfEachArenaLeavesItsFilesAsCommitted) {
  GameCopy copy;
  for (const char* arena : kArenas) {
    SCOPED_TRACE(arena);
    std::string printed;
    ASSERT_EQ(copy.Vtool(std::string("level-roundtrip ") + arena + " Copy" + arena, &printed), 0) << printed;
    EXPECT_NE(printed.find(std::string("saved ") + arena + " as Copy" + arena), std::string::npos) << printed;
    EXPECT_EQ(FirstDifference(copy.Slurp(std::string("spaces/") + arena + ".space"),
                              Committed(std::string("spaces/") + arena + ".space")),
              "");
    EXPECT_EQ(copy.Slurp(std::string("levels/Copy") + arena + ".level"),
              Committed(std::string("levels/") + arena + ".level"));
    EXPECT_EQ(printed.find("can be made"), std::string::npos) << printed;
  }
}

// With the editor on, the level holds still as it was authored (physics,
// effects and game rules alike), so a save with no edit changes no file.
TEST(LevelFiles, EachArenaOpenedInTheEditorSavesAsCommittedAfterTwoSeconds) {
  GameCopy copy;
  TestSupport::ScopedCwd cwd(copy.Path());
  EditorRun run;
  run.Step("menu Editor > Editor ON");
  for (const char* arena : kArenas) {
    SCOPED_TRACE(arena);
    run.Step(std::string("menu File > Open Level > ") + arena);
    ASSERT_EQ(run.m_engine->GetCurrentLevelName(), arena);
    run.Frames(120);
    const ino_t file = Inode(copy.Data(std::string("spaces/") + arena + ".space"));
    run.Step("menu File > Save Level");
    run.Step("click \"Confirm Save Level\" \" Save \"");
    run.m_ui->Frames(1);
    EXPECT_NE(Inode(copy.Data(std::string("spaces/") + arena + ".space")), file) << "not saved";
    for (const std::string& rel : {std::string("levels/") + arena + ".level", std::string("spaces/") + arena + ".space"})
      EXPECT_EQ(FirstDifference(copy.Slurp(rel), Committed(rel)), "") << rel;
  }
}

}  // namespace
