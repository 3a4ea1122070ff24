#pragma once
// The gamepad interface the game polls: four user slots, each a connected
// controller or nothing, read as packed XInput-style state records and
// driven with two rumble motors. Implemented on SDL game controllers;
// controllers take the lowest free slot in the order they are connected.
#include <cstdint>

struct XINPUT_GAMEPAD {
  uint16_t wButtons;
  uint8_t bLeftTrigger;
  uint8_t bRightTrigger;
  int16_t sThumbLX;
  int16_t sThumbLY;
  int16_t sThumbRX;
  int16_t sThumbRY;
};
static_assert(sizeof(XINPUT_GAMEPAD) == 12, "packed gamepad block");

struct XINPUT_STATE {
  uint32_t dwPacketNumber;
  XINPUT_GAMEPAD Gamepad;
};
static_assert(sizeof(XINPUT_STATE) == 16, "packed state record");

struct XINPUT_VIBRATION {
  uint16_t wLeftMotorSpeed;
  uint16_t wRightMotorSpeed;
};
static_assert(sizeof(XINPUT_VIBRATION) == 4, "packed vibration record");

constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;
constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

constexpr int XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE = 7849;
constexpr int XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE = 8689;
constexpr int XINPUT_GAMEPAD_TRIGGER_THRESHOLD = 30;

constexpr uint32_t XUSER_MAX_COUNT = 4;
constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

// 0 and the slot's state, or 1167 with *state left exactly as it was.
uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state);
// 0, or 1167 when the slot is empty (nothing is sent).
uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION* vibration);
