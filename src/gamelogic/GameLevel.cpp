#include "gamelogic/internal/GameLevel.h"

#include "Base/reflection/Enum.h"
#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/ObjectRef.h"
#include "Core/types/space/Space.h"
#include "gamelogic/components/PlayerController.h"
#include "gamelogic/components/Timer.h"

namespace GameLogic {

namespace {

constexpr int kPlayerController = static_cast<int>(EComponent::PlayerController);

// The Timer of the space's first object named "Timer", or null.
Timer* FindTimer(GameSpace* space) {
  Core::GameObject* object = space->FindObjectByName("Timer");
  if (!object) return nullptr;
  return dynamic_cast<Timer*>(object->GetComponent(EComponent::Timer));
}

}  // namespace

void GameLevel::Load() {
  if (m_name.empty() || !g_pFactory) return;
  g_pFactory->LoadLevel(m_name, [this](GameSpace* space) { OnSpaceLoaded(space); });
}

void GameLevel::OnSpaceLoaded(GameSpace* space) {
  // A space file that was missing, refused or named an existing space is
  // reported by the load as null: nothing to remember.
  if (space) m_spaceGuids.push_back(space->GUID());
}

void GameLevel::Unload() {
  for (int guid : m_spaceGuids) {
    if (GameSpace* space = Core::FindSpace(guid, Core::Spaces::kEngine)) {
      space->Clear();
      space->Destroy();
    }
  }
  m_spaceGuids.clear();
}

GameSpace* GameLevel::LastLoadedSpace() const {
  return m_spaceGuids.empty() ? nullptr : Core::FindSpace(m_spaceGuids.back(), Core::Spaces::kEngine);
}

void GameLevel::LoadArena() {
  GameLevel::Load();
  GameSpace* space = LastLoadedSpace();
  if (!space || !FindTimer(space)) return;
  const int guid = space->GUID();
  // Each HUD text is broadcast at once, and a receiver may change the
  // space's pools: resolve the space, the pool and the Timer again after
  // every one.
  for (int i = 0;; ++i) {
    space = Core::FindSpace(guid, Core::Spaces::kEngine);
    if (!space) return;
    ObjectPool* pool = space->GetComponentPool(kPlayerController);
    if (!pool || i >= pool->Count()) return;
    auto* controller =
        dynamic_cast<PlayerController*>(static_cast<Core::GameComponent*>(pool->Get(i)));
    if (!controller) continue;
    const Handle owner = controller->GetOwnerHandle();
    controller->UpdatePlayerStats();
    space = Core::FindSpace(guid, Core::Spaces::kEngine);
    Timer* timer = space ? FindTimer(space) : nullptr;
    if (!timer) return;
    timer->AddPlayer(owner);
  }
}

}  // namespace GameLogic
