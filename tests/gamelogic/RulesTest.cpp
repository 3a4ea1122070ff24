// The match rules played in the tests' arenas: shots that stick, hurt and
// kill, death and respawn, the ball and its awards, and the match clock from
// the countdown to the way back to the main menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "MatchFixture.h"
#include "graphics/RenderComponents.h"
#include "gamelogic/ObjectRef.h"
#include "platform/InputHandler.h"

namespace matchtest {
namespace {

using GameLogic::ObjectRef;

constexpr float kDt = 1.0f / 60.0f;

bool Near(const float4& a, const float4& b, float tolerance = 1e-3f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

class Rules : public MatchTest {
 protected:
  // Duel after the countdown.
  void PlayDuel() {
    Play("Duel");
    SkipCountdown();
    Frames(5);
  }
  float4 At(const std::string& name) { return *TransformOf(name)->GetTranslation(); }
  // A shot from blue's side straight at purple's middle.
  ObjectRef ShotAtPurple() {
    const float4 purple = At("Player2");
    return Shoot(1, float4(0.0f, purple.y, purple.z, 0.0f), float4(1.0f, 0.0f, 0.0f, 0.0f));
  }
  // Frames until the text is seen (at most the limit); its frame or -1.
  int Until(const std::string& kind, const std::string& detail, int limit = 120) {
    const int from = match->Frames();
    for (int i = 0; i < limit; ++i) {
      const int at = FrameOf(kind, detail, from);
      if (at >= 0) return at;
      Frames();
    }
    return FrameOf(kind, detail, from);
  }
};

TEST_F(Rules, AKillFromDeathToRespawn) {
  struct Case {
    bool shooterHasBall;
    const char* scoreText;
  };
  const Case cases[] = {{false, "JSMethod updatePlayerScore 1 50 0"}, {true, "JSMethod updatePlayerScore 1 100 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scoreText);
    PlayDuel();
    if (c.shooterHasBall) {
      GameLogic::Flag* ball = Ball();
      ball->m_bCarried = true;
      ball->m_Carrier = Object("Player1")->GetHandle();
      ball->m_fHoldTime = -1000.0f;  // no awards meanwhile
      Controller(1)->m_bHasBall = true;
    }
    StatsOf(2)->m_health = 5;
    const float4 death = StatsOf(2)->m_deathPos;
    const float4 respawn = StatsOf(2)->m_respawnPos;
    Controller(2)->m_fHeat = 0.5f;
    ShotAtPurple();
    const int hit = Until("text", "JSMethod updatePlayerHealth 2 0");
    ASSERT_GT(hit, 0);
    EXPECT_EQ(FrameOf("text", c.scoreText), hit);
    // The stats update of the same frame: the death.
    EXPECT_EQ(FrameOf("sound", "Death"), hit);
    EXPECT_EQ(FrameOf("call", "togglePlayerDead 2 1"), hit);
    EXPECT_FALSE(StatsOf(2)->m_bAlive);
    EXPECT_EQ(StatsOf(2)->m_health, 25);
    EXPECT_TRUE(Near(At("Player2"), death, 0.05f));
    // The countdown on the HUD: 4, 5, 6 in the last three seconds, then
    // back at the spawn five seconds after the death.
    const int back = Until("call", "togglePlayerDead 2 0", 6 * 60);
    ASSERT_GT(back, hit);
    EXPECT_NEAR((back - hit) * kDt, 5.0f, 2 * kDt);
    const int three = FrameOf("call", "togglePlayerDead 2 4", hit);
    const int two = FrameOf("call", "togglePlayerDead 2 5", hit);
    const int one = FrameOf("call", "togglePlayerDead 2 6", hit);
    EXPECT_NEAR((three - hit) * kDt, 2.0f, 2 * kDt);
    EXPECT_NEAR((two - hit) * kDt, 3.0f, 2 * kDt);
    EXPECT_NEAR((one - hit) * kDt, 4.0f, 2 * kDt);
    EXPECT_TRUE(three < two && two < one && one < back);
    EXPECT_EQ(Count("call", "togglePlayerDead 2 4", hit), 60);  // every frame of its second
    EXPECT_EQ(FrameOf("text", "JSMethod updatePlayerHealth 2 25", hit), back);
    EXPECT_TRUE(StatsOf(2)->m_bAlive);
    EXPECT_TRUE(Near(At("Player2"), respawn, 0.05f));
    EXPECT_EQ(Controller(2)->m_fHeat, 0.0f);
    EXPECT_EQ(StatsOf(2)->m_nScore, 0);
    EXPECT_EQ(StatsOf(1)->m_nScore, c.shooterHasBall ? 100 : 50);
    match.reset();
  }
}

TEST_F(Rules, AShotSticksInAWallThroughTheFaceItCameInByAndFollowsIt) {
  PlayDuel();
  // The north wall spans z 3..4; a shot flying north from the corridor.
  Core::GameObject* wall = Object("Wall1");
  ASSERT_NEAR(TransformOf(wall)->GetTranslation()->z, 3.5f, 1e-4f);
  const ObjectRef shot = Shoot(1, float4(-4.0f, 3.0f, 0.0f, 0.0f), float4(0.0f, 0.0f, 1.0f, 0.0f));
  Frames(10);
  GameLogic::Bullet* bullet = BulletOf(shot);
  ASSERT_TRUE(bullet);
  EXPECT_TRUE(bullet->m_bStuck);
  EXPECT_FALSE(bullet->m_bActive);
  // One unit out of the entry face (its own length: twice its half depth).
  const float4 at = *TransformOf(shot.Resolve())->GetTranslation();
  EXPECT_NEAR(at.z, 3.0f - 1.0f, 1e-4f);
  EXPECT_NEAR(at.x, -4.0f, 1e-3f);
  Physics::RigidBody* body = dynamic_cast<Physics::RigidBody*>(shot.Resolve()->GetComponent(EComponent::RigidBody));
  EXPECT_TRUE(Near(body->GetVelocity(), float4(), 0.0f));
  EXPECT_FALSE(shot.Resolve()->HasComponent(EComponent::Renderable));
  EXPECT_FALSE(shot.Resolve()->HasComponent(EComponent::EmissiveComponent));
  const std::vector<ObjectRef> recorded = Spawner().BulletsIn(ObjectRef::To(wall));
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0], shot);
  // The wall moves: the shot rides along.
  TransformOf(Object("Wall1"))->SetTranslation(*TransformOf(Object("Wall1"))->GetTranslation() +
                                               float4(0.0f, 2.0f, 0.5f, 0.0f));
  Frames();
  const float4 moved = *TransformOf(shot.Resolve())->GetTranslation();
  EXPECT_NEAR(moved.y, 5.0f, 1e-4f);
  EXPECT_NEAR(moved.z, 2.5f, 1e-4f);
}

TEST_F(Rules, WhatAShotFliesThrough) {
  PlayDuel();
  struct Case {
    const char* name;
    bool ghost;
    bool sphere;
    bool sticks;
  };
  const Case cases[] = {
      {"", false, false, false},         // another bullet or a burst
      {"Light", false, false, false},    // the ball
      {"Player1", false, false, false},  // the shooter's name
      {"Crate", true, false, false},     // a ghost
      {"Orb", false, true, false},       // no box collider
      {"Crate", false, false, true},     // anything else stops it
  };
  float z = -2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.ghost ? " ghost" : "") + (c.sphere ? " sphere" : ""));
    // A block above the ball, a shot along x under the ceiling.
    AddBlock(c.name, float4(0.0f, 5.0f, z, 0.0f), float4(0.5f, 0.5f, 0.5f, 0.0f), c.ghost, c.sphere);
    const ObjectRef shot = Shoot(1, float4(-4.0f, 5.0f, z, 0.0f), float4(1.0f, 0.0f, 0.0f, 0.0f));
    Frames(4);
    GameLogic::Bullet* bullet = BulletOf(shot);
    ASSERT_TRUE(bullet);
    EXPECT_EQ(bullet->m_bStuck, c.sticks);
    if (!c.sticks) {
      EXPECT_GT(TransformOf(shot.Resolve())->GetTranslation()->x, 1.0f);
    }
    z += 0.8f;
  }
}

