#pragma once
// The identity of one value the editor changes: the space (by GUID), the
// object (by handle), the component (by kind and handle, so that a
// component removed and added again is another one), and the path of
// member indices from the component's type record down to the value, with
// the type the value must have. Pools move components and objects, and spaces go away,
// so the editor never keeps a value's address across a call: it keeps a
// MemberRef and resolves it at each use. Anything that no longer resolves
// (space removed, object or component destroyed, path or type changed)
// resolves to null, and nothing is written.
#include <cstdint>

#include "Core/types/handle/Handle.h"
#include "Core/types/space/ObjectRef.h"

class TypeInfo;

namespace Core {
class GameObject;
class GameComponent;
}  // namespace Core

namespace Editor {

// The editor keeps objects by identity and resolves them with ResolveAlive:
// an object that is dead, or whose space is queued for removal, is no
// longer there to edit.
using ObjectRef = Core::ObjectRef;

struct MemberRef {
  // Every registered component reaches its editable values within four
  // levels of members.
  static constexpr int kMaxDepth = 4;

  ObjectRef m_owner;
  int m_kind = -1;
  Handle m_component;
  int m_depth = 0;
  uint16_t m_path[kMaxDepth] = {};
  const TypeInfo* m_type = nullptr;

  // The reference to the component of that kind itself (no members yet).
  static MemberRef Component(const Core::GameObject* object, int kind);
  // One level further down: the member at index of the current value. False
  // when the path is full.
  bool Push(int index, const TypeInfo* type);

  // The value's storage, or null when anything on the way no longer
  // resolves or the value's type is not the expected one.
  void* Resolve() const;
  Core::GameObject* ResolveOwner() const { return m_owner.ResolveAlive(); }
};

}  // namespace Editor
