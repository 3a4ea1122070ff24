#include "Core/types/object/Object.h"

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/space/Space.h"

namespace Core {

namespace {
constexpr int kProxy = static_cast<int>(EComponent::LuaProxy);
constexpr int kLuaComponent = static_cast<int>(EComponent::LuaComponent);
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
  // Every component hears of the removal before any is destroyed.
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kProxy) continue;
    if (GameComponent* c = GetComponent(kind)) {
      c->OnRemove();
      c->m_removed = true;
    }
  }
  for (int kind = 0; kind < kComponentKinds; ++kind) {
    if (kind == kProxy || kind == kLuaComponent) continue;
    if (GameComponent* c = GetComponent(kind)) {
      if (!c->m_removed) {
        c->OnRemove();
        c->m_removed = true;
      }
      m_space->ReleaseComponent(c);
      m_components[kind] = INVALID_HANDLE;
    }
  }
  for (Handle h : m_proxies) {
    auto* proxy = static_cast<GameComponent*>(m_space->GetHandles().Get(h));
    if (!proxy) continue;
    if (!proxy->m_removed) {
      proxy->OnRemove();
      proxy->m_removed = true;
    }
    m_space->ReleaseComponent(proxy);
  }
  m_proxies.clear();
  m_hooks.Clear();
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
    // Removing may move the new component inside its pool: find it again.
    GameSpace* space = component->m_space;
    const Handle added = component->m_handle;
    RemoveComponent(kind);
    component = space ? static_cast<GameComponent*>(space->GetHandles().Get(added)) : nullptr;
    if (!component) return;
  }
  component->m_owner = m_handle;
  m_components[kind] = component->m_handle;
}

void GameObject::RemoveComponent(EComponent kind) { RemoveComponent(static_cast<int>(kind)); }

void GameObject::RemoveComponent(int kind) {
  if (kind < 0 || kind >= kComponentKinds || kind == kProxy) return;
  GameComponent* c = GetComponent(kind);
  if (!c) return;
  if (!c->m_removed) {
    c->OnRemove();
    c->m_removed = true;
  }
  m_space->ReleaseComponent(c);
  m_components[kind] = INVALID_HANDLE;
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
