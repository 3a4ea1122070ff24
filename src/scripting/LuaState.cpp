/*
 * Builds the script state, runs the start-up scripts in it and gives the engine its calls into
 * scripts. A failing script step during creation is reported and the state is still returned,
 * while calls made later through the bridge let LuaException reach the caller. The bridge also
 * keeps the script system's state pointer in step with creation and closing.
 */
#include "scripting/LuaState.h"

#include <lua.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/ScriptBridge.h"
#include "compat/files/ContentFile.h"
#include "scripting/LuaApi.h"
#include "scripting/LuaComponent.h"
#include "scripting/binding/LuaBridge.h"

extern "C" int luaopen_lfs(lua_State* L);

const char* const kStartupScript = "content/lua/engine/includes/interface.lua";
const char* const kScriptRoot = "content/lua/";

namespace {

// The working folder, however long; "." when it cannot be read.
std::string WorkingFolder() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

// Runs a start-up step that calls into scripts; a failure is reported and
// start-up goes on.
template <class F>
void StartupCall(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    ReportOutput("Error: %s\n", e.what());
  }
}

}  // namespace

void SetLuaPath(lua_State* L, const std::string& path) {
  // Raw accesses: no script metamethod runs outside a protected call.
  lua_pushstring(L, "package");
  lua_rawget(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushstring(L, "path");
  lua_pushlstring(L, path.data(), path.size());
  // The key and the value lie above the package table, hence -3; both are popped, which leaves
  // only the table to remove.
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

int LoadScriptFile(lua_State* L, const std::string& file) {
  std::string text;
  std::string why;
  if (!ContentFile::Read(file.c_str(), ContentFile::kTextCap, text, &why)) {
    lua_pushfstring(L, "cannot open %s (%s)", file.c_str(), why.c_str());
    return LUA_ERRFILE;
  }
  // Text only: a precompiled chunk is refused.
  return luaL_loadbufferx(L, text.data(), text.size(), ("@" + file).c_str(), "t");
}

lua_State* CreateLuaState() {
  // The module path names the content folder itself, with no "?" pattern,
  // so `require` always falls through to the next searcher.
  const std::string path = WorkingFolder() + "\\content";

  lua_State* L = luaL_newstate();
  if (!L) {
    ReportOutput("Error: the script state could not be created; running without scripts\n");
    return nullptr;
  }
  luaL_openlibs(L);
  luaopen_lfs(L);
  // Drops whatever the direct luaopen_lfs call left on the stack.
  lua_settop(L, 0);

  SetLuaPath(L, path);
  RegisterLuaApi(L);

  // The chunk runs only if it loaded. Either failure leaves its error value on top, so one branch
  // reports both.
  if (LoadScriptFile(L, kStartupScript) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    const char* message = lua_tostring(L, -1);
    ReportOutput("-- %s\n", message ? message : "(error object is not a string)");
  }
  lua_settop(L, 0);

  // Each call has its own guard, so a failed loader does not keep "LuaLoaded" from running. If
  // that global is missing, calling nil fails and is reported too.
  StartupCall([&] { Lua::CallTableFunction(L, "filesystem", "LoadLuaFiles", kScriptRoot); });
  StartupCall([&] { luabridge::LuaRef::getGlobal(L, "LuaLoaded")(); });
  lua_settop(L, 0);
  return L;
}

void CloseLuaState(lua_State* L) {
  if (L) lua_close(L);
}

namespace Lua {

void CallTableFunction(lua_State* L, const char* table, const char* function, const char* name,
                       GameSpace* space, bool withSpace) {
  using luabridge::LuaRef;
  LuaRef t = LuaRef::getGlobal(L, table);
  // Indexing a LuaRef that is not a table gives nil, so without this check the error would be
  // about calling nil and would not name the table.
  if (!t.isTable()) throw luabridge::LuaException(std::string("script table '") + table + "' is missing");
  LuaRef f = t[function];
  // The flag decides, not the pointer: a null space with withSpace set reaches the script as a nil
  // second argument.
  if (withSpace)
    f(name, space);
  else
    f(name);
}

namespace {

class LuaScriptBridge : public Core::ScriptBridge {
 public:
  lua_State* CreateLuaState() override {
    // The "::" picks the free function; without it this method would call itself. The script
    // system gets the state only after the start-up scripts have run, or null if creation failed.
    lua_State* L = ::CreateLuaState();
    GetScriptSystem().SetLuaState(L);
    return L;
  }
  void CloseLuaState(lua_State* L) override {
    // Cleared before closing, so finalizers run by lua_close do not find the dying state here. A
    // different current state is left alone.
    if (GetScriptSystem().GetLuaState() == L) GetScriptSystem().SetLuaState(nullptr);
    ::CloseLuaState(L);
  }
  void CallGlobal(lua_State* L, const char* name) override { luabridge::LuaRef::getGlobal(L, name)(); }
  void AddGameSpace(lua_State* L, const char* name, GameSpace* space) override {
    CallTableFunction(L, "gamespace", "AddGameSpace", name, space, true);
  }
  void RemoveGameSpace(lua_State* L, const char* name) override {
    CallTableFunction(L, "gamespace", "RemoveGameSpace", name);
  }
};

}  // namespace

void InstallScriptBridge() {
  // Static because the bridge is handed over by address and must outlive this call.
  static LuaScriptBridge bridge;
  Core::SetScriptBridge(&bridge);
}

}  // namespace Lua
