// What a handle names: objects and components share one table per space, so
// every resolver must check the kind of record before handing it out; a
// component never joins an object of another space; objects that run code
// through their components (Initialize, OnRemove) are found again by
// handle; hooks resolve their entries in the space they were made for.
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Core/engine/hooks/Hook.h"

using coretest::CoreTest;
using coretest::EventLog;
using coretest::Levitate;

namespace {

// A component that runs code from Initialize or OnRemove, as a script
// component does: here it creates enough objects to move the objects pool.
class HandleMover : public Core::GameComponent {
 public:
  void Initialize() override {
    EventLog() += "init " + std::to_string(m_type) + ";";
    if (m_onInitialize) Spawn();
  }
  void OnRemove() override {
    EventLog() += "remove " + std::to_string(m_type) + ";";
    if (m_onRemove) Spawn();
  }
  void Spawn() {
    const int grow = m_space->GetObjects().Capacity() + 1;
    for (int i = 0; i < grow; ++i) m_space->CreateEmptyObject()->name = "spawned with a long name";
  }
  bool m_onInitialize = false;
  bool m_onRemove = false;
};

// Records whose Tick ran, by the id of the component it ran on. (Named
// apart from other tests' tickers: bound methods of classes in unnamed
// namespaces of two files can share one instantiation.)
class SpaceTicker : public Core::GameComponent {
 public:
  void Tick(float) { s_calls.push_back(m_nId); }
  int m_nId = 0;
  static std::vector<int> s_calls;
};
std::vector<int> SpaceTicker::s_calls;

constexpr EComponent kEarly = EComponent::BoxCollider;   // initialised before Levitate
constexpr EComponent kLate = EComponent::LightDeath;     // initialised after Levitate
constexpr EComponent kSpaceTicker = EComponent::Timer;

class HandleTest : public CoreTest {
 public:
  HandleTest() {
    static bool typed = false;
    if (!typed) {
      typed = true;
      GET_TYPE(HandleMover)->SetOperations<HandleMover>(false);
      GET_TYPE(SpaceTicker)->SetOperations<SpaceTicker>(false);
    }
    static Core::ComponentCreatorType<HandleMover> early(static_cast<int>(kEarly));
    static Core::ComponentCreatorType<HandleMover> late(static_cast<int>(kLate));
    static Core::ComponentCreatorType<SpaceTicker> ticker(static_cast<int>(kSpaceTicker));
    m_engine->RegisterComponentType(&early, GET_TYPE(HandleMover));
    m_engine->RegisterComponentType(&late, GET_TYPE(HandleMover));
    m_engine->RegisterComponentType(&ticker, GET_TYPE(SpaceTicker));
    SpaceTicker::s_calls.clear();
  }
};

}  // namespace

