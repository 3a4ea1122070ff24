/*
 * Binds the engine's classes to Lua and supplies the userdata that stand for engine values in
 * scripts. Pushing an object, space or component that belongs to a space wraps a reference or GUID
 * in one of the Userdata classes here and tags it with its class. When a script later uses the
 * value, getPointer looks the target up again and either returns its current address or raises a
 * script error. Hook and handle tables have no identity of their own, so they are reached through
 * the object or space that owns them. RegisterLuaApi ties it together by naming the functions and
 * properties scripts can call.
 */
#include "scripting/LuaApi.h"

#include <cmath>
#include <cstdio>

#include "Core/engine/Engine.h"
#include "Core/engine/hooks/Hook.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/ObjectRef.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"

namespace Lua {

Object::Object(std::string n) : value(0), name(std::move(n)), number(0) {}
std::string Object::GetName() { return name; }
void Object::SetName(std::string n) { name = std::move(n); }
void Object::PrintTest() { std::printf("THIS IS A TEST\n"); }
void Object::SetNum(int n) {
  std::printf("Set to %d\n", n);
  number = n;
}
int Object::GetNum() { return number; }

namespace {

// lua_error never returns, so the getPointer functions below need no return after calling this,
// and their null pointer goes no further. The jump may skip C++ destructors, so don't call it
// while a local that owns memory is alive.
int Raise(lua_State* L, const char* text) {
  lua_pushstring(L, text);
  return lua_error(L);
}

class ObjectRef : public luabridge::Userdata {
 public:
  explicit ObjectRef(const Core::ObjectRef& ref) : m_ref(ref) {}
  void* getPointer(lua_State* L) override {
    // The address is meant for the current access only. Don't keep it across calls, because the
    // object may have moved by then.
    Core::GameObject* object = m_ref.Resolve();
    if (!object) Raise(L, "stale GameObject");
    return object;
  }

 private:
  Core::ObjectRef m_ref;
};

class SpaceRef : public luabridge::Userdata {
 public:
  explicit SpaceRef(int guid) : m_guid(guid) {}
  void* getPointer(lua_State* L) override {
    GameSpace* space = Core::FindSpace(m_guid, Core::Spaces::kEngine);
    if (!space) Raise(L, "stale GameSpace");
    return space;
  }

 private:
  int m_guid;
};

class ComponentRef : public luabridge::Userdata {
 public:
  explicit ComponentRef(const Core::ComponentRef& ref) : m_ref(ref) {}
  void* getPointer(lua_State* L) override {
    // kAnyKind lets the reference resolve whatever the component's kind is, since scripts see them
    // all as the base class GameComponent.
    Core::GameComponent* component = m_ref.Resolve(GameSpace::kAnyKind, Core::Spaces::kEngine);
    if (!component) Raise(L, "stale GameComponent");
    return component;
  }

 private:
  Core::ComponentRef m_ref;
};

// The hook table of an object or a space, reached through its owner. A
// script holding it never owns (or clears) the hooks.
class HooksRef : public luabridge::Userdata {
 public:
  explicit HooksRef(const Core::ObjectRef& owner) : m_owner(owner) {}
  void* getPointer(lua_State* L) override {
    // A valid handle means the hooks of that object. If the object is gone the script gets an
    // error; it does not fall through to the hooks of the space.
    if (m_owner.handle.IsValid()) {
      Core::GameObject* object = m_owner.Resolve();
      if (!object) Raise(L, "stale GameObject");
      return &object->m_hooks;
    }
    GameSpace* space = Core::FindSpace(m_owner.spaceGuid, Core::Spaces::kEngine);
    if (!space) Raise(L, "stale GameSpace");
    return &space->GetHooks();
  }

 private:
  Core::ObjectRef m_owner;  // no handle: the space's own hooks
};

// The handle table of a space: scripts can only hold it and hand it back.
class HandlesRef : public luabridge::Userdata {
 public:
  explicit HandlesRef(int space) : m_space(space) {}
  void* getPointer(lua_State* L) override {
    GameSpace* space = Core::FindSpace(m_space, Core::Spaces::kEngine);
    if (!space) Raise(L, "stale GameSpace");
    return &space->GetHandles();
  }

