// The player controller in a played match: the countdown freeze, walking,
// looking and its clamp, jumping and landing, the weapon's heat, keyboard
// play and the developer keys. Duel: blue (pad 0) at x = -8 and purple
// (pad 1) at x = 8 face each other across the ball.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MatchFixture.h"
#include "Core/engine/factory/Factory.h"
#include "graphics/Camera.h"
#include "graphics/KivoGraphics.h"
#include "main/FrameChecks.h"
#include "physics/Joints.h"
#include "physics/PhysicsSystem.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"

namespace matchtest {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// Frames of shot timer the weapon waits between shots: the first frame in
// which the timer, counting up from 0 one frame at a time, is above 0.3.
int FramesBetweenShots() {
  float timer = 0.0f;
  int frames = 0;
  while (!(timer > 0.3f)) {
    timer += kDt;
    ++frames;
  }
  return frames;
}

float Horizontal(const float4& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

class PlayerControls : public MatchTest {
 protected:
  Camera* CameraOf(int player) { return g_pKivoGraphics->GetCamera(player - 1); }
};

TEST_F(PlayerControls, TheCountdownFreezesEveryoneButTheCameras) {
  Play("Duel");
  // Everything pressed from the first frame on.
  Pads("level 1\n"
       "0 0 A 1 1 1 1 255\n"
       "0 1 A 1 1 1 1 255\n");
  const float4 start = *TransformOf("Player1")->GetTranslation();
  Frames(120);
  GameLogic::PlayerController* blue = Controller(1);
  ASSERT_GT(TheTimer()->m_startTime, 0.0f);
  EXPECT_FALSE(blue->m_bCanAct);
  const float4 now = *TransformOf("Player1")->GetTranslation();
  EXPECT_NEAR(now.x, start.x, 1e-3f);
  EXPECT_NEAR(now.z, start.z, 1e-3f);
  EXPECT_EQ(blue->m_fYaw, 0.0f);
  EXPECT_EQ(blue->m_fPitch, 0.0f);
  EXPECT_EQ(blue->m_fHeat, 0.0f);
  EXPECT_EQ(match->CountBullets(), 0);
  EXPECT_EQ(Count("sound", "Shoot1"), 0);
  EXPECT_EQ(Count("sound", "OutOfAmmo"), 0);
  // The camera is placed all the same: at the head, the aim five ahead.
  const float3 camera = CameraOf(1)->GetPosition();
  const float4 expected = now + *TransformOf("Player1")->GetUp() + blue->m_Aim * 5.0f;
  EXPECT_NEAR(camera.x, expected.x, 1e-4f);
  EXPECT_NEAR(camera.y, expected.y, 1e-4f);
  EXPECT_NEAR(camera.z, expected.z, 1e-4f);
  // The countdown turned blue towards the ball (+x).
  EXPECT_NEAR(blue->m_Aim.x, 1.0f, 1e-5f);
  EXPECT_NEAR(blue->m_DefaultForward.x, 1.0f, 1e-5f);
}

TEST_F(PlayerControls, TheLeftStickWalksAlongTheFacingAtFullSpeed) {
  Play("Duel");
  SkipCountdown();
  struct Case {
    const char* stick;  // LX LY
    float x, z;         // expected direction (blue faces +x, its right is -z)
  };
  const Case cases[] = {{"0 1", 1, 0}, {"0 -1", -1, 0}, {"1 0", 0, -1}, {"0.3 0.3", 0.7071f, -0.7071f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stick);
    const float4 home = StatsOf(1)->m_respawnPos;
    TransformOf("Player1")->SetTranslation(home);
    Pads(std::string("level 1\n0 0 - ") + c.stick + " 0 0 0\n");
    Frames(5);
    // Each frame's force moves the body in the next physics step, at
    // m_fMaxMoveSpeed x inverse mass / 60 units a second (the walk's force is
    // a frame's impulse); the step advances the translation by 98 % of that.
    const float4 from = *TransformOf("Player1")->GetTranslation();
    Frames(15);  // not as far as the corridor's side walls
    const float4 moved = (*TransformOf("Player1")->GetTranslation() - from) * (60.0f / 15.0f);
    const float speed = Controller(1)->m_fMaxMoveSpeed * BodyOf("Player1")->GetInverseMass() / 60.0f *
                        Physics::g_fPositionDamping;
    EXPECT_NEAR(moved.x, c.x * speed, 0.05f);
    EXPECT_NEAR(moved.z, c.z * speed, 0.05f);
    EXPECT_NEAR(Horizontal(moved), 8.0f * Physics::g_fPositionDamping, 0.1f);  // about 8 units a second
  }
  // Let go: the player stops at once.
  Pads("level 1\n0 0 - 0 0 0 0 0\n");
  Frames(2);
  const float4 stopped = *TransformOf("Player1")->GetTranslation();
  Frames(10);
  EXPECT_NEAR(Horizontal(*TransformOf("Player1")->GetTranslation() - stopped), 0.0f, 1e-4f);
}

TEST_F(PlayerControls, LookingUpStopsShortOfStraightUp) {
  Play("Duel");
  SkipCountdown();
  // Right stick up and to the right, held.
  Pads("level 1\n0 0 - 0 0 0.5 1 0\n");
  Frames(60);
  GameLogic::PlayerController* blue = Controller(1);
  EXPECT_LT(blue->m_Aim.y, 0.99f + 1e-4f);
  EXPECT_GT(blue->m_Aim.y, 0.98f);
  const float aimY = blue->m_Aim.y, pitch = blue->m_fPitch, yaw = blue->m_fYaw;
  Frames(30);
  EXPECT_EQ(blue->m_Aim.y, aimY);
  EXPECT_EQ(blue->m_fPitch, pitch);
  EXPECT_EQ(blue->m_fYaw, yaw);
  // The body faces one frame's turn past the kept yaw.
  const float stick = 16384.0f / 32767.0f;
  const float turned = yaw + 2.0f * 0.0174533f * stick;
  const float4 start = blue->m_DefaultForward;  // +x
  EXPECT_NEAR(blue->m_Facing.x, start.x * std::cos(turned), 1e-4f);
  EXPECT_NEAR(blue->m_Facing.z, -start.x * std::sin(turned), 1e-4f);
  EXPECT_NEAR(blue->m_Facing.y, 0.0f, 1e-5f);
  const float4 forward = *TransformOf("Player1")->GetForward();
  EXPECT_NEAR(forward.x, blue->m_Facing.x, 1e-4f);
  EXPECT_NEAR(forward.z, blue->m_Facing.z, 1e-4f);
}

TEST_F(PlayerControls, APadJumpsFromTheGroundLandsAndJumpsAgainAlsoAfterARespawn) {
  Play("Duel");
  SkipCountdown();
  Frames(30);
  GameLogic::PlayerController* blue = Controller(1);
  ASSERT_FALSE(blue->m_bInAir);
  auto jump = [&](int round) {
    SCOPED_TRACE("jump " + std::to_string(round));
    const float floor = TransformOf("Player1")->GetTranslation()->y;
    Pads("level 1\n0 0 A 0 0 0 0 0\n0.5 0 - 0 0 0 0 0\n");
    const int before = Count("sound", "OutOfAmmo");
    float top = floor;
    for (int i = 0; i < 120; ++i) {
      Frames();
      top = std::max(top, TransformOf("Player1")->GetTranslation()->y);
    }
    EXPECT_EQ(Count("sound", "OutOfAmmo"), before + 1);
    EXPECT_GT(top, floor + 1.0f);  // a jump of about 6 units a second
    EXPECT_FALSE(Controller(1)->m_bInAir) << "landed";
    EXPECT_NEAR(TransformOf("Player1")->GetTranslation()->y, floor, 0.05f);
  };
  jump(1);
  jump(2);
  // Killed and back after five seconds: still jumps.
  StatsOf(1)->m_health = 0;
  Frames(6 * 60);
  ASSERT_TRUE(StatsOf(1)->m_bAlive);
  Frames(30);
  jump(3);
  jump(4);
}

TEST_F(PlayerControls, TheWeaponHeatsOverheatsAndCoolsRightDown) {
  Play("Duel");
  SkipCountdown();
  // Purple cannot be killed by blue's stream of shots.
  Controller(2)->m_bInvulnerable = true;
  GameLogic::PlayerController* blue = Controller(1);
  // Blue holds the trigger from now on.
  const int start = match->Frames() + 1;
  Pads("level 1\n0 0 - 0 0 0 0 255\n");
  std::vector<int> shots;
  std::vector<float> heats;
  int overheated = -1, cooled = -1;
  for (int i = 0; i < 60 * 14; ++i) {
    const int shotsBefore = Count("sound", "Shoot1");
    Frames();
    if (Count("sound", "Shoot1") > shotsBefore) {
      shots.push_back(match->Frames());
      heats.push_back(blue->m_fHeat);
    }
    if (overheated < 0 && blue->m_bOverHeated) overheated = match->Frames();
    if (overheated > 0 && cooled < 0 && !blue->m_bOverHeated) cooled = match->Frames();
  }
  ASSERT_GE(shots.size(), 25u);
  // The first shot in the frame after the shot timer passed 0.3 s (it starts
  // at 0.3: the first acting frame only counts up), then one every 0.3 s.
  EXPECT_EQ(shots[0], start + 1);
  for (size_t i = 1; i < 10; ++i) EXPECT_EQ(shots[i] - shots[i - 1], FramesBetweenShots());
  // Each shot adds 2.5 x dt.
  for (size_t i = 1; i < 10; ++i) EXPECT_NEAR(heats[i] - heats[i - 1], 2.5f * kDt, 1e-5f);
  // Overheated once, pinned at 0.99 with one "Reload" and ammo 99.
  ASSERT_GT(overheated, 0);
  EXPECT_EQ(Count("sound", "Reload"), 1);
  EXPECT_EQ(FrameOf("sound", "Reload"), overheated);
  EXPECT_EQ(FrameOf("text", "JSMethod updatePlayerAmmo 1 99"), overheated);
  // No shot from the overheat until the heat is back at exactly 0.
  ASSERT_GT(cooled, overheated);
  for (int frame : shots) EXPECT_FALSE(frame > overheated && frame < cooled) << frame;
  EXPECT_GT(std::count_if(shots.begin(), shots.end(), [&](int f) { return f > cooled; }), 0);
}

TEST_F(PlayerControls, KeyboardAndMouseForEveryPlayerWithoutAPad) {
  Play("Duel");
  SkipCountdown();
  Frames(10);
  GameLogic::PlayerController* blue = Controller(1);
  GameLogic::PlayerController* purple = Controller(2);
  ASSERT_FALSE(Input::InputHandler::GetGamePad(0)->IsConnected());

  // Space jumps, and again in the air.
  match->QueueKey(0x20, true);
  Frames();
  match->QueueKey(0x20, false);
  Frames(5);
  EXPECT_TRUE(blue->m_bInAir);
  EXPECT_TRUE(purple->m_bInAir);  // one keyboard for every pad-less player
  match->QueueKey(0x20, true);
  Frames();
  match->QueueKey(0x20, false);
  EXPECT_EQ(Count("sound", "OutOfAmmo"), 4);
  Frames(90);

  // W walks forward while held.
  match->QueueKey(0x57, true);
  Frames(5);
  const float4 from = *TransformOf("Player1")->GetTranslation();
  Frames(10);
  EXPECT_NEAR((TransformOf("Player1")->GetTranslation()->x - from.x) * 6.0f, 8.0f * Physics::g_fPositionDamping,
              0.1f);
  match->QueueKey(0x57, false);
  Frames(2);

  // One shot a click; a click on an overheated weapon says "Reload" (once
  // the shot interval has passed).
  const int shots = Count("sound", "Shoot1");
  match->QueueMouseLeft(true);
  Frames();
  match->QueueMouseLeft(false);
  Frames(30);
  EXPECT_EQ(Count("sound", "Shoot1"), shots + 2);
  blue->m_bOverHeated = true;
  purple->m_bOverHeated = true;
  blue->m_fHeat = purple->m_fHeat = 0.99f;
  const int reloads = Count("sound", "Reload");
  for (int click = 0; click < 3; ++click) {
    match->QueueMouseLeft(true);
    Frames();
    match->QueueMouseLeft(false);
    Frames(25);
  }
  EXPECT_EQ(Count("sound", "Reload"), reloads + 3 * 2);
  EXPECT_EQ(Count("sound", "Shoot1"), shots + 2);

  // The mouse turns the view, y inverted, one unit of stick a frame.
  match->QueueMousePosition(100, 100);
  Frames();
  const float yaw = blue->m_fYaw;
  match->QueueMousePosition(130, 100);
  Frames();
  EXPECT_NEAR(blue->m_fYaw - yaw, 2.0f * 0.0174533f, 1e-5f);
}

TEST_F(PlayerControls, DeveloperKeys) {
  Play("Duel");
  SkipCountdown();
  // Pad: Back switches developer mode on, D-pad up gives 100 every frame
  // it is held, right restores health, down toggles invulnerability, left
  // ends the match.
  StatsOf(1)->m_health = 10;
  Pads("level 1\n"
       "0    0 Back   0 0 0 0 0\n"
       "0.1  0 Up     0 0 0 0 0\n"
       "0.25 0 Right  0 0 0 0 0\n"
       "0.3  0 Down   0 0 0 0 0\n"
       "0.4  0 -      0 0 0 0 0\n");
  Frames(30);
  GameLogic::PlayerController* blue = Controller(1);
  EXPECT_TRUE(blue->m_bDebug);
  EXPECT_EQ(StatsOf(1)->m_nScore, 100 * 9);  // frames 6-14
  // The HUD hears of every hundred as of any other award.
  for (int score = 100; score <= 900; score += 100)
    EXPECT_EQ(Count("text", "JSMethod updatePlayerScore 1 " + std::to_string(score) + " 0"), 1) << score;
  EXPECT_EQ(StatsOf(1)->m_health, 25);
  EXPECT_TRUE(blue->m_bInvulnerable);
  EXPECT_GT(TheTimer()->m_time, 0.0f);
  // Keyboard (purple, without a pad... here everyone without one: only
  // pad 0 was played): the grave accent switches it on for every player,
  // 'U' (purple's row) gives 100 a press.
  GameLogic::PlayerController* purple = Controller(2);
  ASSERT_FALSE(Input::InputHandler::GetGamePad(1)->IsConnected());
  match->QueueKey(0xC0, true);
  Frames();
  match->QueueKey(0xC0, false);
  EXPECT_TRUE(purple->m_bDebug);
  EXPECT_FALSE(blue->m_bDebug);  // the grave accent toggles a pad player too
  const int score = StatsOf(2)->m_nScore;
  match->QueueKey(0x55, true);
  Frames(10);
  match->QueueKey(0x55, false);
  Frames();
  EXPECT_EQ(StatsOf(2)->m_nScore, score + 100);
  EXPECT_EQ(Count("text", "JSMethod updatePlayerScore 2 " + std::to_string(score + 100) + " 0"), 1);

  // Last: D-pad left ends the match (blue is in developer mode again).
  blue->m_bDebug = true;
  Pads("level 1\n0 0 Left 0 0 0 0 0\n");
  Frames(1);
  EXPECT_EQ(TheTimer()->m_time, 0.0f - 1.0f / 60.0f);
}

TEST_F(PlayerControls, AnIdOutsideTheFourPadsLeavesTheControllerIdle) {
  Play("Duel");
  SkipCountdown();
  Pads("level 1\n0 0 - 0 1 0 0 255\n");
  for (int id : {-1, 4, 5, 1000}) {
    SCOPED_TRACE(id);
    Controller(1)->m_nGamePadID = id;
    const float4 before = *TransformOf("Player1")->GetTranslation();
    Frames(10);
    EXPECT_NEAR(TransformOf("Player1")->GetTranslation()->x, before.x, 1e-4f);
  }
  EXPECT_EQ(Count("sound", "Shoot1"), 0);
}

// While the editor is on, the players' cameras are the editor's to move: a
// controller leaves its camera where the editor put it, and takes it back
// once the editor is off.
TEST_F(PlayerControls, WhileTheEditorIsOnTheCameraIsLeftAlone) {
  Play("Duel");
  Frames(10);
  Camera* camera = CameraOf(1);
  const float3 elsewhere(100.0f, 50.0f, -30.0f);
  Platform::SetEditorOn(true);
  camera->SetPositionNoUpdate(elsewhere);
  Frames(10);
  EXPECT_NEAR(camera->GetPosition().x, elsewhere.x, 1e-4f);
  EXPECT_NEAR(camera->GetPosition().y, elsewhere.y, 1e-4f);
  EXPECT_NEAR(camera->GetPosition().z, elsewhere.z, 1e-4f);
  Platform::SetEditorOn(false);
  Frames(1);
  const float4 expected =
      *TransformOf("Player1")->GetTranslation() + *TransformOf("Player1")->GetUp() + Controller(1)->m_Aim * 5.0f;
  EXPECT_NEAR(camera->GetPosition().x, expected.x, 1e-4f);
  EXPECT_NEAR(camera->GetPosition().y, expected.y, 1e-4f);
  EXPECT_NEAR(camera->GetPosition().z, expected.z, 1e-4f);
}

// The camera keeps five units of open space ahead of it, up to the first
// wall, floor or ceiling along the aim: five ahead of the head when
// nothing is that near, nearer to the head as a surface comes closer, and
// at most two behind the head when the player itself stands that close.
// The other player and the ball do not stop it. Duel: the end walls' faces
// at x = -12 and 12, the side walls' at z = -3 and 3, the floor's top at 0.
TEST_F(PlayerControls, TheCameraKeepsOpenSpaceAheadOfIt) {
  Play("Duel");
  const struct {
    const char* name;
    float4 at;   // blue's place
    float4 aim;  // and aim
    float lead;  // where the camera then sits along the aim from the head
  } cases[] = {
      {"down the arena, past purple and the ball", float4(-8, 1.25f, 0, 0), float4(1, 0, 0, 0), 5.0f},
      {"an end wall eight away", float4(4, 1.25f, 0, 0), float4(1, 0, 0, 0), 3.0f},
      {"an end wall one and a half away", float4(10.5f, 1.25f, 0, 0), float4(1, 0, 0, 0), -2.0f},
      {"a side wall four away", float4(-8, 1.25f, -1, 0), float4(0, 0, 1, 0), -1.0f},
      {"the floor, looking down", float4(-8, 1.25f, 0, 0), float4(0.6f, -0.8f, 0, 0), -2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransformOf("Player1")->SetTranslation(c.at);
    BodyOf("Player1")->SetVelocity(float4());
    Controller(1)->m_Aim = c.aim;
    Frames(1);
    const float4 head = *TransformOf("Player1")->GetTranslation() + float4(0, 1, 0, 0);
    const float3 camera = CameraOf(1)->GetPosition();
    const float4 expected = head + c.aim * c.lead;
    EXPECT_NEAR(camera.x, expected.x, 1e-3f);
    EXPECT_NEAR(camera.y, expected.y, 1e-3f);
    EXPECT_NEAR(camera.z, expected.z, 1e-3f);
  }
}

// While the editor is on, its clicks and keys are the designer's: no player
// acts on them (the level holds still, as physics does). Blue plays pad 0
// in the last row; everyone else the keyboard and mouse. Once the editor is
// off, the same click fires again.
TEST_F(PlayerControls, WhileTheEditorIsOnNoPlayerActs) {
  Play("Duel");
  SkipCountdown();
  Frames(10);
  GameSpace* space = LevelSpace();
  ASSERT_NE(space, nullptr);
  const int objects = space->GetObjectCount();
  auto click = [this] {
    match->QueueMouseLeft(true);
    Frames();
    match->QueueMouseLeft(false);
  };
  struct Row {
    const char* name;
    std::function<void()> act;
  };
  const Row rows[] = {
      {"a left click", click},
      {"Space",
       [this] {
         match->QueueKey(0x20, true);
         Frames();
         match->QueueKey(0x20, false);
       }},
      {"A and the trigger on a pad", [this] { Pads("level 1\n0 0 A 0 0 0 0 255\n"); }},
  };
  Platform::SetEditorOn(true);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int from = match->Frames();
    row.act();
    Frames(40);
    EXPECT_EQ(match->CountBullets(), 0);
    EXPECT_EQ(Count("sound", "Shoot1", from), 0);
    EXPECT_EQ(Count("sound", "OutOfAmmo", from), 0);  // every jump plays it
    for (int player : {1, 2}) {
      EXPECT_FALSE(Controller(player)->m_bInAir) << player;
      EXPECT_EQ(BodyOf("Player" + std::to_string(player))->GetVelocity().y, 0.0f) << player;
    }
    EXPECT_EQ(space->GetObjectCount(), objects);
  }
  // The space as a save writes it holds no new object.
  ASSERT_TRUE(g_pFactory->SaveSpace(space, "EditorOnDuel"));
  const std::string saved = TestSupport::ReadFile(folder.Path() / "content/data/spaces/EditorOnDuel.space");
  int blocks = 0;
  for (size_t at = saved.find("\nGameObject\n"); at != std::string::npos; at = saved.find("\nGameObject\n", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, objects);

  Platform::SetEditorOn(false);
  Pads("level 1\n0 0 - 0 0 0 0 0\n");
  Frames(40);
  click();
  Frames(5);
  EXPECT_GT(match->CountBullets(), 0);
}

// A contact lands a player only when it stands on the other object's top
// and is not rising: jumping into the side of a ledge keeps it in the air
// (a pad cannot jump again) until it stands on the ledge, and drops onto a
// floor, a crate and a platform still land.
TEST_F(PlayerControls, OnlyStandingOnATopLands) {
  Play("Duel");
  SkipCountdown();
  Frames(10);
  GameLogic::PlayerController* blue = Controller(1);
  ASSERT_FALSE(blue->m_bInAir);
  auto bottom = [&] { return TransformOf("Player1")->GetTranslation()->y - TransformOf("Player1")->GetScale()->y * 0.5f; };
  {
    SCOPED_TRACE("a jump into the side of a ledge");
    // A ledge a unit high, a unit ahead of blue, who stands on its pad.
    AddBlock("Ledge", float4(-4.5f, 0.5f, 0.0f, 0.0f), float4(2.0f, 0.5f, 2.5f, 0.0f));
    const int jumps = Count("sound", "OutOfAmmo");
    // Jump and walk into it; let go of A and press it again as it rises
    // along the side; walk on over the top and stop there.
    Pads("level 1\n"
         "0 0 A 0 1 0 0 0\n"
         "0.2 0 - 0 1 0 0 0\n"
         "0.2167 0 A 0 1 0 0 0\n"
         "0.45 0 A 0 0 0 0 0\n"
         "2 0 - 0 0 0 0 0\n");
    bool touchedTheSide = false;
    for (int i = 0; i < 150; ++i) {
      Frames();
      const float x = TransformOf("Player1")->GetTranslation()->x;
      if (x > -7.6f && x < -7.4f && bottom() < 0.9f) touchedTheSide = true;
      if (!blue->m_bInAir && i < 140) {
        // Only standing on the ledge lands.
        EXPECT_NEAR(bottom(), 1.0f, 0.3f) << "frame " << i;
        EXPECT_GT(x, -7.0f) << "frame " << i;
      }
    }
    EXPECT_TRUE(touchedTheSide);
    EXPECT_EQ(Count("sound", "OutOfAmmo"), jumps + 1) << "a second jump in mid-flight";
    EXPECT_FALSE(blue->m_bInAir);
    EXPECT_NEAR(bottom(), 1.0f, 0.05f);
  }
  struct Drop {
    const char* name;
    float4 at;         // the top's middle
    float4 half;       // of the block; none for the floor
  };
  const Drop drops[] = {
      {"the floor", float4(-10.5f, 0.0f, 0.0f, 0.0f), float4()},
      {"a crate", float4(-1.0f, 2.0f, 0.0f, 0.0f), float4(1.0f, 1.0f, 1.0f, 0.0f)},
      {"a platform", float4(3.0f, 1.2f, 0.0f, 0.0f), float4(2.0f, 0.6f, 2.5f, 0.0f)},
  };
  for (const Drop& d : drops) {
    SCOPED_TRACE(d.name);
    if (d.half.y > 0.0f) AddBlock(d.name, d.at - float4(0.0f, d.half.y, 0.0f, 0.0f), d.half);
    TransformOf("Player1")->SetTranslation(d.at + float4(0.0f, 2.0f, 0.0f, 0.0f));
    BodyOf("Player1")->SetVelocity(float4());
    blue->m_bInAir = true;
    Frames(60);
    EXPECT_FALSE(blue->m_bInAir);
    EXPECT_NEAR(bottom(), d.at.y, 0.05f);
  }
}

// Input or data that is not a number changes nothing on the player's way
// to the screen: the aim, the facing, the body and the camera keep what
// they had, and the next frames are whole.
TEST_F(PlayerControls, NothingThatIsNotANumberReachesTheAimTheBodyOrTheCamera) {
  Play("Duel");
  SkipCountdown();
  Frames(5);
  const float nan = std::nanf(""), inf = INFINITY;
  using Parts = GameLogic::PlayerController::Parts;
  struct Case {
    const char* name;
    std::function<void(GameLogic::PlayerController&, const Parts&, Core::Transform&)> spoil;
  };
  const Case cases[] = {
      {"a look that is not a number", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform&) { c.Look(p, float2(nan, 0.5f)); }},
      {"an infinite look", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform&) { c.Look(p, float2(0.5f, inf)); }},
      {"a move that is not a number", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform&) { c.Move(p, float4(nan, 0, 1, 0)); }},
      {"an infinite move", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform&) { c.Move(p, float4(inf, 0, 0, 0)); }},
      {"a forward from a file", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform&) {
         const float4 kept = c.m_DefaultForward;
         c.m_DefaultForward.x = nan;
         c.Look(p, float2(0.5f, 0.0f));
         c.m_DefaultForward = kept;
       }},
      {"a body axis from a file", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform& t) {
         const float4 kept = *t.GetRight();
         t.GetRight()->x = nan;
         c.Look(p, float2(0.0f, 0.5f));
         *t.GetRight() = kept;
       }},
      {"a place from a file", [&](GameLogic::PlayerController& c, const Parts& p, Core::Transform& t) {
         const float4 kept = *t.GetTranslation();
         t.GetTranslation()->y = nan;
         c.UpdateCamera(p);
         *t.GetTranslation() = kept;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameLogic::PlayerController* blue = Controller(1);
    Parts parts;
    ASSERT_TRUE(blue->ResolveComponents(parts));
    const float4 aim = blue->m_Aim, facing = blue->m_Facing;
    const float yaw = blue->m_fYaw, pitch = blue->m_fPitch;
    const float3 place = CameraOf(1)->GetPosition();
    const float4 look = CameraOf(1)->GetForward();
    c.spoil(*blue, parts, *TransformOf("Player1"));
    EXPECT_EQ(blue->m_Aim.x, aim.x);
    EXPECT_EQ(blue->m_Aim.y, aim.y);
    EXPECT_EQ(blue->m_Facing.z, facing.z);
    EXPECT_EQ(blue->m_fYaw, yaw);
    EXPECT_EQ(blue->m_fPitch, pitch);
    EXPECT_EQ(CameraOf(1)->GetPosition().y, place.y);
    EXPECT_EQ(CameraOf(1)->GetForward().x, look.x);
    EXPECT_TRUE(IsFinite(BodyOf("Player1")->GetVelocity()));
    Frames(3);
    EXPECT_EQ(FrameChecks::FindNonFinite(match->GetEngine(), g_pKivoGraphics), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace matchtest
