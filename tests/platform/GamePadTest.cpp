// Gamepad records over a scripted pad interface: dead zones, the trigger,
// triggered buttons, disconnection, vibration and replayed states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/GamePad.h"
#include "platform/InputHandler.h"

// This test links its own pad interface in place of the SDL one: each user
// answers with the state the test set, or 1167 when it is unplugged.
namespace {
struct FakeUser {
  bool connected = false;
  XINPUT_STATE state{};
};
FakeUser g_users[4];
std::vector<std::pair<uint32_t, XINPUT_VIBRATION>> g_sent;
}  // namespace

uint32_t XInputGetState(uint32_t user, XINPUT_STATE* state) {
  if (user >= 4 || !g_users[user].connected) return ERROR_DEVICE_NOT_CONNECTED;
  *state = g_users[user].state;
  return ERROR_SUCCESS;
}

uint32_t XInputSetState(uint32_t user, XINPUT_VIBRATION* vibration) {
  g_sent.push_back({user, *vibration});
  return user < 4 && g_users[user].connected ? ERROR_SUCCESS : ERROR_DEVICE_NOT_CONNECTED;
}

namespace {

class GamePadTest : public testing::Test {
 protected:
  void SetUp() override {
    for (FakeUser& u : g_users) u = FakeUser{};
    g_sent.clear();
    pad.m_nIndex = 1;
  }
  // Sets user 1's pad and polls it once.
  void Poll(uint16_t buttons, int16_t lx = 0, int16_t ly = 0, int16_t rx = 0, int16_t ry = 0, uint8_t rt = 0) {
    FakeUser& u = g_users[1];
    u.connected = true;
    XINPUT_GAMEPAD g{buttons, 0, rt, lx, ly, rx, ry};
    if (std::memcmp(&g, &u.state.Gamepad, sizeof g) != 0) ++u.state.dwPacketNumber;
    u.state.Gamepad = g;
    pad.Update();
  }
  GamePad pad;
};

TEST_F(GamePadTest, LeftStickDeadZone) {
  const struct {
    int16_t x, y;
    bool zero;
  } table[] = {{7848, 0, true}, {7849, 0, true}, {7850, 0, false}, {0, -7850, false},
               {5550, 5550, true},  // length 7848.9
               {5551, 5551, false}};
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    Poll(0, row.x, row.y);
    const float2 s = pad.GetLeftStick();
    if (row.zero) {
      EXPECT_EQ(s.x, 0.0f);
      EXPECT_EQ(s.y, 0.0f);
    } else {
      // Not rescaled from the dead zone's edge: the raw fraction.
      EXPECT_FLOAT_EQ(s.x, row.x / 32767.0f);
      EXPECT_FLOAT_EQ(s.y, row.y / 32767.0f);
    }
  }
}

TEST_F(GamePadTest, FullDiagonalIsClampedBeforeTheDeadZone) {
  Poll(0, 32767, 32767, -32768, -32768);
  EXPECT_FLOAT_EQ(pad.m_fLeftMagnitude, 32767.0f - 7849.0f);
  EXPECT_FLOAT_EQ(pad.m_fRightMagnitude, 32767.0f - 8689.0f);
  EXPECT_FLOAT_EQ(pad.GetLeftStick().x, 1.0f);
  EXPECT_LT(pad.GetRightStick().x, -1.0f);  // -32768 / 32767
}

TEST_F(GamePadTest, RightStickDeadZone) {
  Poll(0, 0, 0, 8689, 0);
  EXPECT_EQ(pad.GetRightStick().x, 0.0f);
  Poll(0, 0, 0, 8690, 0);
  EXPECT_FLOAT_EQ(pad.GetRightStick().x, 8690 / 32767.0f);
  // The left dead zone is smaller: the same value counts there.
  Poll(0, 8000, 0, 8000, 0);
  EXPECT_GT(pad.GetLeftStick().x, 0.0f);
  EXPECT_EQ(pad.GetRightStick().x, 0.0f);
}

