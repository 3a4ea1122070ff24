// The menu bar: what shows while the editor is off and on, the on switch
// (which stops physics), window visibility, undo on an empty history and
// the Open Level listing.
#include "EditorFixture.h"

#include "physics/RigidBody.h"

namespace edtest {
namespace {

using Editor::InGameEditor;

TEST_F(EditorTest, MenuBarShowsOnlyEditorWhileOffAndEverythingWhileOn) {
  GameSpace* space = AddSpace("Main");
  AddObject(space, "Crate");
  StartEditor();
  // These are the windows as drawn, not as registered: Factory and History are drawn too, yet
  // GetWindowNames below lists neither of them and has ObjEdit instead.
  const std::vector<std::string> windows = {"Hierarchy", "Factory", "Inspector", "History", "Project"};

  // Off: the bar holds "Editor" only and no window is drawn.
  EXPECT_TRUE(Shows("##MainMenuBar", "Editor"));
  for (const char* menu : {"File", "View", "Edit", "Setting", "Help"})
    EXPECT_EQ(m_ui->Find("##MainMenuBar", menu), nullptr) << menu;
  for (const std::string& window : windows) EXPECT_FALSE(Drawn(window)) << window;
  Click("##MainMenuBar", "Editor");
  EXPECT_TRUE(Shows("##Menu_00", "Editor OFF = checked"));
  EXPECT_TRUE(Shows("##Menu_00", "Editor ON"));
  // A checked item is reported with " = checked" after its label. The plain label only proves that
  // the item is there, so its mark needs this separate check.
  EXPECT_FALSE(Shows("##Menu_00", "Editor ON = checked"));
  Dismiss();

  // On: every menu, every window, every window active.
  Menu("Editor > Editor ON");
  EXPECT_TRUE(InGameEditor::IsEditorOn());
  for (const char* menu : {"Editor", "File", "View", "Edit", "Setting", "Help"})
    EXPECT_TRUE(Shows("##MainMenuBar", menu)) << menu;
  for (const std::string& window : windows) EXPECT_TRUE(Drawn(window)) << window;
  for (const std::string& name : InGameEditor::GetWindowNames()) {
    EXPECT_TRUE(Editor::Globals().g_EditorWindows[name]->IsActive()) << name;
  }
  EXPECT_EQ(InGameEditor::GetWindowNames(),
            (std::vector<std::string>{"Hierarchy", "Inspector", "ObjEdit", "Project"}));

  // Hiding the Inspector hides its History too; both stay active.
  Menu("Setting > Windows Visible > Inspector");
  Frames(1);
  EXPECT_FALSE(Drawn("Inspector"));
  EXPECT_FALSE(Drawn("History"));
  EXPECT_TRUE(Drawn("Hierarchy"));
  EXPECT_FALSE(InGameEditor::IsWindowVisible("Inspector"));
  EXPECT_TRUE(Editor::Globals().g_EditorWindows["Inspector"]->IsActive());
  Menu("Setting > Windows Visible > Inspector");
  Frames(1);
  EXPECT_TRUE(Drawn("History"));

  // Without a graphics system the view and debug items carry no check mark.
  std::string error;
  // This path ends at a submenu, which stays open for inspection: "##Menu_00" is the first level
  // of open menus and "##Menu_01" the second. Dismiss closes them before the next path is opened.
  ASSERT_TRUE(m_ui->Menu({"View", "Viewport Setting"}, &error)) << error;
  EXPECT_TRUE(Shows("##Menu_01", "One Viewport"));
  EXPECT_FALSE(Shows("##Menu_01", "One Viewport = checked"));
  EXPECT_FALSE(Shows("##Menu_01", "Four Viewports = checked"));
  Dismiss();
  ASSERT_TRUE(m_ui->Menu({"Setting"}, &error)) << error;
  EXPECT_TRUE(Shows("##Menu_00", "Debug Draw"));
  EXPECT_FALSE(Shows("##Menu_00", "Debug Draw = checked"));
  Dismiss();

  // Off again: only the bar.
  Menu("Editor > Editor OFF");
  Frames(1);
  EXPECT_FALSE(InGameEditor::IsEditorOn());
  for (const std::string& window : windows) EXPECT_FALSE(Drawn(window)) << window;
  // Switching the editor off deactivates the window, unlike hiding it through the Setting menu,
  // which left the Inspector active.
  EXPECT_FALSE(Editor::Globals().g_EditorWindows["Hierarchy"]->IsActive());
}

TEST_F(EditorTest, PhysicsMovesABodyOnlyWhileTheEditorIsOff) {
  GameSpace* space = AddSpace("Main");
  Core::GameObject* ball = AddObject(space, "Ball", float4(0, 10, 0, 0));
  // The ball is found through its handle from here on, in height() as well, so no step relies on a
  // pointer taken before components were attached.
  const Handle handle = ball->m_handle;
  Attach(ball, EComponent::SphereCollider);
  auto* body = static_cast<Physics::RigidBody*>(Attach(space->GetGameObject(handle), EComponent::RigidBody));
  body->m_State = Physics::kDynamic;
  body->m_bStateDynamic = true;
  Attach(space->GetGameObject(handle), EComponent::GravityEffect);
  // Initialize runs once all the components are attached, so it sees the collider, the body and
  // the gravity effect together.
  space->GetGameObject(handle)->Initialize();
  StartEditor();
  auto height = [&] {
    return space->GetGameObject(handle)->GetComponent<Core::Transform>(EComponent::Transform)->GetTranslation()->y;
  };

  // The rows run in order on the same ball. The last one shows that the body falls again after the
  // editor was on, so the switch pauses physics without ending it.
  const struct {
    const char* menu;
    bool moves;
  } rows[] = {{"Editor > Editor OFF", true}, {"Editor > Editor ON", false}, {"Editor > Editor OFF", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.menu);
    Menu(row.menu);
    const float before = height();
    // Physics is stepped directly, ten fixed steps a row, so the fall does not depend on frame
    // timing. While the editor is on the height must be exactly equal, as no step may write to it.
    for (int i = 0; i < 10; ++i) m_physics->Update(Physics::g_fFixedStep);
    if (row.moves)
      EXPECT_LT(height(), before);
    else
      EXPECT_EQ(height(), before);
  }
}

TEST_F(EditorTest, UndoOnAnEmptyHistoryAndOpenLevelOverAnEmptyFolderChangeNothing) {
  GameSpace* space = AddSpace("Main");
  AddObject(space, "Crate", float4(1, 2, 3, 0));
  StartEditorOn();
  const auto before = Snapshot();

  Menu("Edit > Undo");
  Frames(2);
  EXPECT_EQ(Editor::History().Count(), 0);
  EXPECT_EQ(space->GetObjectAt(0)->GetComponent<Core::Transform>(EComponent::Transform)->GetTranslation()->y, 2.0f);

  // The levels folder is empty: the submenu opens with no entry.
  Menu("File > Open Level");
  Frames(1);
  // Counts whatever is listed in the second menu level. The "Save Level" check that follows proves
  // the File menu is really open, so a count of 0 cannot come from a menu that never opened.
  int entries = 0;
  for (const Editor::ProbeItem& item : m_ui->Probe().Items())
    if (item.window == "##Menu_01") ++entries;
  EXPECT_EQ(entries, 0);
  EXPECT_TRUE(m_ui->Probe().FindInMenus("Save Level") != nullptr);
  Dismiss();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(m_engine->GetGameSpaces().size(), 1u);
}

TEST_F(EditorTest, NameListsKeepAppendOrderWithDuplicatesAndGettersCopy) {
  InGameEditor::AddModelName("Cube");
  InGameEditor::AddModelName("Stone");
  InGameEditor::AddModelName("Stone");
  InGameEditor::AddNormalTextureName("StoneN");
  InGameEditor::AddEmissiveTextureName("Glow");
  // The getter's result is cleared and the list asked for again: three names remain, so callers
  // get a copy and cannot empty the editor's own list. "Stone" appears twice because duplicates
  // are kept.
  std::vector<std::string> models = InGameEditor::GetModelNames();
  EXPECT_EQ(models, (std::vector<std::string>{"Cube", "Stone", "Stone"}));
  models.clear();
  EXPECT_EQ(InGameEditor::GetModelNames().size(), 3u);
  EXPECT_EQ(InGameEditor::GetNormalTextureNames(), std::vector<std::string>{"StoneN"});
  EXPECT_EQ(InGameEditor::GetEmissiveTextureNames(), std::vector<std::string>{"Glow"});
  EXPECT_TRUE(InGameEditor::GetTextureNames().empty());
  // An unknown window counts as not visible, and toggling one has to return normally; the second
  // call has no result to check.
  EXPECT_FALSE(InGameEditor::IsWindowVisible("Nowhere"));
  InGameEditor::ToggleWindowVisible("Nowhere");
}

}  // namespace
}  // namespace edtest
