// The cost of one bound method call made from a script: 1,000,000 calls of
// GetName per iteration, on a script-owned object and on a game object
// (which is resolved through its space and handle on every call).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>

#include "Core/engine/Engine.h"
#include "Core/types/space/Space.h"
#include "scripting/LuaApi.h"
#include "scripting/LuaState.h"

namespace {

const double kCalls = 1000000;

void RunCalls(benchmark::State& state, lua_State* L, const char* setup) {
  if (luaL_dostring(L, setup) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    return;
  }
  luaL_loadstring(L, "local o = target for i = 1, 1000000 do o:GetName() end");
  const int chunk = lua_gettop(L);
  for (auto _ : state) {
    lua_pushvalue(L, chunk);
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
  }
  state.counters["per_call"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCalls,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_settop(L, 0);
}

void ScriptOwnedObject(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterLuaApi(L);
  RunCalls(state, L, "target = Object('bench')");
  lua_close(L);
}
BENCHMARK(ScriptOwnedObject)->Unit(benchmark::kMillisecond);

void GameObjectInSpace(benchmark::State& state) {
  Engine engine;
  GameSpace* space = engine.AddGameSpace("Bench");
  for (int i = 0; i < 100; ++i) space->CreateEmptyObject();
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  RegisterLuaApi(L);
  luabridge::push(L, space);
  lua_setglobal(L, "space");
  RunCalls(state, L, "target = space:CreateEmptyObject() target.name = 'bench'");
  lua_close(L);
}
BENCHMARK(GameObjectInSpace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
