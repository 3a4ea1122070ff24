// The binding layer and the class lookup functions over small fixture
// classes: every read and write path through a class table (methods, data,
// read-only data, the "propLuaNewProp__" fallback at the class and at a
// parent), script-owned objects, opaque values, LuaRef calls and errors.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "LuaEval.h"
#include "scripting/binding/LuaBridge.h"

namespace {

// Binds a small Widget class into fresh Lua states and checks from scripts how lookups, writes,
// ownership, argument checks and errors behave. The ClassLookup cases each get a state from
// MakeState, which can plant fallback functions and a parent table in Widget's class table. The
// Binding tests share a simpler fixture and mix script chunks with native calls. Native effects
// are observed through file globals: this count of live widgets, the last widget remembered, and
// the address of one opaque object. Bind must run on a state before a chunk names test.Widget.
int g_widgetsAlive = 0;

// The count balances only while widgets are not copied: the implicit copy constructor does not
// raise it, but the destructor lowers it.
struct Widget {
  explicit Widget(std::string l) : label(std::move(l)) { ++g_widgetsAlive; }
  ~Widget() { --g_widgetsAlive; }
  // Being const keeps this callable through the const widget cw, whereas the non-const Set reads
  // as nil there.
  int Get() const { return count; }
  void Set(int n) { count = n; }
  std::string Label() { return label; }
  void Rename(std::string l) { label = std::move(l); }