TEST_F(Rules, AHitHurtsAndRumblesUnlessThePlayerIsInvulnerable) {
  for (bool invulnerable : {false, true}) {
    SCOPED_TRACE(invulnerable ? "invulnerable" : "vulnerable");
    PlayDuel();
    Pads("level 1\n0 1 - 0 0 0 0 0\n");  // purple's pad connected, to feel the rumble
    Frames(30);
    Controller(2)->m_bInvulnerable = invulnerable;
    const ObjectRef shot = ShotAtPurple();
    Frames(8);
    GameLogic::Bullet* bullet = BulletOf(shot);
    ASSERT_TRUE(bullet);
    EXPECT_TRUE(bullet->m_bStuck);
    EXPECT_EQ(bullet->m_Target, ObjectRef::To(Object("Player2")));
    EXPECT_EQ(Spawner().BulletsIn(ObjectRef::To(Object("Player2"))).size(), 1u);
    EXPECT_EQ(StatsOf(2)->m_health, invulnerable ? 25 : 20);
    EXPECT_EQ(Count("text", "JSMethod updatePlayerHealth 2 20"), invulnerable ? 0 : 1);
    EXPECT_EQ(Controller(2)->m_fVibrationTimer < 0.2f, !invulnerable);
    EXPECT_EQ(Input::InputHandler::GetGamePad(1)->m_Vibration.wLeftMotorSpeed, invulnerable ? 0 : 32767);
    // The rumble stops after a quarter of a second.
    Frames(20);
    EXPECT_EQ(Input::InputHandler::GetGamePad(1)->m_Vibration.wLeftMotorSpeed, 0);
    match.reset();
  }
}

