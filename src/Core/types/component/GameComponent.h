#pragma once
// The base of every component. A component lives in its kind's pool in a
// space, is attached to one object (its owner handle) and carries its kind
// and the type record of its class, which drive copying, comparing and the
// data files.
//
// Pools relocate components by move-construction followed by destruction of
// the source, so a component's destructor must only release what the
// component owns. Effects on the rest of the engine (leaving physics,
// telling scripts) belong in OnRemove, which always runs once before the
// component is destroyed. Never keep a raw pointer to a component across
// frames: keep its handle.
#include "Core/types/generic/Generic.h"

class TypeInfo;
struct lua_State;

namespace Core {

class GameObject;

class GameComponent : public Generic {
 public:
  GameComponent() : Generic(EGenerics::GameComponent) {}
  // Copy construction copies every field, identity included (the pools and
  // the type records use it); assignment copies the registered members only.
  GameComponent(const GameComponent&) = default;
  GameComponent(GameComponent&&) = default;
  GameComponent& operator=(const GameComponent& other) {
    CopyFrom(&other);
    return *this;
  }
  ~GameComponent() override = default;

  // Copies every registered member of the other component's class into
  // this one; nothing when the two are of different kinds.
  virtual void CopyFrom(const GameComponent* other);
  // True when both are of one kind and every registered member holds an
  // equal value (strings and containers by content, nested values member by
  // member).
  virtual bool Equals(const GameComponent* other) const;
  // Pushes the component for scripts; the base pushes nothing.
  virtual void PushToLua(lua_State* L) {}
  // Called once before the component is destroyed.
  virtual void OnRemove() {}

  // The owning object, resolved in the component's space; null when none.
  GameObject* GetOwner() const;
  Handle GetOwnerHandle() const { return m_owner; }
  int GetType() const { return m_type; }
  const TypeInfo* GetTypeInfo() const { return m_typeInfo; }

  Handle m_owner;
  int m_type = 0;                        // the EComponent value of the class
  const TypeInfo* m_typeInfo = nullptr;  // the record of the class
  bool m_removed = false;                // OnRemove has run
};

// True when two values of one type are equal: strings and int vectors by
// content, types with members member by member, anything else byte for byte.
bool ReflectedValuesEqual(const TypeInfo* type, const void* a, const void* b);

}  // namespace Core
