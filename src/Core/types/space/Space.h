#pragma once
// A game space is one independent world of objects: it owns the pools of
// its objects and components, the handle table that names them, a hook
// table and the flags the engine, the systems and the scripts read. The
// engine creates and removes spaces; a level is one or more of them.
//
// Objects and components share the one handle table, so a handle alone does
// not say what it names: resolve it with GetGameObject or
// GetComponentByHandle, which check the kind of record before handing it
// out, never by casting what the table returns.
#include <map>
#include <string>
#include <vector>

#include "Base/reflection/Enum.h"
#include "Core/engine/hooks/Hook.h"
#include "Core/types/generic/Generic.h"
#include "Core/types/handle/HandleTable.h"
#include "Core/types/pool/ObjectPool.h"

namespace Core {
class GameObject;
class GameComponent;
class ComponentCreator;
}  // namespace Core

class GameSpace {
 public:
  static constexpr int kInitialCapacity = 1000;

  GameSpace(void);
  // Destroys every object still in the space, then any component left in
  // its pools, then releases the pools.
  ~GameSpace();
  GameSpace(const GameSpace&) = delete;
  GameSpace& operator=(const GameSpace&) = delete;

  // A new object with no components; null when the space is full.
  Core::GameObject* CreateEmptyObject();
  // A component of that kind, not attached to any object; null when the
  // kind has no creator or the space is full.
  Core::GameComponent* CreateComponent(EComponent kind);
  Core::GameComponent* CreateComponent(int kind);
  // An object made from the named archetype (see Factory).
  Core::GameObject* CreateObjectFromArchetype(const std::string& name);

  // The object a handle names; null when the handle does not resolve or
  // names a component.
  Core::GameObject* GetGameObject(Handle handle) const;
  // The component a handle names, of that kind (any kind for kAnyKind);
  // null when the handle does not resolve, names an object or a component
  // of another kind.
  static constexpr int kAnyKind = -1;
  Core::GameComponent* GetComponentByHandle(Handle handle, int kind = kAnyKind) const;
  // The same, as its class T; null also when the component is not a T.
  template <class T>
  T* GetComponentByHandle(Handle handle, EComponent kind) const {
    return dynamic_cast<T*>(GetComponentByHandle(handle, static_cast<int>(kind)));
  }
  // The object's component of that kind; null when either is missing.
  Core::GameComponent* GetComponents(EComponent kind, Handle object) const;
  // The pool of a component kind (systems walk it element by element).
  ObjectPool* GetComponentPool(EComponent kind);
  ObjectPool* GetComponentPool(int kind);
  // The objects pool, in pool order.
  ObjectPool& GetObjects() { return m_objects; }
  int GetObjectCount() const { return m_objects.Count(); }
  Core::GameObject* GetObjectAt(int index) const;
  // The first object in pool order with exactly this name, or null.
  Core::GameObject* FindObjectByName(const std::string& name) const;
  HandleTable& GetHandles() { return m_handles; }
  const HandleTable& GetHandles() const { return m_handles; }

  // Destroys the dead objects (all objects while the space is being
  // removed).
  void DestroyDeadObjects();
  // Marks every object dead; the next sweep destroys them.
  void Clear();
  // Queues the space for removal at the end of the frame (once).
  void Destroy();

  void SetName(const std::string& name) { m_name = name; }
  const std::string& GetName() const { return m_name; }
  void SetFileName(const std::string& name) { m_fileName = name; }
  const std::string& GetFileName() const { return m_fileName; }
  void SetPaused(bool paused) { m_paused = paused; }
  bool Paused() const { return m_paused; }
  void SetHidden(bool hidden) { m_hidden = hidden; }
  bool Hidden() const { return m_hidden; }
  void SetReady(bool ready) { m_ready = ready; }
  bool Ready() const { return m_ready; }
  void SetRemoving(bool removing) { m_removing = removing; }
  bool Removing() const { return m_removing; }
  bool Valid() const { return m_valid; }
  int GUID() const { return m_guid; }
  // The space with that GUID while it exists (GUIDs are never reused), or
  // null: how records kept across frames find their space again.
  static GameSpace* FromGuid(int guid);
  Core::HookManager& GetHooks() { return m_hooks; }

  // Blocks of the space's file that reading could neither make nor keep
  // (objects the space had no room for), counted by the type they name. A
  // space read without some of its blocks is never written over its file.
  void NoteBlockNotRead(const std::string& type) { ++m_blocksNotRead[type]; }
  const std::map<std::string, int>& BlocksNotRead() const { return m_blocksNotRead; }

  // Text between the objects of the space's file that reading could not
  // make into anything, kept as read so that writing the space back loses
  // none of it: each is written after the object it followed (an invalid
  // handle: before the first), or at the end once that object is gone.
  struct KeptText {
    Handle m_after;
    std::string m_text;  // from its first token to the end of its block
  };
  std::vector<KeptText> m_kept;

  // Pool plumbing for the component creators and the objects.
  // The pool of a kind ready for the creator's class: sized on first use
  // (a kind registered after the space was built); null, with a report,
  // when it holds elements of another size or class.
  ObjectPool* PoolForCreator(int kind, const Core::ComponentCreator* creator);
  // Points every element's handle at its current address.
  void RepointPool(ObjectPool& pool);
  // Releases a component's handle, destroys it in place, frees its element
  // and re-points the element moved into its place. OnRemove is the
  // caller's business.
  void ReleaseComponent(Core::GameComponent* component);
  // Frees an element whose life has ended and re-points the one moved in.
  void FreeAndRepoint(ObjectPool& pool, void* element);

 private:
  Core::HookManager m_hooks;
  std::string m_fileName;
  ObjectPool m_objects;
  ObjectPool m_componentPools[Core::kComponentKinds];
  HandleTable m_handles;
  std::string m_name;
  std::map<std::string, int> m_blocksNotRead;
  int m_nextObjectNumber = 0;
  int m_guid;
  bool m_removing = false;
  bool m_paused = false;
  bool m_hidden = false;
  bool m_valid = true;
  bool m_ready = false;
};
