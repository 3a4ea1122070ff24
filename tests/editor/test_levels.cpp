// The level dialogs: names refused with a reason, levels never lost,
// saving all-or-nothing, and a save writing exactly the level it showed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "EditorFixture.h"
#include "editor/GraphicsLinks.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"

namespace fs = std::filesystem;

namespace edtest {
namespace {

// Runs the steps in a child process under the restriction; true when the
// child's steps all held.
bool InChild(const std::function<void()>& restrict, const std::function<bool()>& steps) {
  // Anything still in the stdio buffers is written out before the fork; otherwise the child would
  // inherit a copy of it and could print it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The restriction is applied in the child alone, because dropped rights or a lowered hard
    // limit cannot simply be taken back and would hamper the tests that follow.
    restrict();
    // Only the exit code carries the verdict to the parent; levels, names and dialogs the child
    // changed exist in its own memory. _exit also skips destructors and exit handlers, so the
    // child does not tear down the fixture the parent is still using.
    _exit(steps() ? 0 : 1);
  }
  // The start value -1 does not read as a normal exit, so a wait that fails and leaves status
  // alone gives false. A child killed by a signal counts as a failure too.
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Root ignores permission bits, so a test run as root has to give up that identity before a
// read-only folder can refuse it anything. The group goes first, since after setuid the process
// may no longer change it. A failed drop exits with 99, which InChild reports as false. Any other
// user keeps its identity, as the bits already apply to it.
void DropToNobody() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
}

// After the identity change the child counts as "other" on these folders. It needs the execute bit
// on each folder of the path to get through to the one under test; without it, steps would fail on
// the way there and not at the write. The bits are added, so existing ones stay.
void LetNobodyIn(const fs::path& run) {
  for (const fs::path& p : {run, run / "content", run / "content" / "data"})
    fs::permissions(p, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
}

// The given bits replace the old ones, which takes write permission from everybody. In a folder
// without it no entry can be created, renamed or removed, while reading still works. Callers undo
// this by adding owner_all.
void ReadOnly(const fs::path& folder) {
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
}

// Fixture for tests that compare the disk before and after a dialog. BuildA leaves the level in
// memory different from its files, so a save that should not have happened shows up as a changed
// file.
class LevelDialogTest : public EditorTest {
 public:
  // Level "A": space "Main" with a crate, saved, loaded, editor on.
  void BuildA() {
    // The order matters: the level is saved while the object is still called "Crate" and renamed
    // last, so Main.space on disk lacks the name "Changed" until something saves again.
    GameSpace* space = AddSpace("Main");
    AddObject(space, "Crate", float4(1, 2, 3, 0));
    ASSERT_TRUE(m_engine->SaveLevel("A"));
    // Two names are taken in different ways: "Old" by a regular level file listing the space Main,
    // "Dir" by a folder standing where a level file would go.
    Put("levels/Old.level", "Main\n");
    fs::create_directories(Data("levels/Dir.level"));
    m_engine->SetCurrentLevelName("A");
    StartEditorOn();
    // Something the next save would write differently.
    space->GetObjectAt(0)->SetName("Changed");
  }
  std::string Level() const { return m_engine->GetCurrentLevelName(); }
  std::vector<std::string> SpaceNames() const {
    std::vector<std::string> names;
    for (GameSpace* space : m_engine->GetGameSpaces()) names.push_back(space->GetName());
    return names;
  }
};

TEST_F(LevelDialogTest, NewLevelRefusesNamesAndNeverLosesALevel) {
  BuildA();
  // The last field picks how a row runs. False runs the steps in this process; true makes the
  // levels folder read-only and runs them in a child, because "Fresh" is a valid, free name that
  // can fail only at the file system.
  const struct {
    const char* name;
    const char* message;
    bool readOnlyLevels;
  } rows[] = {
      {"", "Not a valid level name: \"\"", false},
      {"   ", "Not a valid level name: \"   \"", false},
      {"../x", "Not a valid level name: \"../x\"", false},
      {"a/b", "Not a valid level name: \"a/b\"", false},
      {"a\\b", "Not a valid level name: \"a\\b\"", false},
      {"Old", "Level \"Old\" exists already; open it with File > Open Level", false},
      {"Dir", "Level \"Dir\" exists already; open it with File > Open Level", false},
      {"Fresh", "Could not create level \"Fresh\"", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("name \"") + row.name + "\"");
    const auto before = Snapshot();
    // The steps return a bool and use no assertions of their own, so the same lambda can run here
    // or in a child, where only the exit code gets back. The level name and spaces are checked
    // inside for that reason: the parent cannot see the child's copies.
    auto steps = [&] {
      Menu("File > New Level");
      Fill("Level Name", "##NewLevelName", row.name);
      Click("Level Name", " Create ");
      return Shows("Level Name", row.message) && Level() == "A" &&
             SpaceNames() == std::vector<std::string>{"Main"};
    };
    if (row.readOnlyLevels) {
      LetNobodyIn(m_dir.Path());
      ReadOnly(Data("levels"));
      // Descriptor 2 is captured before the fork, so the child inherits the redirection and its
      // error output lands in the capture as well.
      TestSupport::CaptureFd err(2);
      EXPECT_TRUE(InChild(DropToNobody, steps));
      err.Stop();
      // Write permission comes back before the snapshot below, so this process can again create
      // and delete entries in the folder.
      fs::permissions(Data("levels"), fs::perms::owner_all, fs::perm_options::add);
    } else {
      EXPECT_TRUE(steps());
      // Cancel is needed in this branch only. In the other one the dialog was opened in the child
      // and ended with it, so there is nothing to close here.
      Click("Level Name", " Cancel ");
      Frames(1);
      EXPECT_FALSE(Drawn("Level Name"));
    }
    // A refused name must leave the files byte for byte as they were, with no temporary file left
    // behind. This also means each row starts from the same state as the first.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    EXPECT_EQ(Level(), "A");
    EXPECT_EQ(SpaceNames(), std::vector<std::string>{"Main"});
  }
}

TEST_F(LevelDialogTest, NewLevelMakesAnEmptyLevelEmptiesTheSelectionAndResetsTheCamera) {
  // A static can be used by a lambda without a capture. It is set to 0 by hand because its
  // initialiser runs once per process, while the test may be repeated.
  static int resets = 0;
  resets = 0;
  Editor::Graphics().ResetCameraOrientation = [] { ++resets; };
  BuildA();
  // Without a selected object at this point, the null checks after the creation would hold even if
  // New Level never touched the selection.
  ASSERT_NE(Editor::SelectedObject(), nullptr);
  Menu("File > New Level");
  Fill("Level Name", "##NewLevelName", "Fresh");
  Click("Level Name", " Create ");
  Frames(1);
  EXPECT_FALSE(Drawn("Level Name"));
  EXPECT_TRUE(fs::is_regular_file(Data("levels/Fresh.level")));
  // A level file lists its spaces by name, one to a line, so a level without spaces is an empty
  // file.
  EXPECT_EQ(Slurp("levels/Fresh.level"), "");
  EXPECT_EQ(Level(), "Fresh");
  EXPECT_TRUE(m_engine->GetGameSpaces().empty());
  EXPECT_EQ(Editor::SelectedObject(), nullptr);
  EXPECT_EQ(Editor::SelectedSpace(), nullptr);
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(Shows("Hierarchy", "Fresh"));

  // A typed "X.level" is kept as the name and written once.
  Menu("File > New Level");
  // The suffix is not doubled: the file is X.level, not X.level.level, while the current name
  // keeps the suffix as typed. The Open Level menu lists the same file as "X".
  Fill("Level Name", "##NewLevelName", "X.level");
  Click("Level Name", " Create ");
  EXPECT_EQ(Level(), "X.level");
  EXPECT_TRUE(fs::is_regular_file(Data("levels/X.level")));
  Menu("File > Open Level");
  EXPECT_TRUE(m_ui->Probe().FindInMenus("X") != nullptr);
  EXPECT_TRUE(m_ui->Probe().FindInMenus("Fresh") != nullptr);
  Dismiss();
  // The graphics links are shared by the whole process, so the counting callback is replaced with
  // default links before other tests run.
  Editor::Graphics() = Editor::GraphicsLinks();
}

TEST_F(LevelDialogTest, SaveAsRefusesNamesAndConfirmsAReplacement) {
  BuildA();
  const auto before = Snapshot();
  // A refused name has to stop in the first dialog: the message appears there and the confirmation
  // never opens.
  for (const char* name : {"../x", ""}) {
    SCOPED_TRACE(name);
    Menu("File > Save As..");
    Fill("Level Name", "##SaveAsName", name);
    Click("Level Name", " Save ");
    EXPECT_TRUE(Shows("Level Name", std::string("Not a valid level name: \"") + name + "\""));
    EXPECT_FALSE(Drawn("Confirm Save Level"));
    Click("Level Name", " Cancel ");
    EXPECT_EQ(Snapshot(), before);
  }

  // An existing level: the confirmation says it will be replaced; Cancel
  // leaves it, Save replaces it.
  Menu("File > Save As..");
  Fill("Level Name", "##SaveAsName", "Old");
  Click("Level Name", " Save ");
  EXPECT_TRUE(Shows("Confirm Save Level", "Level: Old"));
  EXPECT_TRUE(Shows("Confirm Save Level", "(replaces the saved level)"));
  Click("Confirm Save Level", " Cancel ");
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});

