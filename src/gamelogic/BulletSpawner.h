#pragma once
// The game's shots as a whole: builds a bullet object for every shot and a
// particle burst for every death, keeps the record of which bullets stuck
// in which object, updates every bullet once a frame and clears them all at
// a level change.
//
// The one rule: the record holds object references (space and handle),
// never pointers, and drops a reference as soon as it no longer resolves;
// so when a player dies exactly the bullets stuck in that player go, however
// many other bullets have come and gone meanwhile.
#include <unordered_map>
#include <vector>

#include "Base/math/Math.h"
#include "gamelogic/ObjectRef.h"

class GameSpace;

namespace Core {
class GameObject;
}

namespace GameLogic {

class BulletSpawner {
 public:
  // How fast a bullet flies, units a second.
  static constexpr float kBulletSpeed = 100.0f;

  // A shot of the colour from start along the unit direction, fired by the
  // shooter; false (the shot lost) without a space.
  bool SpawnBullet(const float4& colour, GameSpace* space, const float4& start, const float4& direction,
                   const Core::GameObject* shooter, float radius, float lifetime);
  // The bullet object, or null without a space (or when the space is full).
  Core::GameObject* CreateBulletObject(const float4& start, const float4& direction, const float4& colour,
                                       GameSpace* space, float radius, float lifetime,
                                       const Core::GameObject* shooter);
  // A half-second burst of particles and light of the colour at the
  // position; true when it got its particles.
  bool SpawnDeathBurst(const float4& colour, GameSpace* space, const float4& position);

  // Marks the object of every Bullet of every space dead and forgets every
  // hit.
  void ClearBullets();
  // Marks every bullet stuck in the object dead and forgets them.
  void DestroyBulletsOn(const Core::GameObject* object);
  // Calls every Bullet's Update; a bullet that goes leaves the record.
  void UpdateBullets(float dt);
  // Notes that the bullet stuck in the target.
  void RecordHit(const ObjectRef& target, const ObjectRef& bullet);

  // The bullets recorded in the object, in the order they hit (tools and
  // tests).
  std::vector<ObjectRef> BulletsIn(const ObjectRef& object) const;
  size_t RecordedObjects() const { return m_hits.size(); }

 private:
  // Drops the references that no longer resolve.
  void ForgetGoneObjects();

  std::unordered_map<ObjectRef, std::vector<ObjectRef>, ObjectRef::Hash> m_hits;
};

}  // namespace GameLogic
