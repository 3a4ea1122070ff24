// The engine's fixed orders (start-up, frame, space removal, shutdown,
// destruction), its frame timing and synchronous broadcast, checked with
// probe systems that log what they see.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/space/Space.h"
#include "TestSupport.h"

namespace {

// Probe and FakeBridge write to this one list, so a test can compare the order of system calls and
// script calls directly. SetUp empties it, which also drops the destructor entries left by the
// previous test's TearDown.
std::vector<std::string> g_log;

class Probe : public Core::ISystem {
 public:
  explicit Probe(std::string name) : m_name(std::move(name)) {}
  ~Probe() override { g_log.push_back(m_name + ".dtor"); }
  void Initialize() override {
    // The count is read through the global engine pointer while AddSystem is still running. A's
    // entry is expected to read #1, so a system must already be in the engine's list when its
    // Initialize runs.
    g_log.push_back(m_name + ".Initialize#" + std::to_string(g_pEngine->GetSystems().size()));
  }
  void PostInit() override { g_log.push_back(m_name + ".PostInit"); }
  void Update(float dt) override {
    lastDt = dt;
    g_log.push_back(m_name + ".Update");
    // The entry is logged before the callback runs, so whatever the callback causes appears after
    // it. ReceiveMessage keeps the same order, which the nested broadcast test relies on.
    if (onUpdate) onUpdate();
  }
  void ReceiveMessage(Core::Message* m) override {
    g_log.push_back(m_name + ".Receive" + std::to_string(m->m_id));
    if (onMessage) onMessage(m);
  }
  std::string GetName() override { return m_name; }
  void Shutdown() override { g_log.push_back(m_name + ".Shutdown"); }

  float lastDt = -1;
  std::function<void()> onUpdate;
  std::function<void(Core::Message*)> onMessage;

 private:
  std::string m_name;
};

// A clock the test moves by hand; each sample advances it by a step so the
// frame limiter's busy wait terminates.
int64_t g_now = 0;
// The clock counts in nanoseconds. At this step a frame of 1/60 s, about 16.67 ms, takes 17
// samples to pass.
int64_t g_step = 1000000;  // 1 ms per sample
int64_t FakeClock() {
  // The step is added before the value is returned, so the first sample after SetUp reads 1000000,
  // not 0.
  g_now += g_step;
  return g_now;
}

// The engine is held by raw pointer so that a test can delete it midway and look at what its
// destruction logged. Such a test must set the pointer to null, or TearDown deletes the engine a
// second time.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_now = 0;
    g_step = 1000000;
    // The controller is made before the engine and reset after the engine is deleted, so it
    // outlives the engine in each test.
    frc = std::make_unique<FrameRateController>(&FakeClock);
    engine = new Engine();
  }
  void TearDown() override {
    delete engine;
    frc.reset();
    Core::SetScriptBridge(nullptr);
  }
  // The engine takes ownership: deleting it destroys the probe. The returned pointer lets a test
  // set callbacks and read lastDt, but is valid only while the engine lives. Initialize has
  // already run by then, so callbacks set afterwards cannot affect it.
  Probe* Add(const std::string& name) {
    auto* p = new Probe(name);
    engine->AddSystem(p);
    return p;
  }
  std::unique_ptr<FrameRateController> frc;
  Engine* engine = nullptr;
};

// Matches any part of an entry and keeps log order, so "PostInit" finds both "script.PostInit" and
// "A.PostInit".
std::vector<std::string> Filter(const std::string& what) {
  std::vector<std::string> out;
  for (const auto& e : g_log)
    if (e.find(what) != std::string::npos) out.push_back(e);
  return out;
}

TEST_F(EngineTest, SystemsRunInTheirFixedOrderFromStartToDestruction) {
  Add("A");
  Add("B");
  engine->PostInit();
  engine->Update();
  engine->Shutdown();
  delete engine;
  engine = nullptr;
  // Each Initialize runs at once when added, before later systems exist.
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "A.Initialize#1", "B.Initialize#2", "A.PostInit", "B.PostInit", "A.Update",
                       "B.Update", "A.Shutdown", "B.Shutdown", "A.dtor", "B.dtor"}));
}