  Menu("File > Save As..");
  // No name is typed this time: the field still holds "Old" from the cancelled attempt, and the
  // confirmation acts on that.
  Click("Level Name", " Save ");
  Click("Confirm Save Level", " Save ");
  Frames(1);
  EXPECT_FALSE(Drawn("Confirm Save Level"));
  // Old.level reads the same before and after, since both versions list just Main. The write is
  // proved by the space file instead, which now contains the new object name "Changed". Both
  // levels refer to that one Main.space, yet A.level itself stays untouched.
  EXPECT_EQ(Slurp("levels/Old.level"), "Main\n");
  EXPECT_NE(Slurp("spaces/Main.space"), before.at("content/data/spaces/Main.space"));
  EXPECT_NE(Slurp("spaces/Main.space").find("\"Changed\""), std::string::npos);
  EXPECT_EQ(Slurp("levels/A.level"), before.at("content/data/levels/A.level"));
  EXPECT_EQ(Level(), "A");  // Save As does not rename the current level
}

// New Level and Save As share their title, not their window: opened
// together, each stands whole in a window of its own, apart from the
// other, and each keeps its own name and buttons.
TEST_F(LevelDialogTest, NewLevelAndSaveAsOpenTogetherInWindowsOfTheirOwn) {
  BuildA();
  Menu("File > New Level");
  Menu("File > Save As..");
  Frames(2);
  // No frame is run between here and the last use of items, so the rectangles and labels compared
  // below all belong to one picture.
  const std::vector<Editor::ProbeItem>& items = m_ui->Probe().Items();
  std::vector<Editor::ProbeItem> windows;
  for (const Editor::ProbeItem& item : items)
    if (item.window == "Level Name" && item.kind == "window") windows.push_back(item);
  // A fatal check, because the code below indexes windows[0] and windows[1].
  ASSERT_EQ(windows.size(), 2u);
  // Two rectangles are apart when on some axis one ends before the other begins. Touching edges
  // count as apart: x ranges 0 to 100 and 100 to 200 pass, as 100 <= 100.
  const bool apart = windows[0].max.x <= windows[1].min.x || windows[1].max.x <= windows[0].min.x ||
                     windows[0].max.y <= windows[1].min.y || windows[1].max.y <= windows[0].min.y;
  EXPECT_TRUE(apart);
  // Every control lies whole inside one of the two windows; each window
  // holds one field and its two buttons.
  std::vector<std::vector<std::string>> held(2);
  for (const Editor::ProbeItem& item : items) {
    if (item.window != "Level Name" || item.kind == "window") continue;
    // It stays -1 when an item sticks out of both windows, which the assertion reports as cut off.
    // As the windows are apart, a control with any extent fits into one at most.
    int inside = -1;
    for (int w = 0; w < 2; ++w)
      if (item.min.x >= windows[w].min.x && item.max.x <= windows[w].max.x && item.min.y >= windows[w].min.y &&
          item.max.y <= windows[w].max.y)
        inside = w;
    ASSERT_GE(inside, 0) << item.kind << " \"" << item.label << "\" is cut off";
    EXPECT_TRUE(item.visible) << item.label;
    held[inside].push_back(item.label);
  }
  // Sorting makes the comparison independent of the order in which the probe lists the controls.
  // In byte order a space comes before '#', and '#' before 'E', which gives the order of the
  // expected lists. Window 0 has to be New Level, the one opened first.
  std::sort(held[0].begin(), held[0].end());
  std::sort(held[1].begin(), held[1].end());
  EXPECT_EQ(held[0], (std::vector<std::string>{" Cancel ", " Create ", "##NewLevelName", "Enter Level name:"}));
  EXPECT_EQ(held[1], (std::vector<std::string>{" Cancel ", " Save ", "##SaveAsName", "Enter Level name:"}));

  // Each works on its own: New Level makes "Fresh", Save As stays open with
  // its name.
  Fill("Level Name", "##SaveAsName", "Kept");
  Fill("Level Name", "##NewLevelName", "Fresh");
  Click("Level Name", " Create ");
  Frames(1);
  EXPECT_EQ(Level(), "Fresh");
  EXPECT_TRUE(Shows("Level Name", "##SaveAsName = Kept"));
  EXPECT_EQ(m_ui->Find("Level Name", "##NewLevelName"), nullptr);
}

