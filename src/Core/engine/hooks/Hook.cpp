#include "Core/engine/hooks/Hook.h"

#include <vector>

#include "Core/types/space/Space.h"

Hook::Hook(GameSpace* space) { Bind(space); }

void Hook::Bind(GameSpace* space) { m_spaceGuid = space ? space->GUID() : -1; }

GameSpace* Hook::GetSpace() const { return IsBound() ? GameSpace::FromGuid(m_spaceGuid) : nullptr; }

int Hook::Add(const Function& function, Handle object) {
  const int key = m_nextKey++;
  m_entries[key] = Entry{function, object};
  return key;
}

void Hook::Remove(int key) { m_entries.erase(key); }

void Hook::Trigger(float dt) {
  // Walk a snapshot of the keys: a call may add or remove entries.
  std::vector<int> keys;
  keys.reserve(m_entries.size());
  for (const auto& entry : m_entries) keys.push_back(entry.first);
  for (int key : keys) {
    auto it = m_entries.find(key);
    if (it == m_entries.end()) continue;
    // Found again for every entry: a call may remove the space.
    GameSpace* space = GetSpace();
    void* object = space ? space->GetHandles().Get(it->second.m_object) : nullptr;
    if (!object) {
      m_entries.erase(it);  // its object is gone for good
      continue;
    }
    Function function = it->second.m_function;  // the call may erase the entry
    function.m_context = Variable(GET_TYPE(void*), object);
    function(dt);
  }
}

namespace Core {

void HookManager::SetOwner(GameSpace* owner) {
  m_ownerGuid = owner ? owner->GUID() : -1;
  if (!owner) return;
  for (auto& hook : m_hooks)
    if (hook.second && !hook.second->IsBound()) hook.second->Bind(owner);
}

GameSpace* HookManager::GetOwner() const {
  return m_ownerGuid >= 0 ? GameSpace::FromGuid(m_ownerGuid) : nullptr;
}

Hook* HookManager::GetHook(const std::string& name) const {
  auto it = m_hooks.find(name);
  return it == m_hooks.end() ? nullptr : it->second.get();
}

Hook* HookManager::CreateHook(const std::string& name) {
  std::shared_ptr<Hook>& hook = m_hooks[name];
  if (!hook) hook = std::make_shared<Hook>(GetOwner());
  return hook.get();
}

void HookManager::Trigger(const std::string& name, float dt) {
  auto it = m_hooks.find(name);
  if (it == m_hooks.end() || !it->second) return;
  std::shared_ptr<Hook> keep = it->second;  // a call may clear this table
  keep->Trigger(dt);
}

void HookManager::Clear() {
  for (auto& hook : m_hooks)
    if (hook.second && hook.second.use_count() == 1) hook.second->ClearEntries();
  m_hooks.clear();
}

}  // namespace Core
