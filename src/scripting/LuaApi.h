#pragma once
// The engine API that scripts may use, and how engine values cross into
// scripts. Game objects, spaces and components live in pools and spaces that
// move and go away, so scripts never hold their addresses: an object or a
// component is held as a Core::ObjectRef or ComponentRef and a space as its
// GUID, each resolved on every access: a space answers while it is in the
// engine's list (queued for removal too), an object until it is swept. A
// value whose target is gone raises a script error ("stale GameObject",
// "stale GameSpace", "stale GameComponent").
//
// Every file that pushes these types must include this header.
#include <string>

#include "Core/types/handle/Handle.h"
#include "scripting/binding/LuaBridge.h"

class GameSpace;
namespace Core {
class GameObject;
class GameComponent;
}  // namespace Core

// Binds namespace "engine" (class "Engine"), namespace "Classes" (classes
// "GameObject" and "GameSpace") and the global test class "Object".
void RegisterLuaApi(lua_State* L);

namespace Lua {

// The script test class "Object": a name, a value and a number, created by
// scripts with Object(name) and owned by them.
class Object {
 public:
  explicit Object(std::string name);
  std::string GetName();
  void SetName(std::string name);
  void PrintTest();
  void SetNum(int number);
  int GetNum();

  int value;
  std::string name;
  int number;
};

}  // namespace Lua

namespace luabridge {

template <>
struct PointerPush<Core::GameObject> {
  static void push(lua_State* L, Core::GameObject* object);
};

template <>
struct PointerPush<GameSpace> {
  static void push(lua_State* L, GameSpace* space);
};

template <>
struct PointerPush<Core::GameComponent> {
  static void push(lua_State* L, Core::GameComponent* component);
};

// Handles cross as integers (their 32-bit value). Only an integer from 0 to
// 4294967295 is taken as a handle: a fraction, NaN, an infinity or a number
// out of that range is refused with a script error, never converted (which
// could name some live record).
template <>
struct Stack<Handle> {
  static void push(lua_State* L, Handle h) { lua_pushnumber(L, static_cast<lua_Number>(h.GetValue())); }
  static Handle get(lua_State* L, int index);
};

}  // namespace luabridge