TEST_F(GamePadTest, RightTrigger) {
  const struct {
    uint8_t raw;
    float value;
  } table[] = {{0, 0.0f}, {29, 0.0f}, {30, 0.0f}, {31, 1.0f / 255.0f}, {255, 225.0f / 255.0f}};
  for (const auto& row : table) {
    Poll(0, 0, 0, 0, 0, row.raw);
    EXPECT_FLOAT_EQ(pad.GetRightTrigger(), row.value) << int(row.raw);
  }
}

TEST_F(GamePadTest, ButtonsAreTriggeredOnlyInThePollTheyWentDown) {
  Poll(0);
  Poll(XINPUT_GAMEPAD_A);
  EXPECT_TRUE(pad.IsButtonTriggered(XINPUT_GAMEPAD_A));
  EXPECT_TRUE(pad.IsButtonDown(XINPUT_GAMEPAD_A));
  EXPECT_TRUE(pad.m_bChanged);
  Poll(XINPUT_GAMEPAD_A);
  EXPECT_FALSE(pad.IsButtonTriggered(XINPUT_GAMEPAD_A));
  EXPECT_TRUE(pad.IsButtonDown(XINPUT_GAMEPAD_A));
  EXPECT_FALSE(pad.m_bChanged);
  Poll(XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_B);
  EXPECT_FALSE(pad.IsButtonTriggered(XINPUT_GAMEPAD_A));
  EXPECT_TRUE(pad.IsButtonTriggered(XINPUT_GAMEPAD_B));
}

TEST_F(GamePadTest, AnUnpluggedPadAnswersNothingAndKeepsItsState) {
  Poll(XINPUT_GAMEPAD_X, 20000, 0, 0, 0, 255);
  const XINPUT_STATE before = pad.m_CurrentState;
  g_users[1].connected = false;
  pad.Update();
  EXPECT_FALSE(pad.IsConnected());
  EXPECT_EQ(std::memcmp(&pad.m_CurrentState, &before, sizeof before), 0);
  EXPECT_FALSE(pad.m_bChanged);
  EXPECT_FALSE(pad.IsButtonDown(XINPUT_GAMEPAD_X));
  EXPECT_FALSE(pad.IsButtonTriggered(XINPUT_GAMEPAD_X));
  EXPECT_EQ(pad.GetLeftStick().x, 0.0f);
  EXPECT_EQ(pad.GetRightTrigger(), 0.0f);
  EXPECT_GT(pad.m_fLeftMagnitude, 0.0f);  // kept from the last good poll
}

TEST_F(GamePadTest, PreviousSticksAreThoseBeforeThePoll) {
  Poll(0, 16384, -16384);
  Poll(0, 32767, 0);
  EXPECT_FLOAT_EQ(pad.m_PrevLeftStick.x, 16384 / 32767.0f);
  EXPECT_FLOAT_EQ(pad.m_PrevLeftStick.y, -16384 / 32767.0f);
}

TEST_F(GamePadTest, VibrationIsClampedAndOnlySentToConnectedPads) {
  pad.SetVibration(0.5f, 0.5f);
  pad.StopVibration();
  EXPECT_TRUE(g_sent.empty());
  Poll(0);
  const struct {
    float l, r;
    uint16_t left, right;
  } table[] = {{0.5f, 0.5f, 32767, 32767}, {1.0f, 0.0f, 65535, 0}, {2.0f, -1.0f, 65535, 0},
               {NAN, 0.25f, 0, 16383}};
  for (const auto& row : table) {
    g_sent.clear();
    pad.SetVibration(row.l, row.r);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].first, 1u);
    EXPECT_EQ(g_sent[0].second.wLeftMotorSpeed, row.left);
    EXPECT_EQ(g_sent[0].second.wRightMotorSpeed, row.right);
  }
  g_sent.clear();
  pad.StopVibration();
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].second.wLeftMotorSpeed, 0);
  EXPECT_EQ(g_sent[0].second.wRightMotorSpeed, 0);
}

