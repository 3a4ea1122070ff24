#pragma once
// Run-time description of the engine's own types.
//
// Every reflected type has one TypeInfo record (a function-local static
// reached with GET_TYPE(T)) that knows its name, size, the seven storage
// operations, optional text hooks and the ordered list of its members. The
// TypeRegistry finds a record by its blank-free name. A Variable is a typed
// reference {data, record} passed by value.
//
// Registering a type (see Base/registration/Registration.h for where):
//   REGISTER_TYPE(float4);                          // class operation set
//   ADD_MEMBER(float4, x); ...                      // in writing order
//   REGISTER_POD_TYPE(int)->SetSerialize(...);      // POD operation set
//   REGISTER_TYPE_NAMED(Core::Transform, "Transform", false);
//   ADD_MEMBER(Core::Transform, m_position);
//   REGISTER_POINTER_TYPE(Core::Transform, "Transform");  // "Transform*"
// Registration code needs access to the fields it names (make it a friend or
// keep the fields public).
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Base/util/debug/ReportAssert.h"

class File;
class TypeInfo;
class Variable;

// Writer and reader hooks of a type.
using SerializeFn = void (*)(File* file, Variable value);

// One reflected data member of a type.
struct Member {
  const char* m_name;        // static literal; also the key in data files
  unsigned int m_offset;     // byte offset inside the owner
  const TypeInfo* m_type;
  bool m_flag;               // stored, read by nothing
};

class TypeInfo {
 public:
  TypeInfo();
  TypeInfo(const TypeInfo&) = delete;
  TypeInfo& operator=(const TypeInfo&) = delete;

  // Stores the name with every blank (code 32) removed, and the size.
  void Init(const char* name, unsigned int size);
  void AddMember(const TypeInfo* type, const char* name, unsigned int offset, bool flag);
  // First member with exactly this name, or null.
  const Member* GetMember(const char* name) const;
  const std::vector<Member>& GetMembers() const { return m_members; }

  void SetSerialize(SerializeFn hook) { m_serialize = hook; }
  void SetDeserialize(SerializeFn hook) { m_deserialize = hook; }
  SerializeFn GetSerialize() const { return m_serialize; }
  SerializeFn GetDeserialize() const { return m_deserialize; }
  // The hook when set, else the serializer's generic object writer/reader.
  void Serialize(File* file, Variable value) const;
  void Deserialize(File* file, Variable value) const;

  const std::string& GetName() const { return m_name; }
  unsigned int GetSize() const { return m_size; }
  bool IsPOD() const { return m_isPOD; }
  const char* GetLuaMetatable() const { return m_luaMetatable.c_str(); }

  // Fills the storage operations for T from the POD or the class set.
  template <class T>
  void SetOperations(bool pod);

  // Storage operations, called as info->New(), info->Copy(dst, src), ...
  // Heap values come from malloc and go back with free: a value made by New
  // or NewCopy is destroyed only by Delete.
  void* (*New)();
  void (*Copy)(void* dest, const void* source);
  void (*Delete)(void* value);
  void* (*NewCopy)(void** out, const void* source);
  void (*PlacementNew)(void* place);
  void (*PlacementDelete)(void* value);
  void (*PlacementCopy)(void* dest, const void* source);

 private:
  friend class TypeRegistry;

  SerializeFn m_serialize;
  SerializeFn m_deserialize;
  unsigned int m_size;
  std::string m_name;
  std::vector<Member> m_members;
  std::string m_luaMetatable;
  bool m_isPOD;
};

// The process-wide map from blank-free type name to record.
class TypeRegistry {
 public:
  static TypeRegistry& Instance();

  // Initialises T's record (name, size, POD flag and operation set, script
  // metatable name) and enters it under its name; a later registration
  // under the same name replaces the entry. Members and hooks come after.
  template <class T>
  TypeInfo* RegisterType(unsigned int size, const char* name, const char* luaMetatable, bool pod);

  // The record stored under exactly this name, or null. The name is not
  // normalised: pass it without blanks.
  TypeInfo* GetType(const char* name) const;

 private:
  TypeRegistry() = default;
  std::unordered_map<std::string, TypeInfo*> m_types;
};

// T's record, constructed empty on first use; never consults the map.
template <class T>
TypeInfo* GetTypeRecord() {
  TypeRegistry::Instance();
  static TypeInfo info;
  return &info;
}

#define GET_TYPE(...) (::GetTypeRecord<std::remove_cv_t<std::remove_reference_t<__VA_ARGS__>>>())

// A typed reference: the address of a value and its record. Does not own.
class Variable {
 public:
  Variable() : m_data(nullptr), m_info(nullptr) {}
  Variable(const TypeInfo* info, void* data) : m_data(data), m_info(info) {}
  template <class T>
  Variable(T* value)
      : m_data(const_cast<std::remove_cv_t<T>*>(value)), m_info(GET_TYPE(T)) {}
  Variable(const Variable&) = default;
  Variable& operator=(const Variable&) = default;

  const TypeInfo* GetTypeInfo() const { return m_info; }
  void* GetData() const { return m_data; }
  template <class T>
  T& GetValue() const { return *static_cast<T*>(m_data); }

  void Serialize(File* file) const;
  void Deserialize(File* file) const;

 private:
  void* m_data;
  const TypeInfo* m_info;
};

