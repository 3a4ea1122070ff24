#pragma once
// A controller attached through SDL's virtual joystick driver, with the
// values of its axes and buttons set by the test and its rumble recorded.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "VirtualController.h"
#include "compat/xinput/XInput.h"
#include "compat/xinput/XInputSdl.h"

namespace platform_test {

struct Rumble {
  int calls = 0;
  Uint16 low = 0, high = 0;
};

inline int SDLCALL OnRumble(void* userdata, Uint16 low, Uint16 high) {
  auto* r = static_cast<Rumble*>(userdata);
  ++r->calls;
  r->low = low;
  r->high = high;
  return 0;
}

// One virtual controller attached for the test's life (or until Detach).
class VirtualPad {
 public:
  VirtualPad() {
    m_index = AttachVirtualController("test pad", &rumble, OnRumble);
    EXPECT_GE(m_index, 0) << SDL_GetError();
    m_instance = SDL_JoystickGetDeviceInstanceID(m_index);
    m_joystick = SDL_JoystickOpen(m_index);  // our handle to set values through
    EXPECT_NE(m_joystick, nullptr) << SDL_GetError();
  }
  ~VirtualPad() { Detach(); }
  void Detach() {
    if (!m_joystick) return;
    SDL_JoystickClose(m_joystick);
    m_joystick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) SDL_JoystickDetachVirtual(i);
  }
  void Axis(SDL_GameControllerAxis axis, Sint16 v) { SDL_JoystickSetVirtualAxis(m_joystick, axis, v); }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0);
  }
  // The controller in the state the pad interface will read (its stick Y
  // grows upwards, the controller's downwards; triggers 0-255 over the
  // axis' 0-32767).
  void Set(const XINPUT_GAMEPAD& g) {
    for (size_t i = 0; i < xinputsdl::kButtonCount; ++i)
      Button(xinputsdl::kButtons[i].button, (g.wButtons & xinputsdl::kButtons[i].mask) != 0);
    const auto flip = [](int16_t v) { return static_cast<Sint16>(v == -32768 ? 32767 : -v); };
    Axis(SDL_CONTROLLER_AXIS_LEFTX, g.sThumbLX);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, flip(g.sThumbLY));
    Axis(SDL_CONTROLLER_AXIS_RIGHTX, g.sThumbRX);
    Axis(SDL_CONTROLLER_AXIS_RIGHTY, flip(g.sThumbRY));
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, static_cast<Sint16>(g.bLeftTrigger * 32767 / 255));
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, static_cast<Sint16>(g.bRightTrigger * 32767 / 255));
  }
  Rumble rumble;

 private:
  int m_index = -1;
  SDL_JoystickID m_instance = -1;
  SDL_Joystick* m_joystick = nullptr;
};

}  // namespace platform_test
