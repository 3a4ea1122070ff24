#pragma once
// Hooks: named lists of bound functions fired with the frame's dt. Every
// space and every object carries a HookManager; the game-logic manager fires
// each ready space's "LogicUpdate" (unless paused) and "FrameUpdate".
//
// An entry pairs a bound function with the handle of the object it acts
// for; firing resolves the handle and calls the function with the object as
// its context. An entry whose object no longer resolves is dropped, never
// called. Copies of a HookManager share its Hook objects; only the last
// holder of a Hook clears it.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "Base/modules/functionbinding/Function.h"
#include "Core/types/handle/Handle.h"

class GameSpace;

class Hook {
 public:
  struct Entry {
    Function m_function;
    Handle m_object;
  };

  explicit Hook(GameSpace* space = nullptr) : m_space(space) {}

  // Adds an entry; entries are called in the order they were added. Returns
  // the entry's key for Remove.
  int Add(const Function& function, Handle object);
  void Remove(int key);
  // Calls every entry with dt. Entries added or removed by a call do not
  // disturb the walk: added ones wait for the next trigger, removed ones are
  // not called.
  void Trigger(float dt);
  void ClearEntries() { m_entries.clear(); }
  size_t Size() const { return m_entries.size(); }

  GameSpace* m_space;  // resolves the entries' handles
  std::map<int, Entry> m_entries;

 private:
  int m_nextKey = 0;
};

namespace Core {

class HookManager {
 public:
  explicit HookManager(GameSpace* owner = nullptr) : m_owner(owner) {}
  HookManager(const HookManager&) = default;
  HookManager(HookManager&&) = default;
  HookManager& operator=(const HookManager&) = default;
  HookManager& operator=(HookManager&&) = default;
  ~HookManager() { Clear(); }

  // The space whose handle table resolves the entries of every hook here.
  void SetOwner(GameSpace* owner);
  GameSpace* GetOwner() const { return m_owner; }

  // The hook of that name, or null.
  Hook* GetHook(const std::string& name) const;
  bool HasHook(const std::string& name) const { return GetHook(name) != nullptr; }
  // The hook of that name, created empty when missing.
  Hook* CreateHook(const std::string& name);
  // Fires the hook of that name when there is one.
  void Trigger(const std::string& name, float dt);
  // Drops every hook from this table; a hook no other table shares is
  // emptied first.
  void Clear();

 private:
  GameSpace* m_owner;
  std::unordered_map<std::string, std::shared_ptr<Hook>> m_hooks;
};

}  // namespace Core
