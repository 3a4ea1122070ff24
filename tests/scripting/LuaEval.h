#pragma once
// Runs a Lua chunk in a test and returns its one result as text, or
// "error: " + message; the stack is left as it was. With a registry
// reference to a table, the chunk runs with that table as its environment
// (as a script component's functions do).
inline std::string EvalChunk(lua_State* L, const std::string& chunk, int environment = LUA_NOREF) {
  const int top = lua_gettop(L);
  std::string out;
  if (luaL_loadstring(L, chunk.c_str()) != 0) {
    out = std::string("error: ") + lua_tostring(L, -1);
    lua_settop(L, top);
    return out;
  }
  if (environment != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, environment);
    lua_setfenv(L, -2);
  }
  if (lua_pcall(L, 0, 1, 0) != 0) {
    out = std::string("error: ") + lua_tostring(L, -1);
  } else {
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    out = lua_tostring(L, -1);
  }
  lua_settop(L, top);
  return out;
}
