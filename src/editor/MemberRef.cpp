/*
 * Names a member by its owner object, the kind and handle of a component, and a path of member
 * indexes, so that the address is worked out when it is needed. Component starts a reference, Push
 * lengthens its path, and Resolve walks that path afresh through the type information.
 */
#include "editor/internal/MemberRef.h"

#include "Base/reflection/Reflection.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"

namespace Editor {

MemberRef MemberRef::Component(const Core::GameObject* object, int kind) {
  MemberRef ref;
  ref.m_owner = ObjectRef::To(object);
  ref.m_kind = kind;
  if (Core::GameComponent* component = object ? object->GetComponent(kind) : nullptr) {
    ref.m_component = component->m_handle;
    ref.m_type = component->m_typeInfo;
  }
  return ref;
}

bool MemberRef::Push(int index, const TypeInfo* type) {
  if (m_depth >= kMaxDepth || index < 0 || index > 0xFFFF) return false;
  m_path[m_depth++] = static_cast<uint16_t>(index);
  m_type = type;
  return true;
}

void* MemberRef::Resolve() const {
  Core::GameObject* object = ResolveOwner();
  Core::GameComponent* component = object ? object->GetComponent(m_kind) : nullptr;
  // A different component may now sit under the same kind; the handle tells it from the recorded
  // one.
  if (!component || component->m_handle != m_component || !component->m_typeInfo) return nullptr;
  const TypeInfo* type = component->m_typeInfo;
  char* address = reinterpret_cast<char*>(component);
  for (int level = 0; level < m_depth; ++level) {
    const std::vector<Member>& members = type->GetMembers();
    if (m_path[level] >= members.size()) return nullptr;
    const Member& member = members[m_path[level]];
    address += member.m_offset;
    type = member.m_type;
    if (!type) return nullptr;
  }
  return type == m_type ? address : nullptr;
}

}  // namespace Editor
