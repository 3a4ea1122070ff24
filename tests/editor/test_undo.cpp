// The history: each command class puts back exactly the old value, newest
// first; targets are found again by identity, so an Undo after the target
// moved writes to its new place and an Undo after it went away writes
// nothing; the level operations clear the history.
#include <functional>

#include "EditorFixture.h"
#include "audio/SoundEmitter.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"

namespace edtest {
namespace {

using Editor::CommandHistory;
using Editor::History;
using Editor::MemberRef;

// The reference to a component's member by name.
MemberRef Ref(Core::GameObject* object, EComponent kind, const char* member) {
  // Starts at the component and adds one step, the member's index and type. The name has to exist
  // in the type's member list: if it does not, nothing is pushed and the reference stops at the
  // component.
  MemberRef ref = MemberRef::Component(object, static_cast<int>(kind));
  const TypeInfo* type = object->GetComponent(kind)->m_typeInfo;
  const auto& members = type->GetMembers();
  for (size_t i = 0; i < members.size(); ++i)
    if (std::string(members[i].m_name) == member) ref.Push(static_cast<int>(i), members[i].m_type);
  return ref;
}

// The object under test is held by its handle and looked up on each use through Thing() and
// Part(), because pool storage can move while a test runs. Tests that switch to another level or
// space must update m_space and m_thing.
class UndoTest : public EditorTest {
 public:
  void SetUp() override {
    m_space = AddSpace("Main");
    Core::GameObject* object = AddObject(m_space, "Thing");
    m_thing = object->m_handle;
    // One component for each kind that a command in these tests refers to; Transform is not
    // attached here although the tests use it. Thing() is called anew for every Attach in case the
    // previous one moved the object.
    for (EComponent kind : {EComponent::RigidBody, EComponent::BoxCollider, EComponent::SphereCollider,
                            EComponent::CapsuleCollider, EComponent::GravityEffect, EComponent::DragEffect,
                            EComponent::SoundEmitter, EComponent::Renderable})
      Attach(Thing(), kind);
    StartEditor();
  }
  Core::GameObject* Thing() { return m_space->GetGameObject(m_thing); }
  template <class T>
  T* Part(EComponent kind) {
    return Thing()->GetComponent<T>(kind);
  }
  GameSpace* m_space = nullptr;
  Handle m_thing;
};

// Each row: a command class, how to read and set its value, three values.
TEST_F(UndoTest, EachCommandPutsTheOldValueBackNewestFirst) {
  using Editor::BoolCommand;
  // One table row hides the value's type behind text and a value number, so a single loop can test
  // commands for ints, strings and capsules alike.
  struct Row {
    const char* name;
    std::function<std::string()> read;
    std::function<void(int)> set;  // value number 0, 1, 2
    std::function<std::unique_ptr<Editor::Command>()> record;  // from the current value
  };
  // Joins all four parts into one text, so a change in any of them shows in the comparison.
  auto f4 = [](const float4& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z) + "," + std::to_string(v.w);
  };
  const std::vector<Row> rows = {
      {"IntCommand", [&] { return std::to_string(Part<StandInRenderable>(EComponent::Renderable)->m_nLayer); },
       [&](int i) { Part<StandInRenderable>(EComponent::Renderable)->m_nLayer = 10 + i; },
       [&] {
         return std::make_unique<Editor::IntCommand>(Part<StandInRenderable>(EComponent::Renderable)->m_nLayer,
                                                     Ref(Thing(), EComponent::Renderable, "m_nLayer"));
       }},
      {"FloatCommand", [&] { return std::to_string(Part<Physics::DragEffect>(EComponent::DragEffect)->m_fBTerm); },
       [&](int i) { Part<Physics::DragEffect>(EComponent::DragEffect)->m_fBTerm = 0.5f + i; },
       [&] {
         return std::make_unique<Editor::FloatCommand>(Part<Physics::DragEffect>(EComponent::DragEffect)->m_fBTerm,
                                                       Ref(Thing(), EComponent::DragEffect, "m_fBTerm"));
       }},
      {"BoolCommand", [&] { return std::to_string(Part<Physics::RigidBody>(EComponent::RigidBody)->m_bGhost); },
       [&](int i) { Part<Physics::RigidBody>(EComponent::RigidBody)->m_bGhost = i == 1; },
       [&] {
         return std::make_unique<BoolCommand>(Part<Physics::RigidBody>(EComponent::RigidBody)->m_bGhost,
                                              Ref(Thing(), EComponent::RigidBody, "m_bGhost"));
       }},
      {"Float3Command",
       [&] {
         // Widened with w = 0 just to reuse the text helper.
         const float3& v = Part<StandInRenderable>(EComponent::Renderable)->m_vOffset;
         return f4(float4(v, 0));
       },
       [&](int i) { Part<StandInRenderable>(EComponent::Renderable)->m_vOffset = float3(1, 2.0f + i, 3); },
       [&] {
         return std::make_unique<Editor::Float3Command>(Part<StandInRenderable>(EComponent::Renderable)->m_vOffset,
                                                        Ref(Thing(), EComponent::Renderable, "m_vOffset"));
       }},
      {"Float4Command", [&] { return f4(Part<Physics::GravityEffect>(EComponent::GravityEffect)->m_Direction); },
       [&](int i) { Part<Physics::GravityEffect>(EComponent::GravityEffect)->m_Direction = float4(0, -1.0f - i, 0, 0); },
       [&] {
         return std::make_unique<Editor::Float4Command>(
             Part<Physics::GravityEffect>(EComponent::GravityEffect)->m_Direction,
             Ref(Thing(), EComponent::GravityEffect, "m_Direction"));
       }},
      {"StringCommand", [&] { return Part<Audio::SoundEmitter>(EComponent::SoundEmitter)->m_currentSong; },
       [&](int i) { Part<Audio::SoundEmitter>(EComponent::SoundEmitter)->m_currentSong = std::string(40, 'a' + i); },
       [&] {
         // The strings are 40 characters long, beyond the small buffer that common std::string
         // implementations keep inside the object, so the command has to own a real copy of the
         // old text. Value 1 is forty times 'b'.
         return std::make_unique<Editor::StringCommand>(
             Part<Audio::SoundEmitter>(EComponent::SoundEmitter)->m_currentSong,
             Ref(Thing(), EComponent::SoundEmitter, "m_currentSong"));
       }},
      {"SphereCommand",
       [&] { return std::to_string(Part<Physics::SphereCollider>(EComponent::SphereCollider)->m_Sphere.m_fRadius); },
       [&](int i) { Part<Physics::SphereCollider>(EComponent::SphereCollider)->m_Sphere.m_fRadius = 1.0f + i; },
       [&] {
         // The reference points to the whole m_Sphere member while the recorded value is its
         // radius alone; BoxCommand does likewise with m_Box and the half extents.
         return std::make_unique<Editor::SphereCommand>(
             Part<Physics::SphereCollider>(EComponent::SphereCollider)->m_Sphere.m_fRadius,
             Ref(Thing(), EComponent::SphereCollider, "m_Sphere"));
       }},
      {"BoxCommand", [&] { return f4(Part<Physics::BoxCollider>(EComponent::BoxCollider)->m_Box.m_HalfExtents); },
       [&](int i) { Part<Physics::BoxCollider>(EComponent::BoxCollider)->m_Box.m_HalfExtents = float4(1.0f + i, 2, 3, 0); },
       [&] {
         return std::make_unique<Editor::BoxCommand>(
             Part<Physics::BoxCollider>(EComponent::BoxCollider)->m_Box.m_HalfExtents,
             Ref(Thing(), EComponent::BoxCollider, "m_Box"));
       }},
      {"CapsuleCommand",
       [&] {
         // Both end points and the radius go into the text because one command has to restore all
         // three together.
         const Physics::Capsule& c = Part<Physics::CapsuleCollider>(EComponent::CapsuleCollider)->m_Capsule;
         return f4(c.m_TopPoint) + "|" + f4(c.m_BottomPoint) + "|" + std::to_string(c.m_fRadius);
       },
       [&](int i) {
         Physics::Capsule& c = Part<Physics::CapsuleCollider>(EComponent::CapsuleCollider)->m_Capsule;
         c.m_TopPoint = float4(0, 1.0f + i, 0, 0);
         c.m_BottomPoint = float4(0, -1.0f - i, 0, 0);
         c.m_fRadius = 0.25f * (i + 1);
       },
       [&] {
         const Physics::Capsule& c = Part<Physics::CapsuleCollider>(EComponent::CapsuleCollider)->m_Capsule;
         return std::make_unique<Editor::CapsuleCommand>(c.m_TopPoint, c.m_BottomPoint, c.m_fRadius,
                                                         Ref(Thing(), EComponent::CapsuleCollider, "m_Capsule"));
       }},
      {"TransformCommand",
       [&] {
         // set never changes the rotation; its w is read along so that an Undo that damaged it
         // would show.
         auto* t = Part<Core::Transform>(EComponent::Transform);
         return f4(*t->GetTranslation()) + "|" + f4(*t->GetScale()) + "|" + std::to_string(t->GetRotation()->w);
       },
       [&](int i) {
         auto* t = Part<Core::Transform>(EComponent::Transform);
         t->SetTranslation(float4(1.0f + i, 0, 0, 0));
         t->SetScale(float4(1.0f + i, 1, 1, 0));
       },
       [&] {
         auto* t = Part<Core::Transform>(EComponent::Transform);
         // This command takes two references, one to the position member and one to the object
         // that owns it.
         return std::make_unique<Editor::TransformCommand>(*t->GetTranslation(), *t->GetRotation(), *t->GetScale(),
                                                           Ref(Thing(), EComponent::Transform, "m_position"),
                                                           Editor::ObjectRef::To(Thing()));
       }},
  };
  // Each append records the value just before the next change. For FloatCommand that is 0.5, then
  // 1.5, and the value ends at 2.5; the first Undo gives 1.5 and the second 0.5. A third finds the
  // history empty and must leave 0.5 alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    History().Undo();  // empty: nothing
    row.set(0);
    const std::string v0 = row.read();
    History().Append(row.record());
    row.set(1);
    const std::string v1 = row.read();
    History().Append(row.record());
    row.set(2);
    // If values 1 and 2 were equal, the first Undo would prove nothing. BoolCommand has only two
    // values and goes false, true, false: neighbours differ, which is enough.
    ASSERT_NE(row.read(), v1);
    History().Undo();
    EXPECT_EQ(row.read(), v1);
    History().Undo();
    EXPECT_EQ(row.read(), v0);
    EXPECT_EQ(History().Count(), 0);
    History().Undo();
    EXPECT_EQ(row.read(), v0);
  }
  // Every command appended above has been undone, so none may still be alive; a count above 0
  // would mean that Undo removed a command from the history without destroying it.
  EXPECT_EQ(Editor::Command::LiveCount(), 0);
}

