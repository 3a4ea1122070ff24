// Game objects, components, the transform and spaces.
#include <cmath>
#include <string>
#include <vector>

#include "CoreFixture.h"

using coretest::CoreTest;
using coretest::EventLog;
using coretest::Levitate;
using coretest::Probe;
using coretest::Tagged;

// Checks how objects, components and spaces are created, moved, copied and freed, and how the
// transform builds its matrix. Objects and components live in pools that can move them, so tests
// keep handles and look addresses up again after work that may grow or shrink a pool. Destroying
// an object only marks it; DestroyDeadObjects later tells its components and frees them. The order
// of those steps is read from the text in EventLog, and error reports are read by capturing
// descriptor 2.
TEST_F(CoreTest, EveryComponentIsToldBeforeAnyIsDestroyed) {
  GameSpace* space = m_engine->AddGameSpace("Order");
  Core::GameObject* object = space->CreateEmptyObject();
  object->AddComponent(space->CreateComponent(EComponent::Renderable));
  object->AddComponent(space->CreateComponent(EComponent::Transform));
  object->AddComponent(space->CreateComponent(EComponent::RigidBody));
  const Handle t = object->GetComponent(EComponent::Transform)->m_handle;
  object->Destroy();
  EXPECT_EQ(EventLog(), "");  // nothing happens before the sweep
  space->DestroyDeadObjects();
  // Here 0 is the Renderable component and 8 the RigidBody one. Both removals come before the
  // first destruction, so each still exists while the other is being told. The transform writes
  // nothing to the log, so its handle and its pool are checked instead.
  EXPECT_EQ(EventLog(), "remove 0;remove 8;destroy 0;destroy 8;");
  EXPECT_EQ(space->GetHandles().Get(t), nullptr);
  EXPECT_EQ(space->GetComponentPool(EComponent::Transform)->Count(), 0);
  EXPECT_EQ(space->GetComponentPool(EComponent::RigidBody)->Count(), 0);
}

TEST_F(CoreTest, AddingASecondComponentOfAKindRemovesTheFirst) {
  GameSpace* space = m_engine->AddGameSpace("Replace");
  Core::GameObject* object = space->CreateEmptyObject();
  auto* first = static_cast<Tagged*>(space->CreateComponent(EComponent::Stats));
  object->AddComponent(first);
  const Handle firstHandle = first->m_handle;
  auto* second = static_cast<Tagged*>(space->CreateComponent(EComponent::Stats));
  second->m_tag = "second";
  TestSupport::CaptureFd err(2);
  object->AddComponent(second);
  // Adding null changes nothing: the checks below still find the second component in place and a
  // single removal in the log.
  object->AddComponent(nullptr);
  const std::string report = err.Stop();
  EXPECT_NE(report.find("already has a Stats component"), std::string::npos) << report;
  EXPECT_EQ(EventLog(), "tagged-removed;");
  // The replaced component is freed at once, without a sweep: its handle no longer resolves and
  // the pool is back to one element.
  EXPECT_EQ(space->GetHandles().Get(firstHandle), nullptr);
  EXPECT_EQ(space->GetComponentPool(EComponent::Stats)->Count(), 1);
  // Fetched again instead of using second, because freeing the first component lets the pool move
  // the last element into the hole.
  auto* now = static_cast<Tagged*>(object->GetComponent(EComponent::Stats));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->m_tag, "second");
  EXPECT_EQ(now->GetOwner(), object);
}

TEST_F(CoreTest, RemovedComponentsStopResolvingAtOnce) {
  GameSpace* space = m_engine->AddGameSpace("Remove");
  Core::GameObject* object = space->CreateEmptyObject();
  object->AddComponent(space->CreateComponent(EComponent::Stats));
  const Handle held = object->GetComponent(EComponent::Stats)->m_handle;
  object->RemoveComponent(EComponent::Stats);
  EXPECT_EQ(space->GetHandles().Get(held), nullptr);
  EXPECT_EQ(object->GetComponent(EComponent::Stats), nullptr);
  EXPECT_FALSE(object->HasComponent(EComponent::Stats));
  // Lookup by name gives null both for a known kind the object no longer has and for a name that
  // is no kind at all.
  EXPECT_EQ(object->GetComponentByName("Stats"), nullptr);
  EXPECT_EQ(object->GetComponentByName("NoSuchKind"), nullptr);
  object->RemoveComponent(EComponent::Stats);  // nothing left: no effect
  EXPECT_EQ(EventLog(), "tagged-removed;");
}

