#pragma once
// The input system: the keyboard and mouse state written by the window
// procedure, turned into held / triggered / released once a frame, and the
// four gamepads. All state is process-wide, so any code may ask.
#include <string>

#include "Base/math/Math.h"
#include "Core/engine/System.h"
#include "platform/GamePad.h"

namespace Input {

class InputHandler : public Core::ISystem {
 public:
  InputHandler();
  ~InputHandler() override;

  // Keeps what the recordings of killed runs hold (InputRecording.h).
  void Initialize() override;
  // Latches the previous frame's state, then runs the pads; nothing at all
  // while the game window is inactive.
  void Update(float dt) override;
  std::string GetName() override { return "Input"; }
  // Saves a recording still open.
  void Shutdown() override;

  // Written by the window procedure. Keys outside 0..255 are ignored.
  static void SetKey(int key, bool down);
  static void SetMouseLeft(bool down);
  static void SetMouseMiddle(bool down);
  static void SetMouseRight(bool down);
  // The delta becomes the movement of this call alone, read the short way
  // round the 16-bit range positions arrive in.
  static void SetMousePosition(int x, int y);

  static bool IsKeyHeld(int key);
  static bool IsKeyTriggered(int key);
  static bool IsKeyReleased(int key);
  static float2 GetMousePosition();
  static float2 GetMouseDelta();
  static bool IsMouseLeftHeld();
  static bool IsMouseLeftTriggered();
  static bool IsMouseMiddleTriggered();
  static bool IsMouseRightHeld();
  static bool IsMouseRightTriggered();

  // Pads 0..3; null for any other index.
  static GamePad* GetGamePad(unsigned index);

  static void UpdateMouse();
  static void UpdateKeyboard();
  // The per-frame pad step (platform/InputRecording.h): '6' and '7' on
  // release, the poll of the four pads (none during playback), the
  // recording of their changes and the playback of stored ones.
  static void UpdateRecording();
  // Starts or ends a recording; ends playback.
  static void ToggleRecording();
  // Starts or ends playback; ends (and saves) a recording.
  static void TogglePlayback();
};

extern InputHandler* g_pInputHandler;

}  // namespace Input
