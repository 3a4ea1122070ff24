#pragma once
// The component that turns one player's pad, or keyboard and mouse, into
// movement, looking, jumping and shooting, and feeds the HUD the player's
// numbers. Which player it is comes from data: m_nGamePadID picks the pad,
// the camera and the HUD number (m_nGamePadID + 1).
//
// The owner's other components are kept by handle and resolved at use: pools
// move their elements while a level runs.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

class GamePad;

namespace Core {
class CollisionEnterMessage;
}

namespace GameLogic {

class BulletSpawner;

class PlayerController : public Core::GameComponent {
 public:
  void PushToLua(lua_State* L) override;

  // The per-frame step, and the reaction to a contact that begins. The
  // match rules are not in the game yet: neither does anything.
  void Update(float dt, BulletSpawner& spawner);
  void OnCollisionEnter(const Core::CollisionEnterMessage& message);

  // Sends "JSMethod updatePlayerStats P health score heat" (P the HUD
  // number, heat in tenths) when the owner has its Stats.
  void UpdatePlayerStats();

  // Registered members (the level files hold them).
  int m_nGamePadID = 0;
  float4 m_WorldUp{0.0f, 1.0f, 0.0f, 0.0f};
  float m_fOverHeatUpdate = 1.0f;  // heat at which the weapon overheats
  float m_fJumpSpeed = 5.0f;
  float m_fJumpCancel = 0.5f;
  float m_fMaxMoveSpeed = 10.0f;
  float4 m_DefaultForward{0.0f, 0.0f, 1.0f, 0.0f};
  float m_fTimeToShoot = 0.3f;
  float4 m_Color{1.0f, 0.0f, 0.0f, 1.0f};

  // Run-time state.
  GamePad* m_pGamePad = nullptr;  // one of the four process-wide pad records
  Handle m_RigidBody;
  Handle m_Collider;
  Handle m_Transform;
  bool m_bInAir = false;
  float4 m_Facing{0.0f, 0.0f, 1.0f, 0.0f};
  float4 m_Aim{0.0f, 0.0f, 1.0f, 0.0f};
  float4 m_ShotOrigin;
  float m_fYawSpeed = 2.0f;    // degrees a frame at full deflection
  float m_fYaw = 0.0f;         // radians
  float m_fPitchSpeed = 2.0f;  // degrees a frame at full deflection
  float m_fPitch = 0.0f;       // radians
  float m_fShotTimer = 0.3f;
  float m_fCoolDownTimer = 0.3f;
  float m_fCoolDownDelay = 0.5f;
  bool m_bDebug = false;
  bool m_bInvulnerable = false;
  float m_fHeat = 0.0f;
  bool m_bOverHeated = false;
  bool m_bHasBall = false;
  float m_fVibrationTime = 0.25f;
  float m_fVibrationTimer = 0.0f;
  bool m_bCanAct = true;
  bool m_bJointMade = false;
};

}  // namespace GameLogic