TEST_F(HandleTest, ResolversAnswerOnlyForTheKindOfRecordTheyAreAskedFor) {
  GameSpace* a = m_engine->AddGameSpace("A");
  GameSpace* b = m_engine->AddGameSpace("B");
  Core::GameObject* object = a->CreateEmptyObject();
  object->AddComponent(a->CreateComponent(EComponent::Transform));
  object->AddComponent(a->CreateComponent(EComponent::Levitate));
  const Handle objectHandle = object->m_handle;
  const Handle transform = object->GetComponent(EComponent::Transform)->m_handle;
  Core::GameObject* gone = a->CreateEmptyObject();
  const Handle goneHandle = gone->m_handle;
  gone->Destroy();
  a->DestroyDeadObjects();
  // B's record at a slot A has never used.
  for (int i = 0; i < 10; ++i) b->CreateEmptyObject();
  const Handle otherSpace = b->CreateEmptyObject()->m_handle;

  const int kTransform = static_cast<int>(EComponent::Transform);
  const int kLevitate = static_cast<int>(EComponent::Levitate);
  struct Case {
    const char* what;
    Handle handle;
    bool object;      // what GetGameObject answers
    int componentOf;  // the kind GetComponentByHandle answers for (-2: none)
  } cases[] = {
      {"an object handle", objectHandle, true, -2},
      {"a component handle", transform, false, kTransform},
      {"a freed handle", goneHandle, false, -2},
      {"a handle of another space", otherSpace, false, -2},
      {"the invalid handle", Handle(), false, -2},
      {"a slot beyond the table", Handle(60000, 0), false, -2},
      {"a live slot of another generation", Handle(transform.GetSlot(), transform.GetGeneration() + 1),
       false, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(a->GetGameObject(c.handle) != nullptr, c.object);
    EXPECT_EQ(a->GetComponentByHandle(c.handle) != nullptr, c.componentOf != -2);
    EXPECT_EQ(a->GetComponentByHandle(c.handle, kTransform) != nullptr, c.componentOf == kTransform);
    EXPECT_EQ(a->GetComponentByHandle(c.handle, kLevitate), nullptr);
    // A component's handle where an object's is expected gives nothing.
    EXPECT_EQ(a->GetComponents(EComponent::Transform, c.handle) != nullptr, c.object);
  }
  EXPECT_EQ(a->GetComponents(EComponent::Levitate, objectHandle), object->GetComponent(EComponent::Levitate));
  EXPECT_EQ(a->GetComponents(EComponent::RigidBody, objectHandle), nullptr);
}

TEST_F(HandleTest, AComponentOfAnotherSpaceIsRefusedAndStaysWhereItWas) {
  GameSpace* a = m_engine->AddGameSpace("A");
  GameSpace* b = m_engine->AddGameSpace("B");
  Core::GameObject* objA = a->CreateEmptyObject();
  objA->name = "a";
  objA->AddComponent(a->CreateComponent(EComponent::Levitate));
  const Handle objAHandle = objA->m_handle;
  const Handle ownLevitate = objA->GetComponent(EComponent::Levitate)->m_handle;
  Core::GameObject* objB = b->CreateEmptyObject();
  objB->name = "b";
  // B's components sit at handles that name A's records too.
  auto* foreign = static_cast<Levitate*>(b->CreateComponent(EComponent::Levitate));
  objB->AddComponent(foreign);
  ASSERT_EQ(foreign->m_handle, ownLevitate);
  auto* loose = b->CreateComponent(EComponent::Transform);

  struct Case {
    const char* what;
    Core::GameComponent* component;
    EComponent kind;
  } cases[] = {
      {"attached to an object of the other space", foreign, EComponent::Levitate},
      {"not attached to any object", loose, EComponent::Transform},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Handle ownerBefore = c.component->m_owner;
    TestSupport::CaptureFd err(2);
    objA->AddComponent(c.component);
    const std::string report = err.Stop();
    EXPECT_NE(report.find("cannot be attached to object \"a\" of space \"A\""), std::string::npos) << report;
    EXPECT_EQ(c.component->m_owner, ownerBefore);
  }
  EXPECT_EQ(objA->GetComponent(EComponent::Levitate)->m_handle, ownLevitate);
  EXPECT_EQ(objA->GetComponent(EComponent::Transform), nullptr);
  EXPECT_EQ(objB->GetComponent(EComponent::Levitate), foreign);
  // Sweeping both spaces destroys each component once, in its own space.
  objA->Destroy();
  objB->Destroy();
  a->DestroyDeadObjects();
  b->DestroyDeadObjects();
  EXPECT_EQ(a->GetGameObject(objAHandle), nullptr);
  EXPECT_EQ(a->GetComponentPool(EComponent::Levitate)->Count(), 0);
  EXPECT_EQ(b->GetComponentPool(EComponent::Levitate)->Count(), 0);
  EXPECT_EQ(b->GetComponentPool(EComponent::Transform)->Count(), 1);
}

TEST_F(HandleTest, AnObjectMovedByItsOwnComponentsIsFoundAgainByHandle) {
  struct Case {
    const char* what;
    bool onInitialize;  // the early component spawns objects when initialised
    bool copy;          // CopyFrom into an object whose component spawns on removal
  } cases[] = {
      {"Initialize moves the object", true, false},
      {"CopyFrom removes a component that moves the object", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EventLog().clear();
    GameSpace* space = m_engine->AddGameSpace(c.what);
    Core::GameObject* object = space->CreateEmptyObject();
    object->name = "the object with a long name";
    const Handle self = object->m_handle;
    auto* early = static_cast<HandleMover*>(space->CreateComponent(kEarly));
    early->m_onInitialize = c.onInitialize;
    early->m_onRemove = c.copy;
    object->AddComponent(early);
    object->AddComponent(space->CreateComponent(EComponent::Levitate));
    object->AddComponent(space->CreateComponent(kLate));
    if (c.copy) {
      // The source: a levitating object with a late component.
      Core::GameObject* source = space->CreateEmptyObject();
      source->name = "the source with a long name";
      const Handle sourceHandle = source->m_handle;
      auto* lev = static_cast<Levitate*>(space->CreateComponent(EComponent::Levitate));
      lev->m_speed = 7.5f;
      source->AddComponent(lev);
      source->AddComponent(space->CreateComponent(kLate));
      object = space->GetGameObject(self);
      object->CopyFrom(space->GetGameObject(sourceHandle));
      object = space->GetGameObject(self);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->name, "the source with a long name");
      EXPECT_EQ(object->GetComponent(kEarly), nullptr);
      auto* copied = static_cast<Levitate*>(object->GetComponent(EComponent::Levitate));
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(copied->m_speed, 7.5f);
      EXPECT_NE(object->GetComponent(kLate), nullptr);
    } else {
      object->Initialize();
      object = space->GetGameObject(self);
      ASSERT_NE(object, nullptr);
      // Every component was initialised and knows its owner.
      EXPECT_EQ(EventLog(), "init 1;init 15;");
      for (EComponent kind : {kEarly, EComponent::Levitate, kLate})
        EXPECT_EQ(object->GetComponent(kind)->GetOwner(), object) << static_cast<int>(kind);
    }
    EXPECT_GT(space->GetObjectCount(), GameSpace::kInitialCapacity);
    m_engine->RemoveGameSpace(space);
  }
}

TEST_F(HandleTest, HooksResolveTheirEntriesInTheSpaceTheyWereMadeFor) {
  // A and B each hold a ticker at the same handle; B's must never be called
  // for an entry made in A.
  GameSpace* a = m_engine->AddGameSpace("A");
  GameSpace* b = m_engine->AddGameSpace("B");
  Core::GameObject* objA = a->CreateEmptyObject();
  Core::GameObject* objB = b->CreateEmptyObject();
  auto* tickA = static_cast<SpaceTicker*>(a->CreateComponent(kSpaceTicker));
  auto* tickB = static_cast<SpaceTicker*>(b->CreateComponent(kSpaceTicker));
  tickA->m_nId = 1;
  tickB->m_nId = 2;
  objA->AddComponent(tickA);
  objB->AddComponent(tickB);
  ASSERT_EQ(tickA->m_handle, tickB->m_handle);
  objA->Initialize();
  objA->m_hooks.CreateHook("Tick")->Add(Function::Bind<&SpaceTicker::Tick>(), tickA->m_handle);

  // B's object takes A's hook table (as `b.hooks = a.hooks` does) and is
  // initialised in B afterwards.
  objB->m_hooks = objA->m_hooks;
  objB->Initialize();
  objA->m_hooks.Trigger("Tick", 0.1f);
  objB->m_hooks.Trigger("Tick", 0.1f);
  EXPECT_EQ(SpaceTicker::s_calls, (std::vector<int>{1, 1}));
  // Hooks made by B's table from now on resolve in B.
  b->GetHooks() = a->GetHooks();
  b->GetHooks().SetOwner(b);
  b->GetHooks().CreateHook("Own")->Add(Function::Bind<&SpaceTicker::Tick>(), tickB->m_handle);
  b->GetHooks().Trigger("Own", 0.1f);
  EXPECT_EQ(SpaceTicker::s_calls, (std::vector<int>{1, 1, 2}));

  // Once A is gone its entries resolve nowhere: the copy in B drops them.
  m_engine->RemoveGameSpace(a);
  objB = b->GetObjectAt(0);
  objB->m_hooks.Trigger("Tick", 0.1f);
  EXPECT_EQ(SpaceTicker::s_calls, (std::vector<int>{1, 1, 2}));
  EXPECT_EQ(objB->m_hooks.GetHook("Tick")->Size(), 0u);
}
