// Messages handed to script components: the component's instance table gets
// a copy of the message as "event", the table and the copy stay on the
// stack, the copy lives on after the sender's message and is freed (once)
// by the collector.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/registration/Registration.h"
#include "Core/engine/Message.h"
#include "LuaEval.h"
#include "ScriptFixture.h"
#include "scripting/LuaComponent.h"
#include "scripting/LuaState.h"
#include "scripting/binding/LuaBridge.h"

namespace {

// Longer than any short-string buffer, so a copy that is never destroyed
// shows up as a leak.
const std::string kLongText = "ChangeLevel Level1 " + std::string(200, 'x');

class MessageEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    TestSupport::WriteFile(run.ScriptRoot() / "components/listener.lua",
                           "function Initialize() end\nfunction Shutdown() end\n");
    L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    Lua::GetScriptSystem().SetLuaState(L);
    listener.Initialize();
    ASSERT_NE(listener.instance, 0);
  }
  void TearDown() override {
    listener.OnRemove();
    Lua::GetScriptSystem().SetLuaState(nullptr);
    CloseLuaState(L);
  }
  // Runs a chunk in the component's environment, as its script functions
  // run; its one result as text, or "error: " + message.
  std::string EvalInScript(const std::string& chunk) {
    return EvalChunk(L, chunk, listener.instance);
  }
  void PushInstance() { lua_rawgeti(L, LUA_REGISTRYINDEX, listener.instance); }

  ScriptTest::RunFolder run;
  lua_State* L = nullptr;
  Lua::LuaComponent listener{"components/listener"};
};

// The object a copy's userdata holds.
void* CopyAt(lua_State* L, int index) {
  return luabridge::detail::recordAt(L, index)->getPointer(L);
}

struct EventCase {
  const char* name;
  std::function<std::unique_ptr<Core::Message>()> make;
  // The fields of the copy held at the address, as text.
  std::function<std::string(void*)> describe;
  std::string expected;
};

std::string Float(float f) { return std::to_string(f); }

const std::vector<EventCase>& Cases() {
  static const std::vector<EventCase> cases = {
      {"resize", [] { return std::make_unique<Core::ResizeMessage>(800, 600); },
       [](void* p) {
         auto* m = static_cast<Core::ResizeMessage*>(p);
         return std::to_string(m->m_id) + " " + std::to_string(m->m_nWidth) + " " + std::to_string(m->m_nHeight);
       },
       "5 800 600"},
      {"key", [] { return std::make_unique<Core::KeyboardEventMessage>(256, 0x1e0001, 65); },
       [](void* p) {
         auto* m = static_cast<Core::KeyboardEventMessage*>(p);
         return std::to_string(m->m_id) + " " + std::to_string(m->m_nMessage) + " " + std::to_string(m->m_nLParam) + " " +
                std::to_string(m->m_nWParam);
       },
       "10 256 1966081 65"},
      {"move", [] { return std::make_unique<Core::MouseMove>(float2(1.5f, -2.25f)); },
       [](void* p) {
         auto* m = static_cast<Core::MouseMove*>(p);
         return std::to_string(m->m_id) + " " + Float(m->m_position.x) + " " + Float(m->m_position.y);
       },
       "11 1.500000 -2.250000"},
      {"button", [] { return std::make_unique<Core::MouseButtonMessage>(1, true, float2(3.0f, 4.0f)); },
       [](void* p) {
         auto* m = static_cast<Core::MouseButtonMessage*>(p);
         return std::to_string(m->m_id) + " " + std::to_string(m->m_nButton) + " " + (m->m_bPressed ? "down" : "up") + " " +
                Float(m->m_position.x) + " " + Float(m->m_position.y);
       },
       "12 1 down 3.000000 4.000000"},
      {"wheel", [] { return std::make_unique<Core::MessageMouseWheel>(-120); },
       [](void* p) {
         auto* m = static_cast<Core::MessageMouseWheel*>(p);
         return std::to_string(m->m_id) + " " + std::to_string(m->m_nDelta);
       },
       "13 -120"},
      {"horizontal wheel", [] { return std::make_unique<Core::MessageHorizontalWheel>(240); },
       [](void* p) {
         auto* m = static_cast<Core::MessageHorizontalWheel*>(p);
         return std::to_string(m->m_id) + " " + std::to_string(m->m_nDelta);
       },
       "14 240"},
      {"text", [] { return std::make_unique<Core::MessageUI>(kLongText); },
       [](void* p) {
         auto* m = static_cast<Core::MessageUI*>(p);
         return std::to_string(m->m_id) + " " + m->m_text;
       },
       "15 " + kLongText},
  };
  return cases;
}

