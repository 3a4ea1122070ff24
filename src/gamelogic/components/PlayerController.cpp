#include "gamelogic/components/PlayerController.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Base/reflection/Enum.h"
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "gamelogic/BulletSpawner.h"
#include "gamelogic/ComponentWalk.h"
#include "gamelogic/Cues.h"
#include "gamelogic/components/Flag.h"
#include "gamelogic/components/Stats.h"
#include "gamelogic/components/Timer.h"
#include "graphics/Camera.h"
#include "graphics/EffectComponents.h"
#include "graphics/KivoGraphics.h"
#include "graphics/RenderComponents.h"
#include "physics/Joints.h"
#include "physics/PhysicsSystem.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"
#include "platform/GameLinks.h"
#include "platform/GamePad.h"
#include "platform/InputHandler.h"

namespace GameLogic {

namespace {

using Input::InputHandler;

// Pad buttons (XInput masks).
constexpr uint16_t kPadUp = 0x0001;
constexpr uint16_t kPadDown = 0x0002;
constexpr uint16_t kPadLeft = 0x0004;
constexpr uint16_t kPadRight = 0x0008;
constexpr uint16_t kPadBack = 0x0020;
constexpr uint16_t kPadA = 0x1000;

// Keys (virtual-key codes).
constexpr int kKeyW = 0x57;
constexpr int kKeyS = 0x53;
constexpr int kKeyD = 0x44;
constexpr int kKeyA = 0x41;
constexpr int kKeySpace = 0x20;
constexpr int kKeyGrave = 0xC0;
// The developer keys of the players with pad ids 0, 1, 2 and 3.
constexpr int kScoreKeys[4] = {0x38, 0x55, 0x4A, 0x4D};   // 8 U J M
constexpr int kHealthKeys[4] = {0x39, 0x49, 0x4B, 0xBC};  // 9 I K ,
constexpr int kShieldKeys[4] = {0x30, 0x4F, 0x4C, 0xBE};  // 0 O L .
constexpr int kEndKeys[4] = {0xBD, 0x50, 0xBA, 0xBF};     // - P ; /

// Stick and look readings below this count as nothing.
constexpr float kDeadValue = 0.0001f;
// The degree the look speeds are given in, as the game has always used it.
constexpr float kRadiansPerDegree = 0.0174533f;
// Aiming stops this short of straight up or down.
constexpr float kVerticalMargin = 0.01f;
// A contact lands the player when its bottom is this close to the other's
// top (the bodies overlap a little when they first touch, by up to a
// step's fall), unless it still rises faster than this.
constexpr float kLandingReach = 0.3f;
constexpr float kLandingRise = 0.5f;
// A jump released early loses this share of its upward speed a frame.
constexpr float kJumpCancelShare = 0.1f;
// Each shot flashes the player's glow this much brighter, fading over
// a second.
constexpr float kShotFlash = 0.25f;
constexpr float kShotFlashTime = 1.0f;
// Points a developer key gives.
constexpr int kDeveloperPoints = 100;
// The size value and the lifetime of every shot.
constexpr float kBulletRadius = 2.0f;
constexpr float kBulletLifetime = 10.0f;

// The key of this player's row, or 0 for an id outside 0-3.
int DeveloperKey(const int (&keys)[4], int id) { return id >= 0 && id < 4 ? keys[id] : 0; }

bool AnyTimerCountingDown() {
  bool counting = false;
  ForEachComponent<Timer>(static_cast<int>(EComponent::Timer), [&counting](Timer& timer) {
    if (timer.m_startTime > 0.0f) counting = true;
  });
  return counting;
}

}  // namespace

void PlayerController::Initialize() {
  if (!IsFinite(m_DefaultForward)) return;
  m_Facing = m_DefaultForward;
  m_Aim = m_DefaultForward;
}

void PlayerController::PushToLua(lua_State* L) { Core::PushComponentForScripts(L, this); }

void PlayerController::OnRemove() {
  if (m_Joint.joint) Physics::PhysicsSystem::RemoveJoint(m_Joint.joint);
  m_Joint.joint = nullptr;
}

Stats* PlayerController::GetStats() const {
  Core::GameObject* owner = GetOwner();
  return owner ? dynamic_cast<Stats*>(owner->GetComponentByName("Stats")) : nullptr;
}

// ---------------------------------------------------------------- the frame

void PlayerController::Update(float dt, BulletSpawner& spawner) {
  Parts parts;
  if (!ResolveComponents(parts)) return;
  // The four pad records are process-wide and never move.
  GamePad* pad = parts.pad;
  if (!m_Joint.made) AttachJoint(parts);
  UpdateCamera(parts);

  const Stats* stats = GetStats();
  m_bCanAct = stats && stats->m_bAlive;
  // The match countdown freezes every player. So does the editor: the level
  // holds still while it is on (physics does not step either), and its
  // clicks and keys are the designer's, not a player's.
  if (AnyTimerCountingDown() || Platform::IsEditorOn()) m_bCanAct = false;

  if (m_bCanAct) {
    // Overheating pins the heat just below the limit until it has cooled
    // right down.
    if (m_fHeat >= m_fOverHeatUpdate) {
      m_bOverHeated = true;
      m_fHeat = m_fOverHeatUpdate - 0.01f;
      PlayCue("Reload");
      UpdatePlayerAmmo();
    }
    if (m_fCoolDownTimer > m_fCoolDownDelay) {
      m_fHeat -= kCoolingRate * dt;
      if (m_fHeat < 0.0f) m_fHeat = 0.0f;
      if (m_fHeat == 0.0f) m_bOverHeated = false;
      UpdatePlayerAmmo();
      m_fCoolDownTimer = 0.0f;
    }

    float4 movement;
    float2 look(0.0f, 0.0f);
    ReadInput(parts, movement, look);
    HandleJump(parts);
    // A shot creates an object, which may move every pooled element: what
    // the rest of the frame works with is found again.
    const bool fired = HandleFire(parts, dt, spawner);
    if (!fired || ResolveComponents(parts)) {
      HandleDeveloperKeys(parts);
      const bool padConnected = parts.pad->IsConnected();
      if ((padConnected && parts.pad->IsButtonTriggered(kPadBack)) ||
          InputHandler::IsKeyTriggered(kKeyGrave))
        m_bDebug = !m_bDebug;
      m_fShotTimer += dt;
      m_fCoolDownTimer += dt;
      Move(parts, movement);
      Look(parts, look);
    }
  }

  // A hit's rumble stops after its time (the pad drops repeated stops).
  m_fVibrationTimer += dt;
  if (m_fVibrationTimer > m_fVibrationTime) pad->SetVibration(0.0f, 0.0f);
}

bool PlayerController::ResolveComponents(Parts& parts) {
  parts = Parts();
  parts.owner = GetOwner();
  if (!parts.owner) return false;
  parts.body = Core::FindComponent<Physics::RigidBody>(parts.owner, EComponent::RigidBody);
  if (!parts.body) return false;
  parts.transform = Core::FindComponent<Core::Transform>(parts.owner, EComponent::Transform);
  if (!parts.transform) return false;
  for (EComponent kind : {EComponent::BoxCollider, EComponent::SphereCollider, EComponent::CapsuleCollider})
    if ((parts.collider = parts.owner->GetComponent(kind))) break;
  if (!parts.collider) return false;
  parts.camera = g_pKivoGraphics ? g_pKivoGraphics->GetCamera(m_nGamePadID) : nullptr;
  if (!parts.camera) return false;
  // Ids outside 0-3 (negative ones included) name no pad.
  parts.pad = InputHandler::GetGamePad(static_cast<unsigned>(m_nGamePadID));
  if (!parts.pad) return false;
  m_pGamePad = parts.pad;
  m_RigidBody = parts.body->GetHandle();
  m_Transform = parts.transform->GetHandle();
  m_Collider = parts.collider->GetHandle();
  return true;
}

void PlayerController::AttachJoint(const Parts& parts) {
  const quaternion rotation = *parts.transform->GetRotation();
  auto* joint = new Physics::FixedAngleJoint(rotation, rotation);
  // Without a physics system the joint is deleted at once.
  m_Joint.joint = Physics::PhysicsSystem::AddJoint(joint) >= 0 ? joint : nullptr;
  m_Joint.made = true;
}

void PlayerController::UpdateCamera(const Parts& parts) {
  if (Platform::IsEditorOn()) return;
  const float4 head = *parts.transform->GetTranslation() + *parts.transform->GetUp();
  float4 lead = m_Aim * kCameraLead;
  float4 direction(m_Aim.x, m_Aim.y, m_Aim.z, 0.0f);
  float length = 0.0f;
  direction.Normalize(&length);
  if (g_pEngine && length > kDeadValue && IsFinite(direction) && IsFinite(head)) {
    const std::vector<GameSpace*>& spaces = g_pEngine->GetGameSpaces();
    const float ahead = kCameraLead * length;
    const float hit = Physics::NearestStaticSurface(spaces, head, direction, ahead + kCameraClearance);
    if (hit >= 0.0f) {
      float along = std::min(hit - kCameraClearance, ahead);
      if (along < 0.0f) {
        // The player itself stands that near the surface: the camera backs
        // off behind the head, as far as the boom and the space there allow.
        along = std::max(along, -kCameraBoom);
        const float behind = Physics::NearestStaticSurface(spaces, head, direction * -1.0f, -along + kCameraBackMargin);
        if (behind >= 0.0f) along = std::min(0.0f, std::max(along, kCameraBackMargin - behind));
      }
      lead = direction * along;
    }
  }
  parts.camera->SetPosition(head + lead);
  parts.camera->SetLookDirection(m_Aim);
  m_ShotOrigin = float4(parts.camera->GetPosition(), 0.0f);
}

void PlayerController::ReadInput(const Parts& parts, float4& movement, float2& look) {
  movement = float4();
  look = float2(0.0f, 0.0f);
  if (parts.pad->IsConnected()) {
    const float2 stick = parts.pad->GetLeftStick();
    movement.x = std::fabs(stick.x) < kDeadValue ? 0.0f : stick.x;
    movement.z = std::fabs(stick.y) < kDeadValue ? 0.0f : stick.y;
    look = parts.pad->GetRightStick();
    return;
  }
  ReadKeyboardMove(movement);
  const float2 delta = InputHandler::GetMouseDelta();
  float4 mouse(delta.x, -delta.y, 0.0f, 0.0f);
  mouse.Normalize();  // a zero delta stays zero
  look = float2(mouse.x, mouse.y);
}

void PlayerController::ReadKeyboardMove(float4& movement) {
  if (InputHandler::IsKeyHeld(kKeyW)) movement.z += 1.0f;
  if (InputHandler::IsKeyHeld(kKeyS)) movement.z -= 1.0f;
  if (InputHandler::IsKeyHeld(kKeyD)) movement.x += 1.0f;
  if (InputHandler::IsKeyHeld(kKeyA)) movement.x -= 1.0f;
}

void PlayerController::HandleJump(const Parts& parts) {
  if (parts.pad->IsConnected()) {
    // A pad jumps from the ground only; letting go of A cuts the jump short.
    if (parts.pad->IsButtonTriggered(kPadA) && !m_bInAir) Jump(parts);
    if (!parts.pad->IsButtonDown(kPadA) && m_bInAir) CancelJump(parts);
    return;
  }
  // The keyboard jumps again in the air.
  if (InputHandler::IsKeyTriggered(kKeySpace)) Jump(parts);
  if (InputHandler::IsKeyReleased(kKeySpace) && m_bInAir) CancelJump(parts);
}

bool PlayerController::HandleFire(const Parts& parts, float dt, BulletSpawner& spawner) {
  if (parts.pad->IsConnected()) {
    // The trigger fires automatically, once every m_fTimeToShoot.
    const float trigger = parts.pad->GetRightTrigger();
    if (trigger == 0.0f || !(m_fShotTimer > m_fTimeToShoot)) return false;
    if (m_bOverHeated) {
      m_fShotTimer = 0.0f;
      return false;
    }
    m_fHeat += kHeatPerShot * dt;
    Shoot(parts, spawner);
    m_fShotTimer = 0.0f;
    m_fCoolDownTimer = 0.0f;
    UpdatePlayerAmmo();
    return true;
  }
  // The mouse fires once a click.
  if (!InputHandler::IsMouseLeftTriggered() || !(m_fShotTimer > m_fTimeToShoot)) return false;
  bool fired = false;
  if (m_bOverHeated) {
    PlayCue("Reload");
  } else {
    m_fHeat += kHeatPerShot * dt;
    Shoot(parts, spawner);
    fired = true;
  }
  m_fShotTimer = 0.0f;
  return fired;
}

void PlayerController::HandleDeveloperKeys(const Parts& parts) {
  if (!m_bDebug) return;
  const bool pad = parts.pad->IsConnected();
  auto pressed = [&](uint16_t button, const int (&keys)[4]) {
    return pad ? parts.pad->IsButtonTriggered(button)
               : InputHandler::IsKeyTriggered(DeveloperKey(keys, m_nGamePadID));
  };
  // The pad gives points every frame the button is held, a key per press.
  const bool points = pad ? parts.pad->IsButtonDown(kPadUp)
                          : InputHandler::IsKeyTriggered(DeveloperKey(kScoreKeys, m_nGamePadID));
  // The HUD hears of these points as of any other award.
  if (points)
    if (Stats* stats = GetStats()) {
      stats->m_nScore += kDeveloperPoints;
      UpdatePlayerScore(0);
    }
  if (pressed(kPadRight, kHealthKeys))
    if (Stats* stats = GetStats())
      if (stats->m_health < kFullHealth) stats->m_health = kFullHealth;
  if (pressed(kPadDown, kShieldKeys)) m_bInvulnerable = !m_bInvulnerable;
  if (pressed(kPadLeft, kEndKeys))
    ForEachComponent<Timer>(static_cast<int>(EComponent::Timer), [](Timer& timer) { timer.m_time = 0.0f; });
}

// ---------------------------------------------------------------- actions

void PlayerController::Jump(const Parts& parts) {
  if (!parts.body) return;
  PlayCue("OutOfAmmo");
  m_bInAir = true;
  parts.body->ApplyImpulse(m_WorldUp * m_fJumpSpeed);
}

void PlayerController::CancelJump(const Parts& parts) {
  if (!parts.body) return;
  float4 v = parts.body->GetVelocity();
  if (v.y > 0.0f) {
    v.y -= v.y * kJumpCancelShare;
    parts.body->SetVelocity(v);
  }
}

void PlayerController::Shoot(const Parts& parts, BulletSpawner& spawner) {
  const float4 start = m_ShotOrigin + m_Aim * kShotLead;
  if (!parts.transform) return;
  spawner.SpawnBullet(m_Color, GetSpace(), start, m_Aim, GetOwner(), kBulletRadius, kBulletLifetime);
  PlayCue("Shoot1");
  // The new bullet may have moved the owner: look it up again.
  if (auto* fade = dynamic_cast<Fade*>(GetOwner() ? GetOwner()->GetComponentByName("Fade") : nullptr)) {
    fade->SetOpacity(fade->GetOpacity() + kShotFlash);
    fade->SetTimer(kShotFlashTime);
  }
}

void PlayerController::Move(const Parts& parts, float4 input) {
  if (!parts.body || !parts.transform) return;
  // Only the part of the input across the up direction moves the player.
  input -= m_WorldUp * input.Dot(m_WorldUp);
  const float4 right(m_Facing.z, 0.0f, -m_Facing.x, 0.0f);
  float4 world = right * input.x + m_Facing * input.z;
  // Walking never slides: horizontal speed comes from this frame's input.
  const float4 velocity = parts.body->GetVelocity();
  parts.body->SetVelocity(float4(0.0f, velocity.y, 0.0f, 0.0f));
  float length = 0.0f;
  world.Normalize(&length);
  // Input that is not a number moves nothing (and pushes no NaN into the body).
  if (!(length >= kDeadValue) || !IsFinite(world)) return;
  // Any deflection past the dead zones walks at full speed.
  parts.body->AddForce(world * m_fMaxMoveSpeed);
}

void PlayerController::Look(const Parts& parts, float2 input) {
  if (!parts.transform || !parts.body) return;
  // No input, or input that is not a number: the body keeps facing the way
  // it faces.
  if ((std::fabs(input.x) < kDeadValue && std::fabs(input.y) < kDeadValue) || !IsFinite(input)) {
    parts.transform->SetForward(m_Facing);
    return;
  }
  const float yaw = m_fYaw + m_fYawSpeed * kRadiansPerDegree * input.x;
  const float pitch = m_fPitch + m_fPitchSpeed * kRadiansPerDegree * input.y;
  const float4 right = *parts.transform->GetRight();
  const quaternion yawRotation(float3(0.0f, 1.0f, 0.0f), yaw);
  const quaternion pitchRotation(float3(right.x, right.y, right.z), -pitch);
  const float4 facing = yawRotation.Rotate(m_DefaultForward);
  // A turn that gives no direction (a default forward or a body axis that
  // is not a number) changes nothing.
  if (!IsFinite(facing)) return;
  m_Facing = facing;
  parts.transform->SetForward(m_Facing);
  const float4 aim = pitchRotation.Rotate(m_Facing);
  if (!IsFinite(aim)) return;
  // Straight up or down would leave the view without a horizon: the body
  // still turns, the aim keeps its last direction.
  const float d = aim.y;
  if (std::fabs(d - 1.0f) < kVerticalMargin || std::fabs(d + 1.0f) < kVerticalMargin) return;
  m_Aim = aim;
  m_fYaw = yaw;
  m_fPitch = pitch;
}

// ---------------------------------------------------------------- contacts

void PlayerController::OnCollisionEnter(const Core::CollisionEnterMessage& message) {
  Core::GameObject* owner = GetOwner();
  Core::GameObject* b = message.PartnerOf(owner);
  if (!b) return;

  auto* flag = b->name == "Light" ? dynamic_cast<Flag*>(b->GetComponentByName("Flag")) : nullptr;
  if (flag) {
    if (flag->m_bCarried) return;
    flag->m_Carrier = owner->GetHandle();
    flag->m_bCarried = true;
    m_bHasBall = true;
    auto* glow = Core::FindComponent<EmissiveComponent>(b, EComponent::EmissiveComponent);
    auto* light = Core::FindComponent<PointLight>(b, EComponent::PointLight);
    if (!glow || !light) return;
    glow->SetEmittedColor(m_Color);
    light->SetLightColor(m_Color);
    SendText("JSMethod togglePlayerHasBall " + std::to_string(PlayerNumber()));
    PlayCue("CollectItem");
    return;
  }

  LandOn(*owner, *b);
}

void PlayerController::OnCollisionStay(const Core::CollisionMessage& message) {
  // A player that touched a ledge's side in mid-flight and slid up onto it
  // keeps touching it: the landing is also looked for while a contact lasts.
  if (!m_bInAir) return;
  Core::GameObject* owner = GetOwner();
  if (Core::GameObject* other = message.PartnerOf(owner)) LandOn(*owner, *other);
}

void PlayerController::LandOn(const Core::GameObject& owner, const Core::GameObject& other) {
  // The player stands on the other object's top: its bottom no further
  // from that top than a step's overlap, and not rising. A brush against
  // the side of a ledge in mid-flight lands nothing.
  auto* own = Core::FindComponent<Core::Transform>(&owner, EComponent::Transform);
  auto* ground = Core::FindComponent<Core::Transform>(&other, EComponent::Transform);
  auto* body = Core::FindComponent<Physics::RigidBody>(&owner, EComponent::RigidBody);
  if (!own || !ground) return;
  const float bottom = own->GetTranslation()->y - own->GetScale()->y * 0.5f;
  const float top = ground->GetTranslation()->y + ground->GetScale()->y * 0.5f;
  const bool rising = body && body->GetVelocity().y > kLandingRise;
  if (std::fabs(bottom - top) <= kLandingReach && !rising) m_bInAir = false;
}

// ---------------------------------------------------------------- HUD texts

void PlayerController::UpdatePlayerAmmo() {
  const int percent = static_cast<int>(m_fHeat * 100.0f);  // truncated toward zero
  SendText("JSMethod updatePlayerAmmo " + std::to_string(PlayerNumber()) + " " + std::to_string(percent));
}

void PlayerController::UpdatePlayerHealth() {
  const Stats* stats = GetStats();
  if (!stats) return;
  SendText("JSMethod updatePlayerHealth " + std::to_string(PlayerNumber()) + " " +
           std::to_string(stats->m_health));
}

void PlayerController::UpdatePlayerScore(int value) {
  const Stats* stats = GetStats();
  if (!stats) return;
  SendText("JSMethod updatePlayerScore " + std::to_string(PlayerNumber()) + " " +
           std::to_string(stats->m_nScore) + " " + std::to_string(value));
}

void PlayerController::UpdatePlayerStats() {
  const Stats* stats = GetStats();
  if (!stats) return;
  const int heatTenths = static_cast<int>(m_fHeat * 10.0f);  // truncated toward zero
  SendText("JSMethod updatePlayerStats " + std::to_string(PlayerNumber()) + " " +
           std::to_string(stats->m_health) + " " + std::to_string(stats->m_nScore) + " " +
           std::to_string(heatTenths));
}

}  // namespace GameLogic
