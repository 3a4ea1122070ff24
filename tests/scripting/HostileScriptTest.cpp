// Hostile scripts, entry by entry: every script entry that takes an object,
// a component or a handle is handed the wrong kind of thing (a component's
// handle for an object's, an object for a component, a component of another
// kind or space, freed handles, numbers that are no handles) and userdata
// forged from a class table. Each case gives nil, a script error or a
// report, never a wrong object; the sanitizer build checks no wrong memory
// is touched on the way.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "LuaEval.h"
#include "ScriptFixture.h"
#include "scripting/LuaApi.h"
#include "scripting/LuaState.h"

namespace {

using TestSupport::CaptureFd;

// Makes a userdata that carries a copy of every field of real's class
// table, optionally pointing "__parent" at the real table.
const char* const kForge =
    "function forge(real, withParent)\n"
    "  local p = newproxy(true)\n"
    "  local mt = getmetatable(p)\n"
    "  for k, v in pairs(getmetatable(real)) do mt[k] = v end\n"
    "  if withParent then mt.__parent = getmetatable(real) end\n"
    "  return p\n"
    "end\n"
    // Gives a userdata the script did not get from us (a new proxy, or one
    // a library made) real's own class table as its metatable.
    "function dress(real, base)\n"
    "  local p = base or newproxy()\n"
    "  debug.setmetatable(p, getmetatable(real))\n"
    "  return p\n"
    "end\n";

// Builds two spaces in one engine, each with a named object that owns a transform, and publishes
// them, their handles and a freed handle as script globals. The tests then run short chunks
// against these globals and check both the script's result and the state on the C++ side.
class HostileScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder exists before the engine does and, being a member, is released only after
    // TearDown has deleted the engine.
    run = std::make_unique<ScriptTest::RunFolder>();
    // Installed before the engine is built and cleared only after it is deleted, so the bridge is
    // in place for the engine's whole life.
    Lua::InstallScriptBridge();
    engine = new Engine();
    Core::RegisterTransformCreator(*engine);
    engine->PostInit();
    L = engine->GetLuaState();
    // A fatal failure here skips the test body, but gtest still runs TearDown, which needs only
    // the engine.
    ASSERT_NE(L, nullptr);
    a = engine->AddGameSpace("A");
    b = engine->AddGameSpace("B");
    // A: object a with a transform; a freed object. B: enough objects that
    // b's handle names a slot A never used, and b with a transform.
    Core::GameObject* objA = a->CreateEmptyObject();
    objA->name = "a";
    transformA = static_cast<Core::Transform*>(a->CreateComponent(EComponent::Transform));
    objA->AddComponent(transformA);
    Core::GameObject* gone = a->CreateEmptyObject();
    // Copied by value while the object still exists; gone must not be read after
    // DestroyDeadObjects.
    const Handle goneHandle = gone->m_handle;
    gone->Destroy();
    a->DestroyDeadObjects();
    // A has made two objects by now. With eight fillers b is the ninth object of B, and the last
    // assertion of SetUp confirms that its handle finds nothing in A.
    for (int i = 0; i < 8; ++i) b->CreateEmptyObject();
    Core::GameObject* objB = b->CreateEmptyObject();
    objB->name = "b";
    transformB = static_cast<Core::Transform*>(b->CreateComponent(EComponent::Transform));
    objB->AddComponent(transformB);
    objectA = objA->m_handle;
    objectB = objB->m_handle;

