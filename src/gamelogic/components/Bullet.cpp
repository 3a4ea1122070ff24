/*
 * Runs a bullet from hidden start through flight and impact to destruction. Update advances the
 * timers, and OnCollisionEnter filters contacts, then calls StickInto to place and attach the
 * bullet and Hurt to apply damage. The impact rewrites m_fAge and m_fShowTimer, so the same Update
 * code then times the spray and the remaining life. While stuck, the position comes from m_Target
 * and m_Offset. Object pointers are looked up again after calls that may move pooled objects.
 */
#include "gamelogic/components/Bullet.h"

#include <cfloat>

#include "Base/reflection/Enum.h"
#include "Core/engine/Message.h"
#include "Core/types/object/Object.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/GameLogicSystem.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Stats.h"
#include "graphics/EffectComponents.h"
#include "graphics/ParticleSystem.h"
#include "graphics/RenderComponents.h"
#include "physics/Colliders.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"
#include "platform/GamePad.h"
#include "platform/InputHandler.h"

namespace GameLogic {

namespace {

// A stuck bullet sprays particles from 0.3 s to 0.8 s after the hit.
constexpr float kSprayDelay = 0.3f;
// The show timer counts down from kSprayDelay through zero, so -0.5 is reached 0.3 + 0.5 = 0.8 s
// after the hit.
constexpr float kSprayEnd = -0.5f;
constexpr float kHitRumble = 0.5f;

}  // namespace

void Bullet::DestroyOwner() {
  if (Core::GameObject* owner = GetOwner()) owner->Destroy();
}

bool Bullet::Update(float dt) {
  m_fShowTimer -= dt;
  Core::GameObject* owner = GetOwner();
  auto* particles = Core::FindComponent<ParticleSystem>(owner, EComponent::ParticleSystem);
  if (!particles) return false;
  if (m_fShowTimer < 0.0f) {
    particles->m_stopSpawning = false;
    if (auto* model = Core::FindComponent<Renderable>(owner, EComponent::Renderable)) model->m_IsVisible = true;
  }
  // Must follow the block above, which turns spawning back on every frame once the timer is
  // negative.
  if (m_bStuck && m_fShowTimer < kSprayEnd) particles->m_stopSpawning = true;
  m_fAge += dt;
  if (m_fAge >= m_fMaxTime) {
    // The bullet goes when its light has died out.
    auto* death = Core::FindComponent<LightDeath>(owner, EComponent::LightDeath);
    if (!death) {
      owner->Destroy();
      return true;
    }
    // Reached every frame from the end of the lifetime until IsDead answers true; until then the
    // bullet still follows its target below.
    death->Start();
    if (death->IsDead()) {
      owner->Destroy();
      return true;
    }
  }
  // Stuck, it rides along with its target.
  auto* transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform);
  Core::GameObject* target = m_Target.Resolve();
  auto* targetTransform = Core::FindComponent<Core::Transform>(target, EComponent::Transform);
  if (transform && targetTransform) {
    matrix4 rotation;
    targetTransform->GetRotationMatrix(rotation);
    float4 offset;
    // Turns the stored offset by the target's present rotation, so the bullet also swings round
    // when the target turns.
    Physics::LocalToWorldDirection(offset, rotation, m_Offset);
    transform->SetTranslation(*targetTransform->GetTranslation() + offset);
  }
  return false;
}

void Bullet::OnCollisionEnter(const Core::CollisionEnterMessage& message) {
  if (!m_bActive) return;
  Core::GameObject* owner = GetOwner();
  Core::GameObject* target = message.PartnerOf(owner);
  if (!target) return;

  // Other bullets and bursts (unnamed), the ball and the shooter are flown
  // through.
  const Core::GameObject* shooter = m_Shooter.Resolve();
  // The shooter is matched by name, so any object sharing that name is flown through as well.
  if (target->name.empty() || target->name == "Light" || (shooter && target->name == shooter->name)) return;
  auto* body = Core::FindComponent<Physics::RigidBody>(owner, EComponent::RigidBody);
  auto* transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform);
  auto* box = Core::FindComponent<Physics::BoxCollider>(owner, EComponent::BoxCollider);
  auto* targetBody = Core::FindComponent<Physics::RigidBody>(target, EComponent::RigidBody);
  auto* targetTransform = Core::FindComponent<Core::Transform>(target, EComponent::Transform);
  auto* targetBox = Core::FindComponent<Physics::BoxCollider>(target, EComponent::BoxCollider);
  // StickInto uses these components without null checks, so a contact lacking one of them must end
  // here.
  if (!body || !transform || !box || !targetBody || !targetTransform || !targetBox) return;
  if (targetBody->IsGhost()) return;

  // Taken before Hurt, whose health text may move objects; the target pointer is not used after
  // that call.
  const ObjectRef hit = ObjectRef::To(target);
  StickInto(owner, target);
  if (!Hurt(target)) return;
  if (g_pGameLogicSystem) g_pGameLogicSystem->GetBulletSpawner().RecordHit(hit, ObjectRef::To(GetOwner()));
  auto* particles = Core::FindComponent<ParticleSystem>(GetOwner(), EComponent::ParticleSystem);
  if (!particles) return;
  // The hit spray.
  particles->m_stopSpawning = true;
  particles->m_particleVel = float3(0.0f, 0.0f, 0.0f);
  particles->m_particleVelVariance = float3(3.0f, 3.0f, 3.0f);
  // Leaves exactly kStuckLife to go whatever the lifetime: with m_fMaxTime 4 the age becomes -6,
  // and 10 s remain.
  m_fAge = m_fMaxTime - kStuckLife;
  m_fShowTimer = kSprayDelay;
  m_bStuck = true;
  // Later contacts now return at the top, so one bullet is not recorded or charged twice.
  m_bActive = false;
}

