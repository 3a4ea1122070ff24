// The game-logic manager and system over the real systems: the level and
// sound commands, pausing, the hooks and the sweep, the order of the
// systems, and levels whose spaces go away or multiply behind the
// system's back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Core/types/transform/Transform.h"
#include "GameFixture.h"
#include "gamelogic/ComponentWalk.h"
#include "gamelogic/GameLogicManager.h"
#include "gamelogic/components/Bullet.h"
#include "gamelogic/components/PlayerController.h"
#include "physics/Colliders.h"
#include "physics/PhysicsSystem.h"
#include "physics/RigidBody.h"
#include "platform/InputHandler.h"
#include "platform/Window.h"
#include "scripting/LuaState.h"

#include <lua.hpp>

namespace gametest {
namespace {

// Drives the whole engine through text commands, direct calls to the game-logic manager and
// system, and stepped frames. The outcome is read back from the current level number, the list of
// spaces, the sound instances and what the fixture's probe recorded. A fixture test calls Start
// first; the ones that need a fresh engine for each row also call TearDown by hand at the end of
// the row. Two timings run through the tests: a new space's hooks stay silent until the space is
// ready, a frame after it is made, and destroyed objects are still found until the sweep at the
// end of the frame. Tests therefore keep handles and GUIDs across such steps and look pointers up
// again.
const std::vector<std::string> kPlayers = {"Player1", "Player2", "Player3", "Player4"};
// The loop a level change starts. Tests play its "(2)" sibling by hand, so that a sound left
// running can be told from one the command started.
const char* const kMusic = "MenuTrackLoopV1";

// The texts an arena's load sends to the page, one for each player in player order. A test that
// compares recorded texts puts them before the command that caused them.
std::vector<std::string> StatsTexts() {
  return {"JSMethod updatePlayerStats 1 25 0 0", "JSMethod updatePlayerStats 2 25 0 0",
          "JSMethod updatePlayerStats 3 25 0 0", "JSMethod updatePlayerStats 4 25 0 0"};
}

// A new object carrying a Bullet, as a shot in flight.
Handle AddBullet(GameSpace* space) {
  Core::GameObject* o = space->CreateEmptyObject();
  // Later steps go through the handle, not through o: making more objects can grow the pool and
  // move its contents, and the handle still finds the object then.
  const Handle h = o->GetHandle();
  Core::GameComponent* b = space->CreateComponent(EComponent::Bullet);
  space->GetGameObject(h)->AddComponent(b);
  // Initialize comes once the component is attached, so that the object is set up with the Bullet
  // already on it.
  space->GetGameObject(h)->Initialize();
  return h;
}

// A box in the space: static or falling, centred at y.
Handle AddBox(GameSpace* space, const char* name, float y, float4 half, bool dynamic) {
  Core::GameObject* o = space->CreateEmptyObject();
  const Handle h = o->GetHandle();
  o->name = name;
  auto* t = static_cast<Core::Transform*>(space->CreateComponent(EComponent::Transform));
  space->GetGameObject(h)->AddComponent(t);
  t->SetTranslation(float4(0.0f, y, 0.0f, 0.0f));
  auto* body = static_cast<Physics::RigidBody*>(space->CreateComponent(EComponent::RigidBody));
  // Two fields describe the same state and are written as a pair here, before the body is
  // attached. Changing one alone would leave the body half static.
  body->m_State = dynamic ? Physics::kDynamic : Physics::kStatic;
  body->m_bStateDynamic = dynamic;
  space->GetGameObject(h)->AddComponent(body);
  auto* box = static_cast<Physics::BoxCollider*>(space->CreateComponent(EComponent::BoxCollider));
  // Half extents: 0.5 in y makes a box one unit high, so ground centred at 0 has its top at 0.5.
  box->m_Box.m_HalfExtents = half;
  space->GetGameObject(h)->AddComponent(box);
  // Only a falling box gets gravity; the ground stays where it was put.
  if (dynamic) space->GetGameObject(h)->AddComponent(space->CreateComponent(EComponent::GravityEffect));
  space->GetGameObject(h)->Initialize();
  return h;
}

// ---------------------------------------------------------------- commands

class GameLogicCommands : public GameTest {};

TEST_F(GameLogicCommands, ChangingFromOneArenaToAnother) {
  Start();
  Text("ChangeLevel Level1");
  ASSERT_EQ(Level(), 1);
  GameSpace* level1 = Space("Level1");
  ASSERT_NE(level1, nullptr);
  // The GUID is kept as a number because the space is gone after the next change and its pointer
  // can't be asked any more.
  const int level1Guid = level1->GUID();
  Frames();
  // A foreign loop is playing and everything is paused before the change, so the checks at the end
  // show that the change stops the old loop, starts its own and lifts the pause.
  Play("MenuTrackLoopV1 (2)");
  g_pAudioManager->PauseAll();
  // Drops the texts of Level1's load; the comparison below is for the second change alone.
  probe->texts.clear();

  Text("ChangeLevel Level3");
  EXPECT_EQ(Level(), 3);
  EXPECT_FALSE(HasSpace(level1Guid));
  EXPECT_EQ(SpaceNames(), std::vector<std::string>{"Level3"});
  EXPECT_EQ(TimerPlayers(Space("Level3")), kPlayers);
  std::vector<std::string> expected = {"ChangeLevel Level3"};
  // Inserting before the last element keeps the players in order and leaves the command at the
  // end: stats 1, 2, 3, 4, then "ChangeLevel Level3". The stats are sent while the command is
  // still being handled, so the probe records them first.
  for (const std::string& t : StatsTexts()) expected.insert(expected.end() - 1, t);
  EXPECT_EQ(probe->texts, expected);
  EXPECT_EQ(Instances("MenuTrackLoopV1 (2)"), 0);
  EXPECT_EQ(Instances(kMusic), 1);
  EXPECT_EQ(AllInstances(), 1);
  EXPECT_FALSE(MasterPaused());
}

TEST_F(GameLogicCommands, ChangingLevelMarksEveryBulletDead) {
  Start();
  Text("ChangeLevel Level1");
  // The shot sits in a space that isn't part of the level. Its death can then come only from the
  // marking of bullets, not from the unloading of Level1.
  GameSpace* other = engine->AddGameSpace("Shots");
  const Handle shot = AddBullet(other);
  Frames();
  ASSERT_TRUE(other->GetGameObject(shot)->Alive());
  Text("ChangeLevel MainMenu");
  // Marked dead but still found by its handle: the object itself goes with the sweep of the next
  // frame, checked below.
  ASSERT_NE(other->GetGameObject(shot), nullptr);
  EXPECT_FALSE(other->GetGameObject(shot)->Alive());
  Frames();
  EXPECT_EQ(other->GetGameObject(shot), nullptr);
}

TEST_F(GameLogicCommands, TextTable) {
  struct Row {
    const char* name;
    int startLevel;     // 8: none, else loaded first
    bool musicMuted;    // before the text
    bool allMuted;      // before the text
    const char* text;
    int level;          // after
    int music;          // live instances of the menu music after
    int other;          // live instances of the other loop after
    bool reports;       // anything on stderr
  };
  // How to read the last counts: music 1, other 0 means the old loop was stopped and the menu
  // music started; 0 and 1 means the sounds were left alone; 0 and 0 means stopped with nothing
  // started, as while muted. "ChangeLevel Level9" from level 2 keeps level 2 but still restarts
  // the music, while "ChangeLevel" without a name does nothing. Words after the level's name are
  // ignored.
  const Row rows[] = {
      {"menu from an arena", 2, false, false, "ChangeLevel MainMenu", 0, 0, 1, false},
      {"menu from nothing", 8, false, false, "ChangeLevel MainMenu", 0, 0, 1, false},
      {"unknown level", 2, false, false, "ChangeLevel Level9", 2, 1, 0, false},
      {"lower case", 2, false, false, "ChangeLevel level1", 2, 1, 0, false},
      {"a path", 2, false, false, "ChangeLevel ../Level1", 2, 1, 0, false},
      {"an absolute path", 8, false, false, "ChangeLevel /x", 8, 1, 0, false},
      {"one word", 2, false, false, "ChangeLevel", 2, 0, 1, false},
      {"mute music alone", 2, false, false, "MuteMusic", 2, 0, 1, false},
      {"extra words", 8, false, false, "ChangeLevel Level3 extra words", 3, 1, 0, false},
      {"level while music muted", 8, true, false, "ChangeLevel Level4", 4, 0, 0, false},
      {"level while all muted", 8, false, true, "ChangeLevel Level4", 4, 0, 0, false},
      {"unknown while all muted", 8, false, true, "ChangeLevel Nowhere", 8, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Start();
    if (row.startLevel != 8) {
      Text("ChangeLevel Level" + std::to_string(row.startLevel));
      ASSERT_EQ(Level(), row.startLevel);
    }
    // Loading the start level may already have started music. Stopping it and playing one loop
    // gives every row the same start: menu music 0, other loop 1.
    g_pAudioManager->StopAllSounds();
    Play("MenuTrackLoopV1 (2)");
    if (row.musicMuted) g_pAudioManager->MuteMusicAll();
    if (row.allMuted) g_pAudioManager->SetMuted(true);
    // Capturing begins after the setup, so that only what the command itself reports is counted.
    TestSupport::CaptureFd err(2);
    Text(row.text);
    const std::string reported = err.Stop();
    EXPECT_EQ(Level(), row.level);
    EXPECT_EQ(Instances(kMusic), row.music);
    EXPECT_EQ(Instances("MenuTrackLoopV1 (2)"), row.other);
    EXPECT_EQ(!reported.empty(), row.reports) << reported;
    // Ends this row's engine, so that mutes, level and sounds don't reach the next row's Start.
    TearDown();
  }
}

TEST_F(GameLogicCommands, SoundCommands) {
  struct Row {
    const char* text;
    bool musicMutedBefore;
    bool allMutedBefore;
    bool musicMuted;
    bool allMuted;
    float volume;
    int music;  // menu music instances after
    int other;  // the other loop after
  };
  // "true" is the one word here that mutes; "no" and "anything" act like "false". MuteMusic true
  // stops both loops, and any other word starts the menu music next to the loop already playing,
  // hence 1 and 1. MuteAll touches the mute flag and the master volume but no instance, so the
  // counts stay 0 and 1.
  const Row rows[] = {
      {"MuteMusic true", false, false, true, false, 1.0f, 0, 0},
      {"MuteMusic false", true, false, false, false, 1.0f, 1, 1},
      // Played with no mute test: even while all sound is muted.
      {"MuteMusic false", true, true, false, true, 0.0f, 1, 1},
      {"MuteMusic anything", false, false, false, false, 1.0f, 1, 1},
      {"MuteAll true", false, false, false, true, 0.0f, 0, 1},
      {"MuteAll no", false, true, false, false, 1.0f, 0, 1},
      {"MuteAll false", false, true, false, false, 1.0f, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Start();
    Play("MenuTrackLoopV1 (2)");
    if (row.musicMutedBefore) g_pAudioManager->MuteMusicAll();
    // Flag and volume are set together to match what "MuteAll true" leaves behind: muted, with the
    // volume at 0. The "MuteAll no" and "MuteAll false" rows must undo both.
    if (row.allMutedBefore) {
      g_pAudioManager->SetMuted(true);
      g_pAudioManager->SetVolumeAll(0.0f);
    }
    Text(row.text);
    EXPECT_EQ(MusicMuted(), row.musicMuted);
    EXPECT_EQ(g_pAudioManager->IsMuted(), row.allMuted);
    EXPECT_FLOAT_EQ(MasterVolume(), row.volume);
    EXPECT_EQ(Instances(kMusic), row.music);
    EXPECT_EQ(Instances("MenuTrackLoopV1 (2)"), row.other);
    TearDown();
  }
}

TEST_F(GameLogicCommands, TheSameArenaAgainIsUnloadedAndReloaded) {
  Start();
  Text("ChangeLevel Level3");
  GameSpace* first = Space("Level3");
  ASSERT_NE(first, nullptr);
  // Both loads give a space of the same name, so the GUID is what tells the reloaded space from
  // the first one.
  const int guid = first->GUID();
  const int objects = first->GetObjectCount();
  Text("ChangeLevel Level3");
  EXPECT_FALSE(HasSpace(guid));
  ASSERT_EQ(SpaceNames(), std::vector<std::string>{"Level3"});
  EXPECT_EQ(Space("Level3")->GetObjectCount(), objects);
  EXPECT_EQ(TimerPlayers(Space("Level3")), kPlayers);
  // A further frame shows that no removal is left queued that would take the new space away by its
  // name.
  Frames();
  EXPECT_EQ(SpaceNames(), std::vector<std::string>{"Level3"});
}

// Unlike a change from arena to arena, where the old space is gone when the command returns, going
// to the menu only queues the removal.
TEST_F(GameLogicCommands, TheMenuLeavesTheArenaAfterTheFrame) {
  Start();
  Text("ChangeLevel Level5");
  GameSpace* level = Space("Level5");
  ASSERT_NE(level, nullptr);
  Text("ChangeLevel MainMenu");
  EXPECT_EQ(Level(), 0);
  // Cleared and queued: still listed until the frame ends.
  ASSERT_EQ(Space("Level5"), level);
  EXPECT_FALSE(level->Valid());
  for (int i = 0; i < level->GetObjectCount(); ++i) EXPECT_FALSE(level->GetObjectAt(i)->Alive());
  Frames();
  EXPECT_TRUE(engine->GetGameSpaces().empty());
}

TEST_F(GameLogicCommands, UnknownIdsAreStoredAndLoadNothing) {
  Start();
  Text("ChangeLevel Level2");
  for (int id : {7, 9, -1}) {
    SCOPED_TRACE(id);
    // Called directly, the change skips the name check that makes the text command refuse an
    // unknown level: the id is stored as it is, the arena is unloaded and nothing takes its place.
    Logic().ChangeLevel(id);
    EXPECT_EQ(Level(), id);
    Frames();
    EXPECT_TRUE(engine->GetGameSpaces().empty());
    // Loads an arena again, so that the next id also has something to unload.
    Logic().ChangeLevel(2);
    ASSERT_EQ(SpaceNames(), std::vector<std::string>{"Level2"});
  }
}

TEST_F(GameLogicCommands, ContactTrackingIsResetByALevelChange) {
  Start();
  Text("ChangeLevel Level1");
  GameSpace* test = engine->AddGameSpace("Resting");
  AddBox(test, "ground", 0.0f, float4(5.0f, 0.5f, 5.0f, 0.0f), false);
  // The ground's top is at 0.5 and the box's bottom at 0.99 - 0.5 = 0.49. They overlap by 0.01 and
  // touch from the start, with no fall to wait for.
  AddBox(test, "box", 0.99f, float4(0.5f, 0.5f, 0.5f, 0.0f), true);
  int enters = 0;
  // The arena's own bodies send contacts too, so messages are filtered by the space they name.
  probe->onMessage = [&](Core::Message* m) {
    if (m->m_id != Core::kCollisionEnter) return;
    auto* e = static_cast<Core::CollisionEnterMessage*>(m);
    GameSpace* space = Space("Resting");
    if (space && e->m_nSpace == space->GUID()) ++enters;
  };
  Frames(30);
  ASSERT_EQ(enters, 2);  // once for each order of the pair
  // A contact that goes on isn't announced again: ten more frames leave the count at 2.
  Frames(10);
  ASSERT_EQ(enters, 2);
  Text("ChangeLevel MainMenu");
  Frames();
  // The box never left the ground, yet the pair counts as new once tracking is reset: 2 from
  // before plus 2 again.
  EXPECT_EQ(enters, 4);
  EXPECT_NE(Space("Resting"), nullptr);  // the level's unload left it alone
}

// ---------------------------------------------------------------- pause

class GameLogicPause : public GameTest {};

TEST_F(GameLogicPause, ALevelChangeWhilePausedHappensAndThePauseStays) {
  Start();
  Logic().m_bPaused = true;
  Text("ChangeLevel Level2");
  EXPECT_EQ(Level(), 2);
  EXPECT_TRUE(Logic().m_bPaused);
  EXPECT_EQ(TimerPlayers(Space("Level2")), kPlayers);
  Text("ChangeLevel MainMenu");
  EXPECT_TRUE(Logic().m_bPaused);
  // The platform side reads the same pause as the manager's flag, so both must still agree after
  // two level changes.
  EXPECT_TRUE(Platform::IsGamePaused());
}

// Counts the hook calls of one space, acting for one of its objects.
struct HookProbe : Core::GameComponent {
  // The two methods are bound to the hooks by Function::Bind and run on the component whose handle
  // was given to Add.
  void Logic(float) { ++logic; }
  void Frame(float) { ++frame; }
  // Calls since the test last set the counts to zero, which it does after the frame that makes the
  // space ready.
  int logic = 0;
  int frame = 0;
};

TEST_F(GameLogicPause, TheManagerFiresAndSweepsWhateverIsPaused) {
  Start();
  // Static because the engine is handed the creator's address and is still alive when the test
  // body ends. The probe borrows the LightDeath kind number.
  static Core::ComponentCreatorType<HookProbe> creator(static_cast<int>(EComponent::LightDeath));
  engine->RegisterComponentType(&creator, nullptr);
  struct Case {
    bool gamePaused;
    bool spacePaused;
    int logic;
    int frame;
  };
  // Only the space's own pause holds back LogicUpdate. FrameUpdate fires in all four cases, and
  // the game's pause changes neither count.
  for (const Case c : {Case{false, false, 1, 1}, Case{true, false, 1, 1}, Case{false, true, 0, 1},
                       Case{true, true, 0, 1}}) {
    SCOPED_TRACE(std::to_string(c.gamePaused) + " " + std::to_string(c.spacePaused));
    GameSpace* space = engine->AddGameSpace("Hooked");
    Core::GameObject* o = space->CreateEmptyObject();
    const Handle oh = o->GetHandle();
    auto* p = space->CreateComponent(EComponent::LightDeath);
    const Handle ph = p->GetHandle();
    space->GetGameObject(oh)->AddComponent(p);
    space->GetHooks().CreateHook("LogicUpdate")->Add(Function::Bind<&HookProbe::Logic>(), ph);
    space->GetHooks().CreateHook("FrameUpdate")->Add(Function::Bind<&HookProbe::Frame>(), ph);
    // A bare object without hooks. It is destroyed before the measured frame to show that the
    // sweep runs in each of the four cases.
    const Handle dead = space->CreateEmptyObject()->GetHandle();
    Frames();  // the space becomes ready
    auto* hp = static_cast<HookProbe*>(space->GetHandles().Get(ph));
    hp->logic = hp->frame = 0;
    Logic().m_bPaused = c.gamePaused;
    space->SetPaused(c.spacePaused);
    space->GetGameObject(dead)->Destroy();
    Frames();
    // Looked up again by handle after the frame instead of trusting the pointer from before it.
    hp = static_cast<HookProbe*>(space->GetHandles().Get(ph));
    EXPECT_EQ(hp->logic, c.logic);
    EXPECT_EQ(hp->frame, c.frame);
    EXPECT_EQ(space->GetGameObject(dead), nullptr);
    // Undoes the pause and removes the space, so that the next case starts unpaused and with a
    // single "Hooked".
    Logic().m_bPaused = false;
    space->Destroy();
    Frames();
  }
}

// ---------------------------------------------------------------- hooks

class GameLogicHooks : public GameTest {};

// Hook functions for the order test; each logs "<space>.<hook>".
std::vector<std::string>& HookLog() {
  // The hook functions are plain function pointers that can't capture anything, so they share this
  // one log. The test clears it before each part that it compares.
  static std::vector<std::string> log;
  return log;
}

// The hook's name is a template argument because the invoker isn't told which hook called it: each
// tag makes its own function.
template <const char* Tag>
void LogCall(void*, void* context, Variable*, int) {
  // The context is the object the entry was added for. If it can't be found, "null" lands in the
  // log and the comparison fails visibly.
  auto* o = static_cast<Core::GameObject*>(context);
  HookLog().push_back(o ? o->m_space->GetName() + "." + Tag : std::string("null"));
}
// Named arrays, since a string literal isn't allowed as a template argument.
constexpr char kLogic[] = "LogicUpdate";
constexpr char kFrame[] = "FrameUpdate";

Function LogFunction(Function::Invoker invoker) {
  // Static because the signature stores just the pointer to this array, and the function made from
  // it lives on in the hook after the return. The one float is the time step.
  static const TypeInfo* const args[1] = {GET_TYPE(float)};
  Signature sig;
  sig.m_args = args;
  sig.m_argCount = 1;
  return Function(Variable(), sig, invoker);
}

TEST_F(GameLogicHooks, NewSpacesWaitAFrameAndTheSweepComesAfterEveryHook) {
  Start();
  GameSpace* a = engine->AddGameSpace("A");
  GameSpace* b = engine->AddGameSpace("B");
  const Handle ao = a->CreateEmptyObject()->GetHandle();
  const Handle bo = b->CreateEmptyObject()->GetHandle();
  for (GameSpace* s : {a, b}) {
    const Handle o = s == a ? ao : bo;
    s->GetHooks().CreateHook("LogicUpdate")->Add(LogFunction(&LogCall<kLogic>), o);
    s->GetHooks().CreateHook("FrameUpdate")->Add(LogFunction(&LogCall<kFrame>), o);
  }
  HookLog().clear();
  // Created this frame: not ready, so no hook fires.
  g_pGameLogicManager->Update(0.1f);
  EXPECT_TRUE(HookLog().empty());
  Frames();
  // Grouped by space, not by hook: A gets both of its hooks before B gets its first.
  EXPECT_EQ(HookLog(), (std::vector<std::string>{"A.LogicUpdate", "A.FrameUpdate", "B.LogicUpdate",
                                                 "B.FrameUpdate"}));
  // B's object dies during A's hooks: B's entries still reach it this
  // frame, and it is gone after.
  a->GetHooks().GetHook("LogicUpdate")->Add(
      LogFunction([](void*, void*, Variable*, int) {
        // Looked up by name because a lambda that turns into a function pointer can't capture b.
        GameSpace* bs = g_pEngine->GetGameSpace("B");
        bs->GetObjectAt(0)->Destroy();
      }),
      ao);
  HookLog().clear();
  Frames();
  EXPECT_EQ(HookLog(), (std::vector<std::string>{"A.LogicUpdate", "A.FrameUpdate", "B.LogicUpdate",
                                                 "B.FrameUpdate"}));
  EXPECT_EQ(b->GetGameObject(bo), nullptr);
}

// Unloading a space while the manager walks the spaces would pull it out from under the walk. The
// request is therefore held, reported on stderr, and carried out before the frame is over.
TEST_F(GameLogicHooks, ALevelAskedForDuringTheHooksIsLoadedWhenTheyEnd) {
  Start();
  Text("ChangeLevel Level1");
  GameSpace* level = Space("Level1");
  const Handle first = level->GetObjectAt(0)->GetHandle();
  level->GetHooks().CreateHook("LogicUpdate")->Add(
      LogFunction([](void*, void*, Variable*, int) {
        Core::MessageUI text("ChangeLevel Level2");
        g_pEngine->Broadcast(&text);
        // The spaces being walked are all still here.
        EXPECT_NE(g_pEngine->GetGameSpace("Level1"), nullptr);
      }),
      first);
  TestSupport::CaptureFd err(2);
  // One frame covers it all: Level1's hook fires, the request is held, and Level2 has replaced
  // Level1 when Frames returns.
  Frames();  // the space is ready: its hooks fire
  const std::string reported = err.Stop();
  EXPECT_NE(reported.find("Level 2 was asked for during an update"), std::string::npos) << reported;
  EXPECT_EQ(Level(), 2);
  EXPECT_EQ(SpaceNames(), std::vector<std::string>{"Level2"});
  EXPECT_EQ(TimerPlayers(Space("Level2")), kPlayers);
}

// The walk on a probe kind: spaces in list order, pools in pool order,
// spaces without the kind passed over, counts read again at every step.
struct WalkProbe : Core::GameComponent {
  // Numbered in order of creation, so the list of ids seen shows the order of the walk.
  int id = 0;
};

TEST_F(GameLogicHooks, TheComponentWalk) {
  Start();
  static Core::ComponentCreatorType<WalkProbe> creator(static_cast<int>(EComponent::LightDeath));
  engine->RegisterComponentType(&creator, nullptr);
  const int kind = static_cast<int>(EComponent::LightDeath);
  GameSpace* a = engine->AddGameSpace("A");
  engine->AddGameSpace("Empty");
  GameSpace* c = engine->AddGameSpace("C");
  int next = 1;
  // Gives ids 1 and 2 to A and 3 to C; "Empty" never gets a component of the kind.
  auto add = [&](GameSpace* s) { static_cast<WalkProbe*>(s->CreateComponent(kind))->id = next++; };
  add(a);
  add(a);
  add(c);
  std::vector<int> seen;
  GameLogic::ForEachComponent<WalkProbe>(kind, [&](WalkProbe& p) {
    seen.push_back(p.id);
    EXPECT_TRUE(GameLogic::WalkScope::Active());
    // A component made during the walk is visited in the same walk.
    if (p.id == 1) add(a);
  });
  // Id 4 is made while 1 is visited. It joins A's pool behind 2, so it is reached before the walk
  // moves on to C's 3.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 3}));
  // The scope ends with the walk. Left active, it would make later level changes look as if they
  // came from inside one.
  EXPECT_FALSE(GameLogic::WalkScope::Active());
}

TEST_F(GameLogicHooks, ManyLevelChangesInOneFrameLoadOnlyTheLast) {
  // 256 texts naming the six arenas in turn, as a page may send them in one
  // frame: from a system's update (the page bridge's way) or from a space's
  // hook (during the walk over the spaces). The last names Level4.
  const std::vector<std::string> arenas = {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6"};
  auto sendAll = [&] {
    // The last index is 255, and 255 % 6 = 3 picks arenas[3], "Level4". Another count or list
    // order would change the level expected below.
    for (int i = 0; i < 256; ++i) {
      Core::MessageUI text("ChangeLevel " + arenas[static_cast<size_t>(i) % arenas.size()]);
      g_pEngine->Broadcast(&text);
    }
  };
  struct Row {
    const char* from;
    bool fromHook;
  };
  for (const Row row : {Row{"a system's update", false}, Row{"a space's hook", true}}) {
    SCOPED_TRACE(row.from);
    Start();
    Text("ChangeLevel MainMenu");
    GameSpace* menu = engine->AddGameSpace("Asker");
    const int askerGuid = menu->GUID();
    Core::GameObject* asker = menu->CreateEmptyObject();
    bool sent = false;
    // Both ways of calling this repeat every frame. The flag keeps it to one batch, as a second
    // would load and report again.
    auto once = [&] {
      if (!sent) sendAll();
      sent = true;
    };
    if (row.fromHook) {
      // A static can be used by the lambda without a capture, which keeps the lambda convertible
      // to a function pointer. It is assigned for the row because it refers to that row's locals.
      static std::function<void()> hook;
      hook = once;
      menu->GetHooks().CreateHook("LogicUpdate")->Add(LogFunction([](void*, void*, Variable*, int) { hook(); }),
                                                       asker->GetHandle());
    } else {
      probe->onUpdate = once;
    }
    TestSupport::CaptureFd err(2);
    // Two frames, because the new space must first become ready before its hook can fire.
    Frames(2);
    const std::string reported = err.Stop();
    ASSERT_TRUE(sent);
    // One load (each makes the level's one space, and spaces are numbered
    // as they are made), and the state of the last one's.
    ASSERT_NE(Space("Level4"), nullptr);
    EXPECT_EQ(Space("Level4")->GUID(), askerGuid + 1);
    EXPECT_EQ(Level(), 4);
    std::vector<std::string> names = SpaceNames();
    // Asker isn't an arena, so it is taken out and the comparison covers just what the level
    // changes left.
    names.erase(std::remove(names.begin(), names.end(), "Asker"), names.end());
    EXPECT_EQ(names, std::vector<std::string>{"Level4"});
    EXPECT_EQ(TimerPlayers(Space("Level4")), kPlayers);
    EXPECT_EQ(Instances(kMusic), 1);
    const std::string report = "256 level changes were asked for in one frame; only the last, Level4, is loaded.";
    const size_t at = reported.find(report);
    EXPECT_NE(at, std::string::npos) << reported;
    // Searches again from one past the first hit to prove the report came once. If there was no
    // hit, npos + 1 wraps to 0 and the search is still valid.
    EXPECT_EQ(reported.find(report, at + 1), std::string::npos) << reported;
    TearDown();
  }
}

// ---------------------------------------------------------------- assembly

TEST(GameAssembly, TheEntrysSystemsInOrder) {
  // This test has no fixture, so it picks the dummy video and audio drivers itself, before the
  // systems are added, and runs without a display or sound card.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RegisterReflectedTypes();
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  Engine* engine = new Engine();
  AssemblyOptions options;
  options.gameMode = false;  // keeps the cursor; the editor build adds its editor last
  AddGameSystems(*engine, options);
  std::vector<std::string> names;
  for (Core::ISystem* s : engine->GetSystems()) names.push_back(s->GetName());
  // The order is part of the behaviour: physics comes before the manager's hooks, and the
  // game-logic system comes after audio and graphics.
  EXPECT_EQ(names, (std::vector<std::string>{"Input", "Window", "Physics", "GameLogic", "Audio",
                                             "KivoGraphics", "Game Logic System", "InGameEditor"}));
  // The creators the two game-logic systems register.
  for (EComponent kind : {EComponent::Transform, EComponent::LuaProxy, EComponent::PlayerController,
                          EComponent::Timer, EComponent::Stats, EComponent::Bullet, EComponent::Flag})
    EXPECT_NE(engine->GetCreator(static_cast<int>(kind)), nullptr) << static_cast<int>(kind);
  delete engine;
  // The platform side reaches the level functions through plain pointers. They must be null once
  // the engine is deleted, or a later call would land in a system that no longer exists.
  EXPECT_EQ(Platform::Links().GetCurrentLevel, nullptr);
  EXPECT_EQ(Platform::Links().ChangeLevel, nullptr);
}

// ---------------------------------------------------------------- level spaces

class LevelSpaces : public GameTest {};

TEST_F(LevelSpaces, MissingSpacesAroundTheRealOneAreIgnored) {
  // One space name to a line. The real space stands between two that don't exist, so both a gap
  // before it and a gap after it are tried.
  folder.Put("levels/Level2.level", "Nowhere\nLevel2\nElsewhere\n");
  Start();
  // What the load writes to stderr is caught and dropped; this test is about the spaces alone.
  TestSupport::CaptureFd err(2);
  Text("ChangeLevel Level2");
  err.Stop();
  ASSERT_EQ(SpaceNames(), std::vector<std::string>{"Level2"});
  EXPECT_EQ(TimerPlayers(Space("Level2")), kPlayers);
  Text("ChangeLevel MainMenu");
  Frames();
  EXPECT_TRUE(engine->GetGameSpaces().empty());
}

TEST_F(LevelSpaces, BothSpacesOfATwoSpaceLevelAreUnloaded) {
  folder.Put("levels/Level2.level", "Extra\nLevel2\n");
  folder.Put("spaces/Extra.space",
             "Extra\nGameObject\n{\n  name std::string \"Rock\"\n  archetype std::string \"\"\n}\n");
  Start();
  Text("ChangeLevel Level2");
  // Spaces are listed in the order of the level file, so the one with the players comes second
  // here, and the timer must still find them.
  ASSERT_EQ(SpaceNames(), (std::vector<std::string>{"Extra", "Level2"}));
  EXPECT_EQ(TimerPlayers(Space("Level2")), kPlayers);
  Text("ChangeLevel MainMenu");
  Frames();
  EXPECT_TRUE(engine->GetGameSpaces().empty());
}

TEST_F(LevelSpaces, ALevelSpaceRemovedBehindTheSystemsBack) {
  struct Case {
    const char* name;
    std::function<void(GameTest&)> remove;
  };
  const Case cases[] = {
      {"a script destroys it",
       [](GameTest&) {
         // The script destroys the space directly, without a level command, so the game-logic
         // system isn't asked. luaL_dostring gives 0 on success; otherwise the error text is on
         // top of the stack.
         lua_State* L = g_pEngine->GetLuaState();
         ASSERT_NE(L, nullptr);
         ASSERT_EQ(luaL_dostring(L, "gamespace.spaces['Level1']:Destroy()"), 0) << lua_tostring(L, -1);
       }},
      {"another level load", [](GameTest&) { g_pEngine->LoadLevel("Level4"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    Text("ChangeLevel Level1");
    Frames();
    // The game-logic system still takes Level1 for its current level after this. The next change
    // has to cope with an arena that is no longer there to unload.
    c.remove(*this);
    Frames();
    ASSERT_EQ(Space("Level1"), nullptr);
    Text("ChangeLevel Level2");
    Frames();
    EXPECT_EQ(Level(), 2);
    EXPECT_EQ(TimerPlayers(Space("Level2")), kPlayers);
    Text("ChangeLevel MainMenu");
    Frames();
    EXPECT_EQ(Space("Level2"), nullptr);
    TearDown();
  }
}

// An object of a space built by Build: a box body, static or dynamic (no
// gravity), and components of the further kinds.
struct Piece {
  std::string name;
  float4 at;
  float4 half;
  bool dynamic;
  // Added in list order after the body and the collider, and before the object is initialized.
  std::vector<EComponent> more;
};

// A new space of the pieces: every object first, then the components, so
// that two spaces built from lists of one length give their objects the
// same handles. Returns the objects' handles.
std::vector<Handle> Build(Engine& engine, const char* name, const std::vector<Piece>& pieces) {
  GameSpace* space = engine.AddGameSpace(name);
  std::vector<Handle> objects;
  for (const Piece& piece : pieces) {
    Core::GameObject* o = space->CreateEmptyObject();
    o->name = piece.name;
    objects.push_back(o->GetHandle());
  }
  // Each object is initialized right after its own last component. By then all the space's objects
  // exist, but later ones don't have their components yet.
  for (size_t i = 0; i < pieces.size(); ++i) {
    auto add = [&](EComponent kind) {
      Core::GameComponent* c = space->CreateComponent(kind);
      space->GetGameObject(objects[i])->AddComponent(c);
      return c;
    };
    static_cast<Core::Transform*>(add(EComponent::Transform))->SetTranslation(pieces[i].at);
    static_cast<Physics::RigidBody*>(add(EComponent::RigidBody))
        ->SetState(pieces[i].dynamic ? Physics::kDynamic : Physics::kStatic);
    static_cast<Physics::BoxCollider*>(add(EComponent::BoxCollider))->m_Box.m_HalfExtents = pieces[i].half;
    for (EComponent kind : pieces[i].more) add(kind);
    space->GetGameObject(objects[i])->Initialize();
  }
  return objects;
}

// Near and Far are built alike, so their objects carry the same handles: the
// contacts of Near's box resting on its ground name the handles of Far's
// receiver and of what it looks for. Each receiver in Far answers the
// contacts of Far alone.
TEST_F(LevelSpaces, AReceiverInTheSecondSpaceFindsItsOwnObject) {
  const float4 unit(0.5f, 0.5f, 0.5f, 0.0f);
  const float4 resting(0.0f, 0.99f, 0.0f, 0.0f);  // on a unit box at the origin
  // Ten units up, clear of the other piece. Without gravity the receiver stays there, so it has no
  // contact of its own.
  const float4 away(0.0f, 10.0f, 0.0f, 0.0f);
  struct Receiver {
    const char* name;
    Piece receiver;
    Piece other;
    // The receiver has found the other object.
    std::function<bool(GameSpace&, Handle receiver, Handle other)> found;
  };
  const Receiver receivers[] = {
      {"a player and the ball",
       {"Player1", {}, unit, true, {EComponent::PlayerController}},
       {"Light", {}, unit, false, {EComponent::Flag}},
       [](GameSpace& space, Handle player, Handle) {
         auto* controller = dynamic_cast<GameLogic::PlayerController*>(
             space.GetComponents(EComponent::PlayerController, player));
         // The cast gives null when the component is missing, which counts as not found instead of
         // crashing.
         return controller && controller->m_bHasBall;
       }},
      {"a bullet and a wall",
       {"", {}, unit, true, {EComponent::Bullet}},
       {"Wall", {}, unit, false, {}},
       [](GameSpace& space, Handle shot, Handle wall) {
         auto* bullet = dynamic_cast<GameLogic::Bullet*>(space.GetComponents(EComponent::Bullet, shot));
         return bullet && bullet->m_Target.Resolve() == space.GetGameObject(wall);
       }},
  };
  for (const Receiver& r : receivers)
    for (bool touching : {false, true}) {
      // The row "apart" is the one that catches a mix-up: the only contact is in Near, under the
      // same handles, and the receiver must ignore it. "Touching" shows that the receiver does
      // react to a contact in its own space.
      SCOPED_TRACE(std::string(r.name) + (touching ? ", touching" : ", apart"));
      Start();
      Build(*engine, "Near", {{"NearBox", resting, unit, true, {}}, {"NearGround", {}, unit, false, {}}});
      Piece receiver = r.receiver;
      receiver.at = touching ? resting : away;
      // The receiver comes first and the other object second, matching NearBox and NearGround,
      // which is what makes the handles equal.
      const std::vector<Handle> far = Build(*engine, "Far", {receiver, r.other});
      Frames(3);
      GameSpace* space = Space("Far");
      ASSERT_NE(space, nullptr);
      EXPECT_EQ(r.found(*space, far[0], far[1]), touching);
      TearDown();
    }
}

TEST_F(LevelSpaces, TheTimerStillListsThePlayersAfterTheObjectPoolMoves) {
  Start();
  Text("ChangeLevel Level6");
  GameSpace* level = Space("Level6");
  const int capacity = level->GetObjects().Capacity();
  // The pool must not have grown during the load, so that the loop below makes it grow for the
  // first time with the players already in it.
  ASSERT_EQ(capacity, GameSpace::kInitialCapacity);
  while (level->GetObjects().Capacity() == capacity) level->CreateEmptyObject();
  Frames();
  // The players now live at new addresses. A timer that held on to the old ones could no longer
  // list them.
  EXPECT_EQ(TimerPlayers(level), kPlayers);
}

}  // namespace
}  // namespace gametest