TEST_F(MessageEvents, TheInstanceGetsAnOpaqueCopyAsEvent) {
  for (const EventCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    std::unique_ptr<Core::Message> message = c.make();
    const void* original = message.get();
    message->PushEvent(L, &listener);

    // The instance table and one copy, which is the table's "event".
    ASSERT_EQ(lua_gettop(L), top + 2);
    PushInstance();
    EXPECT_TRUE(lua_rawequal(L, -1, -3));
    lua_getfield(L, -1, "event");
    EXPECT_TRUE(lua_rawequal(L, -1, -3));
    lua_pop(L, 2);
    ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);

    // The copy is the script's own: the sender's message goes away first.
    void* copy = CopyAt(L, -1);
    EXPECT_NE(copy, original);
    message.reset();
    EXPECT_EQ(c.describe(copy), c.expected);

    // Scripts hold it without methods or fields.
    EXPECT_EQ(EvalInScript("return type(event)"), "userdata");
    EXPECT_EQ(EvalInScript("return event.m_id").rfind("error: ", 0), 0u);
    EXPECT_EQ(EvalInScript("return event:PushEvent()").rfind("error: ", 0), 0u);

    lua_settop(L, top - 1);
  }
}

TEST_F(MessageEvents, EachMessageReplacesThePreviousEvent) {
  Core::MessageMouseWheel first(120);
  Core::MessageMouseWheel second(-120);
  first.PushEvent(L, &listener);
  second.PushEvent(L, &listener);
  ASSERT_EQ(lua_gettop(L), 4);
  PushInstance();
  lua_getfield(L, -1, "event");
  EXPECT_TRUE(lua_rawequal(L, -1, 4));
  EXPECT_EQ(Cases()[4].describe(CopyAt(L, -1)), "13 -120");
  lua_settop(L, 0);
}

TEST_F(MessageEvents, NothingIsPushedWithoutAnInstance) {
  Lua::LuaComponent idle("components/listener");  // never loaded
  const int top = lua_gettop(L);
  for (const EventCase& c : Cases()) c.make()->PushEvent(L, &idle);
  EXPECT_EQ(lua_gettop(L), top);
  // After removal the component has no instance again.
  Lua::LuaComponent removed("components/listener");
  removed.Initialize();
  removed.OnRemove();
  Core::MessageUI("Action Pause").PushEvent(L, &removed);
  EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(MessageEvents, ContactMessagesHandOverNothing) {
  Core::CollisionEnterMessage enter(0, Handle::FromValue(1), Handle::FromValue(2));
  Core::CollisionMessage stay(0, Handle::FromValue(1), Handle::FromValue(2));
  Core::CollisionExitMessage exit(0, Handle::FromValue(1), Handle::FromValue(2));
  for (Core::Message* m : std::vector<Core::Message*>{&enter, &stay, &exit}) m->PushEvent(L, &listener);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(EvalInScript("return event"), "nil");
}

TEST_F(MessageEvents, CopiesAreFreedByTheCollectorOnce) {
  Core::MessageUI(kLongText).PushEvent(L, &listener);
  lua_settop(L, 0);
  // A script calling the release function itself (twice, and on a value
  // that is not a copy) frees nothing twice and touches nothing else.
  EXPECT_EQ(EvalInScript("local gc = getmetatable(event).__gc\n"
                         "gc(event) gc(event) gc(io.stdout) gc(42)\n"
                         "return io.stdout ~= nil"),
            "true");
  // Nor on a userdata the script dressed in the copies' metatable, called
  // by hand or by the collector.
  Core::MessageUI(kLongText).PushEvent(L, &listener);
  lua_settop(L, 0);
  EXPECT_EQ(EvalInScript("local mt = getmetatable(event)\n"
                         "for i = 1, 20 do debug.setmetatable(newproxy(), mt) end\n"
                         "local p = newproxy() debug.setmetatable(p, mt) mt.__gc(p)\n"
                         "collectgarbage() collectgarbage()\n"
                         "return 'ignored'"),
            "ignored");
  Core::MessageUI(kLongText).PushEvent(L, &listener);
  lua_settop(L, 0);
  EXPECT_EQ(EvalInScript("watch = setmetatable({event}, {__mode = 'v'})\n"
                         "event = nil\n"
                         "collectgarbage() collectgarbage()\n"
                         "return #watch"),
            "0");
  // Anything still held is freed when the state closes: the leak checker
  // sees no copy left behind.
  Core::MessageUI(kLongText).PushEvent(L, &listener);
  lua_settop(L, 0);
}

// A message class the binding exposes is handed over with its class table.
TEST_F(MessageEvents, AnExposedClassGivesScriptsItsMembers) {
  luabridge::getGlobalNamespace(L)
      .beginNamespace("TestMessages")
      .beginClass<Core::MessageUI>("MessageUI")
      .addData("text", &Core::MessageUI::m_text, false)
      .endClass()
      .endNamespace();
  Core::MessageUI("Action Quit").PushEvent(L, &listener);
  lua_settop(L, 0);
  EXPECT_EQ(EvalInScript("return event.text"), "Action Quit");
  EXPECT_EQ(EvalInScript("return getmetatable(event).__type"), "MessageUI");
  EXPECT_EQ(EvalInScript("event = nil collectgarbage() return 1"), "1");
}

}  // namespace
