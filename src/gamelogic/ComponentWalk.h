#pragma once
// The one way the game logic visits components: every space in the
// engine's list, in list order; the space's pool of the kind; every element
// in pool order whose class is T. Nothing is cached, and both counts are
// read again at every step, because a call may create or destroy spaces,
// objects and components.
//
// A walk is also a time when no level may be loaded: a level load removes
// every space at once. While any walk (or the manager's hook pass) is
// running, WalkScope::Active() is true and the game-logic system holds
// level loads back until the outermost walk ends.
#include "Core/engine/Engine.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/space/Space.h"

namespace GameLogic {

class WalkScope {
 public:
  WalkScope();
  // The outermost scope carries out the level changes held back meanwhile.
  ~WalkScope();
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
  static bool Active();
};

template <class T, class Fn>
void ForEachComponent(int kind, Fn&& fn) {
  if (!g_pEngine) return;
  WalkScope scope;
  std::vector<GameSpace*>& spaces = g_pEngine->GetGameSpaces();
  for (size_t s = 0; s < spaces.size(); ++s) {
    ObjectPool* pool = spaces[s]->GetComponentPool(kind);
    if (!pool || !pool->HasBlock()) continue;
    for (int i = 0; i < pool->Count(); ++i) {
      auto* component = static_cast<Core::GameComponent*>(pool->Get(i));
      if (T* typed = dynamic_cast<T*>(component)) fn(*typed);
    }
  }
}

}  // namespace GameLogic
