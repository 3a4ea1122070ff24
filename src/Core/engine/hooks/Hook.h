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
//
// A hook resolves its entries in the space it was made for, found again by
// that space's GUID at every firing: handles only mean something in the
// table that issued them, and a hook shared with another table (a script's
// `a.hooks = b.hooks`) may outlive that space. Giving a table a new owner
// never moves the hooks it already holds to another space.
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

  // A hook for the entries of that space (null: none yet, bound by the
  // first owner its table gets).
  explicit Hook(GameSpace* space = nullptr);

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

  // The space whose table resolves the entries, while it exists.
  GameSpace* GetSpace() const;
  bool IsBound() const { return m_spaceGuid >= 0; }
  void Bind(GameSpace* space);

  std::map<int, Entry> m_entries;

 private:
  int m_nextKey = 0;
  int m_spaceGuid = -1;  // -1: not bound to a space yet
};

namespace Core {

class HookManager {
 public:
  explicit HookManager(GameSpace* owner = nullptr) { SetOwner(owner); }
  HookManager(const HookManager&) = default;
  HookManager(HookManager&&) = default;
  HookManager& operator=(const HookManager&) = default;
  HookManager& operator=(HookManager&&) = default;
  ~HookManager() { Clear(); }

  // The space whose handle table resolves the entries of the hooks this
  // table creates from now on. Hooks not yet bound to a space are bound to
  // it; hooks bound to a space keep theirs.
  void SetOwner(GameSpace* owner);
  // The owner while it exists, or null.
  GameSpace* GetOwner() const;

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
  int m_ownerGuid = -1;  // the owner's GUID; -1 for none
  std::unordered_map<std::string, std::shared_ptr<Hook>> m_hooks;
};

}  // namespace Core
