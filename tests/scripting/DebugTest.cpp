// The stack and table printers: exact text for each value type (pointer
// text masked), nested tables through keys, and an untouched stack.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cctype>
#include <string>

#include "../support/TestSupport.h"
#include "scripting/internal/LuaDebug.h"

namespace {

// glibc prints pointers as "0x..." and null as "(nil)"; neither is stable.
std::string MaskPointers(const std::string& text) {
  // Walks the text once and swaps either spelling for PTR, so "0x7f3a (nil)" becomes "PTR PTR".
  // compare cuts its length at the end of the text, so a short tail is merely unequal.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 5, "(nil)") == 0) {
      out += "PTR";
      i += 5;
    } else if (text.compare(i, 2, "0x") == 0) {
      out += "PTR";
      i += 2;
      while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// gtest builds a new fixture for each test, so every test starts on an empty stack in its own Lua
// state and can use fixed indices from 1.
class StackPrinters : public ::testing::Test {
 protected:
  StackPrinters() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~StackPrinters() override { lua_close(L); }

  // Catches what f writes to descriptor 1, the standard output, and returns it as text. f has
  // finished before Stop is called.
  template <class F>
  std::string Capture(F f) {
    TestSupport::CaptureFd out(1);
    f();
    return out.Stop();
  }
  lua_State* L;
};

TEST_F(StackPrinters, EmptyStack) {
  EXPECT_EQ(Capture([&] { Lua_stackDump(L); }), "--- END ---\n\n--- LUA TOP ---\n");
}

TEST_F(StackPrinters, EveryValueType) {
  lua_pushnil(L);
  lua_pushboolean(L, 1);
  lua_pushboolean(L, 0);
  // This is 2^24 + 1, the first whole number a float cannot hold. The expected 16777216.000000
  // pins that the printer shows numbers in single precision.
  lua_pushnumber(L, 16777217);
  lua_pushnumber(L, 0.5);
  lua_pushstring(L, "text");
  lua_pushcfunction(L, &luaopen_base);
  // The function the chunk returns stays on the stack as value 8, next to the C function at 7.
  luaL_dostring(L, "return function() end");
  lua_newuserdata(L, 8);
  static int marker;
  lua_pushlightuserdata(L, &marker);
  lua_newthread(L);
  const int top = lua_gettop(L);
  const std::string out = MaskPointers(Capture([&] { Lua_stackDump(L); }));
  EXPECT_EQ(out,
            "--- END ---\n\n"
            "1 - nil\n"
            "2 - true\n"
            "3 - false\n"
            "4 - 16777216.000000\n"
            "5 - 0.500000\n"
            "6 - text\n"
            "7 - [Function]: PTR\n"
            "8 - [Function]: PTR\n"
            "9 - [Userdata]: PTR\n\n\n"
            "10 - [Light Userdata]: PTR\n"
            "11 - [Thread]: PTR\n\n"
            "--- LUA TOP ---\n");
  EXPECT_EQ(lua_gettop(L), top);
  // A script function has no C function pointer.
  EXPECT_NE(Capture([&] { Lua_PrintIndex(L, 8); }).find("(nil)"), std::string::npos);
}

TEST_F(StackPrinters, TableKeysNestOneLevelDeeper) {
  // The inner table is a key, not a value. The expected text holds keys only: neither the 1 nor
  // the true is printed.
  luaL_dostring(L, "local inner = {} inner[7] = true return { [inner] = 1 }");
  lua_pushstring(L, "above");  // the table is now at -2: a relative index
  const std::string out = Capture([&] { Lua_PrintTable(L, -2); });
  EXPECT_EQ(out,
            "Table: \n"
            "{\n"
            "  Key: Table: \n"
            "  {\n"
            "    Key: 7.000000\n"
            "  }\n"
            "}");
  EXPECT_EQ(lua_gettop(L), 2);
  // The indentation counter is back at zero.
  EXPECT_EQ(Capture([&] { PrintIndent(); }), "");
}

// Following keys without a stop would never end here, as the table's one key is the table itself.
// The printer must cut off with "..." and still undo its indentation.
TEST_F(StackPrinters, TableThatIsItsOwnKeyEnds) {
  luaL_dostring(L, "local t = {} t[t] = true return t");
  const std::string out = Capture([&] { Lua_PrintTable(L, 1); });
  EXPECT_NE(out.find("..."), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(Capture([&] { PrintIndent(); }), "");
}

TEST_F(StackPrinters, TraceLeavesTheStack) {
  lua_pushinteger(L, 1);
  const std::string out = Capture([&] { Lua_stackTrace(L); });
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind("stack traceback:", 0), 0u) << out;
  EXPECT_EQ(lua_gettop(L), 1);
}

}  // namespace
