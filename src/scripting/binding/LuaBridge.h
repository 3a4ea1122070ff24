#pragma once
// Our small C++/Lua binding layer: namespaces, classes with methods, data
// members and a constructor, typed pushes and class-checked fetches, LuaRef
// for calling script functions and LuaException for their failures.
//
// A bound class has three tables: the class table (metatable of objects of
// the class, and its own metatable), the const table, and the static table
// stored in the namespace under the class name. Objects reach scripts as
// full userdata holding a `Userdata` record; pointers of classes that were
// never bound reach scripts as userdata without a metatable, remembered in
// a weak registry table so that only our own blocks are read back.
//
// The one rule: a userdata block is read only when the binding made it.
// Every block the binding makes starts with a mark that only it writes;
// scripts can give any userdata any metatable and any C closure any
// upvalue (the debug library), but never write a userdata's bytes.
#include <lua.hpp>

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// The lookup functions every class and const table uses (ClassLookup.cpp).
int ClassIndexMetaMethod(lua_State* L);
int ClassNewIndexMetaMethod(lua_State* L);

namespace luabridge {

// A failed script call: what() is the script's error text.
class LuaException : public std::exception {
 public:
  explicit LuaException(std::string what) : m_what(std::move(what)) {}
  const char* what() const noexcept override { return m_what.c_str(); }

 private:
  std::string m_what;
};

// ---------------------------------------------------------------- keys

namespace detail {
// Light-userdata registry keys: the identity key holds the set of our
// class and const tables (kept out of the tables themselves, where scripts
// could read and copy it); each class's tables sit under its per-type keys.
void* identityKey();
void* opaqueSetKey();
}  // namespace detail

template <class T>
struct ClassInfo {
  static void* classKey() {
    static char key;
    return &key;
  }
  static void* constKey() {
    static char key;
    return &key;
  }
  static void* staticKey() {
    static char key;
    return &key;
  }
  // The bound name, or null while the class is not bound.
  static const char*& name() {
    static const char* n = nullptr;
    return n;
  }
};

// ---------------------------------------------------------------- userdata

// What a script-side object holds. The block lives inside Lua's own memory
// and is never destroyed through C++; `release` frees what it owns.
class Userdata {
 public:
  // The object this userdata stands for; raises a script error when the
  // object can no longer be reached.
  virtual void* getPointer(lua_State* L) = 0;
  // Frees what the userdata owns; safe to call more than once.
  virtual void release() {}

 protected:
  Userdata() = default;
  ~Userdata() = default;
};

// A pointer to an object the engine owns.
class UserdataPtr : public Userdata {
 public:
  explicit UserdataPtr(void* p) : m_p(p) {}
  void* getPointer(lua_State*) override { return m_p; }

 private:
  void* m_p;
};

// An object created by a script: destroyed by the collector (or by an
// explicit __gc call, whichever comes first).
template <class T>
class UserdataOwned : public Userdata {
 public:
  explicit UserdataOwned(T* p) : m_p(p) {}
  void* getPointer(lua_State* L) override {
    if (!m_p) {
      lua_pushfstring(L, "use of a collected %s", ClassInfo<T>::name() ? ClassInfo<T>::name() : "object");
      lua_error(L);
    }
    return m_p;
  }
  void release() override {
    T* p = m_p;
    m_p = nullptr;
    delete p;
  }

