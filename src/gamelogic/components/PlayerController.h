#pragma once
// The component that turns one player's pad, or keyboard and mouse when the
// pad is not connected, into movement (a force on the body), looking (yaw
// and pitch), jumps and shots; it places the player's camera along the aim,
// heats and cools the weapon, picks up the ball, offers the developer keys
// and feeds the HUD the player's numbers. Which player it is comes from
// data: m_nGamePadID picks the pad, the camera (so the split-screen view),
// the developer keys and the HUD number (m_nGamePadID + 1); an id outside
// 0-3 leaves the controller idle. While the match countdown runs or the
// editor is on, no player acts.
//
// The one rule: the owner's body, transform, collider, the camera and the
// pad are found again every frame, and again after every shot: pools move
// their elements when they grow (a shot creates an object) or lose one.
// Nothing here keeps a component pointer beyond the call that found it.
#include <cstdint>

#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

class Camera;
class GamePad;

namespace Core {
class CollisionEnterMessage;
class CollisionMessage;
class GameObject;
class Transform;
}  // namespace Core

namespace Physics {
class IJoint;
class RigidBody;
}  // namespace Physics

namespace GameLogic {

class BulletSpawner;
class Stats;

class PlayerController : public Core::GameComponent {
 public:
  // Health the developer key restores.
  static constexpr int kFullHealth = 25;
  // Where the camera sits in front of the head along the aim, and where a
  // shot starts in front of the camera.
  static constexpr float kCameraLead = 5.0f;
  static constexpr float kShotLead = 2.0f;
  // The open space the camera keeps in front of it along the aim, up to the
  // first floor, wall, ceiling or crate: the arenas' plain surfaces seen
  // from nearer than a few units fill a view with one colour. When the
  // player itself stands nearer than that to the surface, the camera backs
  // off behind the head, at most the boom, and stays the margin off any
  // surface behind it.
  static constexpr float kCameraClearance = 5.0f;
  static constexpr float kCameraBoom = 2.0f;
  static constexpr float kCameraBackMargin = 0.25f;
  // Heat a shot adds and a cool-down step removes, per second of the frame.
  static constexpr float kHeatPerShot = 2.5f;
  static constexpr float kCoolingRate = 10.0f;

  // What one frame works with, found from the owner (and the pad and camera
  // tables); valid for the current call only.
  struct Parts {
    Core::GameObject* owner = nullptr;
    Physics::RigidBody* body = nullptr;
    Core::Transform* transform = nullptr;
    Core::GameComponent* collider = nullptr;
    Camera* camera = nullptr;
    GamePad* pad = nullptr;
  };

  // Looks along the default forward the level gives: the camera's first
  // place follows it, where +z could be straight into a wall.
  void Initialize() override;
  void PushToLua(lua_State* L) override;
  // The upright joint leaves with the controller.
  void OnRemove() override;

  // The per-frame step: camera, freeze, weapon, input, jump, fire,
  // developer keys, move and look, then the pad's rumble.
  void Update(float dt, BulletSpawner& spawner);
  // Ball pickup and landing, for contacts of the owner's object.
  void OnCollisionEnter(const Core::CollisionEnterMessage& message);
  // Landing, for contacts of the owner's object that go on while it is in
  // the air.
  void OnCollisionStay(const Core::CollisionMessage& message);

  // The steps of Update.
  // Finds the body, transform, collider, camera and pad; false when any
  // is missing.
  bool ResolveComponents(Parts& parts);
  // Hands the physics system a joint that holds the body upright.
  void AttachJoint(const Parts& parts);
  // Camera at the head plus the aim ahead, looking along the aim; the shot
  // origin is where the camera ends up. A solid static surface (floor,
  // wall, ceiling, crate) along the aim nearer than the lead plus the
  // clearance holds the camera back to keep the clearance (see above);
  // shots, players and ghosts do not. Not while the editor is on.
  void UpdateCamera(const Parts& parts);
  // W/S forward and back, D/A right and left, each while held.
  void ReadKeyboardMove(float4& movement);
  void Jump(const Parts& parts);
  void CancelJump(const Parts& parts);
  void Shoot(const Parts& parts, BulletSpawner& spawner);
  void Move(const Parts& parts, float4 input);
  void Look(const Parts& parts, float2 input);

  // HUD texts, P being m_nGamePadID + 1: "JSMethod updatePlayerAmmo P heat%",
  // "... updatePlayerHealth P health", "... updatePlayerScore P score value",
  // "... updatePlayerStats P health score heat-tenths". The last three need
  // the owner's Stats.
  void UpdatePlayerAmmo();
  void UpdatePlayerHealth();
  void UpdatePlayerScore(int value);
  void UpdatePlayerStats();

  // The owner's Stats, or null.
  Stats* GetStats() const;
  // The HUD's player number.
  int PlayerNumber() const { return m_nGamePadID + 1; }

  // Registered members (the level files hold them).
  int m_nGamePadID = 0;
  float4 m_WorldUp{0.0f, 1.0f, 0.0f, 0.0f};
  float m_fOverHeatUpdate = 1.0f;  // heat at which the weapon overheats
  float m_fJumpSpeed = 5.0f;
  float m_fJumpCancel = 0.5f;  // kept in the files; the jump cancel uses a fixed tenth
  float m_fMaxMoveSpeed = 10.0f;
  float4 m_DefaultForward{0.0f, 0.0f, 1.0f, 0.0f};
  float m_fTimeToShoot = 0.3f;
  float4 m_Color{1.0f, 0.0f, 0.0f, 1.0f};

  // Run-time state.
  GamePad* m_pGamePad = nullptr;  // one of the four process-wide pad records
  // The components found in the last frame, by handle (for inspection).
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

  // The upright joint, handed to the physics system (which owns it) and
  // taken back when the controller goes. A copy of a controller (the
  // editor's and the archetypes' prototypes) has none of its own yet;
  // moving a controller (its pool growing) takes the joint along.
  struct JointLink {
    JointLink() = default;
    JointLink(const JointLink&) {}
    JointLink& operator=(const JointLink&) { return *this; }
    JointLink(JointLink&& other) noexcept : joint(other.joint), made(other.made) {
      other.joint = nullptr;
      other.made = false;
    }
    JointLink& operator=(JointLink&& other) noexcept {
      joint = other.joint;
      made = other.made;
      other.joint = nullptr;
      other.made = false;
      return *this;
    }
    Physics::IJoint* joint = nullptr;
    bool made = false;
  };
  JointLink m_Joint;

 private:
  void ReadInput(const Parts& parts, float4& movement, float2& look);
  void HandleJump(const Parts& parts);
  // True when a shot was fired (the pools may have moved).
  bool HandleFire(const Parts& parts, float dt, BulletSpawner& spawner);
  void HandleDeveloperKeys(const Parts& parts);
  void LandOn(const Core::GameObject& owner, const Core::GameObject& other);
};

}  // namespace GameLogic
