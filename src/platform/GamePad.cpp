#include "platform/GamePad.h"

#include <cmath>

namespace {

constexpr float kAxisScale = 32767.0f;

// Length of the raw stick, clamped to full deflection, past the dead zone.
float Magnitude(int16_t sx, int16_t sy, int deadZone) {
  const int x = sx;
  const int y = sy;
  // Each square fits an int; their sum (up to 2^31) does not.
  float m = std::sqrt(static_cast<float>(x * x) + static_cast<float>(y * y));
  if (m > 32767.0f) m = 32767.0f;
  m -= static_cast<float>(deadZone);
  if (m < 0.0f) m = 0.0f;
  return m;
}

uint16_t MotorSpeed(float v) {
  if (!(v > 0.0f)) v = 0.0f;  // also NaN
  if (v > 1.0f) v = 1.0f;
  return static_cast<uint16_t>(v * 65535.0f);
}

}  // namespace

bool GamePad::IsButtonDown(uint16_t mask) const {
  return m_bConnected && (m_CurrentState.Gamepad.wButtons & mask) != 0;
}

bool GamePad::IsButtonTriggered(uint16_t mask) const {
  return m_bConnected && (m_CurrentState.Gamepad.wButtons & mask) != 0 &&
         (m_PreviousState.Gamepad.wButtons & mask) == 0;
}

float2 GamePad::GetLeftStick() const {
  if (!m_bConnected || m_fLeftMagnitude <= 0.0f) return float2(0.0f, 0.0f);
  return float2(m_CurrentState.Gamepad.sThumbLX / kAxisScale, m_CurrentState.Gamepad.sThumbLY / kAxisScale);
}

float2 GamePad::GetRightStick() const {
  if (!m_bConnected || m_fRightMagnitude <= 0.0f) return float2(0.0f, 0.0f);
  return float2(m_CurrentState.Gamepad.sThumbRX / kAxisScale, m_CurrentState.Gamepad.sThumbRY / kAxisScale);
}

float GamePad::GetRightTrigger() const {
  if (!m_bConnected) return 0.0f;
  const float v = static_cast<float>(m_CurrentState.Gamepad.bRightTrigger) -
                  static_cast<float>(XINPUT_GAMEPAD_TRIGGER_THRESHOLD);
  return v < 0.0f ? 0.0f : v / 255.0f;
}

void GamePad::SetVibration(float left, float right) {
  if (!m_bConnected) return;
  m_Vibration.wLeftMotorSpeed = MotorSpeed(left);
  m_Vibration.wRightMotorSpeed = MotorSpeed(right);
  XInputSetState(static_cast<uint32_t>(m_nIndex), &m_Vibration);
}

void GamePad::StopVibration() {
  if (!m_bConnected) return;
  m_Vibration.wLeftMotorSpeed = 0;
  m_Vibration.wRightMotorSpeed = 0;
  XInputSetState(static_cast<uint32_t>(m_nIndex), &m_Vibration);
}

void GamePad::LatchSticks() {
  m_PrevLeftStick = float2(m_CurrentState.Gamepad.sThumbLX / kAxisScale, m_CurrentState.Gamepad.sThumbLY / kAxisScale);
  m_PrevRightStick = float2(m_CurrentState.Gamepad.sThumbRX / kAxisScale, m_CurrentState.Gamepad.sThumbRY / kAxisScale);
}

void GamePad::ComputeMagnitudes() {
  const XINPUT_GAMEPAD& g = m_CurrentState.Gamepad;
  m_fLeftMagnitude = Magnitude(g.sThumbLX, g.sThumbLY, XINPUT_GAMEPAD_LEFT_THUMB_DEADZONE);
  m_fRightMagnitude = Magnitude(g.sThumbRX, g.sThumbRY, XINPUT_GAMEPAD_RIGHT_THUMB_DEADZONE);
}

void GamePad::Update() {
  LatchSticks();
  m_PreviousState = m_CurrentState;
  const uint32_t r = XInputGetState(static_cast<uint32_t>(m_nIndex), &m_CurrentState);
  m_bChanged = m_PreviousState.dwPacketNumber != m_CurrentState.dwPacketNumber;
  if (r != 0) {
    m_bConnected = false;
    return;
  }
  ComputeMagnitudes();
  m_bConnected = true;
}

void GamePad::SetState(const XINPUT_STATE& state) {
  m_bChanged = true;
  // Like a poll. Playback steps each pad with Hold before its records, so
  // this changes nothing for one record a frame; a file may hold several
  // for one pad in one frame, and each then moves the previous sticks on,
  // or every such state past the menus' threshold would tick them again.
  LatchSticks();
  m_PreviousState = m_CurrentState;
  m_CurrentState = state;
  ComputeMagnitudes();
  m_bConnected = true;
}

void GamePad::Hold() {
  LatchSticks();
  m_PreviousState = m_CurrentState;
  m_bChanged = false;
}