TEST_F(Rules, APlayerWhoDiesLosesEveryShotStuckInHim) {
  PlayDuel();
  Controller(2)->m_bInvulnerable = true;
  for (int i = 0; i < 3; ++i) {
    ShotAtPurple();
    Frames(8);
  }
  const ObjectRef purple = ObjectRef::To(Object("Player2"));
  ASSERT_EQ(Spawner().BulletsIn(purple).size(), 3u);
  StatsOf(2)->m_health = 0;
  Frames(2);
  EXPECT_TRUE(Spawner().BulletsIn(purple).empty());
  EXPECT_EQ(match->CountBullets(), 1);  // only the death burst is left
}

TEST_F(Rules, TheBallIsPickedUpCarriedAndPaysTheCarrier) {
  PlayDuel();
  // Blue steps into the ball.
  TransformOf("Player1")->SetTranslation(At("Light") + float4(-1.0f, 0.0f, 0.0f, 0.0f));
  const int touch = Until("text", "JSMethod togglePlayerHasBall 1", 10);
  ASSERT_GT(touch, 0);
  EXPECT_EQ(FrameOf("sound", "CollectItem"), touch);
  GameLogic::Flag* ball = Ball();
  EXPECT_TRUE(ball->m_bCarried);
  EXPECT_EQ(ball->m_Carrier, Object("Player1")->GetHandle());
  EXPECT_TRUE(Controller(1)->m_bHasBall);
  // The first award in the second frame carried (the hold starts at 1 s):
  // 200 with the Duel's clock under 30 s.
  const int award = Until("text", "JSMethod updatePlayerScore 1 200 1", 10);
  EXPECT_EQ(award, touch + 1);
  // It floats five above the carrier.
  Frames();
  EXPECT_TRUE(Near(At("Light"), At("Player1") + float4(0.0f, 5.0f, 0.0f, 0.0f), 1e-3f));

  // The award by the clock: 100 above 45 s, 200 above 10 s, 300 above 0,
  // nothing at 0.
  struct Case {
    float clock;
    int points;
  };
  const Case cases[] = {{50.0f, 100}, {45.5f, 100}, {30.0f, 200}, {10.5f, 200}, {5.0f, 300}, {0.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    const int score = StatsOf(1)->m_nScore;
    TheTimer()->m_time = c.clock;
    ball->m_fHoldTime = 1.5f;
    const int before = static_cast<int>(Seen("text").size());
    Frames();
    EXPECT_EQ(StatsOf(1)->m_nScore, score + c.points);
    const std::vector<std::string> texts = Seen("text");
    const std::string text =
        "JSMethod updatePlayerScore 1 " + std::to_string(score + c.points) + " 1";
    EXPECT_EQ(std::count(texts.begin() + before, texts.end(), text), c.points ? 1 : 0);
  }
}

TEST_F(Rules, ADroppedBallLiesWhiteThenFliesHomeAndRests) {
  PlayDuel();
  GameLogic::Flag* ball = Ball();
  const float4 home = ball->m_startPos;
  TransformOf("Player1")->SetTranslation(At("Light") + float4(-1.0f, 0.0f, 0.0f, 0.0f));
  ASSERT_GT(Until("text", "JSMethod togglePlayerHasBall 1", 10), 0);
  // Blue walks off with it, and dies.
  Pads("level 1\n0 0 - 0 -1 0 0 0\n0.5 0 - 0 0 0 0 0\n");
  Frames(60);
  StatsOf(1)->m_health = 0;
  Frames();
  EXPECT_FALSE(ball->m_bCarried);
  EXPECT_FALSE(ball->m_Carrier.IsValid());
  EXPECT_FALSE(Controller(1)->m_bHasBall);
  EXPECT_NEAR(ball->m_fReturnCountdown, 3.0f - kDt, 1e-5f);
  const float4 dropped = At("Light");
  ASSERT_FALSE(Near(dropped, home, 0.5f));
  // It lies where it fell for three seconds.
  Frames(170);
  EXPECT_TRUE(Near(At("Light"), dropped, 1e-4f));
  // Then flies home at 10 units a second and rests there.
  Frames(20);
  const float4 v = BodyOf("Light")->GetVelocity();
  EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 10.0f, 1e-3f);
  Frames(120);
  EXPECT_TRUE(ball->IsAtHome(At("Light")));
  EXPECT_TRUE(Near(BodyOf("Light")->GetVelocity(), float4(), 0.0f));
  const float4 rest = At("Light");
  Frames(30);
  EXPECT_TRUE(Near(At("Light"), rest, 0.0f));
}

