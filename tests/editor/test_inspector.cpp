// The Inspector: one editor per member type, the conditions under which an
// edit is recorded, strings written only on Enter or a pick, and the
// Factory dialogs (rename, add component, change archetype).
#include "EditorFixture.h"
#include "physics/Colliders.h"

namespace fs = std::filesystem;

namespace edtest {
namespace {

using Editor::History;
using Editor::SelectedObject;

// Holds the steps shared by several tests below. StartWithSpace must run before Show, which uses
// the first space and clicks in an Inspector that is already being drawn. Tests that need two
// spaces or objects with a Transform set them up themselves.
class InspectorTest : public EditorTest {
 protected:
  // An object (without Transform) carrying one component of the kind,
  // selected, its component's node opened.
  Core::GameObject* Show(EComponent kind, const std::string& typeName) {
    GameSpace* space = m_engine->GetGameSpaces()[0];
    Core::GameObject* object = space->CreateEmptyObject();
    object->SetName("Obj");
    // Kept because the object pointer may not outlast Attach and the frames that follow. The
    // object is looked up again for the selection and once more for the caller.
    const Handle handle = object->m_handle;
    Attach(object, kind);
    Editor::SelectObject(space->GetGameObject(handle));
    // The Inspector has to draw the newly selected object before its component node can be
    // clicked. The frame after the click draws the opened node, so the caller finds its widgets.
    Frames(1);
    Click("Inspector", typeName);
    Frames(1);
    return space->GetGameObject(handle);
  }
  std::string KindOf(const std::string& label) const {
    const Editor::ProbeItem* item = m_ui->Find("Inspector", label);
    // A missing widget yields a kind that no expected row uses, so the comparison fails with a
    // readable value instead of dereferencing null.
    return item ? item->kind : "(none)";
  }
  void StartWithSpace() {
    AddSpace("Main");
    StartEditorOn();
  }
};

TEST_F(InspectorTest, EveryMemberGetsTheEditorOfItsType) {
  StartWithSpace();
  using Row = std::vector<std::pair<std::string, std::string>>;
  // A label with an index, such as m_Box[3], is one number field of a vector, counted from zero. A
  // label ending in + is the step button beside a field.
  const struct {
    EComponent kind;
    const char* type;
    Row widgets;  // label -> kind of widget
  } rows[] = {
      {EComponent::Transform, "Transform",
       {{"Translation", "input"}, {"Scale", "input"}, {"RotateX", "input"}, {"RotateW", "input"},
        {"m_right", "input"}, {"m_up", "input"}, {"m_forward", "input"}}},
      {EComponent::RigidBody, "RigidBody",
       {{"m_State", "text"}, {"DynamicState", "text"}, {"m_bStateDynamic", "checkbox"}, {"m_bGhost", "checkbox"}}},
      {EComponent::BoxCollider, "BoxCollider", {{"m_Box", "input"}, {"m_Box[3]", "input-part"}}},
      {EComponent::SphereCollider, "SphereCollider", {{"m_fRadius", "input"}, {"m_fRadius +", "button"}}},
      {EComponent::CapsuleCollider, "CapsuleCollider",
       {{"m_TopPoint", "input"}, {"m_BottomPoint", "input"}, {"m_fRadius", "input"}}},
      {EComponent::GravityEffect, "GravityEffect",
       {{"m_Direction", "input"}, {"m_fMagnitude", "input"}, {"m_bActive", "checkbox"}}},
      {EComponent::ConstantEffect, "ConstantEffect",
       {{"m_Direction", "input"}, {"m_TorqueDirection", "input"}, {"m_fTorqueMagnitude", "input"}}},
      {EComponent::DragEffect, "DragEffect", {{"m_fBTerm", "input"}}},
      {EComponent::SoundEmitter, "SoundEmitter",
       {{"m_currentSong", "text"}, {"##m_currentSong", "input"}, {"m_volume", "input"}, {"m_isLoop", "checkbox"}}},
      {EComponent::Renderable, "Renderable",
       {{" Load Model", "button"}, {" Load Texture ", "button"}, {" Load Normal ", "button"},
        {" Load Emissive ", "button"}, {"##m_ModelName", "input"}, {"m_Color", "color"},
        {"m_nLayer", "input"}, {"m_bVisible", "checkbox"}, {"m_vOffset", "input"}, {"m_vOffset[2]", "input-part"}}},
      {EComponent::ParticleSystem, "ParticleSystem",
       {{"m_particleCount", "drag"}, {"m_particleBlendMode", "drag"}, {"m_particleTint", "color"},
        {"m_particleEndTint", "color"}, {"m_fLifetime", "input"}}},
      {EComponent::Fade, "Fade", {{"This Component is empty", "text"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    Core::GameObject* object = Show(row.kind, row.type);
    for (const auto& [label, kind] : row.widgets) EXPECT_EQ(KindOf(label), kind) << label;
    const std::string remove = std::string("Remove ") + row.type + " Component";
    // Both sides are booleans, so this fails for a missing Remove button as well as for one that
    // Fade should not have.
    EXPECT_EQ(m_ui->Find("Inspector", remove) != nullptr, row.kind != EComponent::Fade);
    // Selecting the object, opening its node and drawing the widgets must not count as an edit.
    EXPECT_EQ(History().Count(), 0);
    object->Destroy();
  }
}

TEST_F(InspectorTest, AnObjectWithoutANameShowsUnnamed) {
  GameSpace* space = AddSpace("Main");
  AddObject(space, "");
  StartEditorOn();
  // The heading is drawn as separate texts, so the opening, the placeholder and the closing
  // bracket are each looked for alone.
  EXPECT_TRUE(Shows("Inspector", "Game Object["));
  EXPECT_TRUE(Shows("Inspector", "Unnamed"));
  EXPECT_TRUE(Shows("Inspector", "]"));
}

TEST_F(InspectorTest, EditsAreRecordedOnlyWhenTheirConditionHolds) {
  StartWithSpace();
  Core::GameObject* object = Show(EComponent::Renderable, "Renderable");
  const Handle handle = object->m_handle;
  GameSpace* space = object->m_space;
  // Looks the component up anew at each use, since a pointer kept across edits and added objects
  // could go stale.
  auto renderable = [&] {
    return space->GetGameObject(handle)->GetComponent<StandInRenderable>(EComponent::Renderable);
  };
  // Written straight into the component, which records no command. The frame after it lets the
  // fields show the new numbers before one is edited.
  renderable()->m_vOffset = float3(1, 2, 3);
  Frames(1);

  // float3: a change below the tolerance is not recorded, one above is.
  Click("Inspector", "m_vOffset[0]");
  // From 1 to 1.00005 is a change of 0.00005: the value is written, but the history stays empty.
  Type("1.00005");
  Key("Enter");
  EXPECT_FLOAT_EQ(renderable()->m_vOffset.x, 1.00005f);
  EXPECT_EQ(History().Count(), 0);
  Click("Inspector", "m_vOffset[0]");
  // From 1.00005 to 1.001 is a change of about 0.00095, which is recorded. The tolerance therefore
  // lies between the two steps tried here.
  Type("1.001");
  Key("Enter");
  EXPECT_EQ(History().Count(), 1);

  // A bool toggled twice: two commands.
  Click("Inspector", "m_bVisible");
  Click("Inspector", "m_bVisible");
  EXPECT_TRUE(renderable()->m_bVisible);
  // The value ends where it began, yet the toggles are not merged or dropped: 1 command before,
  // plus 2, makes 3.
  EXPECT_EQ(History().Count(), 3);

  // InputInt's "+": one command per change.
  Click("Inspector", "m_nLayer +");
  Click("Inspector", "m_nLayer +");
  EXPECT_EQ(renderable()->m_nLayer, 2);
  // The layer went up to 2 in two clicks, each with its own command: 3 + 2 = 5. The newest command
  // is at the back of the list.
  EXPECT_EQ(History().Count(), 5);
  EXPECT_EQ(History().Commands().back()->m_memberName, "m_nLayer");
  EXPECT_EQ(History().Commands().back()->m_objectName, "Obj");

  // The particle drags change values without history, and clamp what is
  // typed after a Ctrl+click.
  History().Clear();
  // The first object stays in the space, so the second one gets its own handle and lookup. The
  // history was emptied just before, which makes the zero counts below speak of the particle edits
  // alone.
  Core::GameObject* emitter = Show(EComponent::ParticleSystem, "ParticleSystem");
  const Handle emitterHandle = emitter->m_handle;
  auto particles = [&] {
    return space->GetGameObject(emitterHandle)->GetComponent<StandInParticles>(EComponent::ParticleSystem);
  };
  std::string error;
  ASSERT_TRUE(m_ui->Drag("Inspector", "m_particleCount", 40.0f, 0.0f, &error)) << error;
  EXPECT_GT(particles()->m_particleCount, 10);
  EXPECT_EQ(History().Count(), 0);
  // Ctrl+click turns the drag into a text field, and selecting its text first makes the typed
  // digits replace the old number. The typed 500 ends as 100 and, further down, 9 ends as 3.
  Click("Inspector", "m_particleCount", /*ctrl=*/true);
  m_ui->SelectAll();
  Type("500");
  Key("Enter");
  EXPECT_EQ(particles()->m_particleCount, 100);
  Click("Inspector", "m_particleBlendMode", /*ctrl=*/true);
  m_ui->SelectAll();
  Type("9");
  Key("Enter");
  EXPECT_EQ(particles()->m_particleBlendMode, 3);
  EXPECT_EQ(History().Count(), 0);
}

TEST_F(InspectorTest, StringsChangeOnlyOnEnterOrAPick) {
  StartWithSpace();
  Core::GameObject* object = Show(EComponent::Renderable, "Renderable");
  const Handle handle = object->m_handle;
  GameSpace* space = object->m_space;
  auto renderable = [&] {
    return space->GetGameObject(handle)->GetComponent<StandInRenderable>(EComponent::Renderable);
  };
  const std::string longName(300, 'm');
  renderable()->m_ModelName = longName;
  // These frames only draw the field. The 300 characters must come through unchanged, so showing a
  // long name may not write a shortened copy back into the member.
  Frames(10);
  EXPECT_EQ(renderable()->m_ModelName, longName);

  // Enter in the third field writes the third member only; no command.
  Click("Inspector", "##m_NormalTexture");
  Type("Bumps");
  // Until Enter is pressed the typed text belongs to the field alone: two frames later the member
  // is still empty.
  Frames(2);
  EXPECT_EQ(renderable()->m_NormalTexture, "");
  Key("Enter");
  EXPECT_EQ(renderable()->m_NormalTexture, "Bumps");
  // The other three string members are checked as well, so text that went to a neighbouring
  // field's member would show.
  EXPECT_EQ(renderable()->m_ModelName, longName);
  EXPECT_EQ(renderable()->m_TextureName, "");
  EXPECT_EQ(renderable()->m_EmissiveTexture, "");
  EXPECT_EQ(History().Count(), 0);

  // A pick records one command; Undo brings the long name back.
  Editor::InGameEditor::AddModelName("Cube");
  // With two names registered, the pick has to take the chosen one and not simply the first.
  Editor::InGameEditor::AddModelName("Stone");
  Click("Inspector", " Load Model");
  Click(" Model Load ", "Model");
  Click("##Combo_00", "Stone");
  Click(" Model Load ", " Load ");
  EXPECT_EQ(renderable()->m_ModelName, "Stone");
  ASSERT_EQ(History().Count(), 1);
  EXPECT_TRUE(Shows("History", "Obj: m_ModelName is changed."));
  Click("History", "Undo");
  Frames(1);
  // The command has to hold the whole old string for this: a copy cut to a fixed length would not
  // bring back all 300 characters.
  EXPECT_EQ(renderable()->m_ModelName, longName);

  // The texture picker has nothing to offer.
  Click("Inspector", " Load Texture ");
  Click(" Texture Load ", "Texture");
  int offered = 0;
  // Each comparison adds 0 or 1, so the sum is the number of entries in the opened list.
  for (const Editor::ProbeItem& item : m_ui->Probe().Items()) offered += item.kind == "combo-item";
  EXPECT_EQ(offered, 0);
}

TEST_F(InspectorTest, AddComponentAddsOnlyWhatTheObjectLacksAndCanBeMade) {
  GameSpace* space = AddSpace("Main");
  AddObject(space, "Hero", float4(7, 8, 9, 0));
  StartEditorOn();
  auto hero = [&] { return SelectedObject(); };
  ASSERT_NE(hero(), nullptr);
  Click("Inspector", " Add Component ");
  // The order of the rows matters: the first adds the SphereCollider, which turns the same pick in
  // the third row into a duplicate.
  const struct {
    const char* kind;
    const char* message;  // empty: added
  } rows[] = {
      {"SphereCollider", ""},
      {"Transform", "\"Hero\" already has a Transform"},
      {"SphereCollider", "\"Hero\" already has a SphereCollider"},
      {"PlayerController", "No PlayerController component can be made here"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    // Success closes the dialog and a refusal leaves it open. It is therefore reopened after the
    // first row and reused for the rows after that.
    if (!Drawn(" Add Component ")) Click("Inspector", " Add Component ");
    Click(" Add Component ", "Components");
    Click("##Combo_00", row.kind);
    Click(" Add Component ", " Add ");
    Frames(1);
    // The first character tells an empty message, which marks the row that should succeed, from a
    // refusal.
    if (*row.message) {
      EXPECT_TRUE(Shows(" Add Component ", row.message));
    } else {
      EXPECT_FALSE(Drawn(" Add Component "));
    }
  }
  EXPECT_NE(hero()->GetComponent(EComponent::SphereCollider), nullptr);
  EXPECT_EQ(hero()->GetComponent(EComponent::PlayerController), nullptr);
  // The refused second Transform must not have replaced the first, so x is still the 7 given at
  // the start.
  EXPECT_EQ(hero()->GetComponent<Core::Transform>(EComponent::Transform)->GetTranslation()->x, 7.0f);

  // Removing it from its node.
  Click(" Add Component ", " Cancel ");
  // Opens the component's node, which holds its Remove button.
  Click("Inspector", "SphereCollider");
  Click("Inspector", "Remove SphereCollider Component");
  EXPECT_EQ(hero()->GetComponent(EComponent::SphereCollider), nullptr);
  EXPECT_NE(hero()->GetComponent(EComponent::Transform), nullptr);
}

// The selected space may be another than the selected object's: the new
// component still belongs to the object's space, whose handle table the
// object resolves it through.
TEST_F(InspectorTest, AddedComponentsLiveInTheirObjectsSpace) {
  GameSpace* home = AddSpace("Home");
  GameSpace* other = AddSpace("Other");
  AddObject(other, "Stranger");
  const Handle hero = AddObject(home, "Hero")->m_handle;
  StartEditorOn();
  Editor::SelectObject(home->GetGameObject(hero));
  // Set after the object, so that the two selections disagree. If both named Home, a component
  // made in the wrong one would go unnoticed.
  Editor::SelectSpace(other);
  ASSERT_TRUE(Editor::AddComponent(static_cast<int>(EComponent::SphereCollider)).ok);
  Core::GameComponent* sphere = home->GetGameObject(hero)->GetComponent(EComponent::SphereCollider);
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->m_space, home);
  // The link is checked both ways: the object finds the component, and the component finds its
  // owner.
  EXPECT_EQ(sphere->GetOwner(), home->GetGameObject(hero));
  EXPECT_EQ(other->GetComponentPool(EComponent::SphereCollider)->Count(), 0);
}

// So is an object's replacement made by Change Archetype: it stands in the
// object's own space, where the save writes it.
TEST_F(InspectorTest, ChangeArchetypeReplacesTheObjectInItsOwnSpace) {
  GameSpace* home = AddSpace("Home");
  GameSpace* other = AddSpace("Other");
  // Makes the Barrel archetype from Model. Model stays in Home under its own name, so it does not
  // count as a hero below.
  m_engine->SetArchetype(AddObject(home, "Model"), "Barrel");
  AddObject(other, "Stranger");
  const Handle hero = AddObject(home, "Hero", float4(7, 8, 9, 0))->m_handle;
  StartEditorOn();
  Editor::SelectObject(home->GetGameObject(hero));
  Editor::SelectSpace(other);
  ASSERT_TRUE(Editor::ChangeArchetype("Barrel").ok);
  // Dead objects are skipped, as a replaced one may keep its slot until the pool is cleared.
  // Counting in both spaces catches an original left alive as well as a replacement made in the
  // wrong space.
  auto heroes = [](GameSpace* space) {
    int live = 0;
    for (int i = 0; i < space->GetObjectCount(); ++i)
      live += space->GetObjectAt(i)->Alive() && space->GetObjectAt(i)->name == "Hero";
    return live;
  };
  Core::GameObject* replaced = SelectedObject();
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->m_space, home);
  EXPECT_EQ(replaced->archetype, "Barrel");
  EXPECT_EQ(replaced->GetComponent<Core::Transform>(EComponent::Transform)->GetTranslation()->x, 7.0f);
  EXPECT_EQ(heroes(home), 1);
  EXPECT_EQ(heroes(other), 0);
}

TEST_F(InspectorTest, ChangeArchetypeKeepsTheNameAndThePose) {
  GameSpace* space = AddSpace("Main");
  // The archetype: an object with a collider.
  Core::GameObject* model = AddObject(space, "Model");
  Attach(model, EComponent::SphereCollider);
  // Looked up again by name, because the pointer from before Attach may be stale.
  model = space->FindObjectByName("Model");
  m_engine->SetArchetype(model, "Barrel");
  model->Destroy();
  // Frees the slot of the destroyed model. The archetype remains on disk, and the pool is empty
  // for the filling that follows.
  space->DestroyDeadObjects();
  // A full pool: the replacement makes it grow and move.
  for (int i = space->GetObjectCount(); i < GameSpace::kInitialCapacity - 1; ++i) AddObject(space, "Filler");
  Core::GameObject* hero = AddObject(space, "Hero", float4(7, 8, 9, 0));
  hero->GetComponent<Core::Transform>(EComponent::Transform)->SetScale(float4(2, 2, 2, 0));
  // Guards the premise. The fillers take all slots but one and Hero takes the last; with a slot to
  // spare, the replacement would fit without moving the pool and that case would go untested.
  ASSERT_EQ(space->GetObjectCount(), GameSpace::kInitialCapacity);
  const Handle heroHandle = hero->m_handle;
  StartEditorOn();
  Editor::SelectObject(space->GetGameObject(heroHandle));
  Frames(1);

  // An archetype that is gone (listed a moment ago) changes nothing.
  EXPECT_FALSE(Editor::ChangeArchetype("Gone").ok);
  Frames(1);
  // The old handle still leads to the selected object, so a missing archetype has to be noticed
  // before the original is destroyed.
  EXPECT_EQ(SelectedObject(), space->GetGameObject(heroHandle));
  EXPECT_EQ(SelectedObject()->name, "Hero");
  EXPECT_EQ(space->GetObjectCount(), GameSpace::kInitialCapacity);
  // " Load " with nothing chosen does nothing either.
  Click("Inspector", " Change Archtype ");
  Click(" Change Archtype ", " Load ");
  EXPECT_EQ(SelectedObject(), space->GetGameObject(heroHandle));

  Click("Inspector", " Change Archtype ");
  Click(" Change Archtype ", "Objects");
  Click("##Combo_00", "Barrel");
  Click(" Change Archtype ", " Load ");
  Frames(1);
  Core::GameObject* replaced = SelectedObject();
  ASSERT_NE(replaced, nullptr);
  // The replacement is a new object with its own handle. The old handle must resolve to null, not
  // to whatever uses its slot now.
  EXPECT_EQ(space->GetGameObject(heroHandle), nullptr);
  EXPECT_EQ(replaced->name, "Hero");
  EXPECT_EQ(replaced->archetype, "Barrel");
  // Hero was given no collider, so this one can only come from the archetype, while the name and
  // the pose come from the old object.
  EXPECT_NE(replaced->GetComponent(EComponent::SphereCollider), nullptr);
  auto* transform = replaced->GetComponent<Core::Transform>(EComponent::Transform);
  ASSERT_NE(transform, nullptr);
  EXPECT_EQ(transform->GetTranslation()->x, 7.0f);
  EXPECT_EQ(transform->GetTranslation()->z, 9.0f);
  EXPECT_EQ(transform->GetScale()->y, 2.0f);
  // One object went and one came, so the count is back at the capacity and the original is not
  // left in the pool.
  EXPECT_EQ(space->GetObjectCount(), GameSpace::kInitialCapacity);
}

}  // namespace
}  // namespace edtest
