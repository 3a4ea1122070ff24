#include "Core/types/object/Object.h"

#include <algorithm>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/space/Space.h"

namespace Core {

namespace {
constexpr int kProxy = static_cast<int>(EComponent::LuaProxy);
constexpr int kLuaComponent = static_cast<int>(EComponent::LuaComponent);
// Runs the component's OnRemove once and finds it again: OnRemove may run
// script code that creates or frees components of the same kind, moving
// this one inside its pool. Null when it no longer resolves.
GameComponent* TellRemoved(GameComponent* c) {
  GameSpace* space = c->m_space;
  const Handle handle = c->m_handle;
  const int kind = c->m_type;
  c->m_removed = true;
  c->OnRemove();
  return space ? space->GetComponentByHandle(handle, kind) : nullptr;
}

// Where an object is after a call that may have run script code: a pooled
// object is found again by its handle (null when it was destroyed); one
// outside any pool (a test's or a tool's local object) never moves.
GameObject* FindAgain(GameSpace* space, Handle self, bool pooled, GameObject* unpooled) {
  if (!pooled) return unpooled;
  return space ? space->GetGameObject(self) : nullptr;
}

}  // namespace

GameObject::GameObject() : Generic(EGenerics::GameObject) {}

GameObject::GameObject(GameObject&& other) noexcept
    : Generic(other),
      m_guid(other.m_guid),
      name(std::move(other.name)),
      archetype(std::move(other.archetype)),
      m_hooks(std::move(other.m_hooks)),
      m_constructed(other.m_constructed),
      m_alive(other.m_alive),
      m_proxies(std::move(other.m_proxies)),
      m_kept(std::move(other.m_kept)) {
  for (int i = 0; i < kComponentKinds; ++i) {
    m_components[i] = other.m_components[i];
    other.m_components[i] = INVALID_HANDLE;
  }
  other.m_proxies.clear();
}

GameObject::~GameObject() {
  if (IsRegisteredInSpace()) TearDown();
}

bool GameObject::IsRegisteredInSpace() const {
  return m_space && m_space->GetGameObject(m_handle) == this;
}

void GameObject::TearDown() {
  // OnRemove may run script code that creates objects and so moves this one
  // to a new place in its pool: after each call the object is found again
  // by its handle, never through this.
  GameSpace* const space = m_space;
  const Handle self = m_handle;
  GameObject* object = this;
  // Every component hears of the removal before any is destroyed.
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kProxy) continue;
    if (GameComponent* c = object->GetComponent(kind)) {
      c->m_removed = true;  // before the call: OnRemove may move c
      c->OnRemove();
      if (!(object = space->GetGameObject(self))) return;
    }
  }
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kProxy || kind == kLuaComponent) continue;
    if (GameComponent* c = object->GetComponent(kind)) {
      if (!c->m_removed) {
        c = TellRemoved(c);
        if (!(object = space->GetGameObject(self))) return;
      }
      if (c) space->ReleaseComponent(c);
      object->m_components[kind] = INVALID_HANDLE;
    }
  }
  // By index: a proxy's OnRemove may attach further proxies.
  for (size_t i = 0; i < object->m_proxies.size(); ++i) {
    GameComponent* proxy = space->GetComponentByHandle(object->m_proxies[i], kProxy);
    if (proxy && !proxy->m_removed) {
      proxy = TellRemoved(proxy);
      if (!(object = space->GetGameObject(self))) return;
    }
    if (proxy) space->ReleaseComponent(proxy);
  }
  object->m_proxies.clear();
  object->m_hooks.Clear();
}

void GameObject::Initialize() {
  // A component's Initialize may run script code that creates objects and
  // so moves this one in its pool: after each call the object is found
  // again by its handle, never through this.
  GameSpace* const space = m_space;
  const Handle self = m_handle;
  const bool pooled = space && space->GetGameObject(self) == this;
  GameObject* object = this;
  object->m_hooks.SetOwner(space);
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kProxy) continue;
    if (GameComponent* c = object->GetComponent(kind)) {
      c->m_owner = self;
      c->Initialize();
      if (!(object = FindAgain(space, self, pooled, this))) return;
    }
  }
  if (space && !space->GetName().empty()) {
    // Copy: a proxy's Initialize may attach further proxies.
    const std::vector<Handle> proxies = object->m_proxies;
    for (Handle h : proxies) {
      if (GameComponent* proxy = space->GetComponentByHandle(h, kProxy)) {
        proxy->m_owner = self;
        proxy->Initialize();
      }
    }
  }
}

