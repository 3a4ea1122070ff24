// How a broadcast message reaches a script component: the component's
// instance table gets a copy of the message as its field "event", and the
// table and the copy are left on the stack for the caller.
//
// The copy belongs to its script value and is destroyed when the collector
// frees it. A message class the binding exposes gets its class table (whose
// __gc frees the copy); the others get a table holding only __gc, so scripts
// can keep and pass the value but not look inside it.
//
// This file also fills the engine's script pushes (Core/engine/ScriptBridge.h):
// the message copies below, and the components by the engine binding's push.
#include <lua.hpp>

#include <memory>

#include "Core/engine/Message.h"
#include "Core/engine/ScriptBridge.h"
#include "scripting/LuaApi.h"
#include "scripting/LuaComponent.h"
#include "scripting/binding/LuaBridge.h"

namespace {

void* ReleaseTableKey() {
  static char key;
  return &key;
}

// Frees a message copy. Scripts can reach this function through
// getmetatable and hand it any value, so only our own copies are touched;
// releasing one twice is harmless.
int ReleaseCopy(lua_State* L) {
  luabridge::Userdata* ud = luabridge::detail::recordAt(L, 1);
  if (!ud || !lua_getmetatable(L, 1)) return 0;
  lua_pushlightuserdata(L, ReleaseTableKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool ours = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  if (ours) ud->release();
  return 0;
}

// Gives the userdata on top the metatable for copies of class M.
template <class M>
void SetCopyMetatable(lua_State* L) {
  lua_pushlightuserdata(L, luabridge::ClassInfo<M>::classKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, ReleaseTableKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushcfunction(L, &ReleaseCopy);
      lua_setfield(L, -2, "__gc");
      lua_pushlightuserdata(L, ReleaseTableKey());
      lua_pushvalue(L, -2);
      lua_rawset(L, LUA_REGISTRYINDEX);
    }
  }
  lua_setmetatable(L, -2);
}

template <class M>
void PushEventCopy(lua_State* L, Lua::LuaComponent* component, const M& message) {
  // A component whose script never loaded (instance 0) has no instance
  // table, and registry slot 0 is not one: nothing is pushed then.
  if (!L || !component || component->instance == 0) return;
  if (!lua_checkstack(L, 4)) return;
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, component->instance);
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return;
  }
  std::unique_ptr<M> copy(new M(message));
  luabridge::detail::newUserdata<luabridge::UserdataOwned<M>>(L, copy.get());
  copy.release();
  SetCopyMetatable<M>(L);
  // Stored raw: a script-made metamethod on its own environment must not
  // run (and fail) outside any protected call.
  lua_pushstring(L, "event");
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
}

// The classes whose PushEvent hands over a copy; the others push nothing.
template <class M>
bool PushEventIf(lua_State* L, Lua::LuaComponent* component, const Core::Message& message) {
  const M* typed = dynamic_cast<const M*>(&message);
  if (typed) PushEventCopy(L, component, *typed);
  return typed != nullptr;
}

void PushEvent(lua_State* L, Lua::LuaComponent* component, const Core::Message& message) {
  PushEventIf<Core::ResizeMessage>(L, component, message) ||
      PushEventIf<Core::KeyboardEventMessage>(L, component, message) ||
      PushEventIf<Core::MouseMove>(L, component, message) ||
      PushEventIf<Core::MouseButtonMessage>(L, component, message) ||
      PushEventIf<Core::MessageMouseWheel>(L, component, message) ||
      PushEventIf<Core::MessageHorizontalWheel>(L, component, message) ||
      PushEventIf<Core::MessageUI>(L, component, message);
}

void PushComponent(lua_State* L, Core::GameComponent* component) {
  luabridge::Stack<Core::GameComponent*>::push(L, component);
}

}  // namespace

namespace Lua {

// Filled while the program starts. The link options of vt_scripting name
// this variable, so that every program linking scripting keeps this file
// even when it calls nothing in it.
extern const bool g_scriptPushesFilled;
const bool g_scriptPushesFilled = [] {
  Core::Pushes().Component = &PushComponent;
  Core::Pushes().Event = &PushEvent;
  return true;
}();

}  // namespace Lua
