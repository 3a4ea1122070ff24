/*
 * Turns an object pointer into a space GUID plus a handle, and back again by searching the
 * engine's spaces and then that space's handle table. Nothing but these two values is kept, so
 * each Resolve looks the object up afresh.
 */
#include "gamelogic/ObjectRef.h"

#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"

namespace GameLogic {

ObjectRef ObjectRef::To(const Core::GameObject* object) {
  ObjectRef ref;
  // A null object, or one outside a space, gives the default reference.
  if (!object || !object->GetSpace()) return ref;
  ref.spaceGuid = object->GetSpace()->GUID();
  ref.handle = object->GetHandle();
  return ref;
}

GameSpace* ObjectRef::ResolveSpace() const {
  if (spaceGuid < 0 || !g_pEngine) return nullptr;
  for (GameSpace* space : g_pEngine->GetGameSpaces())
    if (space->GUID() == spaceGuid) return space;
  return nullptr;
}

Core::GameObject* ObjectRef::Resolve() const {
  if (!handle.IsValid()) return nullptr;
  GameSpace* space = ResolveSpace();
  if (!space) return nullptr;
  // Objects and components share the space's handle table: a handle that
  // names a component is no object.
  auto* element = static_cast<Core::Generic*>(space->GetHandles().Get(handle));
  if (!element || element->GetGenericType() != EGenerics::GameObject) return nullptr;
  return static_cast<Core::GameObject*>(element);
}

}  // namespace GameLogic
