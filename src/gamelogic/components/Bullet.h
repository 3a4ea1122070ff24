#pragma once
// A shot: a lifetime, a short hidden start (0.05 s in which only its first
// particles show), sticking into what it hits, damage and the kill credit,
// and following the object it sticks in. Bullet objects are built by the
// BulletSpawner; so are the short-lived death bursts, which are bullets
// without a shooter that never hit anything.
//
// The shooter and the target are object references resolved at every use:
// the objects move in their pools and may be gone.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "gamelogic/ObjectRef.h"

namespace Core {
class CollisionEnterMessage;
}

namespace GameLogic {

class Bullet : public Core::GameComponent {
 public:
  // Health a hit costs, and the points for a kill (with the ball, without).
  static constexpr int kDamage = 5;
  static constexpr int kKillPoints = 50;
  static constexpr int kKillPointsWithBall = 100;
  // After a hit the bullet lives this much longer than m_fMaxTime - 10 s.
  static constexpr float kStuckLife = 10.0f;

  // The per-frame step: true when it marked its object for destruction.
  bool Update(float dt);
  // Sticks into what its object first meets (walls, crates, players), hurts
  // players and credits the shooter with a kill.
  void OnCollisionEnter(const Core::CollisionEnterMessage& message);
  // Marks the bullet's object dead (gone at the next sweep).
  void DestroyOwner();

  // Registered members.
  float m_fMaxTime = 10.0f;  // lifetime in seconds
  float m_fRadius = 2.0f;    // kept in the files; no rule reads it

  // Run-time state.
  ObjectRef m_Target;   // the object it is stuck in
  ObjectRef m_Shooter;  // the object of the player who fired
  bool m_bActive = true;
  float m_fAge = 0.0f;
  float m_fShowTimer = 0.05f;
  bool m_bStuck = false;
  float4 m_Offset;  // in the target's frame while stuck

 private:
  // Moves the bullet out of the object through the face it came in by, and
  // makes it follow the object.
  void StickInto(Core::GameObject* bullet, Core::GameObject* target);
  // Health, rumble and the kill credit; false when the kill has no shooter
  // to credit (the hit is then left there).
  bool Hurt(Core::GameObject* victim);
};

}  // namespace GameLogic
