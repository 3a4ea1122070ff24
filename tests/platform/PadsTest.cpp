// The four pads of the input system over SDL's virtual controllers: what a
// player's stick, trigger and buttons read after each frame's pad step,
// unplugging, and rumble reaching the motors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "VirtualPad.h"
#include "platform/InputHandler.h"

namespace platform_test {
namespace {

using Input::InputHandler;

// Checks pad 0 from the device inward: a virtual controller sets raw values, UpdateRecording takes
// them in as one frame's pad step, and only then are the pad's getters read. A value set on the
// device needs that step before it counts.
class Pads : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before any SDL start-up, because SDL picks its video driver when video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  // The test's VirtualPad is already destroyed here, so this extra step lets pad 0 notice the
  // unplugging before the next test.
  void TearDown() override { InputHandler::UpdateRecording(); }
  static GamePad& Pad0() { return *InputHandler::GetGamePad(0); }
};

TEST_F(Pads, SticksTriggerAndButtonsThroughTheLayer) {
  VirtualPad device;
  const struct {
    Sint16 leftX;
    bool zero;
  } stick[] = {{7849, true}, {7850, false}, {-7850, false}, {-32768, false}};
  // The dead zone ends between 7849 and 7850. Past it the raw value is divided by 32767 with
  // nothing subtracted, so 7850 reads about 0.24, and -32768 reads slightly below -1, unclamped.
  for (const auto& row : stick) {
    device.Axis(SDL_CONTROLLER_AXIS_LEFTX, row.leftX);
    InputHandler::UpdateRecording();
    ASSERT_TRUE(Pad0().IsConnected());
    const float x = Pad0().GetLeftStick().x;
    if (row.zero)
      EXPECT_EQ(x, 0.0f) << row.leftX;
    else
      EXPECT_FLOAT_EQ(x, row.leftX / 32767.0f) << row.leftX;
  }
  // SDL's Y axis grows downwards and the pad's upwards, so -20000 must read as about +0.61.
  device.Axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);  // pushed up
  InputHandler::UpdateRecording();
  EXPECT_FLOAT_EQ(Pad0().GetLeftStick().y, 20000 / 32767.0f);

  device.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  InputHandler::UpdateRecording();
  // A full pull reads 225/255, about 0.88, rather than 1.
  EXPECT_FLOAT_EQ(Pad0().GetRightTrigger(), 225.0f / 255.0f);
  device.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  InputHandler::UpdateRecording();
  EXPECT_EQ(Pad0().GetRightTrigger(), 0.0f);

  device.Button(SDL_CONTROLLER_BUTTON_A, true);
  InputHandler::UpdateRecording();
  EXPECT_TRUE(Pad0().IsButtonTriggered(XINPUT_GAMEPAD_A));
  EXPECT_TRUE(Pad0().m_bChanged);
  // Nothing changed on the device, so a second step ends the "triggered" edge while the button
  // still counts as down.
  InputHandler::UpdateRecording();
  EXPECT_FALSE(Pad0().IsButtonTriggered(XINPUT_GAMEPAD_A));
  EXPECT_TRUE(Pad0().IsButtonDown(XINPUT_GAMEPAD_A));
  EXPECT_FALSE(Pad0().m_bChanged);
}

TEST_F(Pads, UnpluggingLeavesTheLastStateAndAnswersNothing) {
  auto device = std::make_unique<VirtualPad>();
  device->Button(SDL_CONTROLLER_BUTTON_B, true);
  InputHandler::UpdateRecording();
  ASSERT_TRUE(Pad0().IsButtonDown(XINPUT_GAMEPAD_B));
  // Copied while B is held, so the comparison below proves the pressed state survives and that
  // IsButtonDown answers false for another reason than a cleared state.
  const XINPUT_STATE last = Pad0().m_CurrentState;
  device.reset();
  InputHandler::UpdateRecording();
  EXPECT_FALSE(Pad0().IsConnected());
  EXPECT_FALSE(Pad0().m_bChanged);  // nothing for a recording to write
  EXPECT_EQ(std::memcmp(&Pad0().m_CurrentState, &last, sizeof last), 0);
  EXPECT_FALSE(Pad0().IsButtonDown(XINPUT_GAMEPAD_B));
}

TEST_F(Pads, VibrationReachesTheMotors) {
  VirtualPad device;
  InputHandler::UpdateRecording();
  Pad0().SetVibration(0.5f, 1.0f);
  // Half of 65535 is 32767.5, cut down to 32767. No pad step runs in between, so the call itself
  // must reach the motors.
  EXPECT_EQ(device.rumble.low, 32767);
  EXPECT_EQ(device.rumble.high, 65535);
  Pad0().StopVibration();
  EXPECT_EQ(device.rumble.low, 0);
  EXPECT_EQ(device.rumble.high, 0);
}

}  // namespace
}  // namespace platform_test
