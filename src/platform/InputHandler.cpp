/*
 * Keeps a current and a previous copy of keys and mouse buttons and derives held, triggered and
 * released by comparing them. Setters write only the current copy; the update copies it over the
 * previous one, which ends every edge. An edge is therefore visible from the setter's call until
 * the next latch, so input must be delivered between an update and the code that queries it.
 */
#include "platform/InputHandler.h"

#include <cstdint>
#include <cstring>

#include "platform/InputRecording.h"
#include "platform/Window.h"

namespace Input {

InputHandler* g_pInputHandler = nullptr;

namespace {

struct State {
  uint8_t keys[256] = {};
  uint8_t previousKeys[256] = {};
  // left, middle, right
  uint8_t buttons[3] = {};
  uint8_t previousButtons[3] = {};
  float2 position;
  float2 delta;
  GamePad pads[4];
};

State& S() {
  static State state;
  return state;
}

bool ValidKey(int key) { return key >= 0 && key < 256; }

}  // namespace

InputHandler::InputHandler() { g_pInputHandler = this; }

InputHandler::~InputHandler() {
  // A handler constructed later has taken over the pointer, which must then survive this one's
  // destruction.
  if (g_pInputHandler == this) g_pInputHandler = nullptr;
}

void InputHandler::Update(float) {
  // Returning here also skips the latching, so edges and the mouse delta stay as they were.
  // Without a window the update still runs.
  if (g_pWindow && !g_pWindow->IsActive()) return;
  UpdateMouse();
  UpdateRecording();
  // Comes last because UpdateRecording tests key releases, which this latch erases.
  UpdateKeyboard();
}

void InputHandler::Initialize() { Recording::RecoverUnfinished(); }

void InputHandler::Shutdown() { Recording::Reset(); }

void InputHandler::SetKey(int key, bool down) {
  if (ValidKey(key)) S().keys[key] = down ? 1 : 0;
}
void InputHandler::SetMouseLeft(bool down) { S().buttons[0] = down ? 1 : 0; }
void InputHandler::SetMouseMiddle(bool down) { S().buttons[1] = down ? 1 : 0; }
void InputHandler::SetMouseRight(bool down) { S().buttons[2] = down ? 1 : 0; }

namespace {

// The movement from one reported coordinate to the next. Moves carry their
// position in 16-bit words, and while the game hides the cursor that
// position keeps moving with the mouse and wraps; any step shorter than
// half the range (every step within a window or a screen) is the plain
// difference.
float Step(float from, int to) {
  const int difference = to - static_cast<int>(from);
  // Narrowing to 16 bits undoes a wrap: from 32767 to -32768 the difference is -65535, which
  // becomes 1.
  return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(difference)));
}

}  // namespace

void InputHandler::SetMousePosition(int x, int y) {
  State& s = S();
  s.delta = float2(Step(s.position.x, x), Step(s.position.y, y));
  s.position = float2(static_cast<float>(x), static_cast<float>(y));
}

// On the frame of the press the previous copy is still 0, so the key reads as triggered, not held.
bool InputHandler::IsKeyHeld(int key) { return ValidKey(key) && S().keys[key] && S().previousKeys[key]; }
bool InputHandler::IsKeyTriggered(int key) { return ValidKey(key) && S().keys[key] && !S().previousKeys[key]; }
bool InputHandler::IsKeyReleased(int key) { return ValidKey(key) && !S().keys[key] && S().previousKeys[key]; }
float2 InputHandler::GetMousePosition() { return S().position; }
float2 InputHandler::GetMouseDelta() { return S().delta; }
bool InputHandler::IsMouseLeftHeld() { return S().buttons[0] && S().previousButtons[0]; }
bool InputHandler::IsMouseLeftTriggered() { return S().buttons[0] && !S().previousButtons[0]; }
bool InputHandler::IsMouseMiddleTriggered() { return S().buttons[1] && !S().previousButtons[1]; }
bool InputHandler::IsMouseRightHeld() { return S().buttons[2] && S().previousButtons[2]; }
bool InputHandler::IsMouseRightTriggered() { return S().buttons[2] && !S().previousButtons[2]; }

GamePad* InputHandler::GetGamePad(unsigned index) { return index < 4 ? &S().pads[index] : nullptr; }

void InputHandler::UpdateMouse() {
  State& s = S();
  std::memcpy(s.previousButtons, s.buttons, sizeof s.buttons);
  // A resting mouse makes no SetMousePosition call, so the last movement would otherwise repeat
  // every frame.
  s.delta = float2(0.0f, 0.0f);
}

void InputHandler::UpdateKeyboard() {
  State& s = S();
  std::memcpy(s.previousKeys, s.keys, sizeof s.keys);
}

}  // namespace Input