TEST_F(Rules, ABallNearerHomeThanTheToleranceIsHome) {
  PlayDuel();
  GameLogic::Flag* ball = Ball();
  struct Case {
    float off;
    bool home;
  };
  for (const Case& c : {Case{0.04f, true}, Case{0.06f, false}}) {
    SCOPED_TRACE(c.off);
    const float4 at = ball->m_startPos + float4(c.off, c.off, -c.off, 0.0f);
    TransformOf("Light")->SetTranslation(at);
    ball->m_fReturnCountdown = -1.0f;
    Frames();
    // Home: it stays where it is. Not home: it flies, here the one step
    // that lands it on home.
    EXPECT_EQ(Near(At("Light"), at, 0.0f), c.home);
    if (!c.home) {
      EXPECT_TRUE(Near(At("Light"), ball->m_startPos, 0.0f));
    }
    EXPECT_TRUE(Near(BodyOf("Light")->GetVelocity(), float4(), 0.0f));
  }
}

TEST_F(Rules, ABallCaughtOnItsWayHomeAndDroppedLiesStill) {
  PlayDuel();
  GameLogic::Flag* ball = Ball();
  // On its way home, near blue.
  TransformOf("Light")->SetTranslation(At("Player1") + float4(4.0f, 3.0f, 0.0f, 0.0f));
  ball->m_fReturnCountdown = -1.0f;
  Frames(5);
  ASSERT_GT(std::fabs(BodyOf("Light")->GetVelocity().x), 1.0f);
  // Blue jumps into it.
  TransformOf("Player1")->SetTranslation(At("Light"));
  ASSERT_GT(Until("text", "JSMethod togglePlayerHasBall 1", 5), 0);
  Frames(3);
  EXPECT_TRUE(Near(BodyOf("Light")->GetVelocity(), float4(), 0.0f));
  StatsOf(1)->m_health = 0;
  Frames();
  const float4 dropped = At("Light");
  Frames(120);
  EXPECT_TRUE(Near(At("Light"), dropped, 1e-4f)) << "drifted";
}

// A ball flying home never passes it: the last step lands on it and the
// ball rests there, within half a second of the flight's end, whatever the
// distance (a step is a sixth of a unit, wider than home's +-0.05). Drops
// of 2.04 and 2.2 straight up used to swing about home for good.
TEST_F(Rules, AReturningBallComesToRestAtHome) {
  PlayDuel();
  // A clock that lasts all the drops; nobody in the way: both players
  // wait in their cells.
  TheTimer()->m_time = 100000.0f;
  for (int p = 1; p <= 2; ++p) TransformOf("Player" + std::to_string(p))->SetTranslation(StatsOf(p)->m_deathPos);
  const float4 home = Ball()->m_startPos;
  // Drops it at the offset, flying at once; true when it rests at home in
  // time and stays.
  auto restsAtHome = [&](const float4& offset) {
    GameLogic::Flag* ball = Ball();
    TransformOf("Light")->SetTranslation(home + offset);
    BodyOf("Light")->SetVelocity(float4());
    ball->m_bCarried = false;
    ball->m_fReturnCountdown = -1.0f;
    const float flight = offset.Length() / GameLogic::Flag::kReturnSpeed;
    Frames(static_cast<int>(std::ceil((flight + 0.5f) * 60.0f)));
    if (!Ball()->IsAtHome(At("Light")) || !Near(BodyOf("Light")->GetVelocity(), float4(), 0.0f)) return false;
    const float4 rest = At("Light");
    Frames(2);
    return Near(At("Light"), rest, 0.0f);
  };
  const float4 drops[] = {float4(0, 2.04f, 0, 0), float4(0, 2.2f, 0, 0), float4(0, 0.1f, 0, 0),
                          float4(3.3f, 0, 0, 0),  float4(0, 1, -2.5f, 0),  float4(-1.7f, 2.9f, 0.4f, 0)};
  for (const float4& d : drops) EXPECT_TRUE(restsAtHome(d)) << d.x << " " << d.y << " " << d.z;
  // 400 drops of 2 to 6 units in every direction above the floor.
  int unsettled = 0;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (int i = 0; i < 400; ++i) {
    const float distance = 2.0f + 4.0f * next(), yaw = kTwoPi * next(), up = 1.5f * next();
    const float4 offset(std::cos(yaw) * std::cos(up) * distance, std::sin(up) * distance,
                        std::sin(yaw) * std::cos(up) * distance * 0.4f, 0.0f);
    if (!restsAtHome(offset)) ++unsettled;
  }
  EXPECT_EQ(unsettled, 0) << "of 400 drops";
}

