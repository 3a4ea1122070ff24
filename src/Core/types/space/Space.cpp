/*
 * Creates, finds, sweeps and frees the objects and components of a space. Both live in packed
 * pools whose elements change address, so one handle table maps handles to current addresses and
 * is updated after elements move. Objects die in two stages: they are marked dead, and
 * DestroyDeadObjects later tears them down and frees their slots. OnRemove may change the pools,
 * so the loops that lead to it hold handles and resolve them again.
 */
#include "Core/types/space/Space.h"

#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"

using Core::GameComponent;
using Core::GameObject;
using Core::Generic;

namespace {

int s_spaceCounter = 0;

// Every space alive in the process by GUID, the engine's and the scratch
// spaces alike.
std::unordered_map<int, GameSpace*>& LiveSpaces() {
  static std::unordered_map<int, GameSpace*> spaces;
  return spaces;
}

void RelocateObject(void* dst, void* src) {
  GameObject* from = static_cast<GameObject*>(src);
  new (dst) GameObject(std::move(*from));
  from->~GameObject();  // the moved-from object owns nothing any more
}

}  // namespace

GameSpace::GameSpace(void) : m_guid(s_spaceCounter++) {
  LiveSpaces()[m_guid] = this;
  m_hooks.SetOwner(this);
  m_objects.Init(static_cast<int>(sizeof(GameObject)), kInitialCapacity, &RelocateObject);
  if (g_pFactory) {
    for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
      const Core::ComponentCreator* creator = g_pFactory->GetCreator(kind);
      if (creator)
        m_componentPools[kind].Reset(creator->m_size, kInitialCapacity, creator->m_relocate);
    }
  }
}

GameSpace::~GameSpace() {
  // Objects first (each tells and destroys its components), then anything
  // created but never attached.
  m_removing = true;
  DestroyDeadObjects();
  for (ObjectPool& pool : m_componentPools) {
    // OnRemove may create or free components of the kind, moving the
    // others: tell each by handle, then destroy whatever the pool holds.
    std::vector<Handle> left;
    for (int i = 0; i < pool.Count(); ++i)
      left.push_back(static_cast<GameComponent*>(pool.Get(i))->m_handle);
    for (Handle h : left) {
      GameComponent* c = GetComponentByHandle(h);
      // An earlier OnRemove may have freed this component, so the handle can fail to resolve.
      // m_removed is set before the call so that a component already told is not told again.
      if (c && !c->m_removed) {
        c->m_removed = true;
        c->OnRemove();
      }
    }
    // Walks the pool afresh instead of the handles collected above, so that components of this
    // kind added by OnRemove are destroyed too.
    for (int i = 0; i < pool.Count(); ++i)
      static_cast<GameComponent*>(pool.Get(i))->~GameComponent();
    pool.Release();
  }
  m_objects.Release();
  // Erased last, so that code run by OnRemove can still find this space by its GUID.
  LiveSpaces().erase(m_guid);
}

GameSpace* GameSpace::FromGuid(int guid) {
  auto it = LiveSpaces().find(guid);
  return it == LiveSpaces().end() ? nullptr : it->second;
}

GameObject* GameSpace::CreateEmptyObject() {
  void* place = m_objects.Allocate();
  if (!place) return nullptr;
  auto* object = new (place) GameObject();
  Handle handle = m_handles.Add(object);
  // An object without a handle could not be referred to, so its slot is given back. Allocate may
  // already have grown the pool, so the other objects are re-pointed on this path too.
  if (!handle.IsValid()) {
    object->~GameObject();
    m_objects.Free(place);
    if (m_objects.Moved()) RepointPool(m_objects);
    return nullptr;
  }
  object->m_handle = handle;
  object->m_space = this;
  object->m_guid = m_nextObjectNumber++;
  object->m_alive = true;
  // The object's m_handle must be set before this point, because RepointPool reads it from every
  // element, the new one included.
  if (m_objects.Moved()) {
    RepointPool(m_objects);
    object = GetGameObject(handle);
  }
  return object;
}

GameComponent* GameSpace::CreateComponent(EComponent kind) {
  return CreateComponent(static_cast<int>(kind));
}

GameComponent* GameSpace::CreateComponent(int kind) {
  if (!g_pFactory) return nullptr;
  Core::ComponentCreator* creator = g_pFactory->GetCreator(kind);
  return creator ? creator->CreateInSpace(this) : nullptr;
}

GameObject* GameSpace::CreateObjectFromArchetype(const std::string& name) {
  return g_pFactory ? g_pFactory->CreateObjectFromArchetype(this, name) : nullptr;
}

GameObject* GameSpace::GetGameObject(Handle handle) const {
  auto* record = static_cast<Generic*>(m_handles.Get(handle));
  if (!record || record->GetGenericType() != EGenerics::GameObject) return nullptr;
  return static_cast<GameObject*>(record);
}