    Global("A", [&] { luabridge::push(L, a); });
    Global("B", [&] { luabridge::push(L, b); });
    Global("a", [&] { luabridge::push(L, a->GetGameObject(objectA)); });
    Global("b", [&] { luabridge::push(L, b->GetGameObject(objectB)); });
    Global("aT", [&] { transformA->PushToLua(L); });
    Global("bT", [&] { transformB->PushToLua(L); });
    // Scripts see handles as plain numbers. A Lua number is a double, which holds every 32-bit
    // value exactly, so the handle survives the trip.
    Global("hA", [&] { lua_pushnumber(L, objectA.GetValue()); });
    Global("hAT", [&] { lua_pushnumber(L, transformA->m_handle.GetValue()); });
    Global("hB", [&] { lua_pushnumber(L, objectB.GetValue()); });
    Global("hGone", [&] { lua_pushnumber(L, goneHandle.GetValue()); });
    // The chunk only defines forge and dress and returns nothing. EvalChunk asks for one result,
    // which Lua fills with nil, hence the text "nil".
    ASSERT_EQ(Eval(kForge), "nil");
    ASSERT_EQ(a->GetGameObject(Handle::FromValue(objectB.GetValue())), nullptr);
  }
  void TearDown() override {
    engine->Shutdown();
    delete engine;
    Core::SetScriptBridge(nullptr);
  }
  // push must leave exactly one value on the stack; lua_setglobal pops it, so the stack ends as it
  // began.
  template <class Push>
  void Global(const char* name, Push push) {
    push();
    lua_setglobal(L, name);
  }
  std::string Eval(const std::string& chunk) { return EvalChunk(L, chunk); }

  std::unique_ptr<ScriptTest::RunFolder> run;
  Engine* engine = nullptr;
  lua_State* L = nullptr;
  GameSpace* a = nullptr;
  GameSpace* b = nullptr;
  // A raw pointer, good only until the transform is removed or the transform pool grows and moves
  // its contents. After either, look the component up again through objectA.
  Core::Transform* transformA = nullptr;
  Core::Transform* transformB = nullptr;
  // Handles stay usable where pointers do not, so the tests fetch the objects through them for
  // each check.
  Handle objectA;
  Handle objectB;
};

// One case of a table-driven test: a label for failure messages, the chunk to run and the result
// it must give.
struct Row {
  const char* what;
  const char* chunk;
  // The whole result; or, when it starts with "error: ... ", an error whose
  // text holds what follows "error: ".
  const char* expected;
};

void ExpectResult(const std::string& result, const Row& row) {
  const std::string expected = row.expected;
  const std::string errorTag = "error: ";
  // An expected "error: handle expected" asks for a result that starts with "error: " and has
  // "handle expected" anywhere in it, so a source position in front of the message does no harm.
  // The bare tag "error: " has nothing to search for and is compared as a whole.
  if (expected.rfind(errorTag, 0) == 0 && expected.size() > errorTag.size()) {
    EXPECT_EQ(result.rfind(errorTag, 0), 0u) << row.what << ": " << row.chunk << " -> " << result;
    EXPECT_NE(result.find(expected.substr(errorTag.size())), std::string::npos)
        << row.what << ": " << row.chunk << " -> " << result;
  } else {
    EXPECT_EQ(result, expected) << row.what << ": " << row.chunk;
  }
}