// ---------------------------------------------------------------------------
// Storage operation sets.

namespace reflection_detail {

void ReportUnsupported(const char* operation);

template <class T>
struct PodOps {
  static void* New() { return std::malloc(sizeof(T)); }
  static void Copy(void* d, const void* s) { std::memcpy(d, s, sizeof(T)); }
  static void Delete(void* p) { std::free(p); }
  static void* NewCopy(void** out, const void* s) {
    void* p = std::malloc(sizeof(T));
    if (p) std::memcpy(p, s, sizeof(T));
    if (out) *out = p;
    return p;
  }
  static void PlacementNew(void*) {}
  static void PlacementDelete(void*) {}
};

// Operations a class lacks (an abstract base, a type without copies) report
// instead of failing to compile.
template <class T>
struct ClassOps {
  static void* New() {
    if constexpr (std::is_default_constructible_v<T>) {
      void* p = std::malloc(sizeof(T));
      if (p) new (p) T();
      return p;
    } else {
      ReportUnsupported("New");
      return nullptr;
    }
  }
  static void Copy(void* d, const void* s) {
    if constexpr (std::is_copy_assignable_v<T>) {
      *static_cast<T*>(d) = *static_cast<const T*>(s);
    } else {
      ReportUnsupported("Copy");
    }
  }
  static void Delete(void* p) {
    if (!p) return;
    if constexpr (!std::is_trivially_destructible_v<T>) static_cast<T*>(p)->~T();
    std::free(p);
  }
  static void* NewCopy(void** out, const void* s) {
    void* p = nullptr;
    if constexpr (std::is_copy_constructible_v<T>) {
      p = std::malloc(sizeof(T));
      if (p) new (p) T(*static_cast<const T*>(s));
    } else {
      ReportUnsupported("NewCopy");
    }
    if (out) *out = p;
    return p;
  }
  static void PlacementNew(void* p) {
    if constexpr (std::is_default_constructible_v<T>) {
      if (p) new (p) T();
    } else {
      ReportUnsupported("PlacementNew");
    }
  }
  static void PlacementDelete(void* p) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      if (p) static_cast<T*>(p)->~T();
    }
  }
  static void PlacementCopy(void* d, const void* s) {
    if constexpr (std::is_copy_constructible_v<T>) {
      if (d) new (d) T(*static_cast<const T*>(s));
    } else {
      ReportUnsupported("PlacementCopy");
    }
  }
};

}  // namespace reflection_detail

template <class T>
void TypeInfo::SetOperations(bool pod) {
  if (pod) {
    using Ops = reflection_detail::PodOps<T>;
    New = &Ops::New;
    Copy = &Ops::Copy;
    Delete = &Ops::Delete;
    NewCopy = &Ops::NewCopy;
    PlacementNew = &Ops::PlacementNew;
    PlacementDelete = &Ops::PlacementDelete;
    PlacementCopy = &Ops::Copy;
  } else {
    using Ops = reflection_detail::ClassOps<T>;
    New = &Ops::New;
    Copy = &Ops::Copy;
    Delete = &Ops::Delete;
    NewCopy = &Ops::NewCopy;
    PlacementNew = &Ops::PlacementNew;
    PlacementDelete = &Ops::PlacementDelete;
    PlacementCopy = &Ops::PlacementCopy;
  }
}

template <class T>
TypeInfo* TypeRegistry::RegisterType(unsigned int size, const char* name, const char* luaMetatable,
                                     bool pod) {
  TypeInfo* info = GET_TYPE(T);
  info->Init(name, size);
  info->m_isPOD = pod;
  info->SetOperations<T>(pod);
  info->m_luaMetatable = luaMetatable ? luaMetatable : "";
  m_types[info->m_name] = info;
  return info;
}

// ---------------------------------------------------------------------------
// Registration helpers. The name is written with its blanks ("unsigned int");
// the record keeps it without them. The script metatable name is
// "__" + name + "_MT"; a pointer type takes its pointee's.

#define REGISTER_TYPE_NAMED(T, name, pod) \
  (::TypeRegistry::Instance().RegisterType<T>(sizeof(T), name, "__" name "_MT", pod))
#define REGISTER_TYPE(T) REGISTER_TYPE_NAMED(T, #T, false)
#define REGISTER_POD_TYPE(T) REGISTER_TYPE_NAMED(T, #T, true)
#define REGISTER_POINTER_TYPE(T, name)                                          \
  (::TypeRegistry::Instance().RegisterType<T*>(sizeof(T*), name "*",           \
                                               GET_TYPE(T)->GetLuaMetatable(), true))

// Byte offset of a field; classes with virtual functions are not standard
// layout, which the compiler supports here without a problem.
#define VT_OFFSETOF(T, field)                                                  \
  ([]() -> unsigned int {                                                      \
    _Pragma("GCC diagnostic push")                                             \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")                  \
    return static_cast<unsigned int>(offsetof(T, field));                      \
    _Pragma("GCC diagnostic pop")                                              \
  }())

// Adds the field as a member named after it, typed by its declared type or
// by the given registered type.
#define ADD_MEMBER_TYPED(T, field, MemberType) \
  (GET_TYPE(T)->AddMember(GET_TYPE(MemberType), #field, VT_OFFSETOF(T, field), true))
#define ADD_MEMBER(T, field) ADD_MEMBER_TYPED(T, field, decltype(T::field))