TEST_F(CoreTest, SweepingDestroysOnlyTheDeadAndKeepsTheOthersReachable) {
  GameSpace* space = m_engine->AddGameSpace("Sweep");
  std::vector<Handle> handles;
  for (int i = 0; i < 5; ++i) {
    Core::GameObject* o = space->CreateEmptyObject();
    o->name = "object " + std::to_string(i);
    // Ids in this new space count up from 0, in step with the loop.
    EXPECT_EQ(o->m_guid, i);
    handles.push_back(o->m_handle);
  }
  // The dead ones stand at the front and side by side, so survivors may be moved into freed places
  // during the sweep. Objects 1 and 4 must be found by their handles wherever they end up.
  for (int i : {0, 2, 3}) space->GetGameObject(handles[i])->Destroy();
  space->DestroyDeadObjects();
  EXPECT_EQ(space->GetObjectCount(), 2);
  for (int i : {0, 2, 3}) EXPECT_EQ(space->GetGameObject(handles[i]), nullptr);
  for (int i : {1, 4}) {
    Core::GameObject* o = space->GetGameObject(handles[i]);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name, "object " + std::to_string(i));
  }
  EXPECT_EQ(space->FindObjectByName("object 4"), space->GetGameObject(handles[4]));
}

TEST_F(CoreTest, ObjectsKeepNamesAndComponentsWhenTheirPoolGrowsAndShrinks) {
  GameSpace* space = m_engine->AddGameSpace("Many");
  std::vector<Handle> handles;
  for (int i = 0; i < 2500; ++i) {
    Core::GameObject* o = space->CreateEmptyObject();
    ASSERT_NE(o, nullptr);
    // A text this long normally lives on the heap, so an object that was moved wrongly or freed
    // twice would show up as a damaged name.
    o->name = "a rather long object name " + std::to_string(i);
    auto* tag = static_cast<Tagged*>(space->CreateComponent(EComponent::Stats));
    tag->m_tag = "tag text that is long enough " + std::to_string(i);
    o = space->GetGameObject(o->m_handle);
    // Attached before the next component of the kind is created, since that creation can grow the
    // pool and leave tag pointing at the old place.
    o->AddComponent(tag);
    handles.push_back(o->m_handle);
  }
  // Every even index dies, which leaves 1250 objects and as many holes for the pools to close.
  for (int i = 0; i < 2500; i += 2) space->GetGameObject(handles[i])->Destroy();
  space->DestroyDeadObjects();
  EXPECT_EQ(space->GetObjectCount(), 1250);
  for (int i = 1; i < 2500; i += 2) {
    Core::GameObject* o = space->GetGameObject(handles[i]);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name, "a rather long object name " + std::to_string(i));
    auto* tag = static_cast<Tagged*>(o->GetComponent(EComponent::Stats));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->m_tag, "tag text that is long enough " + std::to_string(i));
    // The object may have moved since the component was attached, so the owner must resolve to its
    // present address and not the one it had then.
    EXPECT_EQ(tag->GetOwner(), o);
  }
}