 private:
  int m_space;
};

// The owner decides which table is meant: with a handle, that object's hooks; with just spaceGuid
// set, the space's. The class is attached second because setClassOrOpaque works on the userdata
// that newUserdata has just left on the stack.
void PushHooks(lua_State* L, const Core::ObjectRef& owner) {
  luabridge::detail::newUserdata<HooksRef>(L, owner);
  luabridge::detail::setClassOrOpaque(L, luabridge::ClassInfo<Core::HookManager>::classKey());
}

// Never returns null: a value of another type ends in typeError, and a vanished owner raises an
// error inside getPointer.
Core::HookManager* CheckHooks(lua_State* L, int index) {
  using Info = luabridge::ClassInfo<Core::HookManager>;
  luabridge::Userdata* ud = luabridge::detail::toUserdata(L, index, Info::classKey(), Info::constKey());
  if (!ud) luabridge::detail::typeError(L, index, "HookManager");
  // The cast from void* is valid because HooksRef::getPointer returns the address of the
  // HookManager itself. A Userdata class tagged with this class key must do the same.
  return static_cast<Core::HookManager*>(ud->getPointer(L));
}

// ---------------------------------------------------------------- GameObject

void AddComponent(Core::GameObject* object, Core::GameComponent* component) {
  // Bound as a method of GameObject, with the first parameter taking the place of self. A null
  // component is ignored.
  if (component) object->AddComponent(component);
}

int ObjectHooksGet(lua_State* L) {
  Core::GameObject* object = luabridge::selfOf<Core::GameObject>(L);
  PushHooks(L, Core::ObjectRef::To(object));
  return 1;
}

int ObjectHooksSet(lua_State* L) {
  Core::GameObject* object = luabridge::selfOf<Core::GameObject>(L);
  Core::HookManager* hooks = CheckHooks(L, 2);
  // Assigning to the property copies the contents of the other table; it does not make the two
  // owners share one. In "a.hooks = a.hooks" both sides resolve to the same address and the copy
  // is skipped.
  if (hooks != &object->m_hooks) object->m_hooks = *hooks;
  return 0;
}

// ---------------------------------------------------------------- GameSpace

struct SpaceHandles {
  // Carries the space's GUID as a type of its own, so that the Stack specialization below is
  // chosen and the script receives a HandlesRef, not the table's address.
  int space;
};

SpaceHandles GetHandles(GameSpace* space) { return SpaceHandles{space->GUID()}; }

// A component kind from a script: an integer (checked when fetched).
struct ComponentKind {
  double value;
};

// Kinds outside the component range have no slot: nil.
Core::GameComponent* GetComponents(GameSpace* space, ComponentKind kind, Handle object) {
  // Written as a negated range test so that NaN would fail it too. Infinity passes the
  // whole-number test in Stack<ComponentKind>::get and is stopped here, before the cast to int,
  // which is undefined for values int can't hold. A kind of -1 gives nil in the same way.
  if (!(kind.value >= 0.0 && kind.value < Core::kComponentKinds)) return nullptr;
  return space->GetComponents(static_cast<EComponent>(static_cast<int>(kind.value)), object);
}

Core::GameObject* CreateObjectFromArchetype(GameSpace* space, std::string name) {
  return space->CreateObjectFromArchetype(name);
}

int SpaceHooksGet(lua_State* L) {
  GameSpace* space = luabridge::selfOf<GameSpace>(L);
  // The handle stays unset, which is how HooksRef knows that the space's own hooks are meant.
  Core::ObjectRef owner;
  owner.spaceGuid = space->GUID();
  PushHooks(L, owner);
  return 1;
}

int SpaceHooksSet(lua_State* L) {
  GameSpace* space = luabridge::selfOf<GameSpace>(L);
  Core::HookManager* hooks = CheckHooks(L, 2);
  if (hooks != &space->GetHooks()) space->GetHooks() = *hooks;
  return 0;
}

int SpaceFileNameGet(lua_State* L) {
  GameSpace* space = luabridge::selfOf<GameSpace>(L);
  luabridge::push(L, space->GetFileName());
  return 1;
}

int SpaceFileNameSet(lua_State* L) {
  GameSpace* space = luabridge::selfOf<GameSpace>(L);
  space->SetFileName(luabridge::Stack<std::string>::get(L, 2));
  return 0;
}

}  // namespace
}  // namespace Lua

namespace luabridge {

Handle Stack<Handle>::get(lua_State* L, int index) {
  // lua_isnumber also accepts a string that converts to a number, so "12" is taken as handle 12.
  // The returns after typeError and luaL_argerror are never reached, as both raise an error.
  if (!lua_isnumber(L, index)) {
    detail::typeError(L, index, "number");
    return Handle();
  }
  const lua_Number n = lua_tonumber(L, index);
  // NaN fails the range test, and 1.5 fails because its floor is 1. The upper limit is 2^32 - 1,
  // so whatever passes fits uint32_t exactly: 4294967295 is accepted, 4294967296 refused.
  if (!(n >= 0.0 && n <= 4294967295.0) || std::floor(n) != n) {
    luaL_argerror(L, index, "handle expected: an integer from 0 to 4294967295");
    return Handle();
  }
  return Handle::FromValue(static_cast<uint32_t>(n));
}

// A kind must be a whole number: a fraction or NaN is refused, never
// truncated to some other kind; any other number simply names no kind.
template <>
struct Stack<Lua::ComponentKind> {
  static Lua::ComponentKind get(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) {
      detail::typeError(L, index, "number");
      return Lua::ComponentKind{-1.0};
    }
    const lua_Number n = lua_tonumber(L, index);
    // For 2.5 the floor is 2, so it is refused; NaN is unequal even to itself and is refused too.
    // Negative and very large whole numbers pass and are left to GetComponents, which answers nil.
    if (std::floor(n) != n) luaL_argerror(L, index, "component kind expected: a whole number");
    return Lua::ComponentKind{n};
  }
};

