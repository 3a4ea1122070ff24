// Gamepads through SDL's virtual joysticks: state mapping, packet numbers,
// disconnection, slot reuse and rumble.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <SDL2/SDL.h>

#include "VirtualPad.h"
#include "compat/xinput/XInput.h"

namespace {

using platform_test::VirtualPad;

// Checks gamepad polling and rumble by changing virtual SDL pads and reading the result back
// through the XInput calls. A test attaches one or more VirtualPad objects, moves their buttons or
// axes, and reads a slot with Poll, which fails the test if the slot is empty. SDL is started once
// for the suite and the slot table outlives each test, so TearDown polls every slot once the
// test's pads are gone. Where several pads are used, the order of attaching and polling decides
// which slot a pad gets.
class XInput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before SDL starts so that no display is needed; the final 1 replaces a value already in
    // the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  void TearDown() override {
    // Let the layer see every pad of this test gone.
    XINPUT_STATE s;
    // The pads are locals of the test body, so they are destroyed by now. The results are ignored
    // because empty slots are expected here.
    for (uint32_t i = 0; i < XUSER_MAX_COUNT; ++i) XInputGetState(i, &s);
  }
  static XINPUT_STATE Poll(uint32_t user) {
    XINPUT_STATE s;
    // A field the call leaves unwritten shows up as garbage: wButtons would read 0xABAB, not a
    // plausible 0.
    std::memset(&s, 0xAB, sizeof s);
    EXPECT_EQ(XInputGetState(user, &s), ERROR_SUCCESS);
    return s;
  }
};