TEST_F(HostileScripts, HandlesGiveTheObjectTheyNameOrNothing) {
  // Kind 7 finds the transform, the only component a has. Numbers that are no 32-bit handle raise
  // an error, while well-formed handles that name nothing in A give nil. The 2^40 rows guard
  // against truncation: 2^40 is a multiple of 2^32, so cutting 2^40 + 7 to 32 bits would leave 7
  // and wrongly find the transform. Numeric text is accepted, as Lua converts it.
  const Row rows[] = {
      {"the object's own handle", "return A:GetComponents(7, hA) ~= nil", "true"},
      {"a component's handle where an object's is expected", "return A:GetComponents(7, hAT)", "nil"},
      {"a component of another kind", "return A:GetComponents(8, hA)", "nil"},
      {"a handle of another space", "return A:GetComponents(7, hB)", "nil"},
      {"a freed handle", "return A:GetComponents(7, hGone)", "nil"},
      {"the invalid handle", "return A:GetComponents(7, 4294967295)", "nil"},
      {"a handle written as text", "return A:GetComponents(7, tostring(hA)) ~= nil", "true"},
      {"a negative number", "return A:GetComponents(7, -1)", "error: handle expected"},
      {"a number past 32 bits", "return A:GetComponents(7, 2^40 + hA)", "error: handle expected"},
      {"1e300", "return A:GetComponents(7, 1e300)", "error: handle expected"},
      {"NaN", "return A:GetComponents(7, 0/0)", "error: handle expected"},
      {"a fraction", "return A:GetComponents(7, hA + 0.5)", "error: handle expected"},
      {"infinity", "return A:GetComponents(7, math.huge)", "error: handle expected"},
      {"minus infinity", "return A:GetComponents(7, -math.huge)", "error: handle expected"},
      {"text that is no number", "return A:GetComponents(7, 'a')", "error: number expected"},
      {"a table", "return A:GetComponents(7, {})", "error: number expected"},
      {"nil", "return A:GetComponents(7, nil)", "error: number expected"},
      {"an object where a handle is expected", "return A:GetComponents(7, a)", "error: number expected"},
      {"a kind out of range", "return A:GetComponents(25, hA)", "nil"},
      {"a negative kind", "return A:GetComponents(-1, hA)", "nil"},
      {"a kind past 32 bits", "return A:GetComponents(2^40 + 7, hA)", "nil"},
      {"an infinite kind", "return A:GetComponents(math.huge, hA)", "nil"},
      {"a fractional kind", "return A:GetComponents(7.5, hA)", "error: component kind expected"},
      {"a NaN kind", "return A:GetComponents(0/0, hA)", "error: component kind expected"},
      {"a kind written as text", "return A:GetComponents('7', hA) ~= nil", "true"},
  };
  for (const Row& row : rows) ExpectResult(Eval(row.chunk), row);
  // Errors must not leave values behind either: SetUp ends with an empty stack, and so does each
  // chunk.
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HostileScripts, AddComponentTakesOnlyAComponentOfTheObjectsSpace) {
  // Two kinds of refusal: a real component of the wrong space lets the script go on and is
  // reported on the error output, while anything that is no component raises a script error.
  // Adding the transform the object already has is accepted.
  const Row rows[] = {
      {"a component of another space", "a:AddComponent(bT) return 'done'", "done"},
      {"an object where a component is expected", "a:AddComponent(b)", "error: userdata expected"},
      {"a space", "a:AddComponent(A)", "error: userdata expected"},
      {"a number", "a:AddComponent(hAT)", "error: userdata expected"},
      {"a handle table", "a:AddComponent(A:GetHandles())", "error: userdata expected"},
      {"a plain proxy", "a:AddComponent(newproxy(false))", "error: userdata expected"},
      {"a proxy with a metatable", "a:AddComponent(newproxy(true))", "error: userdata expected"},
      {"its own transform again", "a:AddComponent(aT) return 'same'", "same"},
  };
  for (const Row& row : rows) {
    // A new capture for each row ties a report to the chunk that caused it.
    CaptureFd err(2);
    const std::string result = Eval(row.chunk);
    const std::string report = err.Stop();
    ExpectResult(result, row);
    // Making a std::string compares the text; two const char pointers would compare addresses.
    if (std::string(row.what) == "a component of another space") {
      EXPECT_NE(report.find("cannot be attached to object \"a\" of space \"A\""), std::string::npos) << report;
    }
  }
  // Nothing moved: each object keeps its own transform.
  EXPECT_EQ(a->GetGameObject(objectA)->GetComponent(EComponent::Transform), transformA);
  EXPECT_EQ(b->GetGameObject(objectB)->GetComponent(EComponent::Transform), transformB);
  // The link is checked from both ends: the object still finds its transform, and the transform
  // still names that object as its owner.
  EXPECT_EQ(transformB->GetOwner(), b->GetGameObject(objectB));
  // A freed component is stale, not a new one at its place.
  const Handle freed = transformA->m_handle;
  // Removing the transform frees its slot, and the next one created takes the same slot. The
  // script's aT still stands for the old one, so a check by slot alone would hand over the new
  // transform.
  a->GetGameObject(objectA)->RemoveComponent(EComponent::Transform);
  const Handle reused = a->CreateComponent(EComponent::Transform)->m_handle;
  EXPECT_EQ(reused.GetSlot(), freed.GetSlot());
  EXPECT_EQ(Eval("a:AddComponent(aT)"), "error: stale GameComponent");
  // The refused call must not have attached the new transform that now sits in the slot.
  EXPECT_EQ(a->GetGameObject(objectA)->GetComponent(EComponent::Transform), nullptr);
}