  int count = 0;
  std::string label;
  // Bound without write access, so a script can read 7 but gets an error on assignment.
  int fixed = 7;
};

// Never bound to Lua, so pointers to it travel through scripts as bare values without a class
// table.
struct Opaque {
  int x = 0;
};

Opaque g_opaque;
Widget* g_lastWidget = nullptr;

// Returns 1 for the very object that was pushed, 2 for some other pointer and 0 for null, so a
// changed address cannot pass for a correct one.
int TakeOpaque(Widget* w, Opaque* o) { return o == &g_opaque ? 1 : (o ? 2 : 0); }
void Remember(Widget* w) { g_lastWidget = w; }

// Owns the state and closes it on destruction, which also frees the widgets that scripts still
// hold. A copy would close the same state twice, so it is kept behind a unique_ptr or as a fixture
// member.
struct LuaState {
  LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~LuaState() { lua_close(L); }
  lua_State* L;
};

// Free functions whose first parameter is a Widget pointer are added like members, so scripts call
// them as w:Remember(). It can run again on the same state, which the rebinding test relies on.
void Bind(lua_State* L) {
  luabridge::getGlobalNamespace(L)
      .beginNamespace("test")
      .beginClass<Widget>("Widget")
      .addConstructor<void (*)(std::string)>()
      .addFunction("Get", &Widget::Get)
      .addFunction("Set", &Widget::Set)
      .addFunction("Label", &Widget::Label)
      .addFunction("Rename", &Widget::Rename)
      .addFunction("TakeOpaque", &TakeOpaque)
      .addFunction("Remember", &Remember)
      .addData("count", &Widget::count)
      .addData("label", &Widget::label)
      .addData("fixed", &Widget::fixed, false)
      .endClass()
      .endNamespace();
}

std::string Eval(lua_State* L, const std::string& chunk) { return EvalChunk(L, chunk); }

// Fallback and parent helpers, all C functions unless a case asks for a
// script function.
int ChildGet(lua_State* L) {
  // A read fallback gets the object at index 1 and the requested key at index 2.
  lua_pushfstring(L, "child:%s", lua_tostring(L, 2));
  return 1;
}
int ParentGet(lua_State* L) {
  lua_pushfstring(L, "parent:%s", lua_tostring(L, 2));
  return 1;
}
int ChildSet(lua_State* L) {
  // The value is at index 3. A setter returns nothing to the script, so it leaves its trace in the
  // global lastSet: w.extra = 3 gives "child extra=3".
  lua_pushfstring(L, "child %s=%s", lua_tostring(L, 2), lua_tostring(L, 3));
  lua_setglobal(L, "lastSet");
  return 0;
}
int ParentSet(lua_State* L) {
  lua_pushfstring(L, "parent %s=%s", lua_tostring(L, 2), lua_tostring(L, 3));
  lua_setglobal(L, "lastSet");
  return 0;
}
int ParentTagGet(lua_State* L) {
  lua_pushstring(L, "parent-tag");
  return 1;
}
int ParentTagSet(lua_State* L) {
  // A setter registered for one property gets the value at index 2, with no key, unlike the
  // fallbacks; w.ptag = 9 therefore gives "ptag=9".
  lua_pushfstring(L, "ptag=%s", lua_tostring(L, 2));
  lua_setglobal(L, "lastSet");
  return 0;
}
int ParentMethod(lua_State* L) {
  lua_pushstring(L, "from parent");
  return 1;
}

// Script plants a Lua function instead of a C one; the lookup is expected to treat that as if no
// fallback were there.
enum class Fb { None, C, Script };

// The two parent fallbacks take effect only when parent is true, since MakeState otherwise builds
// no parent table.
struct Setup {
  Fb childGet = Fb::None, childSet = Fb::None;
  bool parent = false;
  Fb parentGet = Fb::None, parentSet = Fb::None;
};

// The table index must be absolute, because the function pushes values before it is done with it.
// The named sub-table has to exist already.
void PutFallback(lua_State* L, int table, const char* field, Fb kind, lua_CFunction f) {
  if (kind == Fb::None) return;
  lua_getfield(L, table, field);
  // Either branch leaves exactly one function on top of the stack; the script chunk returns its
  // function, and luaL_dostring keeps that result there.
  if (kind == Fb::C)
    lua_pushcfunction(L, f);
  else
    luaL_dostring(L, "return function() return 'script fallback' end");
  lua_setfield(L, -2, "propLuaNewProp__");
  lua_pop(L, 1);
}

// A state with one Widget `w` (label "w") and the given fallbacks.
std::unique_ptr<LuaState> MakeState(const Setup& s) {
  auto st = std::make_unique<LuaState>();
  lua_State* L = st->L;
  Bind(L);
  Eval(L, "w = test.Widget('w')");
  // Static, so the pointer pushed into each state stays valid for as long as that state lives. It
  // also adds one to the live count for good once a lookup case has run.
  static Widget constant("const");
  // The cast to a const pointer is what makes the binding choose the const class table for cw.
  luabridge::push(L, static_cast<const Widget*>(&constant));
  lua_setglobal(L, "cw");
  lua_getglobal(L, "w");
  lua_getmetatable(L, -1);
  // The metatable of w is the class table itself, so changes made through this index affect every
  // Widget in the state. An absolute index stays right while more values are pushed.
  const int cls = lua_gettop(L);
  PutFallback(L, cls, "__propget", s.childGet, &ChildGet);
  PutFallback(L, cls, "__propset", s.childSet, &ChildSet);
  if (s.parent) {
    // The parent is a plain table built by hand, with one property, one method and whatever
    // fallbacks the case asks for.
    lua_newtable(L);
    const int parent = lua_gettop(L);
    lua_newtable(L);
    lua_pushcfunction(L, &ParentTagGet);
    lua_setfield(L, -2, "ptag");
    lua_setfield(L, parent, "__propget");
    lua_newtable(L);
    lua_pushcfunction(L, &ParentTagSet);
    lua_setfield(L, -2, "ptag");
    lua_setfield(L, parent, "__propset");
    lua_pushcfunction(L, &ParentMethod);
    lua_setfield(L, parent, "PMethod");
    // Must follow the creation of the parent's __propget and __propset tables, because PutFallback
    // fetches them to store into.
    PutFallback(L, parent, "__propget", s.parentGet, &ParentGet);
    PutFallback(L, parent, "__propset", s.parentSet, &ParentSet);
    lua_pushstring(L, "__parent");
    lua_pushvalue(L, parent);
    // A raw write is needed because the class table is its own metatable; an ordinary write of a
    // new key would go through its property handling.
    lua_rawset(L, cls);
  }
  lua_settop(L, 0);
  return st;
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct LookupCase {
  const char* name;
  Setup setup;
  const char* chunk;
  const char* expected;
};

class ClassLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ClassLookup, ReadsAndWrites) {
  const LookupCase& c = GetParam();
  auto st = MakeState(c.setup);
  EXPECT_EQ(Eval(st->L, c.chunk), c.expected);
  // MakeState hands over an empty stack, so a value left behind by the chunk or by its error shows
  // up here.
  EXPECT_EQ(lua_gettop(st->L), 0);
}

const Setup kPlain{};
// The fields run childGet, childSet, parent, parentGet, parentSet.
const Setup kChildC{Fb::C, Fb::C, false, Fb::None, Fb::None};
const Setup kChildScript{Fb::Script, Fb::Script, false, Fb::None, Fb::None};
const Setup kParentOnly{Fb::None, Fb::None, true, Fb::None, Fb::None};
const Setup kParentC{Fb::None, Fb::None, true, Fb::C, Fb::C};
const Setup kParentScript{Fb::None, Fb::None, true, Fb::Script, Fb::Script};
const Setup kBothC{Fb::C, Fb::C, true, Fb::C, Fb::C};

// Reads and writes choose fallbacks differently. With both levels set, a read stops at the child
// ("child:anything"), but a write goes to the parent ("parent extra=3"), and with a parent that
// has no fallback the child's is ignored and the write fails. Bound data comes before fallbacks:
// in the last row lastSet is still nil and the count is 2, hence "nil2".
const LookupCase kLookupCases[] = {
    // reads
    {"MethodIsFunction", kPlain, "return type(w.Get)", "function"},
    {"MethodCall", kPlain, "w:Set(4) return w:Get()", "4"},
    {"DataRead", kPlain, "return w.label", "w"},
    {"ReadOnlyDataRead", kPlain, "return w.fixed", "7"},
    {"AbsentReadsNil", kPlain, "return w.nope", "nil"},
    {"TypeFieldIsNotAFunction", kPlain, "return w.__type", "error: not a cfunction"},
    {"PropgetFieldIsNotAFunction", kPlain, "return w.__propget", "error: not a cfunction"},
    {"MetatableIsClassTable", kPlain, "return getmetatable(w).__type", "Widget"},
    {"MetatableIsItsOwn", kPlain, "return getmetatable(getmetatable(w)) == getmetatable(w)", "true"},
    {"ConstTableLinked", kPlain, "local c = getmetatable(w) return rawget(rawget(c, '__const'), '__type')",
     "const Widget"},
    {"ChildFallbackRead", kChildC, "return w.anything", "child:anything"},
    {"ChildFallbackDoesNotHideData", kChildC, "return w.label", "w"},
    {"ScriptFallbackCountsAsAbsent", kChildScript, "return w.anything", "nil"},
    {"ParentMethod", kParentOnly, "return w:PMethod()", "from parent"},
    {"ParentData", kParentOnly, "return w.ptag", "parent-tag"},
    {"ParentAbsentReadsNil", kParentOnly, "return w.anything", "nil"},
    {"ParentFallbackRead", kParentC, "return w.anything", "parent:anything"},
    {"ParentScriptFallbackAbsent", kParentScript, "return w.anything", "nil"},
    {"ChildFallbackBeforeParent", kBothC, "return w.anything", "child:anything"},
    {"ConstObjectConstMethod", kPlain, "return cw:Get()", "0"},
    {"ConstObjectNoMutator", kPlain, "return cw.Set", "nil"},
    {"ConstObjectData", kPlain, "return cw.label", "const"},
    {"ConstObjectTable", kPlain, "return getmetatable(cw).__type", "const Widget"},
    {"ConstObjectTypeField", kPlain, "return cw.__type", "error: not a cfunction"},
    {"ConstObjectWrite", kPlain, "cw.count = 1", "error: no writable variable 'count'"},
    // writes
    {"DataWrite", kPlain, "w.count = 5 return w:Get()", "5"},
    {"StringDataWrite", kPlain, "w.label = 'renamed' return w:Label()", "renamed"},
    {"ReadOnlyWrite", kPlain, "w.fixed = 1", "error: no writable variable 'fixed'"},
    {"AbsentWrite", kPlain, "w.nope = 1", "error: no writable variable 'nope'"},
    {"ChildFallbackWrite", kChildC, "w.extra = 3 return lastSet", "child extra=3"},
    {"ScriptFallbackWriteFails", kChildScript, "w.extra = 3", "error: no writable variable 'extra'"},
    {"ChildFallbackNotLastInChain", kBothC, "w.extra = 3 return lastSet", "parent extra=3"},
    {"ChildFallbackIgnoredWithParent",
     Setup{Fb::C, Fb::C, true, Fb::None, Fb::None}, "w.extra = 3", "error: no writable variable 'extra'"},
    {"ParentFallbackWrite", kParentC, "w.extra = 3 return lastSet", "parent extra=3"},
    {"ParentDataWrite", kParentOnly, "w.ptag = 9 return lastSet", "ptag=9"},
    {"DataWriteBeatsFallback", kBothC, "w.count = 2 return tostring(lastSet) .. w.count", "nil2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClassLookup, ::testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

class Binding : public ::testing::Test {
 protected:
  void SetUp() override {
    Bind(st.L);
    // Clears the pointer left by an earlier test, which may refer to a widget that no longer
    // exists.
    g_lastWidget = nullptr;
  }
  LuaState st;
};

TEST_F(Binding, ScriptOwnedObjectsAreFreedOnceWhateverCallsGc) {
  // A baseline is needed because the static const widget may or may not have been created already.
  const int before = g_widgetsAlive;
  // The finalizer runs three times on the same object and then on a table and a number. None of
  // these may raise an error, or the chunk would return that error instead of the message from the
  // last Get.
  EXPECT_EQ(Eval(st.L,
                "local a = test.Widget('a')\n"
                "local gc = getmetatable(a).__gc\n"
                "gc(a) gc(a) a.__gc(a) gc({}) gc(1)\n"
                "return select(2, pcall(a.Get, a))"),
            "use of a collected Widget");
  // A second destruction would push the count below the baseline, and a missed one would leave it
  // above.
  EXPECT_EQ(g_widgetsAlive, before);
  Eval(st.L, "local b = test.Widget('b')");
  // The local is unreachable once its chunk has ended, so a full collection must finalize it.
  lua_gc(st.L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(g_widgetsAlive, before);
}

TEST_F(Binding, ArgumentsAreChecked) {
  struct {
    const char* chunk;
    const char* contains;
  } cases[] = {
      {"test.Widget(nil)", "string expected, got nil"},
      {"test.Widget({})", "string expected, got table"},
      {"w = test.Widget('x') w:Rename(nil)", "string expected, got nil"},
      {"w = test.Widget('x') w.label = nil", "string expected, got nil"},
      {"w = test.Widget('x') w:Set('five')", "number expected, got string"},
      {"w = test.Widget('x') w.Get({})", "Widget expected, got table"},
      {"w = test.Widget('x') w.Get(nil)", "Widget expected, got nil"},
      {"w = test.Widget('x') w:TakeOpaque(w)", "userdata expected, got userdata"},
      {"w = test.Widget('x') w:TakeOpaque(newproxy(false))", "userdata expected, got userdata"},
  };
  // The messages are searched for a part, as the argument position and function name around it
  // vary. In the last two rows both sides read "userdata", since a bound object and a bare proxy
  // are refused where an opaque pointer is wanted.
  for (const auto& c : cases) {
    const std::string result = Eval(st.L, c.chunk);
    EXPECT_NE(result.find(c.contains), std::string::npos) << c.chunk << " -> " << result;
    // The result must not mention a C++ exception even when the expected words are in it.
    EXPECT_EQ(result.find("C++ exception"), std::string::npos) << c.chunk;
  }
}

TEST_F(Binding, UnboundPointersAreOpaqueAndComeBackAsThemselves) {
  luabridge::push(st.L, &g_opaque);
  lua_setglobal(st.L, "opaque");
  EXPECT_EQ(Eval(st.L, "return type(opaque) .. tostring(getmetatable(opaque))"), "userdatanil");
  EXPECT_EQ(Eval(st.L, "return test.Widget('x'):TakeOpaque(opaque)"), "1");
  // A nil argument arrives as a null pointer, whereas a Widget argument refuses nil.
  EXPECT_EQ(Eval(st.L, "return test.Widget('x'):TakeOpaque(nil)"), "0");
  luabridge::push(st.L, static_cast<Opaque*>(nullptr));
  EXPECT_TRUE(lua_isnil(st.L, -1));
  lua_pop(st.L, 1);
}

TEST_F(Binding, EnginePointersKeepIdentity) {
  // The widget lives on the C++ stack, so Lua must never delete it; the script value is dropped
  // and collected before the test ends.
  Widget native("native");
  luabridge::push(st.L, &native);
  lua_setglobal(st.L, "n");
  EXPECT_EQ(Eval(st.L, "n:Remember() n.count = 11 return n:Label()"), "native");
  EXPECT_EQ(g_lastWidget, &native);
  EXPECT_EQ(native.count, 11);
  // Collecting the script value leaves the engine's object alone.
  Eval(st.L, "n = nil");
  lua_gc(st.L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(native.label, "native");
}

TEST_F(Binding, LuaRefCallsAndFailures) {
  // Level 0 keeps the file position out of the error text, so the exception can be compared with
  // exactly "boom".
  Eval(st.L,
      "t = { echo = function(a, b, c) return tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c) end }\n"
      "function fail(msg) error(msg, 0) end\n"
      "function count() calls = (calls or 0) + 1 end");
  using luabridge::LuaRef;
  LuaRef t = LuaRef::getGlobal(st.L, "t");
  // A null C string must reach the script as nil, which gives "a,2,nil".
  LuaRef r = t["echo"]("a", 2, static_cast<const char*>(nullptr));
  r.push();
  EXPECT_STREQ(lua_tostring(st.L, -1), "a,2,nil");
  lua_pop(st.L, 1);

  try {
    LuaRef::getGlobal(st.L, "fail")("boom");
    // Reached only if the call did not throw; it ends the test at once.
    FAIL() << "no exception";
  } catch (const luabridge::LuaException& e) {
    EXPECT_STREQ(e.what(), "boom");
  }
  try {
    LuaRef::getGlobal(st.L, "missing")();
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("attempt to call a nil value"), std::string::npos);
  }
  // Indexing a value that is not a table is a nil, not an unprotected error.
  EXPECT_TRUE(LuaRef::getGlobal(st.L, "nothing")["field"].isNil());
  EXPECT_TRUE(t["echo"].isFunction());
  // Repeated calls through temporary references would add up if each left a stack slot behind,
  // which the final stack check would show.
  for (int i = 0; i < 1000; ++i) LuaRef::getGlobal(st.L, "count")();
  EXPECT_EQ(Eval(st.L, "return calls"), "1000");
  EXPECT_EQ(lua_gettop(st.L), 0);
}

TEST_F(Binding, RegistrationMisuseIsALogicError) {
  EXPECT_THROW(luabridge::getGlobalNamespace(st.L).endNamespace(), std::logic_error);
  // The exception can leave values on the stack, so it is cleared before the rest of the test
  // counts on an empty one.
  lua_settop(st.L, 0);
  // Rebinding a class reuses its tables.
  Eval(st.L, "first = getmetatable(test.Widget('x'))");
  Bind(st.L);
  // Widgets made before and after the second Bind share one class table, so the older objects stay
  // part of the same class.
  EXPECT_EQ(Eval(st.L, "return first == getmetatable(test.Widget('y'))"), "true");
  EXPECT_EQ(lua_gettop(st.L), 0);
}

}  // namespace