TEST_F(CoreTest, CopyFromReplacesTheTargetsComponentsWithCopies) {
  GameSpace* a = m_engine->AddGameSpace("A");
  GameSpace* b = m_engine->AddGameSpace("B");
  Core::GameObject* source = a->CreateEmptyObject();
  source->name = "Source";
  source->archetype = "Kind";
  auto* tag = static_cast<Tagged*>(a->CreateComponent(EComponent::Stats));
  tag->m_tag = "copied text that is long enough";
  tag->m_list = {1, 2, 3};
  source->AddComponent(tag);
  auto* transform = static_cast<Core::Transform*>(a->CreateComponent(EComponent::Transform));
  transform->SetTranslation(float4(1, 2, 3, 0));
  source->AddComponent(transform);

  Core::GameObject* target = b->CreateEmptyObject();
  // The source has no Levitate component, so this one must be gone afterwards: copying replaces
  // the target's set and does not merge into it.
  target->AddComponent(b->CreateComponent(EComponent::Levitate));
  target->CopyFrom(source);
  EXPECT_EQ(target->name, "Source");
  EXPECT_EQ(target->archetype, "Kind");
  EXPECT_EQ(target->GetComponent(EComponent::Levitate), nullptr);
  // An empty pool shows that the old component was freed and not just detached.
  EXPECT_EQ(b->GetComponentPool(EComponent::Levitate)->Count(), 0);
  auto* copiedTag = static_cast<Tagged*>(target->GetComponent(EComponent::Stats));
  ASSERT_NE(copiedTag, nullptr);
  EXPECT_TRUE(copiedTag->Equals(tag));
  // The copy belongs to the target's space and has its own handle, although the source lives in
  // another space. Only the values are shared.
  EXPECT_EQ(copiedTag->m_space, b);
  EXPECT_NE(copiedTag->m_handle, tag->m_handle);
  EXPECT_EQ(copiedTag->GetOwner(), target);
  auto* copiedTransform =
      static_cast<Core::Transform*>(target->GetComponent(EComponent::Transform));
  ASSERT_NE(copiedTransform, nullptr);
  EXPECT_FLOAT_EQ(copiedTransform->GetTranslation()->y, 2.0f);
}

TEST_F(CoreTest, EqualsComparesRegisteredValuesNotStorage) {
  GameSpace* space = m_engine->AddGameSpace("Equals");
  auto* a = static_cast<Tagged*>(space->CreateComponent(EComponent::Stats));
  auto* b = static_cast<Tagged*>(space->CreateComponent(EComponent::Stats));
  a->m_tag = "same text, long enough to live on the heap";
  // Gives b's string a different capacity and buffer from a's while the text is the same, so
  // comparing raw memory would wrongly call them unequal.
  b->m_tag.reserve(200);
  b->m_tag = a->m_tag;
  a->m_list = {4, 5};
  b->m_list = {4, 5};
  EXPECT_TRUE(a->Equals(b));
  b->m_list.push_back(6);
  EXPECT_FALSE(a->Equals(b));

  auto* l1 = static_cast<Levitate*>(space->CreateComponent(EComponent::Levitate));
  auto* l2 = static_cast<Levitate*>(space->CreateComponent(EComponent::Levitate));
  l1->m_phase = 1.0f;  // not registered
  EXPECT_TRUE(l1->Equals(l2));
  EXPECT_FALSE(l1->Equals(a));
  l2->CopyFrom(a);  // different kinds: nothing happens
  // The speed is still the 0 that l2 started with.
  EXPECT_FLOAT_EQ(l2->m_speed, 0.0f);

  auto* t1 = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
  auto* t2 = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
  EXPECT_TRUE(t1->Equals(t2));
  // The change lies one level down, inside the scale vector, so Equals has to descend into nested
  // types to see it.
  t2->GetScale()->y = 3.0f;  // nested value
  EXPECT_FALSE(t1->Equals(t2));
}

namespace {

// A w of 1 makes the vector a point, so the matrix's translation applies to it; with 0 it would be
// left out.
float4 Apply(const matrix4& m, float x, float y, float z) { return m * float4(x, y, z, 1.0f); }

}  // namespace