 private:
  T* m_p;
};

namespace detail {
// Where a block's contents start: the binding's mark comes first.
constexpr size_t kMarkBytes = sizeof(void*);

// A new userdata block on the stack, of size bytes after the mark; returns
// where those bytes start.
void* newMarkedBlock(lua_State* L, size_t size);
// The bytes after the mark of the userdata at index, when the binding made
// it and it holds at least size of them; null otherwise.
void* markedBlockAt(lua_State* L, int index, size_t size);

// Places a new userdata record of type U on the stack.
template <class U, class... A>
U* newUserdata(lua_State* L, A&&... args) {
  static_assert(alignof(U) <= kMarkBytes, "a record must fit the alignment after the mark");
  return new (newMarkedBlock(L, sizeof(U))) U(std::forward<A>(args)...);
}

// The record of the userdata at index when the binding made it, else null
// (whatever its metatable).
Userdata* recordAt(lua_State* L, int index);

// Gives the userdata on top the class metatable registered under `key`, or,
// for a class that was never bound, remembers it as an opaque value of that
// type (no metatable, so scripts can store and pass it but not inspect it).
void setClassOrOpaque(lua_State* L, void* key);
// The same with the const table of a bound class.
void setConstClassOrOpaque(lua_State* L, void* constKey, void* classKey);

// The Userdata record at `index` when it is one of ours of the class whose
// keys are given (its metatable is that class's class or const table
// itself), else null.
Userdata* toUserdata(lua_State* L, int index, void* classKey, void* constKey);

// Raises "bad argument #index to 'f' (expected expected, got actual)".
int typeError(lua_State* L, int index, const char* expected);

// The Userdata record of the object a method was called on; the class
// table is the closure's second upvalue (the fast path compares it).
Userdata* selfUserdata(lua_State* L, void* classKey, void* constKey, const char* name);
}  // namespace detail

// How a pointer of class T is pushed: by default a plain pointer. The engine
// binding specialises it for objects that pools may move.
template <class T>
struct PointerPush {
  static void push(lua_State* L, T* p) {
    detail::newUserdata<UserdataPtr>(L, static_cast<void*>(p));
    detail::setClassOrOpaque(L, ClassInfo<T>::classKey());
  }
};

// ---------------------------------------------------------------- Stack

template <class T, class Enable = void>
struct Stack;

template <class T>
struct Stack<T*, std::enable_if_t<std::is_class<T>::value>> {
  using Bare = std::remove_cv_t<T>;
  // A pointer to const gets the const table: getters and const methods only.
  static void push(lua_State* L, T* p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    if (std::is_const<T>::value) {
      detail::newUserdata<UserdataPtr>(L, const_cast<void*>(static_cast<const void*>(p)));
      detail::setConstClassOrOpaque(L, ClassInfo<Bare>::constKey(), ClassInfo<Bare>::classKey());
      return;
    }
    PointerPush<Bare>::push(L, const_cast<Bare*>(p));
  }
  // nil gives null; anything else must be an object of the class.
  static T* get(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return nullptr;
    Userdata* ud = detail::toUserdata(L, index, ClassInfo<Bare>::classKey(), ClassInfo<Bare>::constKey());
    if (!ud) {
      const char* name = ClassInfo<Bare>::name();
      detail::typeError(L, index, name ? name : "userdata");
      return nullptr;
    }
    return static_cast<T*>(ud->getPointer(L));
  }
};

template <>
struct Stack<bool> {
  static void push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
  static bool get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T get(lua_State* L, int index) { return static_cast<T>(luaL_checkinteger(L, index)); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_enum<T>::value>> {
  static void push(lua_State* L, T v) { lua_pushinteger(L, static_cast<lua_Integer>(v)); }
  static T get(lua_State* L, int index) { return static_cast<T>(luaL_checkinteger(L, index)); }
};

template <class T>
struct Stack<T, std::enable_if_t<std::is_floating_point<T>::value>> {
  static void push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static T get(lua_State* L, int index) { return static_cast<T>(luaL_checknumber(L, index)); }
};

// Strings are checked: nil or a table where text is expected is a script
// error, never a null pointer handed to std::string.
template <>
struct Stack<std::string> {
  static void push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
  static std::string get(lua_State* L, int index) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, index, &len);
    return std::string(s, len);
  }
};

template <>
struct Stack<const char*> {
  static void push(lua_State* L, const char* s) {
    if (s)
      lua_pushstring(L, s);
    else
      lua_pushnil(L);
  }
  static const char* get(lua_State* L, int index) { return luaL_checkstring(L, index); }
};

template <class T>
using StackOf = Stack<std::remove_cv_t<std::remove_reference_t<T>>>;

template <class T>
void push(lua_State* L, T&& value) {
  Stack<std::decay_t<T>>::push(L, std::forward<T>(value));
}

// ---------------------------------------------------------------- calls

namespace detail {

template <class... A, size_t... I>
std::tuple<std::decay_t<A>...> getArgs(lua_State* L, int first, std::index_sequence<I...>) {
  (void)L;
  (void)first;
  // Braced initialisation fetches the arguments left to right.
  return std::tuple<std::decay_t<A>...>{StackOf<A>::get(L, first + static_cast<int>(I))...};
}

template <class R>
struct Returner {
  template <class F>
  static int call(lua_State* L, F&& f) {
    StackOf<R>::push(L, f());
    return 1;
  }
};
template <>
struct Returner<void> {
  template <class F>
  static int call(lua_State*, F&& f) {
    f();
    return 0;
  }
};

template <class T>
T* self(lua_State* L) {
  Userdata* ud = selfUserdata(L, ClassInfo<T>::classKey(), ClassInfo<T>::constKey(), ClassInfo<T>::name());
  return static_cast<T*>(ud->getPointer(L));
}

}  // namespace detail

// The object a bound C function was called on (argument 1), checked
// against the class; raises a script error otherwise.
template <class T>
T* selfOf(lua_State* L) {
  return detail::self<T>(L);
}

namespace detail {

// Raises a script error: a script replaced a bound function's own data.
[[noreturn]] void changedBinding(lua_State* L);

template <class T, class Fn>
Fn& upvalueOf(lua_State* L) {
  void* block = markedBlockAt(L, lua_upvalueindex(1), sizeof(Fn));
  if (!block) changedBinding(L);
  return *static_cast<Fn*>(block);
}

template <class T, class Fn>
struct Method;

// Calls a member function (const or not) on the object at stack index 1
// with the arguments from index 2 on.
template <class T, class Fn, class R, class... A>
struct MemberCall {
  static int call(lua_State* L) {
    T* obj = self<T>(L);
    Fn fn = upvalueOf<T, Fn>(L);
    auto args = getArgs<A...>(L, 2, std::index_sequence_for<A...>{});
    return Returner<R>::call(L, [&]() -> R {
      return std::apply([&](auto&... a) -> R { return (obj->*fn)(a...); }, args);
    });
  }
};

template <class T, class R, class... A>
struct Method<T, R (T::*)(A...)> : MemberCall<T, R (T::*)(A...), R, A...> {
  using Fn = R (T::*)(A...);
  static constexpr bool isConst = false;
};

template <class T, class R, class... A>
struct Method<T, R (T::*)(A...) const> : MemberCall<T, R (T::*)(A...) const, R, A...> {
  using Fn = R (T::*)(A...) const;
  static constexpr bool isConst = true;
};

// A free function whose first parameter is the object serves as a method
// (used where the binding must guard a call before it reaches the class).
template <class T, class R, class... A>
struct Method<T, R (*)(T*, A...)> {
  using Fn = R (*)(T*, A...);
  static int call(lua_State* L) {
    T* obj = self<T>(L);
    Fn fn = upvalueOf<T, Fn>(L);
    auto args = getArgs<A...>(L, 2, std::index_sequence_for<A...>{});
    return Returner<R>::call(L, [&]() -> R {
      return std::apply([&](auto&... a) -> R { return fn(obj, a...); }, args);
    });
  }
  static constexpr bool isConst = false;
};

}  // namespace detail

// How a data member is handed to scripts and assigned from them. The engine
// binding specialises it for members that must not be copied out.
template <class T, class U>
struct DataAccess {
  static void get(lua_State* L, int objectIndex, T* obj, U T::*mp) { StackOf<U>::push(L, obj->*mp); }
  static void set(lua_State* L, int valueIndex, T* obj, U T::*mp) { obj->*mp = StackOf<U>::get(L, valueIndex); }
};

namespace detail {
template <class T, class U>
struct Data {
  using Mp = U T::*;
  static int get(lua_State* L) {
    T* obj = self<T>(L);
    DataAccess<T, U>::get(L, 1, obj, upvalueOf<T, Mp>(L));
    return 1;
  }
  static int set(lua_State* L) {
    T* obj = self<T>(L);
    DataAccess<T, U>::set(L, 2, obj, upvalueOf<T, Mp>(L));
    return 0;
  }
};

template <class T, class Sig>
struct Constructor;
template <class T, class... A>
struct Constructor<T, void (*)(A...)> {
  // __call of the static table: (static table, args...).
  static int call(lua_State* L) {
    auto args = getArgs<A...>(L, 2, std::index_sequence_for<A...>{});
    T* obj = std::apply([](auto&... a) { return new T(a...); }, args);
    newUserdata<UserdataOwned<T>>(L, obj);
    lua_pushlightuserdata(L, ClassInfo<T>::classKey());
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
    return 1;
  }
};

// Pushes `fn` as a C closure with the member pointer in upvalue 1 and the
// class table (at `classIndex`) in upvalue 2.
template <class Fn>
void pushClosure(lua_State* L, lua_CFunction f, Fn fn, int classIndex) {
  if (classIndex < 0) classIndex = lua_gettop(L) + classIndex + 1;
  std::memcpy(newMarkedBlock(L, sizeof(Fn)), &fn, sizeof(Fn));
  lua_pushvalue(L, classIndex);
  lua_pushcclosure(L, f, 2);
}

// Creates (or finds) the three tables of a class and leaves const, class and
// static tables on the stack above the namespace table.
void openClass(lua_State* L, const char* name, void* classKey, void* constKey, void* staticKey);
void rawsetField(lua_State* L, int tableIndex, const char* key);  // pops the value
void checkStack(lua_State* L, int needed);
}  // namespace detail

// ---------------------------------------------------------------- builders

template <class T>
class Class;

class Namespace {
 public:
  Namespace(const Namespace& other) : L(other.L), m_stackSize(other.m_stackSize) { other.m_stackSize = 0; }
  Namespace& operator=(const Namespace&) = delete;
  ~Namespace() {
    if (m_stackSize > 0) lua_pop(L, m_stackSize);
  }