// This specialization and the one above must stay ahead of RegisterLuaApi, where binding
// GetHandles and GetComponents first uses them.
template <>
struct Stack<Lua::SpaceHandles> {
  static void push(lua_State* L, Lua::SpaceHandles h) {
    detail::newUserdata<Lua::HandlesRef>(L, h.space);
    detail::setClassOrOpaque(L, ClassInfo<HandleTable>::classKey());
  }
};

// The object must not be null. One that is in no space becomes nil, because an ObjectRef finds its
// object through the space.
void PointerPush<Core::GameObject>::push(lua_State* L, Core::GameObject* object) {
  GameSpace* space = object->GetSpace();
  if (!space) {
    lua_pushnil(L);
    return;
  }
  detail::newUserdata<Lua::ObjectRef>(L, Core::ObjectRef::To(object));
  detail::setClassOrOpaque(L, ClassInfo<Core::GameObject>::classKey());
}

void PointerPush<GameSpace>::push(lua_State* L, GameSpace* space) {
  detail::newUserdata<Lua::SpaceRef>(L, space->GUID());
  detail::setClassOrOpaque(L, ClassInfo<GameSpace>::classKey());
}

void PointerPush<Core::GameComponent>::push(lua_State* L, Core::GameComponent* component) {
  GameSpace* space = component->GetSpace();
  // Without a space there is nothing to resolve through, so the userdata holds the plain address
  // and makes no stale check. Such a component must outlive its use by scripts.
  if (space) {
    detail::newUserdata<Lua::ComponentRef>(L, Core::ComponentRef::To(component));
  } else {
    // Not in a pool: nothing moves it.
    detail::newUserdata<UserdataPtr>(L, static_cast<void*>(component));
  }
  detail::setClassOrOpaque(L, ClassInfo<Core::GameComponent>::classKey());
}

}  // namespace luabridge

// Each begin call opens a scope that the following add calls fill, so it needs its matching end
// call before a sibling is opened. A new GameObject or GameSpace method goes between the begin and
// end of its class; free functions such as Lua::GetComponents are bound as methods by taking the
// object first.
void RegisterLuaApi(lua_State* L) {
  using Core::GameObject;
  luabridge::getGlobalNamespace(L)
      .beginNamespace("engine")
      .beginClass<Engine>("Engine")
      .endClass()
      .endNamespace()
      .beginNamespace("Classes")
      .beginClass<GameObject>("GameObject")
      .addFunction("Destroy", &GameObject::Destroy)
      .addFunction("GetName", &GameObject::GetName)
      .addFunction("GetArchetype", &GameObject::GetArchetype)
      .addFunction("AddComponent", &Lua::AddComponent)
      .addData("guid", &GameObject::m_guid)
      .addData("name", &GameObject::name)
      .addProperty("hooks", &Lua::ObjectHooksGet, &Lua::ObjectHooksSet)
      .endClass()
      .beginClass<GameSpace>("GameSpace")
      .addFunction("SetPaused", &GameSpace::SetPaused)
      .addFunction("Paused", &GameSpace::Paused)
      .addFunction("SetHidden", &GameSpace::SetHidden)
      .addFunction("Hidden", &GameSpace::Hidden)
      .addFunction("Ready", &GameSpace::Ready)
      .addFunction("Valid", &GameSpace::Valid)
      .addFunction("Destroy", &GameSpace::Destroy)
      .addFunction("GUID", &GameSpace::GUID)
      .addFunction("GetHandles", &Lua::GetHandles)
      .addFunction("GetComponents", &Lua::GetComponents)
      .addFunction("CreateEmptyObject", &GameSpace::CreateEmptyObject)
      .addFunction("CreateObjectFromArchetype", &Lua::CreateObjectFromArchetype)
      .addFunction("Clear", &GameSpace::Clear)
      .addProperty("hooks", &Lua::SpaceHooksGet, &Lua::SpaceHooksSet)
      .addProperty("fileName", &Lua::SpaceFileNameGet, &Lua::SpaceFileNameSet)
      .endClass()
      .endNamespace()
      .beginClass<Lua::Object>("Object")
      .addConstructor<void (*)(std::string)>()
      .addFunction("GetName", &Lua::Object::GetName)
      .addFunction("SetName", &Lua::Object::SetName)
      .addFunction("PrintTest", &Lua::Object::PrintTest)
      .addFunction("SetNum", &Lua::Object::SetNum)
      .addFunction("GetNum", &Lua::Object::GetNum)
      .addData("value", &Lua::Object::value)
      .endClass();
}