TEST_F(LevelDialogTest, AFailedSaveSaysSoAndLeavesEveryFileAsItWas) {
  BuildA();
  // Each row breaks the save in another way. An empty function object tests as false and means
  // there is nothing to do; a set restrict sends the save into a child, where it ends with the
  // process.
  const struct {
    const char* what;
    const char* target;  // empty: "Save Level" (the current level)
    std::function<void(LevelDialogTest&)> setup;
    std::function<void()> restrict;  // set: the save runs in a child
    std::function<void(LevelDialogTest&)> undo;
  } rows[] = {
      {"a read-only spaces folder", "",
       [](LevelDialogTest& t) {
         LetNobodyIn(t.m_dir.Path());
         ReadOnly(t.Data("spaces"));
       },
       DropToNobody,
       [](LevelDialogTest& t) {
         fs::permissions(t.Data("spaces"), fs::perms::owner_all, fs::perm_options::add);
       }},
      {"a folder where the space file belongs", "",
       [](LevelDialogTest& t) {
         // A regular file cannot be renamed over a folder, so the save cannot put its space file
         // in place. The real file waits under main.keep. The undo has to remove the folder first,
         // as the file could not be moved back onto it.
         fs::rename(t.Data("spaces/Main.space"), t.Data("main.keep"));
         fs::create_directories(t.Data("spaces/Main.space"));
       },
       nullptr,
       [](LevelDialogTest& t) {
         fs::remove(t.Data("spaces/Main.space"));
         fs::rename(t.Data("main.keep"), t.Data("spaces/Main.space"));
       }},
      {"a folder where the level file belongs", "Dir", nullptr, nullptr, nullptr},
      {"writes failing mid-file", "",
       nullptr,
       [] {
         // By default SIGXFSZ kills a process that writes past its file size limit. Ignored, the
         // write fails with an error instead, so the save's own error handling is exercised. With
         // a limit of 200 bytes, a longer file fails after its beginning has been written.
         signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit = {200, 200};
         setrlimit(RLIMIT_FSIZE, &limit);
       },
       nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.setup) row.setup(*this);
    // Taken after setup, which may itself move files, so that only the save can cause a
    // difference.
    const auto before = Snapshot();
    // An empty target stands for the current level, so the messages are expected to name "A"; the
    // "Dir" row expects "Dir". In that row the space file could be written and only the level file
    // cannot, so it checks that neither changes.
    const std::string target = *row.target ? row.target : "A";
    auto steps = [&] {
      if (*row.target) {
        Menu("File > Save As..");
        Fill("Level Name", "##SaveAsName", row.target);
        Click("Level Name", " Save ");
      } else {
        Menu("File > Save Level");
      }
      if (!Shows("Confirm Save Level", "Level: " + target)) return false;
      Click("Confirm Save Level", " Save ");
      return Shows("Confirm Save Level",
                   "Could not save level \"" + target + "\"; the files on disk are unchanged.");
    };
    TestSupport::CaptureFd err(2);
    if (row.restrict) {
      EXPECT_TRUE(InChild(row.restrict, steps));
    } else {
      EXPECT_TRUE(steps());
      Click("Confirm Save Level", " Cancel ");
    }
    err.Stop();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    EXPECT_EQ(Level(), "A");
    // Undone only after the checks, and before the next row, which needs a writable spaces folder
    // and the real Main.space.
    if (row.undo) row.undo(*this);
  }
}

