// The engine API as scripts see it: the test class, game objects and
// spaces held by identity (not address), checked arguments, and hooks that
// scripts can pass around but never own.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "Core/engine/Engine.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/hooks/Hook.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "LuaEval.h"
#include "ScriptFixture.h"
#include "scripting/LuaState.h"

namespace {

using TestSupport::CaptureFd;

// Runs Lua chunks against a live engine and compares both the returned text and the native objects
// behind it. SetUp installs the script bridge, starts the engine, takes its Lua state and adds a
// space that scripts reach as gamespace.spaces.A. Eval turns a chunk's result or its error into
// one string, with errors starting with "error: ". Globals set by one chunk stay for the next, so
// later checks in a test depend on earlier chunks.
class ScriptApi : public ::testing::Test {
 protected:
  void SetUp() override {
    Lua::InstallScriptBridge();
    engine = new Engine();
    engine->PostInit();
    L = engine->GetLuaState();
    // A fatal failure here skips the test body, but TearDown still runs and shuts the engine down.
    ASSERT_NE(L, nullptr);
    space = engine->AddGameSpace("A");
  }
  void TearDown() override {
    engine->Shutdown();
    delete engine;
    // The bridge pointer is shared by the whole process, so it is cleared once the engine is gone
    // and does not carry over into the next test.
    Core::SetScriptBridge(nullptr);
  }
  std::string Eval(const std::string& chunk) { return EvalChunk(L, chunk); }

