// The Hierarchy and Factory windows: listing, selecting, creating, loading,
// copying and deleting spaces and objects through the dialogs.
#include "EditorFixture.h"
#include "editor/GraphicsLinks.h"
#include "physics/Colliders.h"

namespace fs = std::filesystem;

namespace edtest {
namespace {

using Editor::SelectedObject;
using Editor::SelectedSpace;

TEST_F(EditorTest, AnEmptyLevelShowsTheHeaderAndAsksForASpaceFirst) {
  m_engine->SetCurrentLevelName("Empty");
  StartEditorOn();
  EXPECT_TRUE(Shows("Hierarchy", "Empty"));
  for (const char* button : {" Create Object ", " Load Object   "}) {
    SCOPED_TRACE(button);
    Click("Factory", button);
    // The std::string on the right makes this a comparison of text; two const char* would be
    // compared by address. The window title differs from the button label, so it has to be mapped.
    const std::string window = button == std::string(" Create Object ") ? " Create Empty Object " : " Load Object ";
    EXPECT_TRUE(Shows(window, "There is no space on level!!"));
    EXPECT_TRUE(Shows(window, "Create Space First"));
    // Each dialog is asked for both confirm labels, so one loop body serves both. Finding either
    // would mean an object could be confirmed with no space to hold it.
    EXPECT_EQ(m_ui->Find(window, " Create "), nullptr);
    EXPECT_EQ(m_ui->Find(window, " Load "), nullptr);
    Click(window, " Cancel ");
    Frames(1);
    EXPECT_FALSE(Drawn(window));
  }
}

TEST_F(EditorTest, CreateSpaceRefusesEmptyUnsafeAndTakenNames) {
  AddObject(AddSpace("Main"), "Crate");
  StartEditorOn();
  const struct {
    const char* name;
    const char* message;
  } rows[] = {
      {"", "Not a valid space name: \"\""},
      {"  ", "Not a valid space name: \"  \""},
      {"../up", "Not a valid space name: \"../up\""},
      {"Main", "Space \"Main\" exists already"},
  };
  // Opened once, ahead of the loop: the later rows can be typed only because a refusal leaves the
  // dialog up.
  Click("Factory", " Create Space ");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Fill(" Create Space ", "##SpaceName", row.name);
    Click(" Create Space ", " Create ");
    EXPECT_TRUE(Shows(" Create Space ", row.message));
    // The one space is Main. Counting after each row ties a space made by mistake to the name
    // shown in the trace.
    EXPECT_EQ(m_engine->GetGameSpaces().size(), 1u);
  }
  Fill(" Create Space ", "##SpaceName", "Second");
  Click(" Create Space ", " Create ");
  Frames(1);
  EXPECT_FALSE(Drawn(" Create Space "));
  ASSERT_EQ(m_engine->GetGameSpaces().size(), 2u);
  ASSERT_NE(SelectedSpace(), nullptr);
  EXPECT_EQ(SelectedSpace()->GetName(), "Second");
  EXPECT_EQ(m_engine->GetGameSpace("Second"), SelectedSpace());
}

// Saving a space writes the file of its name, so taking a name that belongs to another level would
// overwrite that level's content. The refusal depends on which files the loaded level read, not
// merely on a file being there: Mine.space exists too, yet its name is accepted further down.
TEST_F(EditorTest, CreateSpaceRefusesANameWhoseFileThisLevelDidNotRead) {
  const std::string theirs = "Shared\nGameObject\n{\n  name std::string \"theirs\"\n  archetype std::string \"\"\n}\n";
  // Other is not loaded in this test, so the engine holds no space called Shared and the "exists
  // already" check cannot be what refuses the name.
  Put("levels/Other.level", "Shared\n");
  Put("spaces/Shared.space", theirs);
  Put("levels/Mine.level", "Mine\n");
  Put("spaces/Mine.space", "Mine\nGameObject\n{\n  name std::string \"mine\"\n  archetype std::string \"\"\n}\n");
  m_engine->LoadLevel("Mine");
  StartEditorOn();
  Click("Factory", " Create Space ");
  Fill(" Create Space ", "##SpaceName", "Shared");
  Click(" Create Space ", " Create ");
  EXPECT_TRUE(Shows(" Create Space ",
                    "Space \"Shared\" would replace content/data/spaces/Shared.space, which this level did not "
                    "read; choose another name"));
  EXPECT_EQ(m_engine->GetGameSpaces().size(), 1u);
  EXPECT_EQ(Slurp("spaces/Shared.space"), theirs);
  // The level's own file may take a new space of its name (the old one
  // removed first), and a name without a file may be taken.
  m_engine->GetGameSpace("Mine")->Destroy();
  // Destroy leaves the space queued; this takes it out at once, without waiting for the end of a
  // frame. Otherwise the name Mine would still be in use.
  m_engine->RemoveQueuedSpaces();
  for (const char* name : {"Mine", "Brand"}) {
    SCOPED_TRACE(name);
    // On the first pass the dialog is still up from the refusal above. Accepting Mine closes it,
    // so the second pass has to open it again.
    if (!Drawn(" Create Space ")) Click("Factory", " Create Space ");
    Fill(" Create Space ", "##SpaceName", name);
    Click(" Create Space ", " Create ");
    Frames(1);
    EXPECT_FALSE(Drawn(" Create Space "));
    ASSERT_NE(SelectedSpace(), nullptr);
    EXPECT_EQ(SelectedSpace()->GetName(), name);
  }
  // One space at the start, less the removed Mine, plus the new Mine and Brand: 1 - 1 + 2 = 2.
  EXPECT_EQ(m_engine->GetGameSpaces().size(), 2u);
}

TEST_F(EditorTest, CreateObjectGivesASelectedObjectWithATransform) {
  AddSpace("Main");
  StartEditorOn();
  Click("Factory", " Create Object ");
  // The first name holds double quotes, the second is empty. Both go through the same open dialog,
  // and neither may leave a half-made object behind.
  for (const char* refused : {"say \"hi\"", ""}) {
    Fill(" Create Empty Object ", "##ObjectName", refused);
    Click(" Create Empty Object ", " Create ");
    EXPECT_TRUE(Shows(" Create Empty Object ", "Not a valid object name: \"" + std::string(refused) + "\""));
    EXPECT_EQ(m_engine->GetGameSpaces()[0]->GetObjectCount(), 0) << refused;
  }
  Fill(" Create Empty Object ", "##ObjectName", "Box");
  Click(" Create Empty Object ", " Create ");
  // Object rows are listed only under an open space node, so without this click the last check
  // would not find Box in the Hierarchy.
  Click("Hierarchy", "Main");
  GameSpace* space = m_engine->GetGameSpaces()[0];
  ASSERT_EQ(space->GetObjectCount(), 1);
  Core::GameObject* box = SelectedObject();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->name, "Box");
  EXPECT_NE(box->GetComponent(EComponent::Transform), nullptr);
  EXPECT_TRUE(Shows("Inspector", "Box"));
  EXPECT_TRUE(Shows("Hierarchy", "Box"));
}