// The factory's side of New Level: false, with the current spaces and name
// kept, when no level file can be made at the name.
TEST_F(LevelDialogTest, NewLevelFailsWithoutTouchingTheCurrentLevel) {
  AddObject(AddSpace("Main"), "Crate");
  m_engine->SetCurrentLevelName("A");
  fs::create_directories(Data("levels/Dir.level"));
  TestSupport::CaptureFd err(2);
  EXPECT_FALSE(m_engine->NewLevel("../up"));
  EXPECT_FALSE(m_engine->NewLevel("Dir"));
  // With the folder moved away, "Fresh" is a valid and unused name whose file still cannot be
  // created. Moving the folder back lets the same name succeed further down, so the earlier
  // failures did not block it.
  fs::rename(Data("levels"), Data("gone"));
  EXPECT_FALSE(m_engine->NewLevel("Fresh"));
  fs::rename(Data("gone"), Data("levels"));
  EXPECT_NE(err.Stop().find("Failed to save a level? content/data/levels/Fresh.level"), std::string::npos);
  EXPECT_EQ(Level(), "A");
  EXPECT_EQ(SpaceNames(), std::vector<std::string>{"Main"});
  EXPECT_TRUE(m_engine->NewLevel("Fresh"));
  EXPECT_TRUE(m_engine->GetGameSpaces().empty());
  EXPECT_EQ(Level(), "Fresh");
}

