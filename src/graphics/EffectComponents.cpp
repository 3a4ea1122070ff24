#include "graphics/EffectComponents.h"

#include <cmath>

#include "Core/types/space/Space.h"
#include "graphics/RenderComponents.h"

namespace {

// A length of time the animations can divide by.
bool UsableLength(float seconds) { return std::isfinite(seconds) && seconds > 0.0f; }

}  // namespace

// ---------------------------------------------------------------- Fade

void Fade::FadeOutStep(float dt) {
  m_countdown -= dt;
  m_opacity = UsableLength(m_timer) ? m_opacity - dt / m_timer : 0.0f;
  if (m_opacity < 0.0f) m_opacity = 0.0f;
}

void Fade::FadeInStep(float dt) {
  m_countdown += dt;
  m_opacity = UsableLength(m_timer) ? m_opacity + dt / m_timer : 1.0f;
  if (m_opacity > 1.0f) m_opacity = 1.0f;
}

void Fade::Update(float dt) {
  if (!m_update) return;
  if (m_pulse) {
    // Wait out the pause, fade out, then wait again and fade back in.
    m_pulseClock += dt;
    if (m_pulseClock <= m_timeBetweenPulses) return;
    if (!m_fadingIn) {
      FadeOutStep(dt);
      if (m_countdown < 0.0f) {
        m_pulseClock = 0.0f;
        m_fadingIn = true;
      }
    } else {
      FadeInStep(dt);
      if (m_countdown > m_timer) m_fadingIn = false;
    }
  } else if (m_fluctuate) {
    if (!m_fadingIn) {
      FadeOutStep(dt);
      if (m_countdown < 0.0f) m_fadingIn = true;
    } else {
      FadeInStep(dt);
      if (m_countdown > m_timer) m_fadingIn = false;
    }
  } else if (m_fadingIn) {
    if (m_countdown < m_timer) FadeInStep(dt);
  } else if (m_countdown > 0.0f) {
    FadeOutStep(dt);
  }
}

void Fade::SetOpacity(float opacity) {
  m_opacity = opacity < 0.0f ? 0.0f : opacity > 1.0f ? 1.0f : opacity;
  m_countdown = m_timer;
}

void Fade::SetTimer(float timer) {
  m_timer = timer;
  m_countdown = timer;
}

// ---------------------------------------------------------------- Levitate, Flicker

void Oscillation::Update(float dt) {
  m_phase += dt * kPi * m_speed;
  if (m_phase >= m_period) m_phase = 0.0f;
  m_offset = static_cast<float>(std::sin(static_cast<double>(m_phase)) * static_cast<double>(m_offsetRange));
  // A speed or range that is not a number leaves the motion at rest.
  if (!std::isfinite(m_phase) || !std::isfinite(m_offset)) {
    m_phase = 0.0f;
    m_offset = 0.0f;
  }
}

// ---------------------------------------------------------------- LightDeath

void LightDeath::Initialize() {
  Core::GameComponent* light = m_space ? m_space->GetComponents(EComponent::PointLight, m_owner) : nullptr;
  if (!light) return;
  m_light = light->m_handle;
  if (auto* pointLight = dynamic_cast<PointLight*>(light)) m_start = pointLight->m_RangeAttenuation;
}

void LightDeath::Update(float dt) {
  // Without a light there is nothing to shrink, and nothing ever dies.
  if (!m_running || !m_light.IsValid()) return;
  if (UsableLength(animationLength)) {
    const float share = dt / animationLength;
    m_offset.x -= m_start.x * share;
    m_offset.y -= m_start.y * share;
  } else {
    // No time to shrink in: the light is gone at once.
    m_offset = float2(-m_start.x, -m_start.y);
  }
  if (m_offset.x + m_start.x <= 0.0f) {
    m_running = false;
    m_dead = true;
  }
}
