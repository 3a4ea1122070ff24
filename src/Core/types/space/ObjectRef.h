#pragma once
// A reference that outlives the frame: the GUID of a space and a handle in
// it, resolved at every use. Pools move their elements on every destroy and
// growth, and spaces come and go with the levels, so whatever is kept across
// frames (a bullet's target, a joint's bodies, the editor's selection, a
// script's value) is kept as one of these, never as a pointer.
//
// The one rule: every caller says what still counts. A space may be in the
// engine's list or a scratch space of its own, queued for removal or not;
// an object may be dead but not yet swept. Resolve and ResolveAlive, and
// the space rule a caller passes, say which of these answer; a handle whose
// slot was reused, or that names a record of another kind, never does.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Core/types/handle/Handle.h"

class GameSpace;

namespace Core {

class GameObject;
class GameComponent;

// Which spaces a reference finds.
enum class Spaces {
  // Every constructed space (GameSpace::FromGuid), scratch spaces too.
  kAny,
  // The running engine's spaces, those queued for removal too; none when no
  // engine runs.
  kEngine,
  // As kEngine while an engine runs; every constructed space when none does.
  kEngineIfRunning,
  // The running engine's spaces that are not queued for removal.
  kLive,
};

// The space with that GUID under the rule, or null.
GameSpace* FindSpace(int guid, Spaces which);

// A space GUID and a handle, with the key that maps and hashes use. Self is
// the reference type, so that an object's reference never compares equal
// to a component's.
template <class Self>
struct SpaceHandle {
  int spaceGuid = -1;
  Handle handle;

  bool IsSet() const { return spaceGuid >= 0 && handle.IsValid(); }
  uint64_t Key() const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(spaceGuid)) << 32) | handle.GetValue();
  }
  bool operator==(const Self& other) const { return Key() == other.Key(); }
  bool operator!=(const Self& other) const { return Key() != other.Key(); }

  struct Hash {
    size_t operator()(const Self& ref) const { return std::hash<uint64_t>()(ref.Key()); }
  };
};

// An object by identity.
struct ObjectRef : SpaceHandle<ObjectRef> {
  // The reference to an object; the empty reference for null or an object
  // outside any space.
  static ObjectRef To(const GameObject* object);

  // The object in a space of the engine's list (queued for removal or not),
  // dead but not yet swept ones too; null otherwise.
  GameObject* Resolve() const;
  // A living object in a live space (Spaces::kLive); null otherwise.
  GameObject* ResolveAlive() const;
};

// A component by identity.
struct ComponentRef : SpaceHandle<ComponentRef> {
  // The reference to a component; no space GUID for one outside any space.
  static ComponentRef To(const GameComponent* component);

  // The component of that kind (any kind for GameSpace::kAnyKind) in a space
  // the rule finds; null otherwise.
  GameComponent* Resolve(int kind, Spaces which) const;
};

}  // namespace Core
