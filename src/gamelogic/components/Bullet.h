#pragma once
// A shot: a lifetime, a short hidden start, sticking into what it hits,
// damage and the kill credit. Bullet objects are built by the BulletSpawner;
// every one of them is destroyed at a level change.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/handle/Handle.h"

namespace Core {
class CollisionEnterMessage;
}

namespace GameLogic {

class Bullet : public Core::GameComponent {
 public:
  // The per-frame step: true when it marked its object for destruction. The
  // match rules are not in the game yet, so it does nothing.
  bool Update(float dt);
  // The reaction to a contact that begins; nothing yet.
  void OnCollisionEnter(const Core::CollisionEnterMessage& message);
  // Marks the bullet's object dead (gone at the next sweep).
  void DestroyOwner();

  // Registered members.
  float m_fMaxTime = 10.0f;  // lifetime in seconds
  float m_fRadius = 2.0f;

  // Run-time state.
  Handle m_Target;   // the object it is stuck in
  Handle m_Shooter;  // the object of the player who fired
  bool m_bActive = true;
  float m_fAge = 0.0f;
  float m_fShowTimer = 0.05f;
  bool m_bStuck = false;
  float4 m_Offset;  // in the target's frame while stuck
};

}  // namespace GameLogic