TEST_F(CoreTest, TransformComposesScaleThenRotationThenTranslation) {
  Core::Transform t;
  // A new transform must give the identity matrix without a call to Initialize.
  const matrix4& identity = *t.GetWorldMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(identity[r][c], r == c ? 1.0f : 0.0f);
  t.SetTranslation(float4(1, 2, 3, 0));
  t.SetRotation(quaternion(float3(0, 1, 0), kPi / 2));
  t.SetScale(float4(2, 2, 2, 0));
  // Scaling (1, 0, 0) by 2 gives (2, 0, 0), the quarter turn about y takes that to (0, 0, -2), and
  // adding (1, 2, 3) gives (1, 2, 1). Another order of the three steps would end elsewhere.
  const float4 p = Apply(*t.GetWorldMatrix(), 1, 0, 0);
  EXPECT_NEAR(p.x, 1.0f, 1e-5);
  EXPECT_NEAR(p.y, 2.0f, 1e-5);
  EXPECT_NEAR(p.z, 1.0f, 1e-5);

  // Written through the accessor, the matrix stays stale until rebuilt.
  t.GetTranslation()->x = 10.0f;
  // The origin maps to the translation itself, so x tells which translation the matrix holds: 1
  // before Initialize, 10 after it.
  EXPECT_NEAR(Apply(*t.GetWorldMatrix(), 0, 0, 0).x, 1.0f, 1e-5);
  t.Initialize();
  EXPECT_NEAR(Apply(*t.GetWorldMatrix(), 0, 0, 0).x, 10.0f, 1e-5);
}