TEST_F(EngineTest, FirstFrameGetsTheStoredDtAndLaterFramesTheMeasuredLength) {
  Probe* p = Add("A");
  engine->Update();
  // The comparison is exact because no frame has been measured yet: the stored constant must
  // arrive unchanged.
  EXPECT_EQ(p->lastDt, 0.01667f);
  // Fast frames: the limiter waits until at least 1/60 s has passed.
  for (int i = 0; i < 5; ++i) {
    engine->Update();
    // With 1 ms samples, 17 ms is the only whole number of steps inside these bounds, so the wait
    // must stop at the first sample past 16.67 ms.
    EXPECT_GE(p->lastDt, 1.0f / 60.0f - 1e-6f);
    EXPECT_LT(p->lastDt, 1.0f / 60.0f + 0.0011f);
  }
  // A slow frame ends after one sample; the next frame receives its length.
  p->onUpdate = [] { g_now += 50000000; };  // 50 ms of work
  engine->Update();
  p->onUpdate = nullptr;
  engine->Update();
  // 50 ms of work plus one 1 ms sample gives 51 ms. The tolerance is 0.1 ms, so a second sample,
  // making 52 ms, would fail.
  EXPECT_NEAR(p->lastDt, 0.051f, 1e-4f);
}

TEST_F(EngineTest, QuitLetsTheCurrentFrameFinish) {
  Probe* a = Add("A");
  Probe* b = Add("B");
  GameSpace* doomed = engine->AddGameSpace("Doomed");
  // Quit is called from the first system, so B's update and the removal it queues both happen
  // after the request to stop.
  a->onUpdate = [this] { engine->Quit(); };
  b->onUpdate = [&] { doomed->Destroy(); };
  EXPECT_TRUE(engine->IsRunning());
  const int64_t before = g_now;
  engine->Update();
  EXPECT_FALSE(engine->IsRunning());
  // Every later system updates, queued spaces go and the frame-rate wait runs.
  EXPECT_EQ(Filter("Update"), (std::vector<std::string>{"A.Update", "B.Update"}));
  EXPECT_TRUE(engine->GetGameSpaces().empty());
  EXPECT_GE(g_now - before, 1000000000 / 60);
}

TEST_F(EngineTest, BroadcastIsSynchronousAndNestedBroadcastsCompleteFirst) {
  // Nobody listens: the sender still owns and destroys its message.
  {
    Core::MessageUI lonely("Action Quit");
    engine->Broadcast(&lonely);
  }
  Probe* a = Add("A");
  Add("B");
  a->onMessage = [this](Core::Message* m) {
    // The nested message comes back to A as well. Without this check A would answer its own
    // broadcast without end.
    if (m->m_id == Core::kText) {
      Core::ResizeMessage inner(800, 600);
      engine->Broadcast(&inner);
    }
  };
  Core::MessageUI text("Action Pause");
  engine->Broadcast(&text);
  // The text message (15) reaches A, whose nested resize (5) goes to A and B before Broadcast
  // returns. Only then does the text reach B.
  EXPECT_EQ(Filter("Receive"), (std::vector<std::string>{"A.Receive15", "A.Receive5",
                                                         "B.Receive5", "B.Receive15"}));
}

TEST(MessageTest, TextCommandsSplitAtWhiteSpace) {
  EXPECT_EQ(Core::SplitWords("  Audio \t PlaySound  Shoot1 7\n"),
            (std::vector<std::string>{"Audio", "PlaySound", "Shoot1", "7"}));
  EXPECT_TRUE(Core::SplitWords(" \t").empty());
}

