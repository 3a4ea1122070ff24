#include "scripting/binding/LuaBridge.h"

#include <cstdlib>

namespace luabridge {
namespace detail {

void* identityKey() {
  static char key;
  return &key;
}

void* opaqueSetKey() {
  static char key;
  return &key;
}

// Written only by newMarkedBlock: its address is the mark.
static const char kMark = 0;

void* newMarkedBlock(lua_State* L, size_t size) {
  char* block = static_cast<char*>(lua_newuserdata(L, kMarkBytes + size));
  const void* mark = &kMark;
  std::memcpy(block, &mark, kMarkBytes);
  return block + kMarkBytes;
}

void* markedBlockAt(lua_State* L, int index, size_t size) {
  // A light userdata has a pointer and no length, anything else neither.
  char* block = static_cast<char*>(lua_touserdata(L, index));
  if (!block || lua_objlen(L, index) < kMarkBytes + size) return nullptr;
  const void* mark = nullptr;
  std::memcpy(&mark, block, kMarkBytes);
  return mark == &kMark ? block + kMarkBytes : nullptr;
}

Userdata* recordAt(lua_State* L, int index) {
  return static_cast<Userdata*>(markedBlockAt(L, index, sizeof(Userdata)));
}

void changedBinding(lua_State* L) {
  luaL_error(L, "a bound function's binding was changed by a script");
  std::abort();  // luaL_error does not return
}

void checkStack(lua_State* L, int needed) {
  if (lua_gettop(L) < needed) throw std::logic_error("invalid stack");
}

void rawsetField(lua_State* L, int tableIndex, const char* key) {
  if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX) tableIndex = lua_gettop(L) + tableIndex + 1;
  if (!lua_istable(L, tableIndex)) throw std::logic_error("invalid stack");
  lua_pushstring(L, key);
  lua_insert(L, -2);
  lua_rawset(L, tableIndex);
}

// The weak-keyed table of userdata we pushed without a metatable, mapping
// each to the type key of its class.
static void pushOpaqueSet(lua_State* L) {
  lua_pushlightuserdata(L, opaqueSetKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, opaqueSetKey());
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

void setClassOrOpaque(lua_State* L, void* key) {
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
    return;
  }
  lua_pop(L, 1);
  pushOpaqueSet(L);
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, key);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void setConstClassOrOpaque(lua_State* L, void* constKey, void* classKey) {
  lua_pushlightuserdata(L, constKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    lua_setmetatable(L, -2);
    return;
  }
  lua_pop(L, 1);
  setClassOrOpaque(L, classKey);
}

// The registry's set of every class and const table we made (the tables as
// keys). Scripts can read and copy every field of a class table, so what
// marks a table as ours is kept here, out of their reach.
static void pushIdentitySet(lua_State* L) {
  lua_pushlightuserdata(L, identityKey());
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushlightuserdata(L, identityKey());
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Enters the table on top in the identity set.
static void markOurs(lua_State* L) {
  pushIdentitySet(L);
  lua_pushvalue(L, -2);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Is the table on top one of our class or const tables?
static bool hasIdentity(lua_State* L) {
  if (!lua_istable(L, -1)) return false;
  pushIdentitySet(L);
  lua_pushvalue(L, -2);
  lua_rawget(L, -2);
  const bool ok = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return ok;
}

Userdata* toUserdata(lua_State* L, int index, void* classKey, void* constKey) {
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  Userdata* block = recordAt(L, index);
  if (!block) return nullptr;
  const int top = lua_gettop(L);
  Userdata* result = nullptr;
  if (lua_getmetatable(L, index)) {
    // A block of ours with the class or const table itself: a script can
    // copy a table's fields (and point "__parent" anywhere) or put our table
    // on a userdata of its own, but not make one of our blocks. The binding
    // declares no derived classes, so no parent chain is followed here.
    lua_pushlightuserdata(L, classKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, constKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if ((lua_istable(L, top + 2) && lua_rawequal(L, top + 1, top + 2)) ||
        (lua_istable(L, top + 3) && lua_rawequal(L, top + 1, top + 3)))
      result = block;
  } else {
    pushOpaqueSet(L);
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    if (lua_touserdata(L, -1) == classKey && lua_type(L, -1) == LUA_TLIGHTUSERDATA) result = block;
  }
  lua_settop(L, top);
  return result;
}

int typeError(lua_State* L, int index, const char* expected) {
  const char* msg = lua_pushfstring(L, "%s expected, got %s", expected, luaL_typename(L, index));
  return luaL_argerror(L, index, msg);
}

Userdata* selfUserdata(lua_State* L, void* classKey, void* constKey, const char* name) {
  // Fast path: one of our blocks whose metatable is the class table the
  // method was bound in.
  if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
    const bool same = lua_rawequal(L, -1, lua_upvalueindex(2)) != 0;
    lua_pop(L, 1);
    if (same)
      if (Userdata* ud = recordAt(L, 1)) return ud;
  }
  Userdata* ud = toUserdata(L, 1, classKey, constKey);
  if (!ud) typeError(L, 1, name ? name : "userdata");
  return ud;
}

// Frees what a script-owned object holds; harmless on anything else (a
// userdata a script made and dressed in a class table, or in a copy of
// one, is not ours) and when called again.
static int gcMetaMethod(lua_State* L) {
  Userdata* ud = recordAt(L, 1);
  if (!ud || !lua_getmetatable(L, 1)) return 0;
  const bool ours = hasIdentity(L);
  lua_pop(L, 1);
  if (ours) ud->release();
  return 0;
}

static void newLookupTable(lua_State* L, const std::string& type) {
  lua_newtable(L);
  markOurs(L);
  lua_pushstring(L, type.c_str());
  rawsetField(L, -2, "__type");
  lua_pushcfunction(L, &ClassIndexMetaMethod);
  rawsetField(L, -2, "__index");
  lua_pushcfunction(L, &ClassNewIndexMetaMethod);
  rawsetField(L, -2, "__newindex");
  lua_newtable(L);
  rawsetField(L, -2, "__propget");
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);
}

// The const table of a class: its own "__type", the lookup functions and
// the getters; "__class" is set once the class table exists.
static void CreateConstTable(lua_State* L, const char* name) {
  newLookupTable(L, std::string("const ") + name);
}

static void CreateClassTable(lua_State* L, const char* name) {
  newLookupTable(L, name);
  lua_newtable(L);
  rawsetField(L, -2, "__propset");
  lua_pushcfunction(L, &gcMetaMethod);
  rawsetField(L, -2, "__gc");
}

void openClass(lua_State* L, const char* name, void* classKey, void* constKey, void* staticKey) {
  if (!lua_istable(L, -1)) throw std::logic_error("invalid stack");
  lua_pushlightuserdata(L, classKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) {
    // Reopened: push the tables made the first time.
    lua_pop(L, 1);
    lua_pushlightuserdata(L, constKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, classKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, staticKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1) || !lua_istable(L, -2) || !lua_istable(L, -3)) throw std::logic_error("invalid stack");
    return;
  }
  lua_pop(L, 1);
  CreateConstTable(L, name);  // ns, const
  CreateClassTable(L, name);  // ns, const, class
  lua_pushvalue(L, -1);
  rawsetField(L, -3, "__class");
  lua_pushvalue(L, -2);
  rawsetField(L, -2, "__const");

  // The static table keeps the stock lookup; its metatable carries the
  // constructor ("__call") when one is bound.
  lua_newtable(L);  // ns, const, class, static
  lua_pushvalue(L, -2);
  rawsetField(L, -2, "__class");
  lua_newtable(L);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  rawsetField(L, -5, name);

  lua_pushlightuserdata(L, classKey);
  lua_pushvalue(L, -3);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, constKey);
  lua_pushvalue(L, -4);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, staticKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace detail

// ---------------------------------------------------------------- Namespace

Namespace getGlobalNamespace(lua_State* L) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  return Namespace(L, 1);
}

