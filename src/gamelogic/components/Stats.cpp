#include "gamelogic/components/Stats.h"

#include "scripting/LuaApi.h"

namespace GameLogic {

void Stats::PushToLua(lua_State* L) { luabridge::Stack<Core::GameComponent*>::push(L, this); }

void Stats::Update(float) {}

}  // namespace GameLogic
