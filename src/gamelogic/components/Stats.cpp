/*
 * Runs a player's death and respawn as a two-state cycle driven by Update, with m_bAlive, m_health
 * and m_fRespawnCountdown as its state. When health reaches zero, Update releases a carried ball
 * and calls Die, which parks the player and starts the countdown; once that has run out, Respawn
 * brings the player back. Both reach into the owner's controller, transform and body, and look
 * these up again after calls that may move pooled components. Timer also calls Die directly at the
 * end of a match.
 */
#include "gamelogic/components/Stats.h"

#include <string>

#include "Base/reflection/Enum.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/object/Object.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/ComponentWalk.h"
#include "gamelogic/Cues.h"
#include "gamelogic/GameLogicSystem.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/PlayerController.h"
#include "graphics/RenderComponents.h"
#include "physics/RigidBody.h"

namespace GameLogic {

namespace {

// The HUD's dead states: the death itself, the last three seconds of the
// countdown, and back alive.
constexpr int kStateAlive = 0;
constexpr int kStateDied = 1;
constexpr int kStateThree = 4;
constexpr int kStateTwo = 5;
constexpr int kStateOne = 6;

// Null when the object is null or has no such component, so callers test the result.
PlayerController* ControllerOf(const Core::GameObject* object) {
  return object ? dynamic_cast<PlayerController*>(object->GetComponentByName("PlayerController")) : nullptr;
}

// Lets go of every ball: it lies where it is, visible, and flies home after
// its return delay.
void ReleaseBalls() {
  ForEachComponent<Flag>(static_cast<int>(EComponent::Flag), [](Flag& flag) {
    flag.m_bCarried = false;
    flag.m_Carrier = Handle();
    flag.m_fReturnCountdown = flag.m_fReturnDelay;
    if (auto* model = Core::FindComponent<Renderable>(flag.GetOwner(), EComponent::Renderable))
      model->m_IsVisible = true;
  });
}

}  // namespace

void Stats::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }

void Stats::ShowDeadState(int state) {
  const PlayerController* controller = ControllerOf(GetOwner());
  if (!controller) return;
  CallPage("togglePlayerDead", {controller->PlayerNumber(), state});
}

void Stats::Update(float dt) {
  // Timer::EndOfMatch clears this flag right after a silent Die, so the countdown that death
  // started stands still and the player stays at m_deathPos.
  if (!m_bEnabled) return;
  if (!m_bAlive) {
    // With dt 0.5 the countdown goes 4.5, 4.0, 3.5 with nothing shown, then 3.0 to 2.0 sends state
    // 4, 1.5 and 1.0 send 5, and 0.5 sends 6. At 0.0 nothing is sent; the next Update takes the
    // else branch and respawns.
    if (m_fRespawnCountdown > 0.0f) {
      m_fRespawnCountdown -= dt;
      const float c = m_fRespawnCountdown;
      if (c >= 2.0f && c <= 3.0f)
        ShowDeadState(kStateThree);
      else if (c >= 1.0f && c <= 3.0f)
        ShowDeadState(kStateTwo);
      else if (c > 0.0f && c <= 1.0f)
        ShowDeadState(kStateOne);
    } else {
      Respawn();
    }
  }
  if (m_health > 0) return;
  if (PlayerController* controller = ControllerOf(GetOwner())) {
    if (controller->m_bHasBall) {
      controller->m_bHasBall = false;
      ReleaseBalls();
    }
  }
  Die(false);
}

void Stats::Die(bool silent) {
  m_bAlive = false;
  // Refilled at death, not at respawn: otherwise the health test in Update would call Die again on
  // the next frame and restart the countdown.
  m_health = kFullHealth;
  m_fRespawnCountdown = kRespawnDelay;
  Core::GameObject* owner = GetOwner();
  auto* transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform);
  PlayerController* controller = ControllerOf(owner);
  auto* body = Core::FindComponent<Physics::RigidBody>(owner, EComponent::RigidBody);
  // The death already counts here: an owner lacking one of these parts still waits out the
  // countdown, but is not moved.
  if (!transform || !controller || !body) return;

  if (!silent) {
    // Copied out first, because the pointers they come from may not outlive the burst.
    const float4 at = *transform->GetTranslation();
    const float4 colour = controller->m_Color;
    const int player = controller->PlayerNumber();
    // The burst is a new object: every pooled element may move, so the
    // owner's parts are found again after it.
    if (g_pGameLogicSystem) g_pGameLogicSystem->GetBulletSpawner().SpawnDeathBurst(colour, GetSpace(), at);
    PlayCue("Death");
    CallPage("togglePlayerDead", {player, kStateDied});
    owner = GetOwner();
    transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform);
    controller = ControllerOf(owner);
    body = Core::FindComponent<Physics::RigidBody>(owner, EComponent::RigidBody);
    if (!transform || !controller || !body) return;
  }
  body->SetVelocity(float4());
  transform->SetTranslation(m_deathPos);
  if (g_pGameLogicSystem) g_pGameLogicSystem->GetBulletSpawner().DestroyBulletsOn(owner);
  // Bullets are only marked dead: nothing has moved since the lookups.
  controller->m_Aim = controller->m_DefaultForward;
  controller->m_Facing = controller->m_DefaultForward;
  transform->SetForward(controller->m_Facing);
  controller->m_fPitch = 0.0f;
  controller->m_fYaw = 0.0f;
}

void Stats::Respawn() {
  m_bAlive = true;
  Core::GameObject* owner = GetOwner();
  PlayerController* controller = ControllerOf(owner);
  if (controller)
    SendText("JSMethod updatePlayerHealth " + std::to_string(controller->PlayerNumber()) + " " +
             std::to_string(m_health));
  // The text went to every system: find the parts again.
  owner = GetOwner();
  controller = ControllerOf(owner);
  if (auto* transform = Core::FindComponent<Core::Transform>(owner, EComponent::Transform))
    transform->SetTranslation(m_respawnPos);
  if (controller) {
    controller->m_fHeat = 0.0f;
    ShowDeadState(kStateAlive);
  }
  // Looked up from the owner afresh, since ShowDeadState has called the page in between.
  if (auto* body = Core::FindComponent<Physics::RigidBody>(GetOwner(), EComponent::RigidBody))
    body->SetVelocity(float4());
}

}  // namespace GameLogic
