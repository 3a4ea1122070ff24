// The script pushes of components and messages, and the messages' PushEvent
// overrides that go through them (which puts those classes' virtual tables
// here, in the engine library).
#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"

namespace Core {

ScriptPushes& Pushes() {
  static ScriptPushes pushes;
  return pushes;
}

void PushComponentForScripts(lua_State* L, GameComponent* component) {
  if (Pushes().Component) Pushes().Component(L, component);
}

void PushEventForScripts(lua_State* L, Lua::LuaComponent* component, const Message& message) {
  if (Pushes().Event) Pushes().Event(L, component, message);
}

void ResizeMessage::PushEvent(lua_State* L, Lua::LuaComponent* component) {
  PushEventForScripts(L, component, *this);
}

void KeyboardEventMessage::PushEvent(lua_State* L, Lua::LuaComponent* component) {
  PushEventForScripts(L, component, *this);
}

void MouseMove::PushEvent(lua_State* L, Lua::LuaComponent* component) { PushEventForScripts(L, component, *this); }

void MouseButtonMessage::PushEvent(lua_State* L, Lua::LuaComponent* component) {
  PushEventForScripts(L, component, *this);
}

void MessageMouseWheel::PushEvent(lua_State* L, Lua::LuaComponent* component) {
  PushEventForScripts(L, component, *this);
}

void MessageHorizontalWheel::PushEvent(lua_State* L, Lua::LuaComponent* component) {
  PushEventForScripts(L, component, *this);
}

void MessageUI::PushEvent(lua_State* L, Lua::LuaComponent* component) { PushEventForScripts(L, component, *this); }

}  // namespace Core
