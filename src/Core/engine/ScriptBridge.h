#pragma once
// How the engine reaches the script state. The scripting module installs a
// bridge at start-up; without one (or when the state could not be created)
// the engine runs without scripts and every script call is a no-op.
struct lua_State;
class GameSpace;

namespace Core {

class ScriptBridge {
 public:
  virtual ~ScriptBridge() = default;
  // Creates the state and runs the start-up script and loader; may return null.
  virtual lua_State* CreateLuaState() = 0;
  virtual void CloseLuaState(lua_State* L) = 0;
  // The calls below throw (a std::exception carrying the script's error
  // text) when the script call fails; the engine reports and goes on.
  virtual void CallGlobal(lua_State* L, const char* name) = 0;
  virtual void AddGameSpace(lua_State* L, const char* name, GameSpace* space) = 0;
  virtual void RemoveGameSpace(lua_State* L, const char* name) = 0;
};

void SetScriptBridge(ScriptBridge* bridge);
ScriptBridge* GetScriptBridge();

}  // namespace Core