TEST_F(GamePadTest, AReplayedStateCountsAsConnected) {
  XINPUT_STATE replay{};
  replay.dwPacketNumber = 9;
  replay.Gamepad.wButtons = XINPUT_GAMEPAD_START;
  replay.Gamepad.sThumbLX = 30000;
  pad.SetState(replay);
  EXPECT_TRUE(pad.IsConnected());
  EXPECT_TRUE(pad.m_bChanged);
  EXPECT_TRUE(pad.IsButtonTriggered(XINPUT_GAMEPAD_START));
  EXPECT_FLOAT_EQ(pad.GetLeftStick().x, 30000 / 32767.0f);
  // A second replayed state moves the previous sticks on, as a poll does.
  replay.Gamepad.sThumbLX = 0;
  pad.SetState(replay);
  EXPECT_FLOAT_EQ(pad.m_PrevLeftStick.x, 30000 / 32767.0f);
  EXPECT_FALSE(pad.IsButtonTriggered(XINPUT_GAMEPAD_START));
  pad.SetVibration(1.0f, 1.0f);  // passed on for its index even with no device
  EXPECT_EQ(g_sent.size(), 1u);
}

// During playback the pads are not polled; only the recorded changes are
// applied. The menus tick when the stick's previous Y is at most 0.9 and
// its current Y is past 0.9, so each replayed state must move the previous
// sticks on as a poll does, or every later record past the threshold would
// tick again.
TEST_F(GamePadTest, ReplayedSticksTickTheMenusOncePerPush) {
  const struct {
    const char* name;
    std::vector<int16_t> records;  // left-stick Y of the replayed states, in order
    int ticks;
  } table[] = {
      {"pushed up slowly and held", {0, 12000, 24000, 30000, 32767}, 1},
      {"pushed, let go, pushed again", {0, 30000, 32767, 10000, 0, 31000, 32767}, 2},
      {"shaking near full", {30000, 32767, 31000, 32767, 30500}, 1},
      {"never past the threshold", {0, 20000, 29000, 20000}, 0},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    GamePad replayed;
    int ticks = 0;
    for (int16_t y : row.records) {
      XINPUT_STATE state{};
      state.Gamepad.sThumbLY = y;
      replayed.SetState(state);
      if (replayed.m_PrevLeftStick.y <= 0.9f && replayed.GetLeftStick().y > 0.9f) ++ticks;
    }
    EXPECT_EQ(ticks, row.ticks);
  }
}

TEST(GamePads, FourOfThem) {
  for (unsigned i = 0; i < 4; ++i) EXPECT_NE(Input::InputHandler::GetGamePad(i), nullptr);
  EXPECT_NE(Input::InputHandler::GetGamePad(0), Input::InputHandler::GetGamePad(3));
  EXPECT_EQ(Input::InputHandler::GetGamePad(4), nullptr);
  EXPECT_EQ(Input::InputHandler::GetGamePad(100), nullptr);
}

TEST(GamePads, ThePadStepPollsEachPadAtItsOwnIndex) {
  for (FakeUser& u : g_users) u = FakeUser{};
  g_users[2].connected = true;
  g_users[2].state.dwPacketNumber = 1;
  g_users[2].state.Gamepad.wButtons = XINPUT_GAMEPAD_Y;
  Input::InputHandler::UpdateRecording();
  for (unsigned i = 0; i < 4; ++i) {
    GamePad* pad = Input::InputHandler::GetGamePad(i);
    EXPECT_EQ(pad->m_nIndex, static_cast<int8_t>(i));
    EXPECT_EQ(pad->IsConnected(), i == 2);
  }
  EXPECT_TRUE(Input::InputHandler::GetGamePad(2)->IsButtonDown(XINPUT_GAMEPAD_Y));
}

}  // namespace
