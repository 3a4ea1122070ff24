// Handles, the handle table and the pools that move their elements.
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Core/types/handle/HandleTable.h"

using coretest::CoreTest;
using coretest::Tagged;

// Handles are issued, released and resolved here, first on a bare HandleTable and then through a
// GameSpace whose pools hold the elements. A handle pairs a slot with a generation, so a released
// handle stops resolving even after its slot is used again. Pools relocate elements when they grow
// or fill a hole, and the table must follow each move; the tests therefore keep handles and
// resolve them again instead of keeping pointers. The table tests build their own table, while the
// CoreTest cases add a space to the fixture's engine.
TEST(HandleTableTest, ReleasedSlotComesBackWithTheNextGeneration) {
  auto table = std::make_unique<HandleTable>();
  int a = 0, b = 0;
  const Handle first = table->Add(&a);
  table->Remove(first);
  const Handle second = table->Add(&b);
  EXPECT_EQ(second.GetSlot(), first.GetSlot());
  EXPECT_EQ(second.GetGeneration(), 1u);
  EXPECT_EQ(table->Get(first), nullptr);
  EXPECT_EQ(table->Get(second), &b);
  EXPECT_EQ(table->Get(INVALID_HANDLE), nullptr);
  EXPECT_EQ(table->Get(Handle(16384, 0)), nullptr);
}

TEST(HandleTableTest, FullTableRefusesTheNextHandleAndKeepsSlotZero) {
  auto table = std::make_unique<HandleTable>();
  // One object more than the table has entries, so the refused Add has an address of its own. Had
  // it overwritten slot 0, handles[0] would resolve to objects.back() below.
  std::vector<int> objects(HandleTable::kMaxEntries + 1);
  std::vector<Handle> handles;
  for (int i = 0; i < HandleTable::kMaxEntries; ++i) {
    handles.push_back(table->Add(&objects[i]));
    ASSERT_TRUE(handles.back().IsValid()) << i;
  }
  TestSupport::CaptureFd err(2);
  const Handle refused = table->Add(&objects.back());
  const std::string report = err.Stop();
  EXPECT_FALSE(refused.IsValid());
  EXPECT_NE(report.find("handle table is full"), std::string::npos) << report;
  EXPECT_EQ(table->Get(handles[0]), &objects[0]);  // slot 0 was not handed out again
  // Slots were handed out in order from 0, so this frees slot 7, the only one the next Add can
  // use.
  table->Remove(handles[7]);
  const Handle again = table->Add(&objects.back());
  EXPECT_EQ(again.GetSlot(), 7u);
  EXPECT_EQ(table->Get(again), &objects.back());
}

TEST(HandleTableTest, ReleasingAHandleThatDoesNotResolveIsReportedAndIgnored) {
  auto table = std::make_unique<HandleTable>();
  int a = 0, b = 0, c = 0;
  const Handle ha = table->Add(&a);
  const Handle hb = table->Add(&b);
  table->Remove(ha);
  TestSupport::CaptureFd err(2);
  table->Remove(ha);             // stale
  table->Remove(INVALID_HANDLE);  // never issued
  const std::string report = err.Stop();
  EXPECT_NE(report.find("does not resolve"), std::string::npos);
  // Only hb is still live. Had the stale Remove listed the slot a second time, the count would be
  // kMaxEntries.
  EXPECT_EQ(table->FreeCount(), HandleTable::kMaxEntries - 1);
  // Two Adds are needed to expose a slot listed twice: hc takes it, and hd would then be given the
  // same one.
  const Handle hc = table->Add(&c);
  EXPECT_EQ(hc.GetSlot(), ha.GetSlot());
  EXPECT_EQ(table->Get(hb), &b);
  const Handle hd = table->Add(&a);  // the free list is intact: a fresh slot
  EXPECT_NE(hd.GetSlot(), hb.GetSlot());
  EXPECT_NE(hd.GetSlot(), hc.GetSlot());
}