TEST_F(UndoTest, UndoingATranslationRebuildsTheWorldMatrixAtOnce) {
  auto* t = Part<Core::Transform>(EComponent::Transform);
  t->SetTranslation(float4(1, 2, 3, 0));
  History().Append(std::make_unique<Editor::TransformCommand>(*t->GetTranslation(), *t->GetRotation(), *t->GetScale(),
                                                              Ref(Thing(), EComponent::Transform, "m_position"),
                                                              Editor::ObjectRef::To(Thing())));
  // The write goes through the pointer and past SetTranslation, so the test does not lean on the
  // setter. Only x differs from the recorded translation.
  t->GetTranslation()->x = 50.0f;  // as the widget writes it
  History().Undo();
  t = Part<Core::Transform>(EComponent::Transform);
  EXPECT_EQ(t->GetTranslation()->x, 1.0f);
  // The translation sits in the last column, one row for each axis. It is read straight after the
  // Undo with no frame run in between, so the Undo itself has to rebuild the matrix.
  EXPECT_EQ(t->GetWorldMatrix()->m[0][3], 1.0f);
  EXPECT_EQ(t->GetWorldMatrix()->m[1][3], 2.0f);
  EXPECT_EQ(t->GetWorldMatrix()->m[2][3], 3.0f);
}