TEST_F(EditorTest, CopyPasteMakesAnInitialisedCopyInTheSelectedSpace) {
  GameSpace* source = AddSpace("Source");
  GameSpace* target = AddSpace("Target");
  Core::GameObject* crate = AddObject(source, "Crate", float4(4, 5, 6, 0));
  crate->archetype = "CrateType";
  // From here on the object is looked up through its handle. A pointer into a pool goes stale when
  // the pool moves, while the handle still finds the object.
  const Handle handle = crate->m_handle;
  static_cast<Physics::BoxCollider*>(Attach(crate, EComponent::BoxCollider))->m_Box.m_HalfExtents = float4(2, 1, 2, 0);
  Attach(source->GetGameObject(handle), EComponent::RigidBody);
  auto* transform = source->GetGameObject(handle)->GetComponent<Core::Transform>(EComponent::Transform);
  // Translation, rotation and scale are all set away from identity, so a copied world matrix that
  // missed one of them would differ below. The quaternion has unit length: 0.92388 squared is
  // about 0.8536 and 0.382683 squared about 0.1464, which add up to 1.
  transform->SetRotation(quaternion(0.92388f, 0.0f, 0.382683f, 0.0f));
  transform->SetScale(float4(2, 2, 2, 0));
  StartEditorOn();
  // Nothing selected: nothing is made.
  Editor::ClearSelection();
  // A target space is selected, so the missing object is the only reason for the copy to do
  // nothing.
  Editor::SelectSpace(target);
  Click("Factory", " Copy and Paste current Object  ");
  EXPECT_EQ(target->GetObjectCount(), 0);

  Editor::SelectObject(source->GetGameObject(handle));
  // Set after the object, so that the object is in Source while the selected space is Target. The
  // copy must follow the selected space, not the one its original lives in.
  Editor::SelectSpace(target);
  Click("Factory", " Copy and Paste current Object  ");
  ASSERT_EQ(target->GetObjectCount(), 1);
  Core::GameObject* copy = target->GetObjectAt(0);
  Core::GameObject* original = source->GetGameObject(handle);
  EXPECT_EQ(copy->name, "Crate_copy");
  EXPECT_EQ(copy->archetype, "CrateType");
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    Core::GameComponent* a = original->GetComponent(kind);
    Core::GameComponent* b = copy->GetComponent(kind);
    // Presence has to match for each kind before contents are compared; the fatal form also keeps
    // a null b from reaching Equals.
    ASSERT_EQ(a == nullptr, b == nullptr) << kind;
    if (a) {
      EXPECT_TRUE(a->Equals(b)) << kind;
    }
  }
  // Initialised: the copy's world matrix is the source's.
  const matrix4& world = *copy->GetComponent<Core::Transform>(EComponent::Transform)->GetWorldMatrix();
  const matrix4& expected = *original->GetComponent<Core::Transform>(EComponent::Transform)->GetWorldMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(world.m[r][c], expected.m[r][c]) << r << "," << c;
  // Load Object selects what it made, but pasting leaves the selection on the original, so pasting
  // again copies the same object.
  EXPECT_EQ(SelectedObject(), original);
  EXPECT_EQ(SelectedSpace(), target);
}