// Records the engine's script calls; can be told to fail.
class FakeBridge : public Core::ScriptBridge {
 public:
  lua_State* CreateLuaState() override { return reinterpret_cast<lua_State*>(this); }
  void CloseLuaState(lua_State*) override { g_log.push_back("script.Close"); }
  void CallGlobal(lua_State*, const char* name) override {
    // Logged before the throw, so a failing call still shows that it was made.
    g_log.push_back(std::string("script.") + name);
    if (fail) throw std::runtime_error("boom in " + std::string(name));
  }
  void AddGameSpace(lua_State*, const char* name, GameSpace* space) override {
    g_log.push_back(std::string("script.AddGameSpace ") + name +
                    (space && space->GetName() == name ? "" : " (wrong space)"));
    if (fail) throw std::runtime_error("add failed");
  }
  void RemoveGameSpace(lua_State*, const char* name) override {
    std::string objects;
    // The count belongs to the watched space, whichever space is being removed, and is taken at
    // the moment of the call.
    if (watched) objects = " objects=" + std::to_string(watched->GetObjectCount());
    g_log.push_back(std::string("script.RemoveGameSpace ") + name + objects);
    if (onRemove) onRemove(name);
    if (fail) throw std::runtime_error("remove failed");
  }
  bool fail = false;
  GameSpace* watched = nullptr;  // report its object count on removal
  std::function<void(const std::string&)> onRemove;  // what the script does when told
};

TEST_F(EngineTest, FailingScriptCallsAreReportedAndTheEngineGoesOn) {
  FakeBridge bridge;
  bridge.fail = true;
  Core::SetScriptBridge(&bridge);
  Add("A");
  TestSupport::CaptureFd out(1);
  engine->PostInit();
  GameSpace* space = engine->AddGameSpace("Arena");
  engine->RemoveGameSpace(space);
  engine->Shutdown();
  // Capture ends before the checks, so that their own failure messages reach the real output.
  std::string text = out.Stop();
  EXPECT_NE(text.find("Error: boom in PostInit\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Error: add failed\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Error: remove failed\n"), std::string::npos) << text;
  // The script's PostInit comes first, and its exception must not keep A from getting its own.
  EXPECT_EQ(Filter("PostInit"), (std::vector<std::string>{"script.PostInit", "A.PostInit"}));
  EXPECT_EQ(Filter("script.Close").size(), 1u);
}

TEST_F(EngineTest, SpacesAreReadyFromTheFrameAfterTheirCreation) {
  Probe* a = Add("A");
  GameSpace* during = nullptr;
  bool readyDuringCreationFrame = true;
  a->onUpdate = [&] {
    // Creates the space on the first update only.
    if (!during) {
      during = engine->AddGameSpace("Late");
      readyDuringCreationFrame = during->Ready();
    }
  };
  engine->Update();
  EXPECT_FALSE(readyDuringCreationFrame);
  EXPECT_FALSE(during->Ready());
  a->onUpdate = nullptr;
  engine->Update();
  EXPECT_TRUE(during->Ready());
}

TEST_F(EngineTest, QueuedSpacesGoAfterEverySystemUpdated) {
  Probe* a = Add("A");
  Probe* b = Add("B");
  GameSpace* space = engine->AddGameSpace("Doomed");
  size_t seenByB = 0;
  a->onUpdate = [&] { space->Destroy(); };
  b->onUpdate = [&] { seenByB = engine->GetGameSpaces().size(); };
  engine->Update();
  // B runs after A's Destroy and still sees the space, so Destroy queues the removal instead of
  // doing it at once.
  EXPECT_EQ(seenByB, 1u);
  EXPECT_TRUE(engine->GetGameSpaces().empty());
  EXPECT_EQ(engine->GetGameSpace("Doomed"), nullptr);
}

TEST_F(EngineTest, RemovingASpaceMovesTheLastIntoItsPlaceAndKeepsOthersNames) {
  FakeBridge bridge;
  Core::SetScriptBridge(&bridge);
  engine->PostInit();
  GameSpace* s1 = engine->AddGameSpace("One");
  engine->AddGameSpace("Two");
  GameSpace* s3 = engine->AddGameSpace("Three");
  engine->RemoveGameSpace(s1);
  ASSERT_EQ(engine->GetGameSpaces().size(), 2u);
  // The list One, Two, Three becomes Three, Two: the last entry fills the gap, so list order is
  // not kept after a removal.
  EXPECT_EQ(engine->GetGameSpaces()[0], s3);
  // A space whose name was taken over must not erase the newer entry.
  GameSpace* dupOld = engine->AddGameSpace("Dup");
  // Both spaces stay in the list, but the name now leads to the newer one. Removing the older must
  // leave that lookup alone.
  GameSpace* dupNew = engine->AddGameSpace("Dup");
  engine->RemoveGameSpace(dupOld);
  EXPECT_EQ(engine->GetGameSpace("Dup"), dupNew);
  EXPECT_EQ(engine->GetGameSpace(nullptr), nullptr);
  EXPECT_EQ(engine->AddGameSpace(nullptr), nullptr);
}