  Namespace beginNamespace(const char* name);
  Namespace endNamespace();
  template <class T>
  Class<T> beginClass(const char* name);

 private:
  friend Namespace getGlobalNamespace(lua_State* L);
  template <class T>
  friend class Class;
  Namespace(lua_State* state, int stackSize) : L(state), m_stackSize(stackSize) {}

  lua_State* L;
  mutable int m_stackSize;  // values this builder will pop
};

Namespace getGlobalNamespace(lua_State* L);

template <class T>
class Class {
 public:
  Class(const Class& other) : L(other.L), m_stackSize(other.m_stackSize) { other.m_stackSize = 0; }
  Class& operator=(const Class&) = delete;
  ~Class() {
    if (m_stackSize > 0) lua_pop(L, m_stackSize);
  }

  // Stack while building: ... namespace, const table (-3), class table (-2),
  // static table (-1).
  template <class Fn>
  Class& addFunction(const char* name, Fn fn) {
    detail::checkStack(L, 3);
    using M = detail::Method<T, Fn>;
    detail::pushClosure(L, &M::call, fn, -2);
    if (M::isConst) {
      lua_pushvalue(L, -1);
      detail::rawsetField(L, -5, name);
    }
    detail::rawsetField(L, -3, name);
    return *this;
  }

