#pragma once
// Stack and table printers for a script state, exported from the program by
// their C++ names for use from a debugger. All print to standard output and
// leave the stack as they found it.
struct lua_State;

void PrintIndent();
void Lua_PrintIndex(lua_State* L, int index);
void Lua_PrintTable(lua_State* L, int index);
void Lua_stackDump(lua_State* L);
void Lua_stackTrace(lua_State* L);
