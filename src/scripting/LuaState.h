#pragma once
// The process's one script state: created during the engine's
// post-initialisation (standard libraries, LuaFileSystem, the module path,
// the engine API, the start-up script, the script loader, then "LuaLoaded")
// and closed at shutdown. The engine reaches it through the bridge that
// InstallScriptBridge installs.
#include <string>

struct lua_State;
class GameSpace;

// The start-up script and the script root, relative to the working folder.
extern const char* const kStartupScript;  // "content/lua/engine/includes/interface.lua"
extern const char* const kScriptRoot;     // "content/lua/"

// Null (after a report) when the state cannot be created; the engine then
// runs without scripts.
lua_State* CreateLuaState();
// Sets package.path to the text.
void SetLuaPath(lua_State* L, const std::string& path);
// Loads a script file as luaL_loadfile does, as text only (a precompiled
// chunk is refused) and under the content-file rules: a regular file, never
// blocking, at most the text cap. A file that cannot be read leaves
// "cannot open FILE (reason)" on the stack and returns LUA_ERRFILE.
int LoadScriptFile(lua_State* L, const std::string& file);
void CloseLuaState(lua_State* L);

namespace Lua {

// Installs the engine's way into scripts. Call once at start-up, before
// the engine's PostInit.
void InstallScriptBridge();

// Calls table.function(args...) of the scripts; throws
// luabridge::LuaException when the table is missing or the call fails.
void CallTableFunction(lua_State* L, const char* table, const char* function, const char* name,
                       GameSpace* space = nullptr, bool withSpace = false);

}  // namespace Lua