  template <class U>
  Class& addData(const char* name, U T::*mp, bool writable = true) {
    detail::checkStack(L, 3);
    using D = detail::Data<T, U>;
    // getter into both __propget tables
    detail::pushClosure(L, &D::get, mp, -2);
    lua_pushvalue(L, -1);
    addTo(-5, "__propget", name);  // const table
    addTo(-3, "__propget", name);  // class table
    if (writable) {
      detail::pushClosure(L, &D::set, mp, -2);
      addTo(-3, "__propset", name);
    }
    return *this;
  }

  // A property served by C functions: get(object) -> value and
  // set(object, value); both can fetch the object with selfOf<T>.
  Class& addProperty(const char* name, lua_CFunction get, lua_CFunction set = nullptr) {
    detail::checkStack(L, 3);
    const int cls = lua_gettop(L) - 1;
    lua_pushnil(L);
    lua_pushvalue(L, cls);
    lua_pushcclosure(L, get, 2);
    lua_pushvalue(L, -1);
    addTo(-5, "__propget", name);
    addTo(-3, "__propget", name);
    if (set) {
      lua_pushnil(L);
      lua_pushvalue(L, cls);
      lua_pushcclosure(L, set, 2);
      addTo(-3, "__propset", name);
    }
    return *this;
  }