TEST_F(EditorTest, DeletingAnObjectOrASpaceEmptiesTheSelection) {
  GameSpace* main = AddSpace("Main");
  AddObject(main, "Crate");
  AddObject(main, "Lamp");
  GameSpace* other = AddSpace("Other");
  AddObject(other, "Rock");
  StartEditorOn();
  Click("Hierarchy", "Main");
  ASSERT_TRUE(Shows("Hierarchy", "Lamp"));
  Click("Hierarchy", "Lamp");
  ASSERT_NE(SelectedObject(), nullptr);
  EXPECT_EQ(SelectedObject()->name, "Lamp");

  // "x" beside Lamp (the second object row's "x"; the first "x" is the space's).
  std::vector<const Editor::ProbeItem*> crosses;
  for (const Editor::ProbeItem& item : m_ui->Probe().Items())
    if (item.window == "Hierarchy" && item.label == "x") crosses.push_back(&item);
  // In drawing order these are Main's cross, Crate's and Lamp's. Other's node is closed and adds
  // none, so index 2 is Lamp's.
  ASSERT_EQ(crosses.size(), 3u);
  // Clicked by position, because a click by label takes the first "x" in the window, which is the
  // space's.
  m_ui->ClickAt(crosses[2]->Centre().x, crosses[2]->Centre().y);
  Frames(1);
  EXPECT_EQ(SelectedObject(), nullptr);
  EXPECT_EQ(main->GetObjectCount(), 1);
  EXPECT_EQ(main->GetObjectAt(0)->name, "Crate");

  // The space's "x": the space goes at the end of the frame.
  Click("Hierarchy", "Crate");
  // The deletion before this emptied the selection, so Crate has to be selected again for the
  // check after the space goes to mean anything.
  ASSERT_NE(SelectedObject(), nullptr);
  Click("Hierarchy", "x");
  Frames(1);
  EXPECT_EQ(SelectedSpace(), nullptr);
  EXPECT_EQ(SelectedObject(), nullptr);
  ASSERT_EQ(m_engine->GetGameSpaces().size(), 1u);
  EXPECT_EQ(m_engine->GetGameSpaces()[0]->GetName(), "Other");
  EXPECT_EQ(m_ui->Find("Hierarchy", "Main"), nullptr);
}

TEST_F(EditorTest, TwoOpenSpaceNodesSelectTheLowerOne) {
  AddObject(AddSpace("Same"), "A");
  AddObject(AddSpace("Same2"), "B");
  StartEditorOn();
  Click("Hierarchy", "Same");
  Click("Hierarchy", "Same2");
  // Both nodes are open now and the frame draws Same before Same2, so the lower one has the last
  // word.
  Frames(1);
  ASSERT_NE(SelectedSpace(), nullptr);
  EXPECT_EQ(SelectedSpace()->GetName(), "Same2");
  // Closing every node keeps the last selected space.
  Click("Hierarchy", "Same");
  Click("Hierarchy", "Same2");
  Frames(1);
  ASSERT_NE(SelectedSpace(), nullptr);
  EXPECT_EQ(SelectedSpace()->GetName(), "Same2");
}

