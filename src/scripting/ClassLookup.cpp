// The "__index" and "__newindex" functions of every class and const table.
// Beyond methods and data members they offer a fallback, a C function under
// the key "propLuaNewProp__" of "__propget" / "__propset", for keys that
// are neither.
#include <lua.hpp>

#include <cstdio>

#include "scripting/binding/LuaBridge.h"

namespace {

const char* const kFallbackKey = "propLuaNewProp__";

// Pushes t[field] without metamethods (t at `table`, absolute).
void rawField(lua_State* L, int table, const char* field) {
  lua_pushstring(L, field);
  lua_rawget(L, table);
}

// Raised as a script error rather than a C++ exception, so that a
// protected call sees this text.
int raise(lua_State* L, const char* text) {
  lua_pushstring(L, text);
  return lua_error(L);
}

}  // namespace

int ClassIndexMetaMethod(lua_State* L) {
  // 1 object, 2 key
  lua_settop(L, 2);
  if (!lua_getmetatable(L, 1)) return 0;
  const int t = 3;
  for (int depth = 0; depth < 64; ++depth) {
    lua_pushvalue(L, 2);
    lua_rawget(L, t);
    if (lua_iscfunction(L, -1)) return 1;  // a method
    if (!lua_isnil(L, -1)) return raise(L, "not a cfunction");
    lua_pop(L, 1);

    rawField(L, t, "__propget");
    if (lua_istable(L, -1)) {
      const int propget = lua_gettop(L);
      lua_pushvalue(L, 2);
      lua_rawget(L, propget);
      if (lua_iscfunction(L, -1)) {  // a data member
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
      }
      lua_pop(L, 1);
      rawField(L, propget, kFallbackKey);
      if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_call(L, 2, 1);
        return 1;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);

    rawField(L, t, "__parent");
    if (!lua_istable(L, -1)) return 0;
    lua_replace(L, t);
  }
  return 0;
}

int ClassNewIndexMetaMethod(lua_State* L) {
  // 1 object, 2 key, 3 value
  lua_settop(L, 3);
  if (!lua_getmetatable(L, 1)) lua_pushnil(L);
  const int t = 4;
  for (int depth = 0; depth < 64 && lua_istable(L, t); ++depth) {
    rawField(L, t, "__propset");
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (!lua_isnil(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);

    rawField(L, t, "__parent");
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    lua_replace(L, t);
  }

  // The fallback is tried once, at the end of the chain.
  if (lua_istable(L, t)) {
    rawField(L, t, "__propset");
    if (lua_istable(L, -1)) {
      rawField(L, lua_gettop(L), kFallbackKey);
      if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
        return 0;
      }
    }
  }
  const int type = lua_type(L, 2);
  const char* key = (type == LUA_TSTRING || type == LUA_TNUMBER) ? lua_tostring(L, 2) : lua_typename(L, type);
  lua_pushfstring(L, "no writable variable '%s'", key);
  return lua_error(L);
}
