#pragma once
// How the engine reaches the script state. The scripting module installs a
// bridge at start-up; without one (or when the state could not be created)
// the engine runs without scripts and every script call is a no-op.
struct lua_State;
class GameSpace;
namespace Lua {
class LuaComponent;
}

namespace Core {

class GameComponent;
class Message;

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

// How components and messages hand themselves to scripts (the components'
// PushToLua, the messages' PushEvent). A push needs only a script stack, not
// the bridge above, so the scripting module fills these while the program
// starts, in every program that links it; an empty entry pushes nothing.
struct ScriptPushes {
  // Pushes the component by its space and handle (by address while it is
  // in no pool).
  void (*Component)(lua_State* L, GameComponent* component) = nullptr;
  // Gives the script component a copy of the message as its "event",
  // leaving the instance table and the copy on the stack.
  void (*Event)(lua_State* L, Lua::LuaComponent* component, const Message& message) = nullptr;
};

ScriptPushes& Pushes();

// The same calls, pushing nothing while the entries are empty.
void PushComponentForScripts(lua_State* L, GameComponent* component);
void PushEventForScripts(lua_State* L, Lua::LuaComponent* component, const Message& message);

}  // namespace Core