GameComponent* GameSpace::GetComponentByHandle(Handle handle, int kind) const {
  auto* record = static_cast<Generic*>(m_handles.Get(handle));
  if (!record || record->GetGenericType() != EGenerics::GameComponent) return nullptr;
  auto* component = static_cast<GameComponent*>(record);
  return kind == kAnyKind || component->m_type == kind ? component : nullptr;
}

GameComponent* GameSpace::GetComponents(EComponent kind, Handle object) const {
  GameObject* o = GetGameObject(object);
  return o ? o->GetComponent(kind) : nullptr;
}

ObjectPool* GameSpace::GetComponentPool(EComponent kind) {
  return GetComponentPool(static_cast<int>(kind));
}

ObjectPool* GameSpace::GetComponentPool(int kind) {
  if (kind < 0 || kind >= Core::kComponentKinds) return nullptr;
  return &m_componentPools[kind];
}

GameObject* GameSpace::GetObjectAt(int index) const {
  if (index < 0 || index >= m_objects.Count()) return nullptr;
  return static_cast<GameObject*>(m_objects.Get(index));
}

GameObject* GameSpace::FindObjectByName(const std::string& name) const {
  for (int i = 0; i < m_objects.Count(); ++i) {
    auto* o = static_cast<GameObject*>(m_objects.Get(i));
    if (o->name == name) return o;
  }
  return nullptr;
}

void GameSpace::DestroyDeadObjects() {
  // Collect first: each destruction moves another object into the hole.
  std::vector<Handle> dead;
  for (int i = 0; i < m_objects.Count(); ++i) {
    auto* o = static_cast<GameObject*>(m_objects.Get(i));
    if (m_removing || !o->m_alive) dead.push_back(o->m_handle);
  }
  for (Handle h : dead) {
    GameObject* o = GetGameObject(h);
    // A cleared m_constructed means the object is already being torn down, so a sweep started from
    // inside an OnRemove leaves it to the outer one.
    if (!o || !o->m_constructed) continue;
    o->m_constructed = false;
    // The components' OnRemove may create objects and move o: tear down
    // first, then destroy the object wherever it now is.
    o->TearDown();
    o = GetGameObject(h);
    if (!o) continue;
    o->~GameObject();
    m_handles.Remove(h);
    FreeAndRepoint(m_objects, o);
  }
}

// Nothing is freed or moved here, so pool order and handles stay as they are until the sweep.
void GameSpace::Clear() {
  for (int i = 0; i < m_objects.Count(); ++i)
    static_cast<GameObject*>(m_objects.Get(i))->m_alive = false;
}

void GameSpace::Destroy() {
  if (m_valid && g_pEngine) g_pEngine->QueueSpaceForRemoval(this);
  m_valid = false;
}

ObjectPool* GameSpace::PoolForCreator(int kind, const Core::ComponentCreator* creator) {
  if (kind < 0 || kind >= Core::kComponentKinds || !creator) return nullptr;
  ObjectPool& pool = m_componentPools[kind];
  // Two classes can have the same size, so the relocation function is compared as well.
  if (pool.HasBlock() && pool.ElementSize() == creator->m_size &&
      pool.GetRelocate() == creator->m_relocate)
    return &pool;
  // An empty pool may change class, as there is nothing to lose. One still holding 64-byte
  // elements refuses a creator of 80 bytes, because one block has a single stride.
  if (pool.Count() == 0) {
    pool.Reset(creator->m_size, kInitialCapacity, creator->m_relocate);
    return pool.HasBlock() ? &pool : nullptr;
  }
  REPORT("The %s pool of space \"%s\" holds elements of another class (%d bytes, creator %d); no component made.",
         EComponentEnum().GetName(kind).c_str(), m_name.c_str(), pool.ElementSize(),
         creator->m_size);
  return nullptr;
}

// Needed after growth, when every element has a new address. Clearing Moved keeps the next
// creation from repeating the whole walk.
void GameSpace::RepointPool(ObjectPool& pool) {
  for (int i = 0; i < pool.Count(); ++i) {
    auto* g = static_cast<Generic*>(pool.Get(i));
    m_handles.Update(g, g->m_handle);
  }
  pool.ClearMoved();
}

void GameSpace::FreeAndRepoint(ObjectPool& pool, void* element) {
  void* moved = pool.Free(element);
  // With 5 elements, freeing index 4 returns index 4 while Count is now 4: nothing moved, so no
  // handle is touched. Freeing index 1 returns index 1, which now holds the former last element,
  // and its handle gets that address.
  if (moved && pool.IndexOf(moved) < pool.Count()) {
    auto* g = static_cast<Generic*>(moved);
    m_handles.Update(g, g->m_handle);
  }
}

void GameSpace::ReleaseComponent(GameComponent* component) {
  if (!component) return;
  // The kind and the handle are read while the component is alive; after its destructor only the
  // address is used, to find the slot to free.
  ObjectPool* pool = GetComponentPool(component->m_type);
  m_handles.Remove(component->m_handle);
  component->~GameComponent();
  if (pool) FreeAndRepoint(*pool, component);
}
