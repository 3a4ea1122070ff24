#pragma once
// Four small components that animate how an object looks without touching
// its transform: Fade drives an opacity that scales the object's glow,
// Levitate a bobbing height given to the vertex shader, Flicker a wobble of
// a point light's radius, and LightDeath the shrinking of a light to
// nothing. The graphics system advances every one of them once a frame
// while the effects are on, the game is not paused and the editor is off
// (they hold their authored state while it is on); the passes read the
// results.
//
// The one rule: a length of time that is zero, negative or not a number
// makes the animation jump to its end instead of dividing by it, so no NaN
// ever reaches a glow or a light (and a bullet, which dies with its light,
// still dies).
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

class Fade : public Core::GameComponent {
 public:
  void Update(float dt);
  float GetOpacity() const { return m_opacity; }
  // Clamped to [0, 1]; the countdown starts again at m_timer.
  void SetOpacity(float opacity);
  // Sets the fade's length and restarts the countdown at it.
  void SetTimer(float timer);

  // Reflected, in this order: opacity, timer, time between pulses,
  // fluctuate, update, pulse.
  float m_opacity = 1.0f;
  float m_timer = 3.0f;
  float m_timeBetweenPulses = 10.0f;
  bool m_fluctuate = false;
  bool m_pulse = false;
  bool m_update = true;

  float m_countdown = 3.0f;
  float m_pulseClock = 10.0f;
  bool m_fadingIn = false;

 private:
  void FadeOutStep(float dt);
  void FadeInStep(float dt);
};

// Levitate and Flicker share one motion: a sine of the phase, which runs at
// speed half-turns a second and jumps back to 0 after a whole turn.
class Oscillation : public Core::GameComponent {
 public:
  void Update(float dt);
  float GetOffset() const { return m_offset; }

  float m_offsetRange;
  float m_speed = 1.0f;
  float m_offset = 0.0f;
  float m_phase = 0.0f;
  float m_period = kTwoPi;

 protected:
  explicit Oscillation(float range) : m_offsetRange(range) {}
};

// The height added to its object's vertices.
class Levitate : public Oscillation {
 public:
  Levitate() : Oscillation(0.5f) {}
};

// The radius added to its object's point light.
class Flicker : public Oscillation {
 public:
  Flicker() : Oscillation(1.5f) {}
};

class LightDeath : public Core::GameComponent {
 public:
  // Takes the sibling PointLight's range as the starting point.
  void Initialize() override;
  void Start() { m_running = true; }
  bool IsDead() const { return m_dead; }
  const float2& GetAttenuationOffset() const { return m_offset; }
  void Update(float dt);

  float animationLength = 3.0f;  // reflected
  bool m_running = false;
  bool m_dead = false;
  float2 m_start;
  float2 m_offset;
  Handle m_light;
};