  template <class Sig>
  Class& addConstructor() {
    detail::checkStack(L, 3);
    lua_getmetatable(L, -1);
    lua_CFunction construct = &detail::Constructor<T, Sig>::call;
    lua_pushcfunction(L, construct);
    detail::rawsetField(L, -2, "__call");
    lua_pop(L, 1);
    return *this;
  }

  Namespace endClass() {
    detail::checkStack(L, 3);
    lua_pop(L, 3);
    Namespace ns(L, m_stackSize - 3);
    m_stackSize = 0;
    return ns;
  }

 private:
  friend class Namespace;
  Class(lua_State* state, int stackSize) : L(state), m_stackSize(stackSize) {}

  // Pops the value on top into table[field][name]; `tableIndex` counts
  // with the value still on the stack.
  void addTo(int tableIndex, const char* field, const char* name) {
    lua_pushstring(L, field);
    lua_rawget(L, tableIndex - 1);
    lua_insert(L, -2);
    detail::rawsetField(L, -2, name);
    lua_pop(L, 1);
  }

  lua_State* L;
  mutable int m_stackSize;
};

template <class T>
Class<T> Namespace::beginClass(const char* name) {
  detail::checkStack(L, 1);
  ClassInfo<T>::name() = name;
  detail::openClass(L, name, ClassInfo<T>::classKey(), ClassInfo<T>::constKey(), ClassInfo<T>::staticKey());
  Class<T> c(L, m_stackSize + 3);
  m_stackSize = 0;
  return c;
}

// ---------------------------------------------------------------- LuaRef

// A script value held in the registry. Lookups (getGlobal, operator[]) and
// calls are protected: a failing one throws LuaException with the script's
// error text.
class LuaRef {
 public:
  LuaRef(lua_State* L);  // nil
  LuaRef(const LuaRef& other);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(LuaRef other) noexcept;
  ~LuaRef();

  static LuaRef getGlobal(lua_State* L, const char* name);
  // The field of a table; nil when this value is not a table.
  LuaRef operator[](const char* key) const;

  bool isNil() const;
  bool isFunction() const;
  bool isTable() const;
  int type() const;
  void push() const;
  lua_State* state() const { return L; }

  template <class... A>
  LuaRef operator()(A&&... args) const {
    push();
    (luabridge::push(L, std::forward<A>(args)), ...);
    return call(static_cast<int>(sizeof...(A)));
  }

 private:
  // Takes the value on top of the stack.
  static LuaRef pop(lua_State* L);
  LuaRef call(int nargs) const;

  lua_State* L;
  int m_ref;
};

}  // namespace luabridge
