#pragma once
// A reference to a game object that outlives the frame: the GUID of the
// object's space and the object's handle in it, resolved through the
// engine's space list at every use. Pools move their objects when they grow
// and when one is freed, and spaces come and go with the levels, so nothing
// the game logic keeps across frames (the bullets' shooter and target, the
// record of where bullets stuck) may hold an object pointer instead.
//
// A reference whose space or object is gone resolves to null, and stays
// null: handles carry a generation, so a slot reused by another object
// never answers to an old reference.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Core/types/handle/Handle.h"

class GameSpace;

namespace Core {
class GameObject;
}

namespace GameLogic {

struct ObjectRef {
  int spaceGuid = -1;
  Handle handle;

  // The reference to an object; the empty reference for null or an object
  // outside any space.
  static ObjectRef To(const Core::GameObject* object);

  // The object now, or null when its space or the object is gone.
  Core::GameObject* Resolve() const;
  // The space now, or null when it is gone.
  GameSpace* ResolveSpace() const;

  bool IsSet() const { return spaceGuid >= 0 && handle.IsValid(); }
  uint64_t Key() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(spaceGuid)) << 32) | handle.GetValue();
  }
  bool operator==(const ObjectRef& other) const { return Key() == other.Key(); }
  bool operator!=(const ObjectRef& other) const { return !(*this == other); }

  struct Hash {
    size_t operator()(const ObjectRef& ref) const { return std::hash<uint64_t>()(ref.Key()); }
  };
};

}  // namespace GameLogic