TEST_F(EditorTest, SpacesOfOneNameKeepTheirOwnNodes) {
  AddObject(AddSpace("Twin"), "Left");
  // Added through the engine, since the Create Space dialog refuses a name in use.
  AddObject(m_engine->AddGameSpace("Twin"), "Right");
  StartEditorOn();
  std::vector<const Editor::ProbeItem*> nodes;
  for (const Editor::ProbeItem& item : m_ui->Probe().Items())
    if (item.window == "Hierarchy" && item.label == "Twin") nodes.push_back(&item);
  ASSERT_EQ(nodes.size(), 2u);
  m_ui->ClickAt(nodes[1]->Centre().x, nodes[1]->Centre().y);
  // Only the second node opened.
  EXPECT_TRUE(Shows("Hierarchy", "Right"));
  // If the two nodes shared an identity through their common label, the one click would open both
  // and Left would be listed too.
  EXPECT_EQ(m_ui->Find("Hierarchy", "Left"), nullptr);
}

// A nameless object's row shows its archetype in brackets, or
// "(unnamed)", and selects it; no two controls of the window share a pixel,
// so a click always lands on the one it is seen on (a space's "x" stands
// clear of the node's label).
TEST_F(EditorTest, NamelessObjectsShowAPlaceholderAndNoControlsOverlap) {
  GameSpace* space = AddSpace("Main");
  AddObject(space, "Crate");
  // The objects sit at indices 0, 1 and 2 in order of creation, which the selection checks below
  // rely on.
  AddObject(space, "")->archetype = "SpawnPad";
  AddObject(space, "");
  StartEditorOn();
  Click("Hierarchy", "Main");
  EXPECT_TRUE(Shows("Hierarchy", "Crate"));
  EXPECT_TRUE(Shows("Hierarchy", "(SpawnPad)"));
  EXPECT_TRUE(Shows("Hierarchy", "(unnamed)"));
  Click("Hierarchy", "(unnamed)");
  EXPECT_EQ(SelectedObject(), space->GetObjectAt(2));
  Click("Hierarchy", "(SpawnPad)");
  EXPECT_EQ(SelectedObject(), space->GetObjectAt(1));

  // Holds copies of the items. The window and plain texts are left out: the window's rectangle
  // surrounds its controls and would overlap them.
  std::vector<Editor::ProbeItem> controls;
  for (const Editor::ProbeItem& item : m_ui->Probe().Items())
    if (item.window == "Hierarchy" && item.kind != "window" && item.kind != "text") controls.push_back(item);
  ASSERT_GE(controls.size(), 11u);  // header, node, its "x", three rows of three
  for (size_t i = 0; i < controls.size(); ++i) {
    const Editor::ProbeItem& a = controls[i];
    EXPECT_GT(a.max.x - a.min.x, 10.0f) << a.kind << " \"" << a.label << "\" is a sliver";
    // Starting at i + 1 takes each pair once and keeps a control from being compared with itself.
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Editor::ProbeItem& b = controls[j];
      // Two rectangles are apart if one ends before the other begins on either axis. Touching
      // edges count as apart: x ranges 0 to 10 and 10 to 20 pass, while 0 to 10 and 9 to 20 pass
      // only if the y ranges are apart.
      const bool apart = a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y;
      EXPECT_TRUE(apart) << a.kind << " \"" << a.label << "\" (" << a.min.x << "," << a.min.y << ")-(" << a.max.x
                         << "," << a.max.y << ") overlaps " << b.kind << " \"" << b.label << "\" (" << b.min.x
                         << "," << b.min.y << ")-(" << b.max.x << "," << b.max.y << ")";
    }
  }
  // The space's "x" is the space's: a click on it takes the space away.
  Click("Hierarchy", "x");
  Frames(2);
  EXPECT_TRUE(m_engine->GetGameSpaces().empty());
}

