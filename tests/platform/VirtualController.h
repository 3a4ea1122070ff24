#pragma once
// A game controller attached through SDL's virtual joystick driver (the
// joystick subsystem started), for tests and their child processes alike.
#include <SDL2/SDL.h>

namespace platform_test {

using RumbleHandler = int(SDLCALL*)(void* userdata, Uint16 low, Uint16 high);

// The new device's index, or -1 (SDL says why).
inline int AttachVirtualController(const char* name, void* userdata = nullptr, RumbleHandler rumble = nullptr) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = name;
  desc.userdata = userdata;
  desc.Rumble = rumble;
  return SDL_JoystickAttachVirtualEx(&desc);
}

}  // namespace platform_test