// A command on object B; then B's storage moves or goes away. Undo finds B
// again or writes nothing; no other component is touched.
TEST_F(UndoTest, StaleTargetsWriteNothingAnywhere) {
  struct Case {
    const char* what;
    // Gets the handles of A and B instead of pointers, since several cases move or remove the
    // objects behind them.
    std::function<void(UndoTest&, Handle a, Handle b)> change;
    bool stillThere;  // B's radius resolves afterwards
  };
  const Case cases[] = {
      {"object A destroyed (B's components move)",
       [](UndoTest& t, Handle a, Handle) {
         // Destroy is followed by DestroyDeadObjects, so the object is really gone before the Undo
         // and not merely marked.
         t.m_space->GetGameObject(a)->Destroy();
         t.m_space->DestroyDeadObjects();
       },
       true},
      {"the pools grown",
       [](UndoTest& t, Handle, Handle) {
         // Ten objects more than the initial capacity, each with a sphere, cannot fit into pools
         // of the starting size, so the storage has to grow.
         for (int i = 0; i < GameSpace::kInitialCapacity + 10; ++i)
           t.Attach(t.AddObject(t.m_space, "Filler"), EComponent::SphereCollider);
       },
       true},
      {"B's component removed",
       [](UndoTest& t, Handle, Handle b) { t.m_space->GetGameObject(b)->RemoveComponent(EComponent::SphereCollider); },
       false},
      {"B's component removed and one of its kind added again",
       [](UndoTest& t, Handle, Handle b) {
         // The new component has the same owner and the same kind as the old one. Undo must still
         // not take it for its target, so a match on those two alone would be too weak.
         t.m_space->GetGameObject(b)->RemoveComponent(EComponent::SphereCollider);
         t.Attach(t.m_space->GetGameObject(b), EComponent::SphereCollider);
       },
       false},
      {"B destroyed",
       [](UndoTest& t, Handle, Handle b) {
         t.m_space->GetGameObject(b)->Destroy();
         t.m_space->DestroyDeadObjects();
       },
       false},
      {"B's space removed",
       [](UndoTest& t, Handle, Handle) {
         t.m_space->Destroy();
         Editor::EndEngineFrame();
         // The space is gone after the frame ends; the null keeps the cleanup at the end of the
         // loop from calling Destroy on it again.
         t.m_space = nullptr;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a space of its own, named after the case. The Thing from SetUp stays in
    // "Main" with its own sphere, which serves as a bystander that the Undo might hit by mistake.
    m_space = AddSpace(std::string("Stale") + c.what);
    Core::GameObject* a = AddObject(m_space, "A");
    const Handle ha = a->m_handle;
    Attach(a, EComponent::SphereCollider);
    Core::GameObject* b = AddObject(m_space, "B");
    const Handle hb = b->m_handle;
    auto* sphere = static_cast<Physics::SphereCollider*>(Attach(b, EComponent::SphereCollider));
    sphere->m_Sphere.m_fRadius = 1.0f;
    // The recorded old value is 1, and the radius is set to 7 right afterwards. An Undo that finds
    // B therefore turns 7 into 1, and one that does not must leave every radius alone.
    History().Append(std::make_unique<Editor::SphereCommand>(1.0f, Ref(m_space->GetGameObject(hb),
                                                                       EComponent::SphereCollider, "m_Sphere")));
    History().NameNewest("B", "m_fRadius");
    m_space->GetGameObject(hb)->GetComponent<Physics::SphereCollider>(EComponent::SphereCollider)->m_Sphere.m_fRadius = 7.0f;
    c.change(*this, ha, hb);
    // Every radius of every sphere in every space, before the Undo.
    auto radii = [&] {
      std::vector<float> all;
      for (GameSpace* space : m_engine->GetGameSpaces()) {
        ObjectPool* pool = space->GetComponentPool(EComponent::SphereCollider);
        for (int i = 0; i < pool->Count(); ++i)
          all.push_back(static_cast<Physics::SphereCollider*>(pool->Get(i))->m_Sphere.m_fRadius);
      }
      return all;
    };
    // Taken after the change and not before it, so that the Undo is the only thing that can make
    // the two lists differ.
    std::vector<float> before = radii();
    History().Undo();
    // The command is used up even when its target has gone; it does not stay behind to block older
    // entries.
    EXPECT_EQ(History().Count(), 0);
    std::vector<float> after = radii();
    if (c.stillThere) {
      auto* moved = m_space->GetGameObject(hb)->GetComponent<Physics::SphereCollider>(EComponent::SphereCollider);
      EXPECT_EQ(moved->m_Sphere.m_fRadius, 1.0f);
      // Exactly one value changed: B's.
      int changed = 0;
      ASSERT_EQ(before.size(), after.size());
      // Each comparison adds 0 or 1, so the sum is the number of radii that differ. One is B's, so
      // a total of 1 rules out a write to any other sphere.
      for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
      EXPECT_EQ(changed, 1);
    } else {
      EXPECT_EQ(after, before);
    }
    // EndEngineFrame follows Destroy here too, so that the space is removed before the next case
    // adds its own and counts spheres.
    if (m_space) m_space->Destroy();
    Editor::EndEngineFrame();
  }
  EXPECT_EQ(Editor::Command::LiveCount(), 0);
}

TEST_F(UndoTest, TheHistoryLineNamesTheObjectAndTheMember) {
  Core::GameObject* ball = AddObject(m_space, "Ball");
  Attach(ball, EComponent::SphereCollider);
  Editor::SelectObject(m_space->FindObjectByName("Ball"));
  Menu("Editor > Editor ON");
  // The component's section is clicked first so that the button for its member can be reached.
  Click("Inspector", "SphereCollider");
  Click("Inspector", "m_fRadius +");
  EXPECT_TRUE(Shows("History", "Ball: m_fRadius is changed."));
  // One click on the plus button adds 2 to the radius of 0.5, and the Undo below must bring back
  // 0.5 and take the line out of the history window.
  EXPECT_EQ(m_space->FindObjectByName("Ball")->GetComponent<Physics::SphereCollider>(EComponent::SphereCollider)
                ->m_Sphere.m_fRadius,
            2.5f);
  Click("History", "Undo");
  Frames(1);
  EXPECT_EQ(m_space->FindObjectByName("Ball")->GetComponent<Physics::SphereCollider>(EComponent::SphereCollider)
                ->m_Sphere.m_fRadius,
            0.5f);
  EXPECT_FALSE(Shows("History", "Ball: m_fRadius is changed."));
}

TEST_F(UndoTest, LevelOperationsClearTheHistoryAndSaveAsDoesNot) {
  // Saved and named first, so that the "Open Level" row has an A to open.
  ASSERT_TRUE(m_engine->SaveLevel("A"));
  m_engine->SetCurrentLevelName("A");
  Menu("Editor > Editor ON");
  auto record = [&] {
    History().Append(std::make_unique<Editor::FloatCommand>(
        1.0f, Ref(Thing(), EComponent::DragEffect, "m_fBTerm")));
  };
  const struct {
    const char* what;
    std::function<void(UndoTest&)> act;
    bool clears;
  } rows[] = {
      {"Clear History", [](UndoTest& t) { t.Click("History", "Clear History"); }, true},
      {"Save Level", [](UndoTest& t) {
         // The dialog is cancelled, yet the history is expected to be empty: choosing the menu
         // item clears it, not the completed save. "New Level" is tested the same way, while a
         // cancelled "Save As.." keeps both entries.
         t.Menu("File > Save Level");
         t.Click("Confirm Save Level", " Cancel ");
       }, true},
      {"Save As..", [](UndoTest& t) {
         t.Menu("File > Save As..");
         t.Click("Level Name", " Cancel ");
       }, false},
      {"Open Level", [](UndoTest& t) { t.Menu("File > Open Level > A"); }, true},
      {"New Level", [](UndoTest& t) {
         t.Menu("File > New Level");
         t.Click("Level Name", " Cancel ");
       }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Opening a level replaces the spaces and objects, so the fixture's pointer and handle are
    // fetched again for each row; record() depends on both through Thing().
    m_thing = m_engine->GetGameSpaces()[0]->GetObjectAt(0)->m_handle;
    m_space = m_engine->GetGameSpaces()[0];
    record();
    record();
    row.act(*this);
    EXPECT_EQ(History().Count(), row.clears ? 0 : 2);
    // Drops the two commands that the "Save As.." row keeps, so that the next row counts only its
    // own.
    History().Clear();
  }
  EXPECT_EQ(Editor::Command::LiveCount(), 0);
}

TEST_F(UndoTest, AThousandChangesUndoOneByOne) {
  auto* drag = Part<Physics::DragEffect>(EComponent::DragEffect);
  drag->m_fBTerm = 0.0f;
  for (int i = 0; i < 1000; ++i) {
    drag = Part<Physics::DragEffect>(EComponent::DragEffect);
    // Round i records the value i and then raises it to i + 1, so the value ends at 1000. Undoing
    // goes 999, 998 and so on down to 0. A float holds whole numbers of this size exactly, so
    // comparing for equality is sound.
    History().Append(std::make_unique<Editor::FloatCommand>(drag->m_fBTerm, Ref(Thing(), EComponent::DragEffect, "m_fBTerm")));
    drag->m_fBTerm += 1.0f;
  }
  EXPECT_EQ(Editor::Command::LiveCount(), 1000);
  for (int i = 999; i >= 0; --i) {
    History().Undo();
    ASSERT_EQ(Part<Physics::DragEffect>(EComponent::DragEffect)->m_fBTerm, static_cast<float>(i));
  }
  EXPECT_EQ(Editor::Command::LiveCount(), 0);
  for (int i = 0; i < 10; ++i)
    History().Append(std::make_unique<Editor::FloatCommand>(1.0f, Ref(Thing(), EComponent::DragEffect, "m_fBTerm")));
  // The second way for commands to end: Clear has to destroy all ten without any Undo.
  History().Clear();
  EXPECT_EQ(Editor::Command::LiveCount(), 0);
}

TEST_F(UndoTest, TheSelectionFollowsItsObjectWhenThePoolMoves) {
  Editor::SelectObject(Thing());
  Menu("Editor > Editor ON");
  // Kept only to compare addresses. Once the pool has moved, this pointer must not be followed.
  const Core::GameObject* before = Editor::SelectedObject();
  // Enough new objects to make the pool move its storage; the inequality below confirms that it
  // did, as the test would otherwise prove nothing.
  for (int i = 0; i < 2000; ++i) AddObject(m_space, "Other");
  Frames(1);
  Core::GameObject* after = Editor::SelectedObject();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);  // the pool moved it
  // The handle is the object's identity and survives the move, so it is what shows that the
  // selection still means the same object and not one that took its old place.
  EXPECT_EQ(after->m_handle, m_thing);
  EXPECT_EQ(after->name, "Thing");
  EXPECT_TRUE(Shows("Inspector", "Thing"));
}

}  // namespace
}  // namespace edtest