  // As a member it is built before SetUp and destroyed after TearDown, so the folder outlives the
  // engine.
  ScriptTest::RunFolder run;
  Engine* engine = nullptr;
  lua_State* L = nullptr;
  GameSpace* space = nullptr;
};

TEST_F(ScriptApi, TestObject) {
  // Both chunks below run under this capture, yet the expected output comes from SetNum(5) and
  // PrintTest alone; construction, SetName and field writes must print nothing.
  CaptureFd out(1);
  EXPECT_EQ(Eval("local o = Object('a') return o:GetNum() .. o:GetName() .. o.value"), "0a0");
  EXPECT_EQ(Eval("local o = Object('x') o:SetNum(5) o:PrintTest() o:SetName('y') o.value = 3\n"
                 "return o:GetNum() .. o:GetName() .. o.value"),
            "5y3");
  EXPECT_EQ(out.Stop(), "Set to 5\nTHIS IS A TEST\n");
  EXPECT_EQ(Eval("return getmetatable(Object('a')) == rawget(Object, '__class')"), "true");
  // A missing argument reports "no value" and an explicit nil reports "nil", so the two mistakes
  // stay distinguishable.
  EXPECT_NE(Eval("Object()").find("string expected, got no value"), std::string::npos);
  EXPECT_NE(Eval("Object('a'):SetName(nil)").find("string expected, got nil"), std::string::npos);
}

TEST_F(ScriptApi, GameObjectFieldsAndMethods) {
  Eval("s = gamespace.spaces.A o = s:CreateEmptyObject()");
  // Fatal on purpose, because the pointer fetched next is used without a check.
  ASSERT_EQ(space->GetObjectCount(), 1);
  Core::GameObject* native = space->GetObjectAt(0);
  native->archetype = "Crate";
  // The rows run in order on the same s and o, and their effects add up: the native checks after
  // the loop rely on the name, guid, file name and paused flag written here.
  struct {
    const char* chunk;
    const char* expected;
  } cases[] = {
      {"o.name = 'hero' return o:GetName() .. o.name", "herohero"},
      {"return o:GetArchetype()", "Crate"},
      {"o.guid = 41 return o.guid + 1", "42"},
      {"return o.nope", "nil"},
      {"o.nope = 1", "error: no writable variable 'nope'"},
      {"return o.__type", "error: not a cfunction"},
      {"return getmetatable(o) == rawget(Classes.GameObject, '__class')", "true"},
      {"o:AddComponent(nil) return 'ok'", "ok"},
      {"o.name = nil", "error: bad argument #2 to '?' (string expected, got nil)"},
      {"return s:GetComponents(99, 0)", "nil"},
      {"return s:GetComponents(-1, 0)", "nil"},
      {"return s:GetComponents(7, 12345)", "nil"},
      {"return type(s:GetHandles()) .. tostring(getmetatable(s:GetHandles()))", "userdatanil"},
      {"return s:CreateObjectFromArchetype('NoSuchArchetype')", "nil"},
      {"s.fileName = 'a.space' return s.fileName", "a.space"},
      {"s:SetPaused(true) s:SetHidden(true) return tostring(s:Paused()) .. tostring(s:Hidden()) .. "
       "tostring(s:Valid()) .. tostring(s:Ready())",
       "truetruetruefalse"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.chunk), c.expected) << c.chunk;
  // The later row that assigns nil to the name must fail without changing it, so 'hero' is still
  // there.
  EXPECT_EQ(native->name, "hero");
  EXPECT_EQ(native->m_guid, 41);
  EXPECT_EQ(space->GetFileName(), "a.space");
  EXPECT_TRUE(space->Paused());
  // nil where text is expected is a script error, never a crash.
  for (const char* chunk : {"s:CreateObjectFromArchetype(nil)", "s.fileName = nil", "s:GetComponents(nil, 0)"})
    EXPECT_EQ(Eval(chunk).rfind("error: ", 0), 0u) << chunk;
  EXPECT_EQ(Eval("return s:GUID()"), std::to_string(space->GUID()));
}

TEST_F(ScriptApi, ObjectsAreHeldByIdentityAcrossSweeps) {
  Eval("s = gamespace.spaces.A\n"
       "a = s:CreateEmptyObject() a.name = 'a'\n"
       "b = s:CreateEmptyObject() b.name = 'b'\n"
       "c = s:CreateEmptyObject() c.name = 'c'\n"
       "a:Destroy()");
  Core::GameObject* c = space->FindObjectByName("c");
  // Kept as a bare address for comparison; after the sweep it no longer points to the object named
  // c.
  void* before = c;
  space->DestroyDeadObjects();
  // c was moved into a's place by the sweep; the script's c follows it.
  EXPECT_NE(static_cast<void*>(space->FindObjectByName("c")), before);
  EXPECT_EQ(Eval("return c:GetName() .. b.name"), "cb");
  // The handle held for the destroyed object must not resolve to c, which now occupies its old
  // place.
  EXPECT_EQ(Eval("return a:GetName()"), "error: stale GameObject");
  EXPECT_EQ(Eval("return a.name"), "error: stale GameObject");
  // Lua evaluates a.guid before making the call, so the error comes from reading the field of the
  // stale object.
  EXPECT_EQ(Eval("return s:GetComponents(7, a.guid)"), "error: stale GameObject");
  // Many new objects grow the pool; the held objects still resolve.
  EXPECT_EQ(Eval("for i = 1, 1500 do s:CreateEmptyObject() end return c.name .. b.name"), "cb");
}

TEST_F(ScriptApi, RemovedSpacesAreStale) {
  engine->AddGameSpace("B");
  // Keeps three kinds of reference into B, a space, an object and a hook table, so that each can
  // be tried after the removal.
  Eval("b = gamespace.spaces.B o = b:CreateEmptyObject() h = b.hooks");
  engine->RemoveGameSpace(engine->GetGameSpace("B"));
  EXPECT_EQ(Eval("return b:GUID()"), "error: stale GameSpace");
  EXPECT_EQ(Eval("return o:GetName()"), "error: stale GameObject");
  // The hook reference is resolved through its space, so copying from it fails instead of reading
  // a table that is gone.
  EXPECT_EQ(Eval("gamespace.spaces.A.hooks = h"), "error: stale GameSpace");
  EXPECT_EQ(Eval("return gamespace.spaces.B"), "nil");
}

TEST_F(ScriptApi, HooksAreReferencesScriptsCannotClear) {
  Eval("s = gamespace.spaces.A a = s:CreateEmptyObject() b = s:CreateEmptyObject()");
  // This pointer is used until the end, which works because nothing below sweeps the space or adds
  // objects to it.
  Core::GameObject* a = space->GetObjectAt(0);
  // Just the first object gets this hook, so finding it on the second one later proves that the
  // assignment copied it.
  a->m_hooks.CreateHook("LogicUpdate");
  space->GetHooks().CreateHook("FrameUpdate");
  EXPECT_EQ(Eval("local h = a.hooks return type(h) .. tostring(getmetatable(h))"), "userdatanil");
  // Dropped references free nothing of the owner's.
  Eval("for i = 1, 100 do local h = a.hooks end collectgarbage() collectgarbage()");
  EXPECT_TRUE(a->m_hooks.HasHook("LogicUpdate"));
  // Assigning copies the hook table by value.
  EXPECT_EQ(Eval("b.hooks = a.hooks a.hooks = a.hooks s.hooks = s.hooks return 'ok'"), "ok");
  EXPECT_TRUE(space->GetObjectAt(1)->m_hooks.HasHook("LogicUpdate"));
  // The chunk also assigned a.hooks to itself, which must not empty the table while copying.
  EXPECT_TRUE(a->m_hooks.HasHook("LogicUpdate"));
  EXPECT_TRUE(space->GetHooks().HasHook("FrameUpdate"));
  EXPECT_EQ(Eval("a.hooks = nil"), "error: bad argument #2 to '?' (HookManager expected, got nil)");
  // A bound object of another class is also userdata, so the check has to look at more than the
  // Lua type.
  EXPECT_EQ(Eval("a.hooks = Object('x')"), "error: bad argument #2 to '?' (HookManager expected, got userdata)");
}

}  // namespace