TEST_F(EngineTest, ARemovedSpaceLosesItsObjectsBeforeTheScriptsAreTold) {
  FakeBridge bridge;
  Core::SetScriptBridge(&bridge);
  engine->PostInit();
  GameSpace* space = engine->AddGameSpace("Arena");
  space->CreateEmptyObject();
  space->CreateEmptyObject();
  bridge.watched = space;
  g_log.clear();
  space->Destroy();
  // Called directly, without a frame, so the log holds nothing but the removal.
  engine->RemoveQueuedSpaces();
  EXPECT_EQ(g_log, (std::vector<std::string>{"script.RemoveGameSpace Arena objects=0"}));
}

TEST_F(EngineTest, ShutdownTellsScriptsOfEverySpaceInListOrderThenShutsSystemsDown) {
  FakeBridge bridge;
  Core::SetScriptBridge(&bridge);
  Add("A");
  engine->PostInit();
  GameSpace* first = engine->AddGameSpace("First");
  first->CreateEmptyObject();
  engine->AddGameSpace("Second");
  // First stays watched throughout, so "Second objects=0" in the expected log shows that First was
  // emptied before the scripts heard of Second.
  bridge.watched = first;
  g_log.clear();
  engine->Shutdown();
  // At shutdown the scripts hear of a space before its objects go.
  EXPECT_EQ(g_log, (std::vector<std::string>{"script.RemoveGameSpace First objects=1",
                                             "script.RemoveGameSpace Second objects=0",
                                             "A.Shutdown",
                                             "script.Close"}));
  // The space records stay in the list after shutdown.
  EXPECT_EQ(engine->GetGameSpaces().size(), 2u);
}

TEST_F(EngineTest, SpacesQueuedWhileTheQueueIsEmptiedAreRemovedToo) {
  FakeBridge bridge;
  Core::SetScriptBridge(&bridge);
  engine->PostInit();
  GameSpace* a = engine->AddGameSpace("A");
  GameSpace* b = engine->AddGameSpace("B");
  engine->AddGameSpace("C");
  // The script told of A's removal destroys B in turn.
  bridge.onRemove = [&](const std::string& name) {
    // This queues B while the call that removes A is still working through the queue, and B must
    // go in that same call.
    if (name == "A") b->Destroy();
  };
  g_log.clear();
  // Queued twice, A still goes once.
  a->Destroy();
  a->Destroy();
  engine->RemoveQueuedSpaces();
  EXPECT_EQ(g_log, (std::vector<std::string>{"script.RemoveGameSpace A",
                                             "script.RemoveGameSpace B"}));
  ASSERT_EQ(engine->GetGameSpaces().size(), 1u);
  EXPECT_EQ(engine->GetGameSpace("C"), engine->GetGameSpaces()[0]);
}

TEST_F(EngineTest, SpacesAddedWhileShuttingDownAreToldAndEmptiedToo) {
  FakeBridge bridge;
  Core::SetScriptBridge(&bridge);
  engine->PostInit();
  engine->AddGameSpace("One");
  engine->AddGameSpace("Two");
  // A script that makes a space when told of one going away (the spaces
  // vector grows while shutdown walks it).
  bridge.onRemove = [&](const std::string& name) {
    // Reacting to One alone keeps the added spaces from adding more, so shutdown can end.
    if (name == "One")
      for (const char* extra : {"Three", "Four", "Five"}) engine->AddGameSpace(extra);
  };
  g_log.clear();
  engine->Shutdown();
  EXPECT_EQ(Filter("RemoveGameSpace"),
            (std::vector<std::string>{"script.RemoveGameSpace One", "script.RemoveGameSpace Two",
                                      "script.RemoveGameSpace Three", "script.RemoveGameSpace Four",
                                      "script.RemoveGameSpace Five"}));
  // Two original spaces and three added ones: shutdown keeps the records of the late ones too.
  EXPECT_EQ(engine->GetGameSpaces().size(), 5u);
}

}  // namespace
