// Hooks fired per space, as the game-logic manager fires them each frame.
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Core/engine/hooks/Hook.h"

using coretest::CoreTest;

namespace {

// Fires a space's hooks by hand and checks which subscribers run, in what order and with what time
// step. Tests subscribe Ticker components through HookTest::Subscribe, run frames with FireHooks
// and read the result from the log that Ticker::Tick fills. The log, the time total and the
// callback are static, shared by all tickers, so the fixture's constructor resets them. A space
// must be marked ready before a frame reaches it.
class Ticker : public Core::GameComponent {
 public:
  void Tick(float dt) {
    calls.push_back(m_nId);
    total += dt;
    if (onTick) onTick(this);
  }
  int m_nId = 0;
  static std::vector<int> calls;
  static float total;
  static void (*onTick)(Ticker*);
};
std::vector<int> Ticker::calls;
float Ticker::total = 0.0f;
void (*Ticker::onTick)(Ticker*) = nullptr;

// One frame of hooks for the ready spaces, then the sweep.
void FireHooks(Engine& engine, float dt) {
  for (GameSpace* space : engine.GetGameSpaces()) {
    if (!space->Ready()) continue;
    if (!space->Paused()) space->GetHooks().Trigger("LogicUpdate", dt);
    space->GetHooks().Trigger("FrameUpdate", dt);
  }
  for (GameSpace* space : engine.GetGameSpaces())
    if (space->Ready()) space->DestroyDeadObjects();
}

class HookTest : public CoreTest {
 public:
  HookTest() {
    static Core::ComponentCreatorType<Ticker> creator(static_cast<int>(EComponent::Timer));
    m_engine->RegisterComponentType(&creator, GET_TYPE(Ticker));
    Ticker::calls.clear();
    Ticker::total = 0.0f;
    Ticker::onTick = nullptr;
    m_space = m_engine->AddGameSpace("Hooks");
  }

  // A new object with a ticker subscribed to the hook; returns the object.
  Core::GameObject* Subscribe(const char* hook, int id, int* key = nullptr) {
    Core::GameObject* o = m_space->CreateEmptyObject();
    auto* t = static_cast<Ticker*>(m_space->CreateComponent(EComponent::Timer));
    t->m_nId = id;
    o->AddComponent(t);
    // The entry is given the ticker's handle, not its address, so it can still be checked after a
    // pool has moved or freed the ticker.
    const int k = m_space->GetHooks().CreateHook(hook)->Add(Function::Bind<&Ticker::Tick>(), t->m_handle);
    if (key) *key = k;
    return o;
  }

  GameSpace* m_space;
};

}  // namespace

TEST_F(HookTest, APausedSpaceSkipsLogicUpdateButRunsFrameUpdate) {
  Subscribe("LogicUpdate", 1);
  Subscribe("FrameUpdate", 2);
  FireHooks(*m_engine, 0.5f);
  EXPECT_TRUE(Ticker::calls.empty());  // not ready yet
  m_space->SetReady(true);
  FireHooks(*m_engine, 0.5f);
  EXPECT_EQ(Ticker::calls, (std::vector<int>{1, 2}));
  // Two ticks of 0.5 each, one from either hook, add up to 1.0.
  EXPECT_FLOAT_EQ(Ticker::total, 1.0f);
  m_space->SetPaused(true);
  FireHooks(*m_engine, 0.25f);
  EXPECT_EQ(Ticker::calls, (std::vector<int>{1, 2, 2}));
}

TEST_F(HookTest, AnEntryWhoseObjectWasSweptIsDroppedNotCalled) {
  m_space->SetReady(true);
  Core::GameObject* doomed = Subscribe("FrameUpdate", 1);
  Subscribe("FrameUpdate", 2);
  doomed->Destroy();
  FireHooks(*m_engine, 0.1f);  // still resolvable this frame; swept after
  EXPECT_EQ(Ticker::calls, (std::vector<int>{1, 2}));
  Ticker::calls.clear();
  FireHooks(*m_engine, 0.1f);
  EXPECT_EQ(Ticker::calls, (std::vector<int>{2}));
  // The size shows that the dead entry has left the hook and is not merely skipped.
  EXPECT_EQ(m_space->GetHooks().GetHook("FrameUpdate")->Size(), 1u);
}

TEST_F(HookTest, EntriesAddedOrRemovedDuringTheWalkDoNotDisturbIt) {
  m_space->SetReady(true);
  int secondKey = -1;
  Subscribe("FrameUpdate", 1);
  Subscribe("FrameUpdate", 2, &secondKey);
  static int s_key;
  static HookTest* s_test;
  s_key = secondKey;
  s_test = this;
  // onTick is a plain function pointer, so the lambda cannot capture; it reaches the key and the
  // fixture through the statics.
  Ticker::onTick = [](Ticker* t) {
    if (t->m_nId != 1) return;
    Hook* hook = s_test->m_space->GetHooks().GetHook("FrameUpdate");
    hook->Remove(s_key);
    // Cleared so that the second frame does not remove and subscribe again.
    Ticker::onTick = nullptr;
    s_test->Subscribe("FrameUpdate", 3);  // may grow the pools
  };
  FireHooks(*m_engine, 0.1f);
  // Entry 2 is removed before its turn and entry 3 comes too late for this walk, so only 1 runs.
  EXPECT_EQ(Ticker::calls, (std::vector<int>{1}));
  FireHooks(*m_engine, 0.1f);
  EXPECT_EQ(Ticker::calls, (std::vector<int>{1, 1, 3}));
}

TEST_F(HookTest, CopiesOfAHookTableNeverClearTheOwnersHooks) {
  m_space->SetReady(true);
  Subscribe("FrameUpdate", 1);
  {
    // The inner scope ends the copy's life before the hooks fire, so its destructor is tested
    // along with Clear.
    Core::HookManager copy = m_space->GetHooks();
    EXPECT_TRUE(copy.HasHook("FrameUpdate"));
    copy.Clear();
  }
  FireHooks(*m_engine, 0.1f);
  EXPECT_EQ(Ticker::calls, (std::vector<int>{1}));
  EXPECT_FALSE(m_space->GetHooks().HasHook("Missing"));
  m_space->GetHooks().Trigger("Missing", 0.1f);  // nothing happens
}