TEST_F(HostileScripts, EveryEntryChecksWhatItIsCalledOn) {
  // Each bound function and property, called on the wrong kind of thing.
  const char* objectEntries[] = {"Destroy", "GetName", "GetArchetype", "AddComponent"};
  // The names are looked up in the class table as text, so an entry renamed in the binding must be
  // renamed here too.
  const char* spaceEntries[] = {"SetPaused", "Paused", "SetHidden", "Hidden", "Ready", "Valid", "Destroy",
                                "GUID", "GetHandles", "GetComponents", "CreateEmptyObject",
                                "CreateObjectFromArchetype", "Clear"};
  // Properties are not plain functions of the class table; their getters and setters sit in its
  // __propget and __propset tables, so each name is tried twice.
  const char* objectData[] = {"guid", "name", "hooks"};
  const char* spaceData[] = {"hooks", "fileName"};
  // What the entries are handed instead of their own kind of object.
  const std::vector<std::pair<std::string, std::string>> wrong = {
      {"a space for an object", "A"},          {"an object for a space", "a"},
      {"a component", "aT"},                   {"a number", "hA"},
      {"a table", "{}"},                       {"nil", "nil"},
      {"a forged copy", "forge(SELF)"},        {"a forged copy with a parent", "forge(SELF, true)"},
      {"a plain proxy", "newproxy(false)"},    {"the handle table", "A:GetHandles()"},
  };
  // Counts the calls made. There are 4 + 13 functions and 2 * (3 + 2) property accessors, 27
  // entries in all, and each meets 9 of the 10 wrong values, which makes 243.
  int rows = 0;
  // access calls the entry on x; self names the entry's own kind of object.
  auto run = [&](const std::string& self, const char* selfClass, const std::string& access) {
    for (const auto& [what, value] : wrong) {
      // A space is the right thing for a space entry, and an object for an object entry, so that
      // one row is left out.
      if (value == self) continue;
      std::string v = value;
      const size_t at = v.find("SELF");
      // The forged rows copy the class under test: for objects "forge(SELF, true)" becomes
      // "forge(a, true)".
      if (at != std::string::npos) v.replace(at, 4, self);
      const std::string chunk = "local x = " + v + " return " + access;
      const std::string result = Eval(chunk);
      ++rows;
      EXPECT_EQ(result.rfind("error: ", 0), 0u) << what << ": " << chunk << " -> " << result;
      // The message must name the class the entry wanted. Most entries are called without their
      // other arguments, so this also shows that the object is checked before a missing argument
      // is.
      EXPECT_NE(result.find(selfClass), std::string::npos) << what << ": " << chunk << " -> " << result;
    }
  };
  // rawget takes the function straight from the class table. Written as x:GetName(), the lookup
  // would fail on a number or nil before the entry was ever reached.
  for (const char* name : objectEntries)
    run("a", "GameObject", std::string("rawget(getmetatable(a), '") + name + "')(x)");
  for (const char* name : spaceEntries)
    run("A", "GameSpace", std::string("rawget(getmetatable(A), '") + name + "')(x)");
  for (const char* name : objectData) {
    run("a", "GameObject", std::string("rawget(getmetatable(a), '__propget')['") + name + "'](x)");
    run("a", "GameObject", std::string("rawget(getmetatable(a), '__propset')['") + name + "'](x, 1)");
  }
  for (const char* name : spaceData) {
    run("A", "GameSpace", std::string("rawget(getmetatable(A), '__propget')['") + name + "'](x)");
    run("A", "GameSpace", std::string("rawget(getmetatable(A), '__propset')['") + name + "'](x, 'x')");
  }
  // Guards against a loop that silently runs too few cases; the full count is 243.
  EXPECT_GT(rows, 200);
  // The objects are untouched.
  EXPECT_EQ(a->GetGameObject(objectA)->name, "a");
  // Destroy is among the entries called, so a living object and a valid space show that no refused
  // call went through to the real ones.
  EXPECT_TRUE(a->GetGameObject(objectA)->Alive());
  EXPECT_TRUE(a->Valid());
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HostileScripts, AForgedUserdataIsNeverTakenForOneOfOurs) {
  // forge copies the fields into a new metatable, so method lookup succeeds and the call reaches
  // the binding, which has to refuse the value itself. dress goes further and sets the real class
  // table, so comparing metatables cannot tell these apart. The __gc and collector rows expect the
  // release function to ignore both sorts. The last row swaps a binding's upvalue under pcall and
  // puts it back before raising the error again, because the checks after the loop call the same
  // GetName.
  const Row rows[] = {
      {"a forged object's method", "return forge(a):GetName()", "error: expected"},
      {"a forged object with its parent set", "return forge(a, true):GetName()", "error: expected"},
      {"a forged object's field", "return forge(a, true).name", "error: expected"},
      {"a forged space", "return forge(A, true):GUID()", "error: expected"},
      {"a parent pointed at another class", "local p = forge(a) getmetatable(p).__parent = getmetatable(A) "
                                            "return p:GUID()", "error: expected"},
      {"a forged test object", "return forge(Object('x'), true):GetNum()", "error: expected"},
      {"the collector on forged copies",
       "for i = 1, 50 do forge(a) forge(A, true) forge(Object('x'), true) end "
       "collectgarbage() collectgarbage() return 'collected'",
       "collected"},
      {"__gc called on a forged copy",
       "local gc = rawget(getmetatable(Object('x')), '__gc') gc(forge(Object('y'), true)) gc(forge(a)) "
       "return 'ignored'",
       "ignored"},
      {"hooks set from a forged table", "a.hooks = forge(A)", "error: HookManager expected"},
      {"a new proxy dressed as an object", "return dress(a):GetName()", "error: expected"},
      {"a new proxy dressed as an object, a field", "return dress(a).name", "error: expected"},
      {"a new proxy dressed as a space", "return dress(A):GUID()", "error: expected"},
      {"a new proxy dressed as a test object", "return dress(Object('x')):GetNum()", "error: expected"},
      {"a library's userdata dressed as an object", "return dress(a, io.tmpfile()):GetName()", "error: expected"},
      {"a new proxy dressed as an object, a field set", "dress(a).name = 'x'", "error: expected"},
      {"a dressed proxy handed to __gc",
       "local gc = rawget(getmetatable(Object('x')), '__gc') gc(dress(Object('y'))) gc(dress(a)) return 'ignored'",
       "ignored"},
      {"the collector on dressed proxies",
       "for i = 1, 50 do dress(a) dress(A) dress(Object('x')) end collectgarbage() collectgarbage() return 'collected'",
       "collected"},
      {"a method whose binding was replaced by a script's userdata",
       "local get = rawget(getmetatable(a), 'GetName') local _, kept = debug.getupvalue(get, 1) "
       "debug.setupvalue(get, 1, newproxy()) local ok, err = pcall(get, a) debug.setupvalue(get, 1, kept) "
       "if ok then return 'called' end error(err, 0)",
       "error: binding was changed"},
  };
  for (const Row& row : rows) ExpectResult(Eval(row.chunk), row);
  // The real objects still work.
  EXPECT_EQ(Eval("return a:GetName() .. A:GUID() .. Object('z'):GetName()"),
            "a" + std::to_string(a->GUID()) + "z");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HostileScripts, ATransformReachesScriptsByIdentity) {
  const int top = lua_gettop(L);
  transformA->PushToLua(L);
  // PushToLua must add exactly one value, which lua_setglobal then takes off again.
  EXPECT_EQ(lua_gettop(L), top + 1);
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  lua_setglobal(L, "t");
  // A null component reaches scripts as nil, not as a userdata around a null pointer.
  luabridge::Stack<Core::GameComponent*>::push(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // A fresh object takes a free transform that a script holds.
  Core::Transform* free = static_cast<Core::Transform*>(a->CreateComponent(EComponent::Transform));
  // This transform has no owner yet; the chunk below gives it to a new object and also checks that
  // a still has its own.
  free->PushToLua(L);
  lua_setglobal(L, "free");
  EXPECT_EQ(Eval("o = A:CreateEmptyObject() o:AddComponent(free) return A:GetComponents(7, hA) ~= nil"), "true");
  // The newest object is the last in the space, so this is the one the chunk just created. The
  // same lookup finds p below.
  Core::GameObject* o = a->GetObjectAt(a->GetObjectCount() - 1);
  ASSERT_NE(o->GetComponent(EComponent::Transform), nullptr);
  EXPECT_EQ(o->GetComponent(EComponent::Transform)->GetOwner(), o);
  // Growing the transform pool moves it; the script's value follows.
  for (int i = 0; i < 1200; ++i) a->CreateComponent(EComponent::Transform);
  // t was pushed before the pool grew, so it must find the transform at its new place. Both sides
  // of the comparison are looked up afresh, since transformA may point to the old one. p and a now
  // answer with the same transform.
  EXPECT_EQ(Eval("p = A:CreateEmptyObject() p:AddComponent(t) return 'ok'"), "ok");
  Core::GameObject* p = a->GetObjectAt(a->GetObjectCount() - 1);
  EXPECT_EQ(p->GetComponent(EComponent::Transform),
            a->GetGameObject(objectA)->GetComponent(EComponent::Transform));
  // Removed, it is stale.
  a->GetGameObject(objectA)->RemoveComponent(EComponent::Transform);
  // Removing it through a is enough to make t stale, even though p was given the same transform.
  EXPECT_EQ(Eval("o:AddComponent(t)"), "error: stale GameComponent");
}

}  // namespace