TEST_F(LevelDialogTest, SaveLevelWithoutACurrentNameAsksForOne) {
  AddObject(AddSpace("Main"), "Crate");
  StartEditorOn();
  ASSERT_EQ(Level(), "");
  Menu("File > Save Level");
  Frames(1);
  EXPECT_TRUE(Drawn("Level Name"));
  // The title alone would not tell the two name dialogs apart; the field label shows that this is
  // the Save As one.
  EXPECT_TRUE(Shows("Level Name", "##SaveAsName"));
  EXPECT_FALSE(Drawn("Confirm Save Level"));
}

TEST_F(LevelDialogTest, ConfirmSaveWritesTheLevelItShowedWhenOpened) {
  BuildA();
  // A stays the current level throughout. Its file is kept for comparison because a redirected
  // save would go there instead of to B.
  const std::string a = Slurp("levels/A.level");
  Menu("File > Save As..");
  Fill("Level Name", "##SaveAsName", "B");
  Click("Level Name", " Save ");
  EXPECT_TRUE(Shows("Confirm Save Level", "Level: B"));
  // Opening the File menu in between used to redirect the save.
  Click("##MainMenuBar", "File");
  Dismiss();
  Click("Confirm Save Level", " Save ");
  EXPECT_TRUE(fs::is_regular_file(Data("levels/B.level")));
  EXPECT_EQ(Slurp("levels/B.level"), "Main\n");
  EXPECT_EQ(Slurp("levels/A.level"), a);
}

// "Confirm Save Level" belongs to the level that was loaded when it opened:
// once another level is made or opened, it closes, and " Save " can no
// longer write the new level's spaces under the old level's name.
TEST_F(LevelDialogTest, ALevelChangeClosesTheSaveDialog) {
  BuildA();
  Put("levels/Other.level", "Side\n");
  Put("spaces/Side.space", "Side\n");
  const struct {
    const char* what;
    std::function<void(LevelDialogTest&)> change;
  } rows[] = {
      {"File > New Level",
       [](LevelDialogTest& t) {
         t.Menu("File > New Level");
         t.Fill("Level Name", "##NewLevelName", "Fresh");
         t.Click("Level Name", " Create ");
       }},
      {"File > Open Level > Other", [](LevelDialogTest& t) { t.Menu("File > Open Level > Other"); }},
  };
  const std::string level = Slurp("levels/A.level");
  const std::string space = Slurp("spaces/Main.space");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from the same two files and loads A anew, because the previous row left
    // another level open. Loading also drops the unsaved rename made by BuildA.
    Put("levels/A.level", level);
    Put("spaces/Main.space", space);
    Menu("File > Open Level > A");
    ASSERT_EQ(SpaceNames(), std::vector<std::string>{"Main"});
    // An edit the save would write.
    m_engine->GetGameSpaces()[0]->GetObjectAt(0)->SetName("Edited");
    Menu("File > Save Level");
    ASSERT_TRUE(Shows("Confirm Save Level", "Level: A"));
    row.change(*this);
    Frames(1);
    EXPECT_FALSE(Drawn("Confirm Save Level"));
    // Should the dialog still be there, pressing its button turns the mistake into a visible one:
    // the file comparisons below then show what the save would have overwritten.
    if (Drawn("Confirm Save Level")) Click("Confirm Save Level", " Save ");
    EXPECT_EQ(Slurp("levels/A.level"), level);
    EXPECT_EQ(Slurp("spaces/Main.space"), space);
  }
}