// The match recolours the arena's named glowing decor with the leader's
// colour (white while the top is shared, as when the match starts); the
// spawn pads keep their players' colours through it, in every arena.
TEST_F(Rules, TheSpawnPadsKeepTheirPlayersColours) {
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE("Level" + std::to_string(level));
    match.reset();
    match = std::make_unique<HeadlessMatch>();
    ASSERT_TRUE(match->Load("Level" + std::to_string(level)));
    GameSpace* space = LevelSpace();
    auto glowOf = [space](Handle object) {
      Core::GameObject* o = space->GetGameObject(object);
      return o ? dynamic_cast<EmissiveComponent*>(o->GetComponent(EComponent::EmissiveComponent)) : nullptr;
    };
    std::vector<std::pair<Handle, float4>> pads;
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* o = space->GetObjectAt(i);
      if (o->archetype != "SpawnPad") continue;
      ASSERT_NE(glowOf(o->GetHandle()), nullptr);
      pads.emplace_back(o->GetHandle(), glowOf(o->GetHandle())->m_emittedColor);
      EXPECT_FALSE(Near(pads.back().second, float4(1, 1, 1, 1), 0.1f)) << "a pad authored white";
    }
    ASSERT_EQ(pads.size(), 4u);
    Frames(300);
    ASSERT_LE(TheTimer()->m_startTime, 0.0f);
    for (const auto& pad : pads) EXPECT_TRUE(Near(glowOf(pad.first)->m_emittedColor, pad.second, 0.0f));
  }
  match.reset();
}

// Arena4: a 60 s clock.
class Clock : public Rules {
 protected:
  void PlayArena() { Play("Arena4", 4); }
  void Scores(int a, int b, int c, int d) {
    const int s[4] = {a, b, c, d};
    for (int p = 1; p <= 4; ++p) StatsOf(p)->m_nScore = s[p - 1];
  }
};

TEST_F(Clock, TheCountdown) {
  PlayArena();
  Frames(250);
  // The first frame: "GameStart", state 4 and the clock at 60.
  EXPECT_EQ(FrameOf("sound", "GameStart"), 1);
  EXPECT_EQ(Count("sound", "GameStart"), 1);
  EXPECT_EQ(FrameOf("call", "toggleAllPlayerDead 4"), 1);
  EXPECT_EQ(FrameOf("call", "updateTimer 60"), 1);
  // The countdown's states as it passes 3, 2, 1 and 0 s.
  const int five = FrameOf("call", "toggleAllPlayerDead 5");
  const int six = FrameOf("call", "toggleAllPlayerDead 6");
  const int seven = FrameOf("call", "toggleAllPlayerDead 7");
  const int zero = FrameOf("call", "toggleAllPlayerDead 0");
  EXPECT_NEAR(five * kDt, 1.0f, 2 * kDt);
  EXPECT_NEAR(six * kDt, 2.0f, 2 * kDt);
  EXPECT_NEAR(seven * kDt, 3.0f, 2 * kDt);
  EXPECT_NEAR(zero * kDt, 4.0f, 2 * kDt);
  EXPECT_EQ(Count("call", "toggleAllPlayerDead 0"), 1);
  // The players' numbers with state 4, every frame of the first second.
  EXPECT_EQ(FrameOf("text", "JSMethod updatePlayerStats 4 25 0 0", 1), 1);
  // The clock stands at 60 through the countdown, once a second, then
  // counts down.
  EXPECT_EQ(Count("call", "updateTimer 60"), 4);
  const int first = FrameOf("call", "updateTimer 59");
  EXPECT_GE(first, zero);
  EXPECT_NEAR(first, 4 * 60 + 1, 5);
  Frames(61);
  EXPECT_NEAR(FrameOf("call", "updateTimer 58"), first + 60, 1);
}

