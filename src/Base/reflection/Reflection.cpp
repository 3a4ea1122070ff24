/*
 * Implements the type records, the registry that finds them by name, and the typed references that
 * pass through them to text. Variable forwards to its record, which runs the type's own hook or
 * falls back to the serializer's generic routine.
 */
#include "Base/reflection/Reflection.h"

#include "Base/serialization/Serializer.h"

// The storage operations stay null until SetOperations runs, so a record must be registered before
// they are called.
TypeInfo::TypeInfo()
    : New(nullptr),
      Copy(nullptr),
      Delete(nullptr),
      NewCopy(nullptr),
      PlacementNew(nullptr),
      PlacementDelete(nullptr),
      PlacementCopy(nullptr),
      m_serialize(nullptr),
      m_deserialize(nullptr),
      m_size(0),
      m_isPOD(false) {}

void TypeInfo::Init(const char* name, unsigned int size) {
  // Cleared first so that registering a type again does not append to the old name. "unsigned int"
  // is kept as "unsignedint".
  m_name.clear();
  for (const char* c = name; c && *c; ++c)
    if (*c != ' ') m_name.push_back(*c);
  m_size = size;
}

void TypeInfo::AddMember(const TypeInfo* type, const char* name, unsigned int offset, bool flag) {
  m_members.push_back(Member{name, offset, type, flag});
}

const Member* TypeInfo::GetMember(const char* name) const {
  if (!name) return nullptr;
  for (const Member& member : m_members)
    if (std::strcmp(member.m_name, name) == 0) return &member;
  return nullptr;
}

void TypeInfo::Serialize(File* file, Variable value) const {
  // Lives until the function returns, so it spans the hook as well as the generic path.
  Serializer::Scope scope;
  if (m_serialize)
    m_serialize(file, value);
  else
    Serializer::Instance().Serialize(file, value);
}

void TypeInfo::Deserialize(File* file, Variable value) const {
  Serializer::Scope scope;
  if (m_deserialize)
    m_deserialize(file, value);
  else
    Serializer::Instance().Deserialize(file, value);
}

TypeRegistry& TypeRegistry::Instance() {
  static TypeRegistry registry;
  return registry;
}

TypeInfo* TypeRegistry::GetType(const char* name) const {
  if (!name) return nullptr;
  auto it = m_types.find(name);
  return it == m_types.end() ? nullptr : it->second;
}

void Variable::Serialize(File* file) const {
  // A default-constructed Variable has no record and writes nothing.
  if (m_info) m_info->Serialize(file, *this);
}

void Variable::Deserialize(File* file) const {
  if (m_info) m_info->Deserialize(file, *this);
}

namespace reflection_detail {

void ReportUnsupported(const char* operation) {
  ReportAssert("supported", __FILE__, __LINE__, "%s is not supported by this type", operation);
}

}  // namespace reflection_detail
