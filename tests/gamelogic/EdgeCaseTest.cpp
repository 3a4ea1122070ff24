// What the game does where a straightforward reading of its rules would
// fail a player: objects that move in memory while shots and deaths create
// new ones, the record of stuck bullets after others have gone, matches of
// fewer than four players, a ball straight above a player, a long
// countdown, and the upright joints of players across level loads.
#include <gtest/gtest.h>

#include <cmath>

#include "MatchFixture.h"
#include "physics/Joints.h"
#include "physics/PhysicsSystem.h"

namespace matchtest {
namespace {

using GameLogic::ObjectRef;

class EdgeCases : public MatchTest {
 protected:
  // Fills the level space's object, Transform and RigidBody pools up to
  // their capacity with still objects far away, so that the next object
  // or component of those kinds makes its pool grow (and move every
  // element).
  void FillPools(bool bodies = true) {
    GameSpace* space = LevelSpace();
    auto full = [&](EComponent kind) {
      ObjectPool* pool = space->GetComponentPool(kind);
      return pool->Count() >= pool->Capacity();
    };
    auto filler = [&](bool transform, bool body) {
      Core::GameObject* o = space->CreateEmptyObject();
      ASSERT_TRUE(o);
      const Handle h = o->GetHandle();
      if (transform) space->GetGameObject(h)->AddComponent(space->CreateComponent(EComponent::Transform));
      if (body) {
        Core::GameComponent* b = space->CreateComponent(EComponent::RigidBody);
        static_cast<Physics::RigidBody*>(b)->SetState(Physics::kStatic);
        space->GetGameObject(h)->AddComponent(b);
      }
      space->GetGameObject(h)->SetName("Filler");
    };
    // The components first (the objects' pool may grow meanwhile), then
    // bare objects up to the objects' capacity.
    while (!full(EComponent::Transform) || (bodies && !full(EComponent::RigidBody)))
      filler(!full(EComponent::Transform), bodies && !full(EComponent::RigidBody));
    while (space->GetObjects().Count() < space->GetObjects().Capacity()) filler(false, false);
  }
  int Capacity(EComponent kind) { return LevelSpace()->GetComponentPool(kind)->Capacity(); }
};

TEST_F(EdgeCases, ShotsAndDeathsThatMakeThePoolsGrowMoveNobody) {
  Play("Duel");
  SkipCountdown();
  Frames(2);
  // A shot: the bullet's object, transform and body each make their full
  // pool grow inside the shot, under the shooter's feet.
  FillPools();
  const int objects = LevelSpace()->GetObjects().Capacity();
  const int transforms = Capacity(EComponent::Transform);
  const int bodies = Capacity(EComponent::RigidBody);
  Pads("level 1\n0 0 - 0 1 0 0 255\n0.05 0 - 0 1 0 0 0\n");
  const float4 before = *TransformOf("Player1")->GetTranslation();
  Frames(20);
  EXPECT_GT(LevelSpace()->GetObjects().Capacity(), objects);
  EXPECT_GT(Capacity(EComponent::Transform), transforms);
  EXPECT_GT(Capacity(EComponent::RigidBody), bodies);
  EXPECT_EQ(Count("sound", "Shoot1"), 1);
  // Blue walked on after the shot, with its own body.
  EXPECT_GT(TransformOf("Player1")->GetTranslation()->x, before.x + 1.0f);

  // A death: the burst's object and transform make their pools grow inside
  // the death.
  FillPools(false);
  const int grown = LevelSpace()->GetObjects().Capacity();
  const int grownTransforms = Capacity(EComponent::Transform);
  StatsOf(2)->m_health = 0;
  Frames();
  EXPECT_GT(LevelSpace()->GetObjects().Capacity(), grown);
  EXPECT_GT(Capacity(EComponent::Transform), grownTransforms);
  EXPECT_FALSE(StatsOf(2)->m_bAlive);
  const float4 at = *TransformOf("Player2")->GetTranslation();
  EXPECT_NEAR(at.x, StatsOf(2)->m_deathPos.x, 0.05f);
  EXPECT_NEAR(at.z, StatsOf(2)->m_deathPos.z, 0.05f);
  Frames(10);
}

TEST_F(EdgeCases, ADeathDestroysExactlyTheBulletsStuckInTheDeadAfterOthersHaveGone) {
  Play("Duel");
  SkipCountdown();
  Controller(2)->m_bInvulnerable = true;
  // Two shots in purple, then three in the north wall.
  const float4 purple = *TransformOf("Player2")->GetTranslation();
  std::vector<ObjectRef> inPurple, inWall;
  for (int i = 0; i < 2; ++i) {
    inPurple.push_back(Shoot(1, float4(0.0f, purple.y, purple.z, 0.0f), float4(1.0f, 0.0f, 0.0f, 0.0f)));
    Frames(8);
  }
  for (int i = 0; i < 3; ++i) {
    inWall.push_back(Shoot(1, float4(-6.0f + 2.0f * i, 3.0f, 0.0f, 0.0f), float4(0.0f, 0.0f, 1.0f, 0.0f)));
    Frames(4);
  }
  for (const ObjectRef& r : inPurple) ASSERT_TRUE(BulletOf(r) && BulletOf(r)->m_bStuck);
  for (const ObjectRef& r : inWall) ASSERT_TRUE(BulletOf(r) && BulletOf(r)->m_bStuck);
  // The first wall bullet goes: the sweep moves the last bullet into its
  // place in every pool.
  inWall[0].Resolve()->Destroy();
  Frames(2);
  ASSERT_FALSE(inWall[0].Resolve());
  // Purple dies: its two bullets go, the wall keeps its two.
  Controller(2)->m_bInvulnerable = false;
  StatsOf(2)->m_health = 0;
  Frames(2);
  for (const ObjectRef& r : inPurple) EXPECT_FALSE(r.Resolve());
  EXPECT_TRUE(inWall[1].Resolve());
  EXPECT_TRUE(inWall[2].Resolve());
  EXPECT_EQ(Spawner().BulletsIn(ObjectRef::To(Object("Wall1"))).size(), 2u);
  EXPECT_TRUE(Spawner().BulletsIn(ObjectRef::To(Object("Player2"))).empty());
}

TEST_F(EdgeCases, ATwoPlayerMatchEndsWithAWinnerOfTheTwo) {
  Play("Duel");
  struct Case {
    int blue, purple;
    const char* winner;
  };
  for (const Case& c : {Case{100, 0, "Blue"}, Case{0, 50, "Purple"}, Case{0, 0, "Draw"}}) {
    SCOPED_TRACE(c.winner);
    match.reset();
    Play("Duel");
    SkipCountdown();
    StatsOf(1)->m_nScore = c.blue;
    StatsOf(2)->m_nScore = c.purple;
    TheTimer()->m_time = 0.0f;
    Frames(3);
    EXPECT_EQ(match->Winner(), c.winner);
    // The two players died and stopped; no one else was looked for.
    EXPECT_FALSE(StatsOf(1)->m_bEnabled);
    EXPECT_FALSE(StatsOf(2)->m_bEnabled);
  }
}

TEST_F(EdgeCases, APlayerRightUnderTheBallAtTheStartStillWalks) {
  Play("Duel");
  // The ball straight above blue before the countdown's first frame: blue
  // keeps its own directions, as in a level without a ball.
  const float4 blue = *TransformOf("Player1")->GetTranslation();
  TransformOf("Light")->SetTranslation(blue + float4(0.0f, 4.0f, 0.0f, 0.0f));
  Ball()->m_startPos = *TransformOf("Light")->GetTranslation();
  GameLogic::PlayerController* c = Controller(1);
  const float4 forward = c->m_DefaultForward, aim = c->m_Aim, facing = c->m_Facing;
  Frames();
  EXPECT_TRUE(c->m_DefaultForward.x == forward.x && c->m_DefaultForward.z == forward.z);
  EXPECT_TRUE(c->m_Aim.x == aim.x && c->m_Aim.z == aim.z);
  EXPECT_TRUE(c->m_Facing.x == facing.x && c->m_Facing.z == facing.z);
  EXPECT_EQ(Controller(2)->m_Aim.x, -1.0f);  // purple turned as usual
  SkipCountdown();
  Pads("level 1\n0 0 - 0 1 0 0 0\n");
  Frames(20);
  const float4 now = *TransformOf("Player1")->GetTranslation();
  EXPECT_GT(std::hypot(now.x - blue.x, now.z - blue.z), 1.0f);
}

TEST_F(EdgeCases, ALongCountdownStartsOnce) {
  folder.Slot(1, "Duel");
  const fs::path space = folder.Path() / "content/data/spaces/Duel.space";
  std::string text = TestSupport::ReadFile(space);
  const std::string from = "m_startTime float 4.000000";
  ASSERT_NE(text.find(from), std::string::npos);
  text.replace(text.find(from), from.size(), "m_startTime float 6.000000");
  TestSupport::WriteFile(space, text);
  Play("Duel");
  Frames(7 * 60);
  EXPECT_EQ(Count("sound", "GameStart"), 1);
  EXPECT_EQ(Count("call", "toggleAllPlayerDead 0"), 1);
  EXPECT_LE(TheTimer()->m_startTime, 0.0f);
}

TEST_F(EdgeCases, ThePlayersJointsLeaveWithTheirLevel) {
  Play("Duel");
  Frames(2);
  const size_t joints = Physics::g_pJointList->Size();
  EXPECT_EQ(joints, 2u);  // one for each player
  for (int load = 0; load < 5; ++load) {
    ASSERT_TRUE(match->Load("Level1"));
    Frames(2);
    EXPECT_EQ(Physics::g_pJointList->Size(), joints) << "load " << load;
  }
  match->Load("MainMenu");
  Frames(2);
  EXPECT_EQ(Physics::g_pJointList->Size(), 0u);
}

}  // namespace
}  // namespace matchtest