TEST_F(EditorTest, LoadsThatFindNothingChangeNothing) {
  GameSpace* main = AddSpace("Main");
  AddObject(main, "Crate");
  // Writes the space file, so that the Load Space list has a "Main" to offer later.
  ASSERT_TRUE(m_engine->SaveSpace(main, "Main"));
  Put("archetypes/Barrel.arche", "");
  StartEditorOn();
  Core::GameObject* selected = SelectedObject();
  ASSERT_NE(selected, nullptr);
  // Taken once the setup files are written, so the comparison at the end covers each step in
  // between.
  const auto files = Snapshot();

  // " Load " with nothing chosen: nothing.
  Click("Factory", " Load Object   ");
  Fill(" Load Object ", "##LoadObjectName", "Renamed");
  Click(" Load Object ", " Load ");
  Frames(1);
  EXPECT_TRUE(Drawn(" Load Object "));
  EXPECT_EQ(main->GetObjectCount(), 1);
  Click(" Load Object ", " Cancel ");

  // An archetype that is gone (listed a moment ago): no object, no rename.
  TestSupport::CaptureFd err(2);
  // Called directly, as the dialog lists only files that exist. Descriptor 2 is stderr; capturing
  // it keeps what the failing load prints out of the test's output.
  EXPECT_FALSE(Editor::LoadObject("Renamed", "Gone").ok);
  err.Stop();
  EXPECT_EQ(main->GetObjectCount(), 1);
  // The typed name is meant for the object the load makes. With none made, it must not land on the
  // selected Crate instead.
  EXPECT_EQ(main->GetObjectAt(0)->name, "Crate");
  EXPECT_EQ(SelectedObject(), main->GetObjectAt(0));

  // Load Space: nothing chosen, then the space that is loaded already.
  Click("Factory", " Load Space   ");
  Click(" Space Load ", " Load ");
  Frames(1);
  EXPECT_TRUE(Drawn(" Space Load "));
  Click(" Space Load ", " Spaces ");
  Click("##Combo_00", "Main");
  TestSupport::CaptureFd err2(2);
  Click(" Space Load ", " Load ");
  err2.Stop();
  EXPECT_EQ(m_engine->GetGameSpaces().size(), 1u);
  // Compared by pointer: loading Main again must neither add a twin nor put a fresh space in place
  // of the one in use.
  EXPECT_EQ(SelectedSpace(), main);
  EXPECT_EQ(SelectedObject(), main->GetObjectAt(0));
  EXPECT_EQ(Snapshot(), files);
}

TEST_F(EditorTest, FocusPlacesTheCameraAtTheFocusDistance) {
  // Static, because the callback below captures nothing and can reach only variables with static
  // storage.
  static float3 placed;
  static float4 target;
  static int calls = 0;
  // The initialiser above runs once per process, so a repeated run of this test would start from
  // the old count without this line.
  calls = 0;
  AddObject(AddSpace("Main"), "Crate", float4(1, 2, 3, 0));
  StartEditorOn();
  Click("Hierarchy", "Main");
  Click("Hierarchy", "Focus");  // no graphics: nothing happens
  Editor::Graphics().PlaceCamera = [](const float3& position, const float4& at) {
    placed = position;
    target = at;
    ++calls;
  };
  Fill("Factory", " ", "10");
  Key("Enter");
  EXPECT_EQ(Editor::Globals().g_fFocusDistance, 10.0f);
  Click("Hierarchy", "Focus");
  EXPECT_EQ(calls, 1);
  // The camera is offset by the focus distance along both x and z and stays level in y: 1 + 10 =
  // 11, 2, 3 + 10 = 13. The straight-line distance is therefore about 14.14, not 10.
  EXPECT_EQ(placed.x, 11.0f);
  EXPECT_EQ(placed.y, 2.0f);
  EXPECT_EQ(placed.z, 13.0f);
  EXPECT_EQ(target.x, 1.0f);
  EXPECT_EQ(target.z, 3.0f);
  // The links are shared by the whole editor, so they are emptied again for the tests that follow.
  // The checks above are of the EXPECT kind, which go on after a failure, so this line is still
  // reached.
  Editor::Graphics() = Editor::GraphicsLinks();
}

TEST_F(EditorTest, ListsOfferOnlyFilesThatCanBeOpened) {
  Put("levels/Good.level", "");
  // Written after Good but expected before it: the names come back sorted. Both files are empty,
  // so the contents play no part in the listing.
  Put("levels/B.level", "");
  Put("levels/notes.txt", "");
  Put("levels/Good.level.tmp.123", "");
  // A directory with the right ending: the name alone is not enough to be listed.
  fs::create_directories(Data("levels/Folder.level"));
  Put("spaces/S.space", "S\n");
  Put("spaces/S.space.bak", "");
  Put("archetypes/Crate.arche", "");
  // An ending with no name before it; listing it would offer an empty name.
  Put("archetypes/.arche", "");
  EXPECT_EQ(Editor::LevelNames(), (std::vector<std::string>{"B", "Good"}));
  EXPECT_EQ(Editor::SpaceNames(), std::vector<std::string>{"S"});
  EXPECT_EQ(Editor::ArchetypeNames(), std::vector<std::string>{"Crate"});
}

}  // namespace
}  // namespace edtest