TEST_F(XInput, NoPadAnswers1167AndLeavesTheStateAlone) {
  XINPUT_STATE s;
  std::memset(&s, 0x5A, sizeof s);
  XINPUT_STATE before = s;
  // Slots 0 and 3 exist but are empty, while 4 and 99 are out of range; all must give the same
  // answer.
  for (uint32_t user : {0u, 3u, 4u, 99u}) {
    EXPECT_EQ(XInputGetState(user, &s), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  }
  XINPUT_VIBRATION v{100, 200};
  EXPECT_EQ(XInputSetState(0, &v), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(XInput, MapsButtonsAxesAndTriggers) {
  VirtualPad pad;
  const struct {
    SDL_GameControllerButton button;
    uint16_t mask;
  } buttons[] = {{SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
                 {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
                 {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
                 {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
                 {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
                 {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
                 {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
                 {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
                 {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
                 {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
                 {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
                 {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
                 {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
                 {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
                 {SDL_CONTROLLER_BUTTON_GUIDE, 0}};
  // Comparing the whole button word also proves that no other bit is set. Each button is released
  // again so that the next row starts from 0; the guide button has no mask and must read 0 even
  // while held.
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.button);
    pad.Button(b.button, true);
    EXPECT_EQ(Poll(0).Gamepad.wButtons, b.mask);
    pad.Button(b.button, false);
    EXPECT_EQ(Poll(0).Gamepad.wButtons, 0);
  }

  const struct {
    SDL_GameControllerAxis axis;
    Sint16 in;
    // A member pointer lets one loop check all four stick fields.
    int16_t XINPUT_GAMEPAD::*field;
    int16_t out;
  } sticks[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 12345, &XINPUT_GAMEPAD::sThumbLX, 12345},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, &XINPUT_GAMEPAD::sThumbLX, -32768},
      {SDL_CONTROLLER_AXIS_LEFTY, 1000, &XINPUT_GAMEPAD::sThumbLY, -1000},  // up is positive
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, &XINPUT_GAMEPAD::sThumbLY, 32767},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, &XINPUT_GAMEPAD::sThumbLY, -32767},
      {SDL_CONTROLLER_AXIS_RIGHTX, -200, &XINPUT_GAMEPAD::sThumbRX, -200},
      {SDL_CONTROLLER_AXIS_RIGHTY, -7000, &XINPUT_GAMEPAD::sThumbRY, 7000},
  };
  // The Y axes change sign, so 1000 becomes -1000. Negating -32768 would give 32768, which int16_t
  // cannot hold, so 32767 is expected there.
  for (const auto& s : sticks) {
    SCOPED_TRACE(s.in);
    pad.Axis(s.axis, s.in);
    EXPECT_EQ(Poll(0).Gamepad.*(s.field), s.out);
    pad.Axis(s.axis, 0);
  }

  // A virtual trigger's raw axis spans the full range; SDL reports it as
  // 0..32767, which the pad scales to 0..255.
  const struct {
    Sint16 in;
    uint8_t out;
  } triggers[] = {{-32768, 0}, {-32000, 3}, {0, 127}, {32767, 255}};
  // Raw -32000 lies 768 steps above the minimum, about 384 on SDL's 0..32767 scale, which scales
  // to just under 3. Raw 0 is about halfway and gives 127.
  for (const auto& t : triggers) {
    SCOPED_TRACE(t.in);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, t.in);
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, t.in);
    const XINPUT_STATE s = Poll(0);
    EXPECT_EQ(s.Gamepad.bRightTrigger, t.out);
    EXPECT_EQ(s.Gamepad.bLeftTrigger, t.out);
  }
}

TEST_F(XInput, PacketNumberChangesOnlyWithTheState) {
  VirtualPad pad;
  const uint32_t first = Poll(0).dwPacketNumber;
  EXPECT_EQ(Poll(0).dwPacketNumber, first);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  const uint32_t pressed = Poll(0).dwPacketNumber;
  EXPECT_NE(pressed, first);
  EXPECT_EQ(Poll(0).dwPacketNumber, pressed);
  // Even a move of 5 out of 32767 must count as a change, so no dead zone may be applied before
  // the comparison.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 5);
  EXPECT_NE(Poll(0).dwPacketNumber, pressed);
}

TEST_F(XInput, DetachedPadStopsAnsweringAndKeepsTheCallersState) {
  auto pad = std::make_unique<VirtualPad>();
  pad->Button(SDL_CONTROLLER_BUTTON_B, true);
  XINPUT_STATE s = Poll(0);
  // The snapshot holds a pressed B, so a failing call that cleared the caller's struct would be
  // noticed.
  const XINPUT_STATE last = s;
  pad.reset();
  EXPECT_EQ(XInputGetState(0, &s), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(std::memcmp(&s, &last, sizeof s), 0);
}

TEST_F(XInput, SlotsFollowConnectionOrderAndAreReused) {
  auto a = std::make_unique<VirtualPad>();
  // This poll makes the layer see the first pad alone, which gives it slot 0 before the second one
  // is attached.
  Poll(0);
  auto b = std::make_unique<VirtualPad>();
  b->Button(SDL_CONTROLLER_BUTTON_X, true);
  EXPECT_EQ(Poll(1).Gamepad.wButtons, XINPUT_GAMEPAD_X);
  EXPECT_EQ(Poll(0).Gamepad.wButtons, 0);

  const uint32_t oldPacket = Poll(0).dwPacketNumber;
  a.reset();
  XINPUT_STATE s;
  // Polling the empty slot here lets the layer notice the removal before a third pad arrives.
  EXPECT_EQ(XInputGetState(0, &s), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(Poll(1).Gamepad.wButtons, XINPUT_GAMEPAD_X);  // the other pad keeps its slot

  auto c = std::make_unique<VirtualPad>();
  c->Button(SDL_CONTROLLER_BUTTON_Y, true);
  const XINPUT_STATE reused = Poll(0);  // the freed lowest slot
  EXPECT_EQ(reused.Gamepad.wButtons, XINPUT_GAMEPAD_Y);
  // A caller that skips unchanged packet numbers would otherwise miss that another pad now answers
  // in this slot.
  EXPECT_NE(reused.dwPacketNumber, oldPacket);
}

TEST_F(XInput, AFifthPadWaitsForAFreeSlot) {
  std::vector<std::unique_ptr<VirtualPad>> pads;
  for (int i = 0; i < 5; ++i) {
    pads.push_back(std::make_unique<VirtualPad>());
    XINPUT_STATE s;
    XInputGetState(0, &s);  // let the layer see them in order
  }
  // The pressed button marks the fifth pad, so it can be told from the four idle ones.
  pads[4]->Button(SDL_CONTROLLER_BUTTON_START, true);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Poll(i).Gamepad.wButtons, 0) << i;
  pads[2].reset();
  // START in slot 2 shows that the waiting pad filled the gap and that the pad in slot 3 did not
  // move down.
  EXPECT_EQ(Poll(2).Gamepad.wButtons, XINPUT_GAMEPAD_START);
}

TEST_F(XInput, RumbleReachesTheMotorsAndRepeatedStopsAreDropped) {
  VirtualPad pad;
  Poll(0);
  // 40000 is above the signed 16-bit maximum of 32767, so the strength must stay unsigned all the
  // way to the motor.
  XINPUT_VIBRATION v{40000, 1234};
  EXPECT_EQ(XInputSetState(0, &v), ERROR_SUCCESS);
  EXPECT_EQ(pad.rumble.calls, 1);
  EXPECT_EQ(pad.rumble.low, 40000);
  EXPECT_EQ(pad.rumble.high, 1234);

  XINPUT_VIBRATION stop{0, 0};
  EXPECT_EQ(XInputSetState(0, &stop), ERROR_SUCCESS);
  EXPECT_EQ(pad.rumble.calls, 2);
  EXPECT_EQ(pad.rumble.low, 0);
  // The repeated stop still reports success, but the call count stays at 2.
  EXPECT_EQ(XInputSetState(0, &stop), ERROR_SUCCESS);
  EXPECT_EQ(pad.rumble.calls, 2);
}

}  // namespace
