#pragma once
// A controller attached through SDL's virtual joystick driver, with the
// values of its axes and buttons set by the test and its rumble recorded.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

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
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.userdata = &rumble;
    desc.Rumble = OnRumble;
    m_index = SDL_JoystickAttachVirtualEx(&desc);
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
  Rumble rumble;

 private:
  int m_index = -1;
  SDL_JoystickID m_instance = -1;
  SDL_Joystick* m_joystick = nullptr;
};

}  // namespace platform_test
