#include "gamelogic/components/Timer.h"

#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "scripting/LuaApi.h"

namespace GameLogic {

void Timer::PushToLua(lua_State* L) { luabridge::Stack<Core::GameComponent*>::push(L, this); }

void Timer::Update(float) {}

std::vector<Core::GameObject*> Timer::ResolvePlayers() const {
  std::vector<Core::GameObject*> players;
  GameSpace* space = GetSpace();
  if (!space) return players;
  for (Handle h : m_players)
    if (Core::GameObject* object = space->GetGameObject(h)) players.push_back(object);
  return players;
}

}  // namespace GameLogic
