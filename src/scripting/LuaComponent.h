#pragma once
// Components tied to scripts. A LuaComponent runs one script file in an
// environment of its own (its globals land in a private table that reads
// through to the global table; "this" is the component) and calls the
// script's "Initialize" and "Shutdown". A LuaProxy is the native side of a
// component written in scripts; removing it tells the scripts through
// "RemoveComponentFromGameObject".
#include <cstdint>
#include <string>
#include <vector>

#include "Core/types/component/GameComponent.h"

class File;
class Variable;
struct lua_State;

namespace Lua {

class LuaComponent;

// What script components reach the scripts through: the engine's state,
// the script folder and the components read from data files.
class ScriptSystem {
 public:
  lua_State* GetLuaState() const { return m_state; }
  void SetLuaState(lua_State* L) { m_state = L; }
  const std::string& GetScriptFolder() const { return m_folder; }
  void SetScriptFolder(const std::string& folder) { m_folder = folder; }
  void RegisterComponent(LuaComponent* component);
  void UnregisterComponent(LuaComponent* component);
  const std::vector<LuaComponent*>& GetComponents() const { return m_components; }

 private:
  lua_State* m_state = nullptr;
  std::string m_folder = "content/lua/";
  std::vector<LuaComponent*> m_components;
};

ScriptSystem& GetScriptSystem();

// A script file: its path (name + ".lua") and modification time.
struct FileInfo {
  FileInfo() = default;
  explicit FileInfo(const std::string& file);
  void SetPath(const std::string& file);

  std::string path;
  int64_t modified = 0;
};

class LuaComponent : public Core::GameComponent, public FileInfo {
 public:
  LuaComponent();
  explicit LuaComponent(const std::string& name);
  // A copy has the same script but no instance of its own yet.
  LuaComponent(const LuaComponent& other);
  LuaComponent& operator=(const LuaComponent& other);
  ~LuaComponent() override;

  void SetScript(const std::string& name);
  // Loads the script with the script system's state.
  void Initialize() override;
  // Calls the script's "Shutdown" and releases the instance.
  void OnRemove() override;

  // Runs the script file in a fresh environment and calls "Initialize".
  void Load(lua_State* L);
  // Calls the instance's function with the n arguments on top of the
  // stack (consumed) and leaves its r results; failures are reported.
  void CallFunction(lua_State* L, const char* function, int nargs, int nresults);
  // Reports a failed status; true when the status is a failure.
  bool ReportStatus(lua_State* L, int status);

  std::string Name;
  int instance = 0;  // registry reference of the environment; 0 = none
};

class LuaProxy : public Core::GameComponent {
 public:
  // Tells the scripts (space name, owner handle, own handle).
  void OnRemove() override;

  std::string m_scriptName;
  std::string m_scriptData;
};

// The "LuaComponent" text block: the writer and reader hooks.
void SerializeLuaComponent(File* file, Variable value);
void DeserializeLuaComponent(File* file, Variable value);
void RegisterScriptTypes();

}  // namespace Lua
