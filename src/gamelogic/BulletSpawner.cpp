#include "gamelogic/BulletSpawner.h"

#include "Base/reflection/Enum.h"
#include "gamelogic/ComponentWalk.h"
#include "gamelogic/components/Bullet.h"

namespace GameLogic {

namespace {
constexpr int kBullet = static_cast<int>(EComponent::Bullet);
}

void BulletSpawner::ClearBullets() {
  ForEachComponent<Bullet>(kBullet, [](Bullet& bullet) { bullet.DestroyOwner(); });
}

void BulletSpawner::UpdateBullets(float dt) {
  ForEachComponent<Bullet>(kBullet, [dt](Bullet& bullet) { bullet.Update(dt); });
}

}  // namespace GameLogic
