/*
 * Copies and compares components through their type records instead of code per class. Both
 * operations first require the two sides to share one record, then walk its members by byte
 * offset. Owners are resolved through the space's handle table at each request, since objects can
 * move in their pools.
 */
#include "Core/types/component/GameComponent.h"

#include <cstring>
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"

namespace Core {

namespace {

// The record of a component's class: the factory's record of its kind, or
// the component's own when the factory has none (a factory-less test).
const TypeInfo* RecordOf(const GameComponent* c) {
  // The kind is range-checked before it is used to ask the factory.
  if (g_pFactory && c->m_type >= 0 && c->m_type < kComponentKinds) {
    if (const TypeInfo* info = g_pFactory->GetTypeInfo(c->m_type)) return info;
  }
  return c->m_typeInfo;
}

}  // namespace

bool ReflectedValuesEqual(const TypeInfo* type, const void* a, const void* b) {
  if (!type) return false;
  if (type == GET_TYPE(std::string))
    return *static_cast<const std::string*>(a) == *static_cast<const std::string*>(b);
  if (type == GET_TYPE(std::vector<int>))
    return *static_cast<const std::vector<int>*>(a) == *static_cast<const std::vector<int>*>(b);
  const std::vector<Member>& members = type->GetMembers();
  if (!members.empty()) {
    for (const Member& m : members) {
      if (!ReflectedValuesEqual(m.m_type, static_cast<const char*>(a) + m.m_offset,
                                static_cast<const char*>(b) + m.m_offset))
        return false;
    }
    return true;
  }
  return std::memcmp(a, b, type->GetSize()) == 0;
}

void GameComponent::CopyFrom(const GameComponent* other) {
  if (!other || other == this) return;
  const TypeInfo* mine = RecordOf(this);
  const TypeInfo* theirs = RecordOf(other);
  if (!mine || mine != theirs) return;
  // Offsets count from the start of the object, which is where this points because Generic sits at
  // offset 0.
  for (const Member& m : mine->GetMembers()) {
    if (!m.m_type || !m.m_type->Copy) continue;
    m.m_type->Copy(reinterpret_cast<char*>(this) + m.m_offset,
                   reinterpret_cast<const char*>(other) + m.m_offset);
  }
}

bool GameComponent::Equals(const GameComponent* other) const {
  if (!other) return false;
  const TypeInfo* mine = RecordOf(this);
  const TypeInfo* theirs = RecordOf(other);
  if (!mine || mine != theirs) return false;
  // A record without members makes any two components of that class equal.
  for (const Member& m : mine->GetMembers()) {
    if (!ReflectedValuesEqual(m.m_type, reinterpret_cast<const char*>(this) + m.m_offset,
                              reinterpret_cast<const char*>(other) + m.m_offset))
      return false;
  }
  return true;
}

GameObject* GameComponent::GetOwner() const {
  if (!m_space || !m_owner.IsValid()) return nullptr;
  return m_space->GetGameObject(m_owner);
}

}  // namespace Core
