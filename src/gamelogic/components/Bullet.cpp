#include "gamelogic/components/Bullet.h"

#include "Core/types/object/Object.h"

namespace GameLogic {

bool Bullet::Update(float) { return false; }

void Bullet::OnCollisionEnter(const Core::CollisionEnterMessage&) {}

void Bullet::DestroyOwner() {
  if (Core::GameObject* owner = GetOwner()) owner->Destroy();
}

}  // namespace GameLogic
