/*
 * Turns objects and components into a space GUID plus a handle, and such a pair back into a
 * pointer. The way back has two steps: FindSpace finds the space or refuses it under the caller's
 * rule, then that space resolves the handle and checks what it names. A failure in either step
 * gives null.
 */
#include "Core/types/space/ObjectRef.h"

#include <algorithm>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"

namespace Core {

GameSpace* FindSpace(int guid, Spaces which) {
  GameSpace* space = GameSpace::FromGuid(guid);
  if (!space || which == Spaces::kAny) return space;
  // Without an engine there is no list to check: kEngine and kLive find nothing, while
  // kEngineIfRunning accepts what FromGuid found.
  if (!g_pEngine) return which == Spaces::kEngineIfRunning ? space : nullptr;
  const std::vector<GameSpace*>& listed = g_pEngine->GetGameSpaces();
  if (std::find(listed.begin(), listed.end(), space) == listed.end()) return nullptr;
  // Destroy queues a space for removal at the end of the frame and marks it
  // invalid at once.
  return which == Spaces::kLive && !space->Valid() ? nullptr : space;
}

ObjectRef ObjectRef::To(const GameObject* object) {
  ObjectRef ref;
  if (!object || !object->GetSpace()) return ref;
  ref.spaceGuid = object->GetSpace()->GUID();
  ref.handle = object->GetHandle();
  return ref;
}

GameObject* ObjectRef::Resolve() const {
  GameSpace* space = FindSpace(spaceGuid, Spaces::kEngine);
  return space ? space->GetGameObject(handle) : nullptr;
}

GameObject* ObjectRef::ResolveAlive() const {
  GameSpace* space = FindSpace(spaceGuid, Spaces::kLive);
  GameObject* object = space ? space->GetGameObject(handle) : nullptr;
  return object && object->Alive() ? object : nullptr;
}

ComponentRef ComponentRef::To(const GameComponent* component) {
  ComponentRef ref;
  if (!component) return ref;
  // A component outside any space still keeps its handle here, but the GUID of -1 makes IsSet
  // false.
  ref.spaceGuid = component->GetSpace() ? component->GetSpace()->GUID() : -1;
  ref.handle = component->GetHandle();
  return ref;
}

GameComponent* ComponentRef::Resolve(int kind, Spaces which) const {
  GameSpace* space = FindSpace(spaceGuid, which);
  return space ? space->GetComponentByHandle(handle, kind) : nullptr;
}

}  // namespace Core
