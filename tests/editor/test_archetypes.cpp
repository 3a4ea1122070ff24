// Saving the selected object as an archetype writes the file the user
// named, atomically, and never over another archetype.
#include "EditorFixture.h"

namespace fs = std::filesystem;

namespace edtest {
namespace {

class ArchetypeDialogTest : public EditorTest {
 protected:
  void SetUp() override {
    Put("archetypes/Crate.arche", "");
    GameSpace* space = AddSpace("Main");
    Core::GameObject* crate = AddObject(space, "Crate", float4(1, 0, 0, 0));
    crate->archetype = "Crate";
    const Handle handle = crate->m_handle;
    // The archetype file as the factory writes it.
    m_engine->SetArchetype(space->GetGameObject(handle), "Crate");
    Put("archetypes/Lamp.arche", Slurp("archetypes/Crate.arche"));
    StartEditorOn();
    ASSERT_NE(Editor::SelectedObject(), nullptr);
    Editor::SelectedObject()->GetComponent<Core::Transform>(EComponent::Transform)->SetScale(float4(3, 3, 3, 0));
  }
};

TEST_F(ArchetypeDialogTest, NewArchetypeIsWrittenUnderTheTypedNameOnly) {
  const std::string crate = Slurp("archetypes/Crate.arche");
  Click("Factory", " Save object to new archetype   ");
  const struct {
    const char* name;
    const char* message;
  } refused[] = {{"Lamp", "Archetype \"Lamp\" exists already"},
                 {"../Lamp", "Not a valid archetype name: \"../Lamp\""},
                 {" ", "Not a valid archetype name: \" \""},
                 // Space files keep the name between double quotes.
                 {"Q\"T", "Not a valid archetype name: \"Q\"T\""}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    const auto before = Snapshot();
    Fill(" Save obj to new archetype ", "##ArchetypeName", row.name);
    Click(" Save obj to new archetype ", " Save ");
    EXPECT_TRUE(Shows(" Save obj to new archetype ", row.message));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Editor::SelectedObject()->archetype, "Crate");
  }
  Fill(" Save obj to new archetype ", "##ArchetypeName", "Crate2");
  Click(" Save obj to new archetype ", " Save ");
  Frames(1);
  EXPECT_FALSE(Drawn(" Save obj to new archetype "));
  ASSERT_TRUE(fs::is_regular_file(Data("archetypes/Crate2.arche")));
  EXPECT_NE(Slurp("archetypes/Crate2.arche").find("3.000000"), std::string::npos);
  EXPECT_EQ(Slurp("archetypes/Crate.arche"), crate);
  EXPECT_EQ(Editor::SelectedObject()->archetype, "Crate2");
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// Load Object refuses an empty name as Create Object refuses a bad one:
// the dialog stays open and says why, and nothing is made (a nameless piece
// of the level would never be hit by a shot).
TEST_F(ArchetypeDialogTest, LoadObjectRefusesAnEmptyName) {
  GameSpace* space = Editor::SelectedSpace();
  ASSERT_NE(space, nullptr);
  const int objects = space->GetObjectCount();
  Click("Factory", " Load Object   ");
  Click(" Load Object ", "Objects");
  Click("##Combo_00", "Crate");
  Click(" Load Object ", " Load ");
  EXPECT_TRUE(Shows(" Load Object ", "Not a valid object name: \"\""));
  EXPECT_TRUE(Drawn(" Load Object "));
  EXPECT_EQ(space->GetObjectCount(), objects);
  Fill(" Load Object ", "##LoadObjectName", "Crate7");
  Click(" Load Object ", " Load ");
  Frames(1);
  EXPECT_FALSE(Drawn(" Load Object "));
  ASSERT_EQ(space->GetObjectCount(), objects + 1);
  EXPECT_EQ(space->GetObjectAt(objects)->name, "Crate7");
  EXPECT_EQ(Editor::SelectedObject(), space->GetObjectAt(objects));
}

TEST_F(ArchetypeDialogTest, ExistingArchetypeRewritesTheChosenFile) {
  const std::string crate = Slurp("archetypes/Crate.arche");
  Click("Factory", " Save object to exist archetype ");
  Click(" Save obj to exist archetype ", " Save ");  // nothing chosen: nothing
  EXPECT_EQ(Slurp("archetypes/Lamp.arche"), crate);
  Click(" Save obj to exist archetype ", "Objects");
  Click("##Combo_00", "Lamp");
  Click(" Save obj to exist archetype ", " Save ");
  EXPECT_NE(Slurp("archetypes/Lamp.arche"), crate);
  EXPECT_NE(Slurp("archetypes/Lamp.arche").find("3.000000"), std::string::npos);
  EXPECT_EQ(Slurp("archetypes/Crate.arche"), crate);
  EXPECT_EQ(Editor::SelectedObject()->archetype, "Lamp");
  EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace edtest
