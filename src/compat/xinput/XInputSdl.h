#pragma once
// Which SDL game-controller button each pad button is read from. Shared
// with what drives SDL's virtual controllers (tests), so that both sides
// agree on the table.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>

namespace xinputsdl {

struct ButtonBit {
  SDL_GameControllerButton button;
  uint16_t mask;  // XINPUT_GAMEPAD_*
};

extern const ButtonBit kButtons[];
extern const size_t kButtonCount;

}  // namespace xinputsdl