TEST_F(CoreTest, TransformRefusesRotationsAndDirectionsWithoutABasis) {
  Core::Transform t;
  // Starts from a rotation other than the identity, so that a refused call which reset the basis
  // would be noticed. The right axis is copied by value for the comparison below.
  t.SetRotation(quaternion(float3(0, 0, 1), 0.5f));
  const float4 right = *t.GetRight();

  TestSupport::CaptureFd err(2);
  // The cross product of parallel vectors is zero, and a zero vector has no direction, so neither
  // call yields a right axis. Both must report and leave the basis as it was.
  t.SetForward(float4(0, 5, 0, 0));  // parallel to up
  t.SetForward(float4(0, 0, 0, 0));
  const std::string forwardReport = err.Stop();
  EXPECT_NE(forwardReport.find("SetForward"), std::string::npos);
  EXPECT_FLOAT_EQ(t.GetRight()->x, right.x);
  EXPECT_FLOAT_EQ(t.GetUp()->y, 1.0f);

  t.SetForward(float4(1, 0, 0, 0));
  EXPECT_NEAR(t.GetForward()->x, 1.0f, 1e-5);
  // The right axis is up cross forward: (0, 1, 0) x (1, 0, 0) = (0, 0, -1). The opposite order
  // would give +1 and mirror the basis.
  EXPECT_NEAR(t.GetRight()->z, -1.0f, 1e-5);
  // The rotation derived from the new basis must have length 1, or it would scale as well as turn.
  const quaternion q = *t.GetRotation();
  EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-4);

  TestSupport::CaptureFd err2(2);
  // A zero quaternion cannot be normalised. The result is the identity, with w at 1, and not the
  // rotation left by SetForward.
  t.SetRotation(quaternion(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(t.GetRotation()->w, 1.0f);
  t.SetRotation(quaternion(NAN, 0, 0, 0));
  const std::string rotationReport = err2.Stop();
  EXPECT_FLOAT_EQ(t.GetRotation()->w, 1.0f);
  EXPECT_FLOAT_EQ(t.GetRotation()->x, 0.0f);
  EXPECT_NE(rotationReport.find("SetRotation"), std::string::npos);
  // A single NaN in the rotation would spread through the products that build the matrix, so all
  // sixteen elements are checked.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite((*t.GetWorldMatrix())[r][c]));

  // The first argument is w, so this has length 2 and is stored as 2 / 2 = 1.
  t.SetRotation(quaternion(2, 0, 0, 0));  // stored normalised
  EXPECT_FLOAT_EQ(t.GetRotation()->w, 1.0f);
}

TEST_F(CoreTest, AKindRegisteredAfterTheSpaceWasBuiltIsSizedOnFirstUse) {
  GameSpace* space = m_engine->AddGameSpace("Late");
  EXPECT_EQ(space->CreateComponent(EComponent::Flicker), nullptr);  // no creator yet
  static Core::ComponentCreatorType<Levitate> late(static_cast<int>(EComponent::Flicker));
  m_engine->RegisterComponentType(&late, GET_TYPE(Levitate));
  // Registering a creator allocates nothing; the pool gets its block and its element size when the
  // first component is created.
  EXPECT_FALSE(space->GetComponentPool(EComponent::Flicker)->HasBlock());
  auto* c = space->CreateComponent(EComponent::Flicker);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(space->GetComponentPool(EComponent::Flicker)->ElementSize(),
            static_cast<int>(sizeof(Levitate)));

  // A different class for a kind whose pool holds live components is refused.
  space->CreateComponent(EComponent::Stats);
  // The Stats pool already holds a component of the class registered before. Registration itself
  // goes through, and it is CreateComponent that refuses, so two classes never share one block.
  static Core::ComponentCreatorType<Levitate> wrong(static_cast<int>(EComponent::Stats));
  m_engine->RegisterComponentType(&wrong, GET_TYPE(Levitate));
  TestSupport::CaptureFd err(2);
  EXPECT_EQ(space->CreateComponent(EComponent::Stats), nullptr);
  EXPECT_NE(err.Stop().find("another class"), std::string::npos);
}

TEST_F(CoreTest, ASpaceDestroysWhatIsLeftInItsPools) {
  GameSpace* space = m_engine->AddGameSpace("Leftovers");
  space->CreateComponent(EComponent::RigidBody);  // never attached
  Core::GameObject* object = space->CreateEmptyObject();
  object->AddComponent(space->CreateComponent(EComponent::Renderable));
  m_engine->RemoveGameSpace(space);
  // Removing the space needs no sweep first. The loose RigidBody component goes before the
  // object's Renderable, and each is told of its removal before it is destroyed.
  EXPECT_EQ(EventLog(), "remove 8;destroy 8;remove 0;destroy 0;");
}

TEST_F(CoreTest, SpacesAreNumberedAndQueuedForRemovalOnce) {
  GameSpace* a = m_engine->AddGameSpace("One");
  GameSpace* b = m_engine->AddGameSpace("Two");
  EXPECT_EQ(b->GUID(), a->GUID() + 1);
  a->Destroy();
  // The second call must not queue the space again, or RemoveQueuedSpaces would meet it once more
  // after it had been removed.
  a->Destroy();
  EXPECT_FALSE(a->Valid());
  m_engine->RemoveQueuedSpaces();
  ASSERT_EQ(m_engine->GetGameSpaces().size(), 1u);
  EXPECT_EQ(m_engine->GetGameSpaces()[0], b);
  EXPECT_EQ(m_engine->GetGameSpace("One"), nullptr);
}

namespace {

const char* const kBusyName = "the busy component with a long name";

// A component whose OnRemove runs arbitrary work, as a script component's
// does (only the one named kBusyName): here it creates objects or creates or
// frees components of its own kind, which moves the component being removed
// or its object inside their pools. Counts its live instances.
class Busy : public Core::GameComponent {
 public:
  Busy() { ++s_live; }
  Busy(const Busy& other) : Core::GameComponent(other), m_name(other.m_name) { ++s_live; }
  // A move counts as a new instance too, because the moved-from one still runs its own destructor
  // and subtracts one.
  Busy(Busy&& other) noexcept : Core::GameComponent(other), m_name(std::move(other.m_name)) {
    ++s_live;
  }
  // Assignment neither makes nor ends an instance, so the default, which leaves the count alone,
  // is right.
  Busy& operator=(const Busy&) = default;
  ~Busy() override { --s_live; }
  void OnRemove() override {
    // Fillers and replacements are of the same class; the name check keeps their removals out of
    // the log and away from the callback.
    if (m_name != kBusyName) return;
    EventLog() += "busy;";
    // Must stay the last step: the callback can move this component, after which its members may
    // no longer be read through this.
    if (s_onRemove) s_onRemove(this);
  }
  std::string m_name;
  static void (*s_onRemove)(Busy* self);
  static int s_live;
};
void (*Busy::s_onRemove)(Busy*) = nullptr;
int Busy::s_live = 0;

// The ways the busy component can go: by RemoveComponent, by adding another of its kind, by the
// sweep of its object, or with its space while attached to nothing.
enum class Ending { Removed, Replaced, Swept, LeftInSpace };

struct BusyCase {
  const char* what;
  EComponent kind;  // the pool the busy component lives in
  Ending ending;
  void (*onRemove)(Busy*);
};

// The pool is full when this runs: one more component grows it.
void GrowOwnPool(Busy* self) { self->m_space->CreateComponent(self->m_type); }

// The objects pool is full when this runs: one more object grows it,
// moving the object whose component is being removed.
void GrowObjects(Busy* self) { self->m_space->CreateEmptyObject(); }

// Frees the first element of the pool: the last one (the busy component)
// moves into its place.
void FreeFirstOfKind(Busy* self) {
  // Read before anything is freed, since freeing an element may move self.
  GameSpace* space = self->m_space;
  auto* first = static_cast<Core::GameComponent*>(space->GetComponentPool(self->m_type)->Get(0));
  // Without this check a busy component that is itself the first would be released again in the
  // middle of its own removal.
  if (first != self) space->ReleaseComponent(first);
}

}  // namespace

// Each row pairs one way of going with one callback that moves memory halfway through it.
// Afterwards the remaining objects and components must resolve to themselves, and the number of
// live instances must match the pool.
TEST_F(CoreTest, AComponentMovedByItsOwnOnRemoveIsStillReleasedCleanly) {
  static bool registered = false;
  // The operations are set on the type, which outlives a single run of this test, so they are set
  // only once per process.
  if (!registered) {
    registered = true;
    GET_TYPE(Busy)->SetOperations<Busy>(false);
  }
  // One class serves two kinds, so each kind needs a creator of its own.
  static Core::ComponentCreatorType<Busy> sound(static_cast<int>(EComponent::SoundEmitter));
  static Core::ComponentCreatorType<Busy> proxy(static_cast<int>(EComponent::LuaProxy));
  m_engine->RegisterComponentType(&sound, GET_TYPE(Busy));
  m_engine->RegisterComponentType(&proxy, GET_TYPE(Busy));
  const BusyCase cases[] = {
      {"removed, pool grows", EComponent::SoundEmitter, Ending::Removed, &GrowOwnPool},
      {"removed, hole filled", EComponent::SoundEmitter, Ending::Removed, &FreeFirstOfKind},
      {"removed, objects pool grows", EComponent::SoundEmitter, Ending::Removed, &GrowObjects},
      {"replaced, hole filled", EComponent::SoundEmitter, Ending::Replaced, &FreeFirstOfKind},
      {"replaced, objects pool grows", EComponent::SoundEmitter, Ending::Replaced, &GrowObjects},
      {"swept, pool grows", EComponent::SoundEmitter, Ending::Swept, &GrowOwnPool},
      {"swept, objects pool grows", EComponent::SoundEmitter, Ending::Swept, &GrowObjects},
      {"proxy swept, pool grows", EComponent::LuaProxy, Ending::Swept, &GrowOwnPool},
      {"proxy swept, objects pool grows", EComponent::LuaProxy, Ending::Swept, &GrowObjects},
      {"proxy swept, hole filled", EComponent::LuaProxy, Ending::Swept, &FreeFirstOfKind},
      {"never attached, pool grows", EComponent::SoundEmitter, Ending::LeftInSpace, &GrowOwnPool},
      {"never attached, hole filled", EComponent::SoundEmitter, Ending::LeftInSpace,
       &FreeFirstOfKind},
  };
  for (const BusyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog().clear();
    // Starts each row from zero, so that the count below covers this row's space alone.
    Busy::s_live = 0;
    GameSpace* space = m_engine->AddGameSpace(c.what);
    // Others of the kind first, so the busy one is the last element and the
    // pool is full once it is added.
    for (int i = 0; i < GameSpace::kInitialCapacity - 1; ++i) {
      auto* other = static_cast<Busy*>(space->CreateComponent(c.kind));
      ASSERT_NE(other, nullptr);
      other->m_name = "other component with a long name " + std::to_string(i);
    }
    // The same for the objects pool.
    for (int i = 0; i < GameSpace::kInitialCapacity - 1; ++i)
      space->CreateEmptyObject()->name = "other object with a long name " + std::to_string(i);
    Core::GameObject* object = space->CreateEmptyObject();
    object->name = "the object with a long name";
    // From here on the callbacks may move the object and the component, so their handles are what
    // the checks rely on.
    const Handle objectHandle = object->m_handle;
    auto* busy = static_cast<Busy*>(space->CreateComponent(c.kind));
    ASSERT_NE(busy, nullptr);
    busy->m_name = kBusyName;
    const Handle busyHandle = busy->m_handle;
    if (c.ending != Ending::LeftInSpace) object->AddComponent(busy);
    Busy::s_onRemove = c.onRemove;
    if (c.ending == Ending::LeftInSpace) {
      // The space is gone after this, with its pools and handles, so only the log and the live
      // count can still be checked.
      m_engine->RemoveGameSpace(space);
      Busy::s_onRemove = nullptr;
      EXPECT_EQ(EventLog(), "busy;");
      EXPECT_EQ(Busy::s_live, 0);  // each destroyed once, those made meanwhile too
      continue;
    }
    if (c.ending == Ending::Swept) {
      object->Destroy();
      space->DestroyDeadObjects();
      EXPECT_EQ(space->GetGameObject(objectHandle), nullptr);
    } else if (c.ending == Ending::Replaced) {
      // The pool is full, so this grows it and makes the replacement the last element. When
      // FreeFirstOfKind then frees element 0, the replacement is what moves into the hole, in the
      // middle of AddComponent, and the pointer passed in goes stale.
      auto* replacement = static_cast<Busy*>(space->CreateComponent(c.kind));
      ASSERT_NE(replacement, nullptr);
      replacement->m_name = "the replacement with a long name";
      TestSupport::CaptureFd err(2);
      object->AddComponent(replacement);
      err.Stop();
      // The callback may have moved the object while it was being changed, so the old pointer is
      // dropped and the object is found by handle.
      object = space->GetGameObject(objectHandle);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->name, "the object with a long name");
      auto* now = static_cast<Busy*>(object->GetComponent(c.kind));
      ASSERT_NE(now, nullptr);
      EXPECT_EQ(now->m_name, "the replacement with a long name");
      EXPECT_EQ(now->GetOwner(), object);
    } else {
      object->RemoveComponent(c.kind);
      // GrowObjects moves the object during RemoveComponent, so it is looked up again before its
      // name is read.
      object = space->GetGameObject(objectHandle);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->name, "the object with a long name");
      EXPECT_FALSE(object->HasComponent(c.kind));
    }
    Busy::s_onRemove = nullptr;
    EXPECT_EQ(space->GetHandles().Get(busyHandle), nullptr);
    EXPECT_EQ(EventLog(), "busy;");
    // Every other object and component still resolves to itself.
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* o = space->GetObjectAt(i);
      // A handle that still led to an object's former place would give a different address here.
      EXPECT_EQ(space->GetGameObject(o->m_handle), o) << i;
    }
    // With a capacity of 1000 the fillers are numbered 0 to 998, so this finds the last one, the
    // neighbour of the busy component's object.
    EXPECT_NE(space->FindObjectByName("other object with a long name 998"), nullptr);
    ObjectPool* pool = space->GetComponentPool(c.kind);
    // Moving elements constructs and destroys instances, so a total equal to the pool's count
    // shows that none was leaked or destroyed twice.
    EXPECT_EQ(Busy::s_live, pool->Count());
    for (int i = 0; i < pool->Count(); ++i) {
      auto* e = static_cast<Busy*>(pool->Get(i));
      EXPECT_EQ(space->GetHandles().Get(e->m_handle), e) << i;
      // No leftover copy of the removed component may remain in the pool, even if it was moved
      // during its own removal.
      EXPECT_NE(e->m_name, kBusyName);
    }
    m_engine->RemoveGameSpace(space);
    EXPECT_EQ(Busy::s_live, 0);
  }
}
