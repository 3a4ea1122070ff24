// References kept across frames: which states of a space and of an object
// each way of resolving still answers for. The game logic and the scripts
// resolve a dead but unswept object and a space queued for removal; the
// editor refuses both; physics finds scratch spaces only when no engine
// runs; no way answers for a swept object, a reused slot or a record of
// another kind.
#include <functional>
#include <memory>
#include <utility>

#include "CoreFixture.h"
#include "Core/types/space/ObjectRef.h"

using coretest::CoreTest;

namespace {

constexpr int kLevitate = static_cast<int>(EComponent::Levitate);
constexpr int kTransform = static_cast<int>(EComponent::Transform);

// An object with a Transform and a Levitate, and the references kept to the
// object and to its Levitate.
struct Kept {
  GameSpace* space = nullptr;
  std::unique_ptr<GameSpace> scratch;
  Core::ObjectRef object;
  Core::ComponentRef component;
  int kind = kLevitate;  // the kind the component is asked for
  bool noEngine = false;
};

void Populate(GameSpace* space, Kept& kept) {
  const Handle handle = space->CreateEmptyObject()->m_handle;
  space->GetGameObject(handle)->AddComponent(space->CreateComponent(EComponent::Transform));
  space->GetGameObject(handle)->AddComponent(space->CreateComponent(EComponent::Levitate));
  kept.space = space;
  kept.object = Core::ObjectRef::To(space->GetGameObject(handle));
  kept.component = Core::ComponentRef::To(space->GetGameObject(handle)->GetComponent(kLevitate));
}

void InScratchSpace(Kept& kept) {
  kept.scratch = std::make_unique<GameSpace>();
  Populate(kept.scratch.get(), kept);
}

// Whether the slot of a released handle names a record again.
bool SlotTaken(const GameSpace* space, Handle released) {
  return space->GetHandles().Get(Handle(released.GetSlot(), released.GetGeneration() + 1)) != nullptr;
}

}  // namespace

TEST_F(CoreTest, EachWayOfResolvingAReferenceAnswersForTheStatesItCounts) {
  struct Row {
    const char* what;
    std::function<void(Kept&)> change;
    bool anySpace;            // FindSpace(Spaces::kAny)
    bool resolve;             // ObjectRef::Resolve
    bool resolveAlive;        // ObjectRef::ResolveAlive
    bool component;           // ComponentRef::Resolve(kind, Spaces::kEngine)
    bool componentIfRunning;  // ComponentRef::Resolve(kind, Spaces::kEngineIfRunning)
  } rows[] = {
      {"as made", nullptr, true, true, true, true, true},
      {"space queued for removal", [](Kept& k) { k.space->Destroy(); }, true, true, false, true, true},
      {"space gone",
       [this](Kept& k) {
         k.space->Destroy();
         m_engine->RemoveQueuedSpaces();
       },
       false, false, false, false, false},
      {"object dead, not yet swept", [](Kept& k) { k.object.Resolve()->Destroy(); }, true, true, false, true,
       true},
      {"object swept",
       [](Kept& k) {
         k.object.Resolve()->Destroy();
         k.space->DestroyDeadObjects();
       },
       true, false, false, false, false},
      {"slot reused",
       [](Kept& k) {
         k.object.Resolve()->Destroy();
         k.space->DestroyDeadObjects();
         for (int i = 0; i < 4; ++i) {
           Core::GameObject* other = k.space->CreateEmptyObject();
           other->AddComponent(k.space->CreateComponent(EComponent::Levitate));
         }
         ASSERT_TRUE(SlotTaken(k.space, k.object.handle));
         ASSERT_TRUE(SlotTaken(k.space, k.component.handle));
       },
       true, false, false, false, false},
      {"handles of the other kind", [](Kept& k) { std::swap(k.object.handle, k.component.handle); }, true,
       false, false, false, false},
      {"a component of another kind", [](Kept& k) { k.kind = kTransform; }, true, true, true, false, false},
      {"scratch space", InScratchSpace, true, false, false, false, false},
      {"scratch space, no engine running",
       [](Kept& k) {
         InScratchSpace(k);
         k.noEngine = true;
       },
       true, false, false, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Kept kept;
    Populate(m_engine->AddGameSpace(row.what), kept);
    if (row.change) row.change(kept);
    Engine* running = g_pEngine;
    if (kept.noEngine) g_pEngine = nullptr;
    const bool anySpace = Core::FindSpace(kept.object.spaceGuid, Core::Spaces::kAny) != nullptr;
    const bool resolve = kept.object.Resolve() != nullptr;
    const bool resolveAlive = kept.object.ResolveAlive() != nullptr;
    const bool component = kept.component.Resolve(kept.kind, Core::Spaces::kEngine) != nullptr;
    const bool componentIfRunning =
        kept.component.Resolve(kept.kind, Core::Spaces::kEngineIfRunning) != nullptr;
    g_pEngine = running;
    EXPECT_EQ(anySpace, row.anySpace);
    EXPECT_EQ(resolve, row.resolve);
    EXPECT_EQ(resolveAlive, row.resolveAlive);
    EXPECT_EQ(component, row.component);
    EXPECT_EQ(componentIfRunning, row.componentIfRunning);
  }
}
