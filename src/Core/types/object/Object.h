#pragma once
// A game object: a named bag of components, at most one per kind plus any
// number of script proxies, all referred to by handle in the object's space.
// Objects live in their space's objects pool and move when it grows or when
// another object is freed: keep a Handle, not a pointer, across frames.
#include <string>
#include <vector>

#include "Base/reflection/Enum.h"
#include "Core/engine/hooks/Hook.h"
#include "Core/types/generic/Generic.h"

namespace Core {

class GameComponent;

class GameObject : public Generic {
 public:
  GameObject();
  // Copies share the component handles; only the object the space's table
  // names destroys the components.
  GameObject(const GameObject&) = default;
  // Takes the components over and leaves the source without any, so that
  // ending the source's life (a pool relocation) touches nothing.
  GameObject(GameObject&& other) noexcept;
  GameObject& operator=(const GameObject&) = default;
  // Tells every component (OnRemove) before any is destroyed, then destroys
  // them and the proxies, when this object is the one its space names.
  ~GameObject() override;

  // Sets the hooks' owner, then sets each component's owner and initialises
  // it in kind order; proxies follow when the space has a name. A
  // component's Initialize may move or destroy this object: re-resolve it
  // by handle afterwards.
  void Initialize() override;

  // Attaches the component: proxies (kind 23) are appended to the proxy
  // list, any other kind takes its slot. A live component already in that
  // slot is removed first (reported; this may move other components of the
  // kind, the new one included, so re-resolve pointers by handle). A null
  // component does nothing; a component of another space is refused with a
  // report and stays where it was (the object could only resolve its
  // handle in its own space).
  void AddComponent(GameComponent* component);
  // Removes and destroys the component of that kind (proxies excepted).
  void RemoveComponent(EComponent kind);
  void RemoveComponent(int kind);
  GameComponent* GetComponent(EComponent kind) const;
  GameComponent* GetComponent(int kind) const;
  template <class T>
  T* GetComponent(EComponent kind) const {
    return static_cast<T*>(GetComponent(kind));
  }
  GameComponent* GetComponentByName(const std::string& kindName) const;
  // The slot holds a handle (not resolved).
  bool HasComponent(EComponent kind) const;
  // Becomes a copy of the other object (possibly of another space): name,
  // archetype, its kept entries and a fresh copy of each of its
  // components. Existing
  // components are removed first. Not initialised. Removing may run script
  // code that moves this object: re-resolve it by handle afterwards.
  void CopyFrom(const GameObject* other);

  // Marks the object dead; the space's next sweep destroys it.
  void Destroy() { m_alive = false; }
  bool Alive() const { return m_alive; }
  std::string GetName() const { return name; }
  void SetName(const std::string& newName) { name = newName; }
  const std::string& GetArchetype() const { return archetype; }
  int GetGuid() const { return m_guid; }
  Handle GetComponentHandle(int kind) const { return m_components[kind]; }
  const std::vector<Handle>& GetProxies() const { return m_proxies; }
  HookManager& GetHooks() { return m_hooks; }

  int m_guid = 0;
  std::string name;
  std::string archetype;
  HookManager m_hooks;
  bool m_constructed = true;
  bool m_alive = false;
  Handle m_components[kComponentKinds];
  std::vector<Handle> m_proxies;

  // Entries of the object's block in a data file that this program could
  // not make into components or members (a kind without a creator here, an
  // entry it does not know, a member whose value is written as another
  // type), kept as read so that writing the object back loses none of them.
  // Each is written after the component of kind m_after (-1: before the
  // first component), where it stood when read; one read inside that
  // component's block (m_inside) is written back inside it, and goes when
  // the component is removed.
  struct KeptEntry {
    int m_after = -1;
    std::string m_text;  // from its first token to the end of its block
    bool m_inside = false;
  };
  std::vector<KeptEntry> m_kept;

 private:
  // The space's sweep tears an object down before destroying it, so that
  // an object moved by OnRemove is destroyed at its new place.
  friend class ::GameSpace;
  bool IsRegisteredInSpace() const;
  // Tells and destroys the components and proxies (see the destructor).
  void TearDown();
};

// The object's component of that kind when it is a T; null for a null
// object, an empty slot or a component of another class.
template <class T>
T* FindComponent(const GameObject* object, EComponent kind) {
  return object ? dynamic_cast<T*>(object->GetComponent(kind)) : nullptr;
}

}  // namespace Core