namespace {

// At 35 characters or more the text outgrows the usual small-string buffers, so m_tag owns heap
// memory and a badly moved element shows up as a damaged text.
std::string LongTag(int i) { return "component number " + std::to_string(i) + " with a long text"; }

// Returns null when the space refuses the component. The pointer holds only until the pool next
// moves its elements, so callers keep m_handle for later use.
Tagged* MakeTagged(GameSpace* space, int i) {
  auto* c = static_cast<Tagged*>(space->CreateComponent(EComponent::Stats));
  if (c) {
    c->m_tag = LongTag(i);
    c->m_nValue = i;
    c->m_list = {i, i + 1, i + 2};
  }
  return c;
}

}  // namespace

TEST_F(CoreTest, ComponentsKeepHandlesAndTextsThroughGrowthAndFrees) {
  GameSpace* space = m_engine->AddGameSpace("Pools");
  // One more than 3,010, so the last creation forces the second growth. Both steps fit three times
  // the old capacity plus 10: 3 * 1,000 + 10 = 3,010 and 3 * 3,010 + 10 = 9,040.
  constexpr int kCount = 3011;
  std::vector<Handle> handles;
  for (int i = 0; i < kCount; ++i) {
    Tagged* c = MakeTagged(space, i);
    ASSERT_NE(c, nullptr);
    handles.push_back(c->m_handle);
  }
  ObjectPool* pool = space->GetComponentPool(EComponent::Stats);
  EXPECT_EQ(pool->Count(), kCount);
  EXPECT_EQ(pool->Capacity(), 9040);  // 1,000 -> 3,010 -> 9,040
  // A failed ASSERT leaves only this lambda, so the calling loop goes on to the next index.
  auto check = [&](int i) {
    auto* c = static_cast<Tagged*>(space->GetHandles().Get(handles[i]));
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(c->m_tag, LongTag(i));
    EXPECT_EQ(c->m_nValue, i);
    EXPECT_EQ(c->m_list, (std::vector<int>{i, i + 1, i + 2}));
    EXPECT_EQ(c->m_handle, handles[i]);
  };
  for (int i = 0; i < kCount; ++i) check(i);

  // Free every third one: each hole is filled by the last element.
  Core::ComponentCreator* creator = m_engine->GetCreator(static_cast<int>(EComponent::Stats));
  std::vector<bool> freed(kCount, false);
  for (int i = 0; i < kCount; i += 3) {
    // The handle is resolved right before the free because earlier frees may have moved this
    // element.
    creator->Destroy(space, static_cast<Tagged*>(space->GetHandles().Get(handles[i])));
    freed[i] = true;
  }
  for (int i = 0; i < kCount; ++i) {
    if (freed[i])
      EXPECT_EQ(space->GetHandles().Get(handles[i]), nullptr) << i;
    else
      check(i);
  }
  // Fill the holes again and grow past the capacity once more.
  for (int i = 0; i < kCount; i += 3) {
    Tagged* c = MakeTagged(space, i);
    ASSERT_NE(c, nullptr);
    // The old handle stays dead although its slot may be in use again, so the new one must replace
    // it before the final check.
    handles[i] = c->m_handle;
  }
  // 9,100 components exceed the capacity of 9,040, which makes the pool grow a third time, now
  // with elements that frees have reordered.
  for (int i = kCount; i < 9100; ++i) {
    Tagged* c = MakeTagged(space, i);
    ASSERT_NE(c, nullptr);
    handles.push_back(c->m_handle);
  }
  for (size_t i = 0; i < handles.size(); ++i) check(static_cast<int>(i));
}

