/*
 * Prints Lua values, tables and whole stacks to standard output. Printing a value and printing a
 * table call each other, because a table's keys can be tables too; the two share one indent and
 * one depth counter, which are back at their old values when the outermost call returns. The Lua
 * stack ends at the height it had before.
 */
#include "scripting/internal/LuaDebug.h"

#include <lua.hpp>

#include <cstdio>

namespace {

int g_indent = 0;

// Past this many nested tables the printer stops: a table can be its own
// key, directly or through others.
const int kMaxDepth = 32;
int g_depth = 0;

}  // namespace

void PrintIndent() {
  for (int i = 0; i < g_indent; ++i) std::printf(" ");
}

void Lua_PrintIndex(lua_State* L, int index) {
  const int type = lua_type(L, index);
  switch (type) {
    case LUA_TNIL:
      std::printf("nil");
      break;
    case LUA_TBOOLEAN:
      std::printf(lua_toboolean(L, index) ? "true" : "false");
      break;
    case LUA_TLIGHTUSERDATA:
      std::printf("[Light Userdata]: %p", lua_touserdata(L, index));
      break;
    case LUA_TNUMBER:
      // lua_tolstring would turn a number key into a string in place and upset the lua_next walk
      // in Lua_PrintTable, so numbers are read as numbers. The float cast rounds: 16777217 prints
      // as 16777216.000000.
      std::printf("%f", static_cast<double>(static_cast<float>(lua_tonumber(L, index))));
      break;
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      std::fwrite(s, 1, len, stdout);
      break;
    }
    case LUA_TTABLE:
      Lua_PrintTable(L, index);
      break;
    case LUA_TFUNCTION:
      // lua_tocfunction gives null for a function written in Lua.
      std::printf("[Function]: %p", reinterpret_cast<void*>(lua_tocfunction(L, index)));
      break;
    case LUA_TUSERDATA:
      std::printf("[Userdata]: %p\n", lua_touserdata(L, index));
      std::printf("\n");
      break;
    case LUA_TTHREAD:
      std::printf("[Thread]: %p\n", static_cast<void*>(lua_tothread(L, index)));
      break;
    default:
      std::printf("dumpStack Err, type encountered: %s", lua_typename(L, type));
      break;
  }
}

void Lua_PrintTable(lua_State* L, int index) {
  // lua_next pushes keys, so a relative index must be made absolute first.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  std::printf("Table: \n");
  PrintIndent();
  std::printf("{\n");
  g_indent += 2;
  // Depths 0 to 31 are walked; a table met at depth 32 prints "..." instead.
  if (g_depth >= kMaxDepth) {
    PrintIndent();
    std::printf("...\n");
  } else {
    ++g_depth;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      // The key must stay on top: it is printed next, and lua_next then takes it to find the
      // following one.
      lua_pop(L, 1);  // values are not printed
      PrintIndent();
      std::printf("Key: ");
      Lua_PrintIndex(L, -1);
      std::printf("\n");
    }
    --g_depth;
  }
  g_indent -= 2;
  PrintIndent();
  std::printf("}");
}

void Lua_stackDump(lua_State* L) {
  std::printf("--- END ---\n\n");
  const int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    std::printf("%i - ", i);
    Lua_PrintIndex(L, i);
    std::printf("\n");
  }
  std::printf("--- LUA TOP ---\n");
}

void Lua_stackTrace(lua_State* L) {
  luaL_traceback(L, L, nullptr, 0);
  std::printf("%s\n", lua_tostring(L, -1));
  lua_pop(L, 1);
}