TEST_F(Clock, TheLeaderAndTheDecor) {
  PlayArena();
  SkipCountdown();
  struct Step {
    int scores[4];
    const char* call;  // "showLeading ..." or none
    bool menuBack;
    int leader;
  };
  const Step steps[] = {
      {{100, 0, 0, 0}, "showLeading blue", true, 1},
      {{100, 200, 0, 0}, "showLeading purple", true, 2},
      {{300, 300, 100, 0}, nullptr, false, 2},  // shared: the last leader stays stored
      {{300, 400, 100, 0}, nullptr, false, 2},  // the same leader alone again: nothing
      {{300, 400, 100, 500}, "showLeading red", true, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.scores[0]);
    Scores(s.scores[0], s.scores[1], s.scores[2], s.scores[3]);
    const int from = match->Frames() + 1;
    Frames();
    const std::vector<std::string> calls = Seen("call", from);
    const size_t leading = std::count_if(calls.begin(), calls.end(),
                                         [](const std::string& d) { return d.rfind("showLeading", 0) == 0; });
    EXPECT_EQ(leading, s.call ? 1u : 0u);
    if (s.call) {
      EXPECT_EQ(Count("call", s.call, from), 1);
    }
    EXPECT_EQ(Count("sound", "MenuBack", from), s.menuBack ? 1 : 0);
    EXPECT_EQ(TheTimer()->m_nLeader, s.leader);
  }
  // A shared top at the end is a draw.
  Scores(300, 300, 100, 0);
  TheTimer()->m_time = 0.01f;
  Frames(3);
  EXPECT_EQ(match->Winner(), "Draw");
}

TEST_F(Clock, TheEndOfTheMatch) {
  PlayArena();
  SkipCountdown();
  Frames(10);
  Scores(0, 0, 150, 0);
  // The developer key sets the clock to 0: below 0 at the next update, the
  // end at the one after.
  Controller(1)->m_bDebug = true;
  Pads("level 4\n0 0 Left 0 0 0 0 0\n0.1 0 - 0 0 0 0 0\n");
  Frames();
  EXPECT_LT(TheTimer()->m_time, 0.0f);
  EXPECT_TRUE(TheTimer()->m_bRunning);
  const int end = match->Frames() + 1;
  Frames();
  EXPECT_FALSE(TheTimer()->m_bRunning);
  EXPECT_EQ(FrameOf("sound", "GameEnd (2)"), end);
  EXPECT_EQ(FrameOf("call", "displayWinner Green"), end);
  // Every player dies silently every frame of the end delay.
  for (int p = 1; p <= 4; ++p) {
    EXPECT_FALSE(StatsOf(p)->m_bAlive);
    EXPECT_FALSE(StatsOf(p)->m_bEnabled);
    EXPECT_TRUE(Near(At("Player" + std::to_string(p)), StatsOf(p)->m_deathPos, 0.05f));
  }
  EXPECT_EQ(Count("sound", "Death", end), 0);
  EXPECT_EQ(Count("call", "togglePlayerDead 1 1", end), 0);
  const int space = LevelSpace()->GUID();
  int menu = -1;
  for (int i = 0; i < 200 && menu < 0; ++i) {
    Frames();
    if (match->AtMainMenu()) menu = match->Frames();
  }
  ASSERT_GT(menu, 0);
  EXPECT_NEAR((menu - end) * kDt, 2.5f, 2 * kDt);
  EXPECT_EQ(FrameOf("call", "goMainMenu"), menu);
  EXPECT_EQ(FrameOf("text", "ChangeLevel MainMenu"), menu);
  EXPECT_EQ(Count("call", "displayWinner Green"), menu - end + 1);  // every frame to the end
  EXPECT_EQ(g_pGameLogicSystem->GetCurrentLevel(), 0);
  for (GameSpace* s : match->GetEngine().GetGameSpaces()) EXPECT_NE(s->GUID(), space) << "gone after the frame";
}

}  // namespace
}  // namespace matchtest
