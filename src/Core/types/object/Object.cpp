#include "Core/types/object/Object.h"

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
  c->m_removed = true;
  c->OnRemove();
  return space ? static_cast<GameComponent*>(space->GetHandles().Get(handle)) : nullptr;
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
      m_proxies(std::move(other.m_proxies)) {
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
  return m_space && m_handle.IsValid() && m_space->GetHandles().Get(m_handle) == this;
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
    auto* proxy = static_cast<GameComponent*>(space->GetHandles().Get(object->m_proxies[i]));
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
  m_hooks.SetOwner(m_space);
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kProxy) continue;
    if (GameComponent* c = GetComponent(kind)) {
      c->m_owner = m_handle;
      c->Initialize();
    }
  }
  if (m_space && !m_space->GetName().empty()) {
    // Copy: a proxy's Initialize may attach further proxies.
    const std::vector<Handle> proxies = m_proxies;
    for (Handle h : proxies) {
      if (auto* proxy = static_cast<GameComponent*>(m_space->GetHandles().Get(h))) {
        proxy->m_owner = m_handle;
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
    GameSpace* space = component->m_space;
    GameSpace* ownSpace = m_space;
    const Handle added = component->m_handle;
    const Handle self = m_handle;
    const bool pooled = ownSpace->GetGameObject(self) == this;
    RemoveComponent(kind);
    component = space ? static_cast<GameComponent*>(space->GetHandles().Get(added)) : nullptr;
    GameObject* object = pooled ? ownSpace->GetGameObject(self) : this;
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
  GameObject* object = pooled ? space->GetGameObject(self) : this;
  if (object) object->m_components[kind] = INVALID_HANDLE;
}

GameComponent* GameObject::GetComponent(EComponent kind) const {
  return GetComponent(static_cast<int>(kind));
}

GameComponent* GameObject::GetComponent(int kind) const {
  if (kind < 0 || kind >= kComponentKinds || !m_space) return nullptr;
  const Handle h = m_components[kind];
  if (!h.IsValid()) return nullptr;
  return static_cast<GameComponent*>(m_space->GetHandles().Get(h));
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
  for (int kind = 0; kind < kComponentKinds; ++kind) RemoveComponent(kind);
  name = other->name;
  archetype = other->archetype;
  for (int kind = 0; kind < kComponentKinds; ++kind) m_components[kind] = INVALID_HANDLE;
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kLuaComponent || kind == kProxy) continue;
    const GameComponent* source = other->GetComponent(kind);
    if (!source) continue;
    GameComponent* copy = m_space->CreateComponent(kind);
    if (!copy) continue;
    AddComponent(copy);
    // CreateComponent may have moved the source's pool when both objects
    // share a space: resolve it again.
    source = other->GetComponent(kind);
    const TypeInfo* info = g_pFactory ? g_pFactory->GetTypeInfo(kind) : copy->m_typeInfo;
    if (source && info && info->Copy) info->Copy(copy, source);
  }
}

}  // namespace Core
