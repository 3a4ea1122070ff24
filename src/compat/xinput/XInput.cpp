// Slots are kept by polling rather than by SDL's device events: the window
// pump consumes the event queue, and polling also sees a controller that was
// present before anyone listened. Each call refreshes SDL's controller state
// first, so a poll reads what the devices report now.
#include "compat/xinput/XInput.h"

#include <SDL2/SDL.h>

#include <cstring>

#include "compat/xinput/XInputSdl.h"

namespace xinputsdl {

const ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
    {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
    {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
    {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
    {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
    {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
};
const size_t kButtonCount = sizeof kButtons / sizeof kButtons[0];

}  // namespace xinputsdl

namespace {

// SDL caps one rumble request (about 65 s); a motor left running is asked
// again well before that runs out.
constexpr Uint32 kRumbleMs = 0xFFFF;
constexpr Uint64 kRumbleRenewMs = 30000;

struct Slot {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID instance = -1;
  uint32_t packet = 0;
  XINPUT_GAMEPAD last{};
  bool fresh = false;  // just connected: the next state counts as changed
  XINPUT_VIBRATION rumble{};
  bool rumbleSent = false;
  Uint64 rumbleAt = 0;
};

Slot g_slots[XUSER_MAX_COUNT];

bool EnsureControllers() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
  return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void SendRumble(Slot& s) {
  SDL_GameControllerRumble(s.controller, s.rumble.wLeftMotorSpeed, s.rumble.wRightMotorSpeed, kRumbleMs);
  s.rumbleSent = true;
  s.rumbleAt = SDL_GetTicks64();
}

void Refresh() {
  if (!EnsureControllers()) return;
  SDL_GameControllerUpdate();
  for (Slot& s : g_slots) {
    if (s.controller && !SDL_GameControllerGetAttached(s.controller)) {
      SDL_GameControllerClose(s.controller);
      const uint32_t packet = s.packet;  // keep counting, so a new pad reads as changed
      s = Slot{};
      s.packet = packet;
    }
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    // Known controllers first: asking SDL whether a device is a controller
    // searches its whole table of mappings, too much for every poll.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    bool known = false;
    for (const Slot& s : g_slots) known = known || (s.controller && s.instance == id);
    if (known || !SDL_IsGameController(i)) continue;
    Slot* free = nullptr;
    for (Slot& s : g_slots)
      if (!s.controller) {
        free = &s;
        break;
      }
    if (!free) break;  // a fifth controller waits for a free slot
    SDL_GameController* gc = SDL_GameControllerOpen(i);
    if (!gc) continue;
    free->controller = gc;
    free->instance = id;
    free->fresh = true;
  }
  const Uint64 now = SDL_GetTicks64();
  for (Slot& s : g_slots) {
    const bool running = s.rumble.wLeftMotorSpeed || s.rumble.wRightMotorSpeed;
    if (s.controller && running && now - s.rumbleAt >= kRumbleRenewMs) SendRumble(s);
  }
}

int16_t Flip(Sint16 v) { return static_cast<int16_t>(v == -32768 ? 32767 : -v); }

uint8_t Trigger(Sint16 v) {
  if (v <= 0) return 0;
  return static_cast<uint8_t>((v * 255 + 16383) / 32767);
}

XINPUT_GAMEPAD Read(SDL_GameController* gc) {
  XINPUT_GAMEPAD pad{};
  for (size_t i = 0; i < xinputsdl::kButtonCount; ++i)
    if (SDL_GameControllerGetButton(gc, xinputsdl::kButtons[i].button)) pad.wButtons |= xinputsdl::kButtons[i].mask;
  pad.bLeftTrigger = Trigger(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  pad.bRightTrigger = Trigger(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  // SDL's stick Y grows downwards; the pad's grows upwards.
  pad.sThumbLX = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX);
  pad.sThumbLY = Flip(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY));
  pad.sThumbRX = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTX);
  pad.sThumbRY = Flip(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_RIGHTY));
  return pad;
}

}  // namespace

uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state) {
  if (userIndex >= XUSER_MAX_COUNT || !state) return ERROR_DEVICE_NOT_CONNECTED;
  Refresh();
  Slot& s = g_slots[userIndex];
  if (!s.controller) return ERROR_DEVICE_NOT_CONNECTED;
  const XINPUT_GAMEPAD pad = Read(s.controller);
  if (s.fresh || std::memcmp(&pad, &s.last, sizeof pad) != 0) ++s.packet;
  s.fresh = false;
  s.last = pad;
  state->dwPacketNumber = s.packet;
  state->Gamepad = pad;
  return ERROR_SUCCESS;
}

uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION* vibration) {
  if (userIndex >= XUSER_MAX_COUNT || !vibration) return ERROR_DEVICE_NOT_CONNECTED;
  Refresh();
  Slot& s = g_slots[userIndex];
  if (!s.controller) return ERROR_DEVICE_NOT_CONNECTED;
  const bool same = s.rumbleSent && s.rumble.wLeftMotorSpeed == vibration->wLeftMotorSpeed &&
                    s.rumble.wRightMotorSpeed == vibration->wRightMotorSpeed;
  s.rumble = *vibration;
  // Stopping an already stopped pad every frame would only add traffic.
  if (same && !vibration->wLeftMotorSpeed && !vibration->wRightMotorSpeed) return ERROR_SUCCESS;
  SendRumble(s);
  return ERROR_SUCCESS;
}
