#pragma once
// One player's gamepad: the state of the last two polls (or replayed
// states), dead-zone stick readings, the right trigger and two motors.
#include <cstdint>

#include "Base/math/Math.h"
#include "compat/xinput/XInput.h"

class GamePad {
 public:
  bool IsConnected() const { return m_bConnected; }
  bool IsButtonDown(uint16_t mask) const;
  // Down now and up in the state before.
  bool IsButtonTriggered(uint16_t mask) const;
  // Raw axes / 32767, or (0, 0) inside the dead zone or when not connected.
  float2 GetLeftStick() const;
  float2 GetRightStick() const;
  // 0 up to the threshold, then (value - 30) / 255.
  float GetRightTrigger() const;
  // Motor speeds 0..1 (values outside are clamped); connected pads only.
  void SetVibration(float left, float right);
  void StopVibration();

  // One poll of the pad at m_nIndex.
  void Update();
  // Applies a replayed state as if it had been polled.
  void SetState(const XINPUT_STATE& state);
  // A frame without a poll (a recording plays): what a poll that found the
  // same state would give. The state becomes the previous one, the sticks
  // are latched, nothing changed.
  void Hold();

  float2 m_PrevLeftStick;
  float2 m_PrevRightStick;
  XINPUT_STATE m_PreviousState{};
  XINPUT_STATE m_CurrentState{};
  float m_fLeftMagnitude = 0.0f;
  float m_fRightMagnitude = 0.0f;
  bool m_bConnected = false;
  int8_t m_nIndex = 0;
  bool m_bChanged = false;
  XINPUT_VIBRATION m_Vibration{};

 private:
  void ComputeMagnitudes();
  void LatchSticks();
};