void Bullet::StickInto(Core::GameObject* bullet, Core::GameObject* target) {
  auto* transform = Core::FindComponent<Core::Transform>(bullet, EComponent::Transform);
  auto* body = Core::FindComponent<Physics::RigidBody>(bullet, EComponent::RigidBody);
  const auto* box = Core::FindComponent<Physics::BoxCollider>(bullet, EComponent::BoxCollider);
  auto* targetTransform = Core::FindComponent<Core::Transform>(target, EComponent::Transform);
  const auto* targetBox = Core::FindComponent<Physics::BoxCollider>(target, EComponent::BoxCollider);

  // The target's box, axis-aligned (its rotation is not looked at).
  const float4 half = targetBox->m_Box.m_HalfExtents;
  const float4 centre = *targetTransform->GetTranslation();
  const float4 max = centre + half;
  const float4 min = centre - half;
  const float4 p = *transform->GetTranslation();
  const float4 v = body->GetVelocity();
  const float4 toMax = max - p;
  const float4 toMin = p - min;
  // The face it came in by: the nearest face among those facing against
  // its flight (ties keep the earlier axis).
  float best = FLT_MAX;
  // Each axis offers one face: the max face when the velocity there is zero or negative, otherwise
  // the min face.
  float4 normal;
  for (int axis = 0; axis < 3; ++axis)
    if (v[axis] <= 0.0f && toMax[axis] < best) {
      best = toMax[axis];
      normal = float4();
      normal[axis] = 1.0f;
    }
  for (int axis = 0; axis < 3; ++axis)
    if (v[axis] > 0.0f && toMin[axis] < best) {
      best = toMin[axis];
      // Clears an axis chosen earlier, so the normal keeps a single non-zero component.
      normal = float4();
      normal[axis] = -1.0f;
    }
  // Out through that face, a bullet's length clear of it.
  transform->SetTranslation(p + normal * (best + 2.0f * box->m_Box.m_HalfExtents.z));
  body->SetVelocity(float4());
  matrix4 rotation;
  targetTransform->GetRotationMatrix(rotation);
  // Needs the position already moved out, since Update rebuilds the bullet's place from this
  // offset.
  Physics::WorldToLocalPoint(m_Offset, rotation, *targetTransform->GetTranslation(), *transform->GetTranslation());
  m_Target = ObjectRef::To(target);
  // No model and no glow once stuck; the light stays.
  bullet->RemoveComponent(EComponent::EmissiveComponent);
  bullet->RemoveComponent(EComponent::Renderable);
  // Looked up anew because components have just been removed. As a ghost, the stuck bullet is
  // ignored by other bullets' collision handling.
  if (auto* stillBody = Core::FindComponent<Physics::RigidBody>(bullet, EComponent::RigidBody))
    stillBody->SetGhost(true);
}

bool Bullet::Hurt(Core::GameObject* victim) {
  const ObjectRef victimRef = ObjectRef::To(victim);
  auto* stats = Core::FindComponent<Stats>(victim, EComponent::Stats);
  auto* controller = Core::FindComponent<PlayerController>(victim, EComponent::PlayerController);
  // Walls, crates and invulnerable players take no damage, but true lets the caller still record
  // the hit and start the spray.
  if (!stats || !controller || controller->m_bInvulnerable) return true;
  if (GamePad* pad = Input::InputHandler::GetGamePad(static_cast<unsigned>(controller->m_nGamePadID)))
    pad->SetVibration(kHitRumble, kHitRumble);
  // Restarts the rumble time; PlayerController::Update stops the pad once this passes
  // m_fVibrationTime.
  controller->m_fVibrationTimer = 0.0f;
  stats->m_health -= kDamage;
  controller->UpdatePlayerHealth();
  // The text reached every system: find the victim's stats again.
  stats = Core::FindComponent<Stats>(victimRef.Resolve(), EComponent::Stats);
  if (!stats || stats->m_health > 0) return true;

  // A kill (the victim dies at its next update). It counts even when the
  // victim was already dead.
  Core::GameObject* shooter = m_Shooter.Resolve();
  auto* shooterStats = Core::FindComponent<Stats>(shooter, EComponent::Stats);
  auto* shooterController = Core::FindComponent<PlayerController>(shooter, EComponent::PlayerController);
  if (!shooterStats || !shooterController) return false;
  // The ball is the shooter's, not the victim's: a carrier earns 100 for a kill, anyone else 50.
  shooterStats->m_nScore += shooterController->m_bHasBall ? kKillPointsWithBall : kKillPoints;
  shooterController->UpdatePlayerScore(0);
  return true;
}

}  // namespace GameLogic