void GameObject::AddComponent(GameComponent* component) {
  if (!component) return;
  const int kind = component->m_type;
  if (kind < 0 || kind >= kComponentKinds) {
    REPORT("A component of unknown kind %d cannot be attached.", kind);
    return;
  }
  // The object keeps only the component's handle and resolves it in its
  // own space's table, where a handle of another space names something
  // else (or nothing).
  if (component->m_space != m_space) {
    REPORT("A %s component of space \"%s\" cannot be attached to object \"%s\" of space \"%s\"; it stays where it was.",
           EComponentEnum().GetName(kind).c_str(),
           component->m_space ? component->m_space->GetName().c_str() : "(none)", name.c_str(),
           m_space ? m_space->GetName().c_str() : "(none)");
    return;
  }
  if (kind == kProxy) {
    component->m_owner = m_handle;
    m_proxies.push_back(component->m_handle);
    return;
  }
  GameComponent* existing = GetComponent(kind);
  if (existing && existing != component) {
    REPORT("Object \"%s\" already has a %s component; the old one is removed.", name.c_str(),
           EComponentEnum().GetName(kind).c_str());
    // Removing may move the new component inside its pool, and this object
    // too (OnRemove may run script code): find both again.
    GameSpace* space = m_space;
    const Handle added = component->m_handle;
    const Handle self = m_handle;
    const bool pooled = space && space->GetGameObject(self) == this;
    RemoveComponent(kind);
    component = space ? space->GetComponentByHandle(added, kind) : nullptr;
    GameObject* object = FindAgain(space, self, pooled, this);
    if (!component || !object) return;
    component->m_owner = object->m_handle;
    object->m_components[kind] = component->m_handle;
    return;
  }
  component->m_owner = m_handle;
  m_components[kind] = component->m_handle;
}

void GameObject::RemoveComponent(EComponent kind) { RemoveComponent(static_cast<int>(kind)); }

void GameObject::RemoveComponent(int kind) {
  if (kind < 0 || kind >= kComponentKinds || kind == kProxy) return;
  GameComponent* c = GetComponent(kind);
  if (!c) return;
  // OnRemove may move this object too (a script creating objects): a pooled
  // object is found again by its handle afterwards.
  GameSpace* space = m_space;
  const Handle self = m_handle;
  const bool pooled = space->GetGameObject(self) == this;
  if (!c->m_removed) c = TellRemoved(c);
  if (c) space->ReleaseComponent(c);
  if (GameObject* object = FindAgain(space, self, pooled, this)) {
    object->m_components[kind] = INVALID_HANDLE;
    // What was kept inside the component's block went with it.
    auto& kept = object->m_kept;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [kind](const KeptEntry& e) { return e.m_inside && e.m_after == kind; }),
               kept.end());
  }
}

GameComponent* GameObject::GetComponent(EComponent kind) const {
  return GetComponent(static_cast<int>(kind));
}

GameComponent* GameObject::GetComponent(int kind) const {
  if (kind < 0 || kind >= kComponentKinds || !m_space) return nullptr;
  return m_space->GetComponentByHandle(m_components[kind], kind);
}

GameComponent* GameObject::GetComponentByName(const std::string& kindName) const {
  if (!EComponentEnum().Has(kindName.c_str())) return nullptr;
  return GetComponent(EComponentEnum().GetValue(kindName.c_str()));
}

bool GameObject::HasComponent(EComponent kind) const {
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kComponentKinds && m_components[k].IsValid();
}

void GameObject::CopyFrom(const GameObject* other) {
  if (!other || other == this || !m_space) return;
  // Removing and attaching components may run script code (OnRemove) that
  // moves this object and the source in their pools: both are found again
  // by handle after every such call.
  GameSpace* const space = m_space;
  const Handle self = m_handle;
  const bool pooled = space->GetGameObject(self) == this;
  GameSpace* const sourceSpace = other->m_space;
  const Handle source = other->m_handle;
  const bool sourcePooled = sourceSpace && sourceSpace->GetGameObject(source) == other;
  GameObject* object = this;
  auto findSource = [&]() -> const GameObject* {
    return sourcePooled ? sourceSpace->GetGameObject(source) : other;
  };
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    object->RemoveComponent(kind);
    if (!(object = FindAgain(space, self, pooled, this))) return;
  }
  const GameObject* from = findSource();
  if (!from) return;
  object->name = from->name;
  object->archetype = from->archetype;
  object->m_kept = from->m_kept;
  for (int kind = 0; kind < kComponentKinds; ++kind) object->m_components[kind] = INVALID_HANDLE;
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kLuaComponent || kind == kProxy) continue;
    if (!(from = findSource()) || !from->GetComponent(kind)) continue;
    GameComponent* copy = space->CreateComponent(kind);
    if (!copy) continue;
    const Handle copyHandle = copy->m_handle;
    object->AddComponent(copy);
    if (!(object = FindAgain(space, self, pooled, this))) return;
    // Creating may have moved the source's pool when both objects share a
    // space, and attaching may have moved anything: resolve both again.
    copy = space->GetComponentByHandle(copyHandle, kind);
    from = findSource();
    const GameComponent* original = from ? from->GetComponent(kind) : nullptr;
    const TypeInfo* info = g_pFactory ? g_pFactory->GetTypeInfo(kind) : nullptr;
    if (!info && copy) info = copy->m_typeInfo;
    if (copy && original && info && info->Copy) info->Copy(copy, original);
  }
}

}  // namespace Core