// A level of two spaces with every landed kind: saved through the menu,
// opened again through the menu, the same objects and values in order,
// saved again byte for byte.
TEST_F(LevelDialogTest, SavedLevelsOpenWithTheSameObjectsAndSaveIdentically) {
  GameSpace* first = AddSpace("First");
  GameSpace* second = AddSpace("Second");
  Core::GameObject* crate = AddObject(first, "Crate", float4(1, 2, 3, 0));
  crate->archetype = "CrateType";
  // Handles are kept for objects that get more than one component, and the object is looked up
  // again for each further Attach, since pooled storage may move and leave an old pointer behind.
  const Handle crateHandle = crate->m_handle;
  static_cast<Physics::BoxCollider*>(Attach(crate, EComponent::BoxCollider))->m_Box.m_HalfExtents =
      float4(1, 2, 3, 0);
  auto* body = static_cast<Physics::RigidBody*>(Attach(first->GetGameObject(crateHandle), EComponent::RigidBody));
  body->m_State = Physics::kDynamic;
  body->m_bGhost = true;
  Attach(first->GetGameObject(crateHandle), EComponent::GravityEffect);
  Core::GameObject* ball = AddObject(second, "Ball", float4(-1, 5, 0, 0));
  const Handle ballHandle = ball->m_handle;
  static_cast<Physics::SphereCollider*>(Attach(ball, EComponent::SphereCollider))->m_Sphere.m_fRadius = 2.5f;
  Attach(second->GetGameObject(ballHandle), EComponent::DragEffect);
  Core::GameObject* pill = AddObject(second, "Pill");
  static_cast<Physics::CapsuleCollider*>(Attach(pill, EComponent::CapsuleCollider))->m_Capsule.m_fRadius = 0.25f;
  m_engine->SetCurrentLevelName("A");
  StartEditorOn();

  Menu("File > Save Level");
  Click("Confirm Save Level", " Save ");
  ASSERT_TRUE(fs::is_regular_file(Data("levels/A.level")));
  const auto saved = Snapshot();

  // Keep copies of what was saved, then open the level again.
  std::vector<std::pair<std::string, std::string>> objects;
  for (GameSpace* space : m_engine->GetGameSpaces())
    for (int i = 0; i < space->GetObjectCount(); ++i)
      objects.push_back({space->GetName(), space->GetObjectAt(i)->name});
  // The copies live in a space the engine does not list, so opening the level does not replace
  // them. They are remembered by handle because creating further copies may move the earlier ones.
  GameSpace scratch;
  std::vector<Handle> kept;
  for (GameSpace* space : m_engine->GetGameSpaces())
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* copy = scratch.CreateEmptyObject();
      kept.push_back(copy->m_handle);
      copy->CopyFrom(space->GetObjectAt(i));
    }

  Menu("File > Open Level > A");
  std::vector<std::pair<std::string, std::string>> reloaded;
  // Counts objects across all spaces without restarting, matching the order in which kept was
  // filled; with two objects in First, the first one of Second would be number 2.
  size_t n = 0;
  for (GameSpace* space : m_engine->GetGameSpaces())
    for (int i = 0; i < space->GetObjectCount(); ++i, ++n) {
      Core::GameObject* object = space->GetObjectAt(i);
      reloaded.push_back({space->GetName(), object->name});
      ASSERT_LT(n, kept.size());
      Core::GameObject* original = scratch.GetGameObject(kept[n]);
      EXPECT_EQ(object->archetype, original->archetype);
      for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
        Core::GameComponent* a = object->GetComponent(kind);
        Core::GameComponent* b = original->GetComponent(kind);
        // Either both objects have this kind or neither does. The check is fatal so that Equals is
        // never handed a null original.
        ASSERT_EQ(a == nullptr, b == nullptr) << object->name << " kind " << kind;
        if (a) {
          EXPECT_TRUE(a->Equals(b)) << object->name << " kind " << kind;
        }
      }
    }
  // The loop above visits only what was loaded, so a missing object would pass it unnoticed.
  // Comparing the full lists catches that, along with a changed order or a renamed space.
  EXPECT_EQ(reloaded, objects);
  EXPECT_EQ(Level(), "A");

  Menu("File > Save Level");
  Click("Confirm Save Level", " Save ");
  EXPECT_EQ(Snapshot(), saved);
}

}  // namespace
}  // namespace edtest