Namespace Namespace::beginNamespace(const char* name) {
  detail::checkStack(L, 1);
  if (m_stackSize < 1 || !lua_istable(L, -1)) throw std::logic_error("invalid stack");
  lua_pushstring(L, name);
  lua_rawget(L, -2);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    detail::rawsetField(L, -3, name);
  }
  Namespace child(L, m_stackSize + 1);
  m_stackSize = 0;
  return child;
}

Namespace Namespace::endNamespace() {
  if (m_stackSize <= 1) throw std::logic_error("invalid stack");
  detail::checkStack(L, 1);
  lua_pop(L, 1);
  Namespace parent(L, m_stackSize - 1);
  m_stackSize = 0;
  return parent;
}

// ---------------------------------------------------------------- LuaRef

LuaRef::LuaRef(lua_State* state) : L(state), m_ref(LUA_REFNIL) {}

LuaRef::LuaRef(const LuaRef& other) : L(other.L), m_ref(LUA_REFNIL) {
  if (other.m_ref != LUA_REFNIL) {
    other.push();
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
}

LuaRef::LuaRef(LuaRef&& other) noexcept : L(other.L), m_ref(other.m_ref) { other.m_ref = LUA_REFNIL; }

LuaRef& LuaRef::operator=(LuaRef other) noexcept {
  std::swap(L, other.L);
  std::swap(m_ref, other.m_ref);
  return *this;
}

LuaRef::~LuaRef() {
  if (m_ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, m_ref);
}

LuaRef LuaRef::pop(lua_State* L) {
  LuaRef r(L);
  r.m_ref = luaL_ref(L, LUA_REGISTRYINDEX);  // nil gives LUA_REFNIL
  return r;
}

static int protectedGet(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

static int protectedGetGlobal(lua_State* L) {
  lua_gettable(L, LUA_GLOBALSINDEX);
  return 1;
}

// Runs a lookup function protected with the nargs values on top; throws
// LuaException with the error text when a metamethod raised one.
static void protectedLookup(lua_State* L, int nargs) {
  if (lua_pcall(L, nargs, 1, 0) != 0) {
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error in a table lookup";
    lua_pop(L, 1);
    throw LuaException(message);
  }
}

LuaRef LuaRef::getGlobal(lua_State* L, const char* name) {
  // The global table may carry an __index that raises (a strict-globals
  // guard): looked up inside a protected call, that is an error the caller
  // reports, not the end of the process.
  lua_pushcfunction(L, &protectedGetGlobal);
  lua_pushstring(L, name);
  protectedLookup(L, 1);
  return pop(L);
}

LuaRef LuaRef::operator[](const char* key) const {
  if (!isTable()) return LuaRef(L);
  lua_pushcfunction(L, &protectedGet);
  push();
  lua_pushstring(L, key);
  protectedLookup(L, 2);
  return pop(L);
}

int LuaRef::type() const {
  push();
  int t = lua_type(L, -1);
  lua_pop(L, 1);
  return t;
}

bool LuaRef::isNil() const { return type() == LUA_TNIL; }
bool LuaRef::isFunction() const { return type() == LUA_TFUNCTION; }
bool LuaRef::isTable() const { return type() == LUA_TTABLE; }

void LuaRef::push() const {
  if (m_ref == LUA_REFNIL)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
}

LuaRef LuaRef::call(int nargs) const {
  if (lua_pcall(L, nargs, 1, 0) != 0) {
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error object is not a string";
    lua_pop(L, 1);
    throw LuaException(message);
  }
  return pop(L);
}

}  // namespace luabridge
