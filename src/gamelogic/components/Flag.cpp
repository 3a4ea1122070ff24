#include "gamelogic/components/Flag.h"

#include <string>

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/Cues.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "gamelogic/components/Timer.h"
#include "graphics/RenderComponents.h"
#include "physics/RigidBody.h"

namespace GameLogic {

namespace {

// The Timer of the first object named "Timer" in the engine's spaces, or
// null (also when that object has none).
Timer* MatchTimer() {
  if (!g_pEngine) return nullptr;
  for (GameSpace* space : g_pEngine->GetGameSpaces())
    if (Core::GameObject* object = space->FindObjectByName("Timer"))
      return Core::FindComponent<Timer>(object, EComponent::Timer);
  return nullptr;
}

}  // namespace

int Flag::AwardFor(float t) {
  if (t > 45.0f) return 100;
  if (t > 10.0f) return 200;
  if (t > 0.0f) return 300;
  return 0;
}

bool Flag::IsAtHome(const float4& p) const {
  auto near = [](float value, float home) {
    return static_cast<double>(home) - kHomeTolerance <= static_cast<double>(value) &&
           static_cast<double>(value) <= static_cast<double>(home) + kHomeTolerance;
  };
  return near(p.x, m_startPos.x) && near(p.y, m_startPos.y) && near(p.z, m_startPos.z);
}

void Flag::Update(float dt) {
  Core::GameObject* owner = GetOwner();
  auto* transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform);
  if (!transform) return;
  if (m_bCarried) {
    FollowCarrier(dt);
    return;
  }
  auto* body = Core::FindComponent<Physics::RigidBody>(owner, EComponent::RigidBody);
  const float4 at = *transform->GetTranslation();
  if (IsAtHome(at)) {
    if (body) body->SetVelocity(float4());
    return;
  }
  if (m_fReturnCountdown < 0.0f) {
    // Home along x, y and z only; re-aimed every frame until it arrives.
    if (body) {
      float4 home = m_startPos - at;
      home.w = 0.0f;
      float distance = 0.0f;
      const float4 direction = home.GetNormalized(&distance);
      if (distance <= kReturnSpeed * dt) {
        // A step never passes home: the last one lands on it, and the
        // at-home branch stops the ball there.
        transform->SetTranslation(float4(m_startPos.x, m_startPos.y, m_startPos.z, at.w));
        body->SetVelocity(float4());
      } else {
        body->SetVelocity(direction * kReturnSpeed);
      }
    }
    return;
  }
  m_fReturnCountdown -= dt;
  auto* glow = Core::FindComponent<EmissiveComponent>(owner, EComponent::EmissiveComponent);
  auto* light = Core::FindComponent<PointLight>(owner, EComponent::PointLight);
  if (glow && light) {
    const float4 white(1.0f, 1.0f, 1.0f, 1.0f);
    glow->SetEmittedColor(white);
    light->SetLightColor(white);
  }
}

void Flag::FollowCarrier(float dt) {
  GameSpace* space = GetSpace();
  Core::GameObject* carrier = space ? space->GetGameObject(m_Carrier) : nullptr;
  auto* carrierTransform = Core::FindComponent<Core::Transform>(carrier, EComponent::Transform);
  const PlayerController* controller = Core::FindComponent<PlayerController>(carrier, EComponent::PlayerController);
  if (!carrierTransform || !controller) return;
  Core::GameObject* owner = GetOwner();
  auto* transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform);
  transform->SetTranslation(*carrierTransform->GetTranslation() + float4(0.0f, kCarryHeight, 0.0f, 0.0f));
  // Carried, the ball goes where its carrier goes and nowhere else: a ball
  // caught on its way home must not keep its flight.
  if (auto* body = Core::FindComponent<Physics::RigidBody>(owner, EComponent::RigidBody)) body->SetVelocity(float4());

  if (m_fHoldTime > m_fScoringInterval) {
    // Without a match clock no award is made; the hold time keeps growing.
    if (const Timer* timer = MatchTimer()) {
      m_fHoldTime = 0.0f;
      if (auto* stats = Core::FindComponent<Stats>(carrier, EComponent::Stats)) {
        const float t = timer->m_time;
        stats->m_nScore += AwardFor(t);
        if (t > 0.0f)
          SendText("JSMethod updatePlayerScore " + std::to_string(controller->PlayerNumber()) + " " +
                   std::to_string(stats->m_nScore) + " 1");
      }
    }
  }
  m_fHoldTime += dt;
  m_fReturnCountdown = m_fReturnDelay;
}

}  // namespace GameLogic