TEST_F(CoreTest, FreeingFromTheMiddleMovesTheLastElementIntoTheHole) {
  GameSpace* space = m_engine->AddGameSpace("Holes");
  std::vector<Handle> handles;
  for (int i = 0; i < 10; ++i) handles.push_back(MakeTagged(space, i)->m_handle);
  ObjectPool* pool = space->GetComponentPool(EComponent::Stats);
  space->ReleaseComponent(static_cast<Tagged*>(pool->Get(5)));
  EXPECT_EQ(pool->Count(), 9);
  // The table entry of number 9 must now point at position 5, where the element was moved.
  EXPECT_EQ(space->GetHandles().Get(handles[9]), pool->Get(5));
  EXPECT_EQ(static_cast<Tagged*>(pool->Get(5))->m_tag, LongTag(9));
  // Freeing the last element moves nothing.
  space->ReleaseComponent(static_cast<Tagged*>(pool->Get(8)));
  EXPECT_EQ(pool->Count(), 8);
  for (int i = 0; i < 8; ++i) {
    // Numbers 5 and 8 are gone, so the eight survivors are 0 to 4, 6, 7 and 9; index 5 stands for
    // number 9.
    auto* c = static_cast<Tagged*>(space->GetHandles().Get(handles[i == 5 ? 9 : i]));
    ASSERT_NE(c, nullptr);
  }
  // Freeing the only element leaves the pool empty.
  ObjectPool single;
  single.Init(8, 2);
  void* only = single.Allocate();
  EXPECT_EQ(single.Free(only), nullptr);
  EXPECT_EQ(single.Count(), 0);
}

TEST_F(CoreTest, AddRemoveAddGivesTheSameSlotAndTheOldHandleResolvesToNothing) {
  GameSpace* space = m_engine->AddGameSpace("Generations");
  Core::GameObject* object = space->CreateEmptyObject();
  // Copied now, because the object pointer must not be read after the sweep.
  const Handle first = object->m_handle;
  space->Clear();
  // A dead object still resolves until it is swept, so its slot can come back only after this
  // call.
  space->DestroyDeadObjects();
  Core::GameObject* again = space->CreateEmptyObject();
  EXPECT_EQ(again->m_handle.GetSlot(), first.GetSlot());
  EXPECT_EQ(again->m_handle.GetGeneration(), first.GetGeneration() + 1);
  EXPECT_EQ(space->GetGameObject(first), nullptr);
  EXPECT_EQ(space->GetGameObject(again->m_handle), again);
}

TEST_F(CoreTest, TheSpaceRefusesObjectsAndComponentsBeyondItsHandles) {
  GameSpace* space = m_engine->AddGameSpace("Full");
  // Exactly a full objects pool, so the refused object makes it grow.
  std::vector<Handle> objects;
  for (int i = 0; i < GameSpace::kInitialCapacity; ++i) {
    Core::GameObject* o = space->CreateEmptyObject();
    o->name = "object with a long enough name " + std::to_string(i);
    objects.push_back(o->m_handle);
  }
  // Components draw on the same handle table as objects, so these use up the remaining handles
  // without touching the objects pool.
  for (int i = GameSpace::kInitialCapacity; i < HandleTable::kMaxEntries; ++i)
    ASSERT_NE(MakeTagged(space, i), nullptr);
  TestSupport::CaptureFd err(2);
  EXPECT_EQ(space->CreateEmptyObject(), nullptr);
  EXPECT_EQ(space->CreateComponent(EComponent::Stats), nullptr);
  err.Stop();
  // A refused creation must leave no element behind in either pool.
  EXPECT_EQ(space->GetObjectCount(), GameSpace::kInitialCapacity);
  EXPECT_EQ(space->GetComponentPool(EComponent::Stats)->Count(),
            HandleTable::kMaxEntries - GameSpace::kInitialCapacity);
  // The refused object may have made the pool move its objects, so each is resolved by handle and
  // its name compared.
  for (int i = 0; i < GameSpace::kInitialCapacity; ++i) {
    Core::GameObject* o = space->GetGameObject(objects[i]);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->name, "object with a long enough name " + std::to_string(i));
  }
}
