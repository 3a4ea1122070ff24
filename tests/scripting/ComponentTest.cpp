// Script components: private environments, the exact failure reports and
// their streams, a stack that never grows on failures, registry references
// released once, the text block, proxies telling the scripts, and script
// files that are no regular files.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Base/serialization/Serializer.h"
#include "Base/util/file/File.h"
#include "Core/engine/Engine.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "ScriptFixture.h"
#include "scripting/LuaComponent.h"
#include "scripting/LuaState.h"

namespace {

using TestSupport::CaptureFd;

// Runs script components from files and checks their printed reports, their environments, the Lua
// stack and the registry references they hold. Initialize loads a script and calls its Initialize
// function, and OnRemove calls its Shutdown and releases the environment. The fixture gives the
// process-wide script system a fresh Lua state for each test and takes it away before closing it.
// The proxy test uses a whole engine instead, and the last test puts unusual files where scripts
// are expected, with a new folder and state for each combination.
class ScriptComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllTypes();
    run.Add("components", "components");
    L = CreateLuaState();
    ASSERT_NE(L, nullptr);
    Lua::GetScriptSystem().SetLuaState(L);
  }
  void TearDown() override {
    // Detached before the state is closed, so the script system is not left with a pointer to a
    // closed state.
    Lua::GetScriptSystem().SetLuaState(nullptr);
    CloseLuaState(L);
  }
  // Output of f on stdout and stderr.
  template <class F>
  std::pair<std::string, std::string> Capture(F f) {
    // The two captures nest: stdout is redirected last and restored first. The returned pair holds
    // stdout first and stderr second.
    CaptureFd err(2);
    CaptureFd out(1);
    f();
    std::string o = out.Stop();
    return {o, err.Stop()};
  }
  // Field of a component's environment, as text.
  std::string EnvField(const Lua::LuaComponent& c, const char* field) {
    // A component's instance is a registry reference to its environment table; 0 means that none
    // is loaded.
    lua_rawgeti(L, LUA_REGISTRYINDEX, c.instance);
    lua_pushstring(L, field);
    // A raw read sees only what the script itself stored, so a name that comes from the shared
    // globals gives "nil".
    lua_rawget(L, -2);
    std::string out = lua_isnil(L, -1) ? "nil" : luaL_typename(L, -1);
    // Numbers and strings become their text, and other values stay as their type name, such as
    // "userdata" for this.
    if (lua_isnumber(L, -1) || lua_isstring(L, -1)) out = lua_tostring(L, -1);
    lua_pop(L, 2);
    return out;
  }

  ScriptTest::RunFolder run;
  lua_State* L = nullptr;
};

TEST_F(ScriptComponents, EachScriptHasItsOwnGlobals) {
  // Set in the real globals, and printed by both scripts, which shows that a private environment
  // can still read them.
  luaL_dostring(L, "sharedGlobal = 'hello'");
  Lua::LuaComponent first("components/counter");
  Lua::LuaComponent second("components/counter");
  auto out = Capture([&] {
    first.Initialize();
    second.Initialize();
  });
  EXPECT_EQ(out.first, "Initialize hello userdata\nInitialize hello userdata\n");
  EXPECT_EQ(out.second, "");
  EXPECT_EQ(EnvField(first, "count"), "1");
  // Both components run the same file, so a shared environment would give 2 here instead of 1.
  EXPECT_EQ(EnvField(second, "count"), "1");
  EXPECT_EQ(EnvField(first, "this"), "userdata");
  // The scripts assign count as a global, yet it must not appear in the real global table.
  lua_getglobal(L, "count");
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  out = Capture([&] { first.OnRemove(); });
  EXPECT_EQ(out.first, "Shutdown 1\n");
  EXPECT_EQ(first.instance, 0);
  Capture([&] { second.OnRemove(); });
  EXPECT_EQ(lua_gettop(L), 0);
}

struct StatusCase {
  const char* script;
  // Matched as a prefix, since text that is not fixed here may follow on the same line; the other
  // two outputs are compared in full.
  const char* outPrefix;  // the first stdout line starts with it
  const char* outRest;    // the stdout lines after the first
  const char* err;
  // True when the file compiled, even if its chunk then failed or it has no Initialize; false when
  // it could not be opened or compiled.
  bool keepsInstance;
};

TEST_F(ScriptComponents, FailuresAreReportedWithTheirTextAndStream) {
  const StatusCase cases[] = {
      {"components/syntax", "Error: components/syntax.lua <-----> content/lua/components/syntax.lua:", "",
       "Error: components/syntax.lua <-----> Syntax error while being compiled\n", false},
      {"components/missing", "Error: components/missing.lua <-----> cannot open content/lua/components/missing.lua",
       "Error: components/missing.lua <-----> Cannot find/open Lua script\n", "", false},
      {"components/runtime", "Error: components/runtime.lua <-----> chunk failed",
       "Error: components/runtime.lua does not contain a function named Initialize, call terminated!\n", "", true},
      {"components/noinit", "Error: components/noinit.lua does not contain a function named Initialize, call terminated!",
       "", "", true},
  };
  for (const StatusCase& c : cases) {
    Lua::LuaComponent component(c.script);
    auto out = Capture([&] { component.Initialize(); });
    const size_t lineEnd = out.first.find('\n');
    // Fatal, because the position is used to cut the text; without a line end the cut below would
    // be meaningless.
    ASSERT_NE(lineEnd, std::string::npos) << c.script;
    EXPECT_EQ(out.first.rfind(c.outPrefix, 0), 0u) << out.first;
    EXPECT_EQ(out.first.substr(lineEnd + 1), c.outRest) << c.script;
    EXPECT_EQ(out.second, c.err) << c.script;
    EXPECT_EQ(component.instance != 0, c.keepsInstance) << c.script;
    EXPECT_EQ(lua_gettop(L), 0) << c.script;
    // Releases the environment of the cases that kept one; what it prints is not part of the
    // check.
    Capture([&] { component.OnRemove(); });
  }
}

TEST_F(ScriptComponents, RepeatedFailuresLeaveTheStackAlone) {
  Lua::LuaComponent loaded("components/fails");
  Lua::LuaComponent never("components/fails");
  loaded.Initialize();
  // A marker below the calls: popping too much would lower the stack past it, and popping too
  // little would raise the top.
  lua_pushstring(L, "below");
  const int top = lua_gettop(L);
  auto out = Capture([&] {
    for (int i = 0; i < 1000; ++i) {
      loaded.CallFunction(L, "Missing", 0, 0);
      loaded.CallFunction(L, "Boom", 0, 0);
      // The two arguments belong to the failing call, so it has to remove them even though the
      // function raises an error.
      lua_pushinteger(L, 1);
      lua_pushinteger(L, 2);
      loaded.CallFunction(L, "Boom", 2, 0);
      never.CallFunction(L, "Shutdown", 0, 0);
    }
  });
  EXPECT_EQ(lua_gettop(L), top);
  // Searching from position 1 skips the first "Error" and finds the second, so the text compared
  // is exactly the first report.
  EXPECT_EQ(out.first.substr(0, out.first.find("Error", 1)),
            "Error: components/fails.lua does not contain a function named Missing, call terminated!\n");
  EXPECT_NE(out.first.find("Error: components/fails.lua <-----> boom\n"), std::string::npos);
  EXPECT_NE(out.first.find("Error: components/fails.lua instance has not been loadedShutdown cannot be called!\n"),
            std::string::npos);
}

TEST_F(ScriptComponents, ReferencesAreReleasedOnce) {
  // Never loaded: removal calls nothing and releases nothing.
  Lua::LuaComponent idle("components/counter");
  EXPECT_EQ(Capture([&] { idle.OnRemove(); }).first, "");

  // A reload that fails leaves no instance, so removal releases nothing again.
  Lua::LuaComponent component("components/counter");
  Capture([&] { component.Initialize(); });
  // Without a loaded instance the failed reload below would prove nothing, so the test stops here.
  ASSERT_NE(component.instance, 0);
  component.SetScript("components/missing");
  // The failed load must also let go of the earlier environment and set the reference to 0, or
  // removal would release it a second time.
  Capture([&] { component.Load(L); });
  EXPECT_EQ(component.instance, 0);
  // An empty output shows that Shutdown was not called for the component whose reload failed.
  EXPECT_EQ(Capture([&] { component.OnRemove(); }).first, "");
  // A doubly released reference would come back twice.
  lua_newtable(L);
  const int a = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  const int b = luaL_ref(L, LUA_REGISTRYINDEX);
  // Freed registry slots are handed out again; one freed twice would be given to both tables, and
  // the numbers would match.
  EXPECT_NE(a, b);
  luaL_unref(L, LUA_REGISTRYINDEX, a);
  luaL_unref(L, LUA_REGISTRYINDEX, b);
}

TEST_F(ScriptComponents, TextBlockRoundTripRegistersTheComponent) {
  Lua::LuaComponent component("x");
  // Replaces the name given at construction; the path follows from it with ".lua" added.
  component.SetScript("components/counter");
  EXPECT_EQ(component.Name, "components/counter");
  EXPECT_EQ(component.path, "components/counter.lua");
  // The modification time is taken when the record is made from a name.
  EXPECT_EQ(component.modified, 0);
  EXPECT_NE(Lua::LuaComponent("components/counter").modified, 0);
  const std::string file = (run.Path() / "block.txt").string();
  {
    File out;
    out.Open(file.c_str(), File::WriteMode);
    GET_TYPE(Lua::LuaComponent)->Serialize(&out, Variable(&component));
    // Closed before the text is read back, so that everything written has reached the file.
    out.Close();
  }
  // Only the name is stored; the path is rebuilt when the block is read.
  EXPECT_EQ(TestSupport::ReadFile(file), "LuaComponent\n{\n  Name std::string \"components/counter\"\n}\n");
  // The extra word shows where reading stops: Deserialize must consume the closing brace and
  // nothing after it.
  TestSupport::WriteFile(file, TestSupport::ReadFile(file) + "After\n");
  Lua::LuaComponent read;
  File in;
  in.Open(file.c_str(), File::ReadMode);
  GET_TYPE(Lua::LuaComponent)->Deserialize(&in, Variable(&read));
  std::string next;
  EXPECT_TRUE(Serializer::ReadToken(&in, next));
  in.Close();
  EXPECT_EQ(next, "After");
  EXPECT_EQ(read.Name, "components/counter");
  EXPECT_EQ(read.path, "components/counter.lua");
  const auto& registered = Lua::GetScriptSystem().GetComponents();
  // Reading a block also registers the component, and the list holds the address of this very
  // object.
  EXPECT_NE(std::find(registered.begin(), registered.end(), &read), registered.end());
}

TEST(ScriptProxies, RemovalTellsTheScriptsOrReportsTheFailure) {
  ScriptTest::RunFolder run;
  Lua::InstallScriptBridge();
  // Static, because the engine is given its address and must find it there until it is deleted.
  static Core::ComponentCreatorType<Lua::LuaProxy> proxies(static_cast<int>(EComponent::LuaProxy));
  auto* engine = new Engine();
  engine->RegisterComponentType(&proxies, nullptr);
  engine->PostInit();
  lua_State* L = engine->GetLuaState();
  // The script joins the two handles into text and prints the owner's type, which shows that it
  // gets plain numbers and not objects.
  luaL_dostring(L,
                "function RemoveComponentFromGameObject(space, owner, proxy)\n"
                "  print(space .. ' ' .. type(owner) .. ' ' .. owner .. ' ' .. proxy) end");
  GameSpace* space = engine->AddGameSpace("Arena");
  Core::GameObject* object = space->CreateEmptyObject();
  auto* proxy = static_cast<Lua::LuaProxy*>(space->CreateComponent(EComponent::LuaProxy));
  object->AddComponent(proxy);
  proxy->m_scriptName = "x";
  // Built before the destruction, while the handles of the object and its proxy can still be read.
  const std::string expected = "Arena number " + std::to_string(object->GetHandle().GetValue()) + " " +
                               std::to_string(proxy->GetHandle().GetValue()) + "\n";
  // The capture spans both Destroy and the sweep, so exactly one notification may be printed over
  // the two steps.
  CaptureFd out(1);
  object->Destroy();
  space->DestroyDeadObjects();
  EXPECT_EQ(out.Stop(), expected);

  // Without the script function the failure is reported and destruction goes on.
  luaL_dostring(L, "RemoveComponentFromGameObject = nil");
  object = space->CreateEmptyObject();
  object->AddComponent(space->CreateComponent(EComponent::LuaProxy));
  CaptureFd out2(1);
  object->Destroy();
  space->DestroyDeadObjects();
  const std::string text = out2.Stop();
  EXPECT_EQ(text.rfind("Error: ", 0), 0u);
  EXPECT_NE(text.find("attempt to call a nil value"), std::string::npos);
  // A failing notification must not keep the object alive.
  EXPECT_EQ(space->GetObjectCount(), 0);
  engine->Shutdown();
  delete engine;
  Core::SetScriptBridge(nullptr);
}

}  // namespace

// Script files that are no regular files, or too large, are refused with a
// report naming them: neither a component nor the start-up script can hang
// or exhaust the game.
TEST(ScriptFiles, HostileFilesAreRefusedWithAReportNamingThem) {
  namespace fs = std::filesystem;
  // A file to put in a script's place: make creates it at a path that must be free, and why is the
  // reason expected at the end of the report.
  struct Hostile {
    const char* what;
    const char* why;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Hostile> hostiles = {
      {"a FIFO no one writes to", "(not a regular file)", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"a link to /dev/zero", "(not a regular file)", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a folder", "(a folder, not a file)", [](const fs::path& p) { fs::create_directories(p); }},
      {"a file over the text cap", "(larger than 64 MB)",
       [](const fs::path& p) {
         TestSupport::WriteFile(p, "x = 1\n");
         // One byte over 64 MB, 67,108,865 in all, so the limit itself is tested. Growing the file
         // fills it with zeros, without the test having to write them.
         fs::resize_file(p, 64ull * 1024 * 1024 + 1);
       }},
  };
  // A way to read a script. Its expected text ends with a space, so the reason can be added
  // directly to form the full report.
  struct Reader {
    const char* what;
    const char* file;      // below content/lua/
    const char* expected;  // the start of the report line
    std::function<int()> read;  // 0 when the game went on
  };
  const std::vector<Reader> readers = {
      {"a script component", "components/hostile.lua",
       "Error: components/hostile.lua <-----> cannot open content/lua/components/hostile.lua ",
       [] {
         Lua::LuaComponent component("components/hostile");
         component.Initialize();
         // A refused file must leave no instance, just like a missing one.
         return component.instance == 0 ? 0 : 1;
       }},
      {"the start-up script", "engine/includes/interface.lua",
       "-- cannot open content/lua/engine/includes/interface.lua ",
       [] {
         lua_State* L = CreateLuaState();
         // Refusing the start-up script must not stop the state from being created.
         if (!L) return 1;
         CloseLuaState(L);
         return 0;
       }},
  };
  for (const Reader& reader : readers) {
    for (const Hostile& hostile : hostiles) {
      SCOPED_TRACE(std::string(reader.what) + ", " + hostile.what);
      ScriptTest::RunFolder run;
      // Created before the file is replaced, so this state starts from the folder's own scripts;
      // the component reader uses it.
      lua_State* L = CreateLuaState();
      Lua::GetScriptSystem().SetLuaState(L);
      const fs::path path = run.ScriptRoot() / reader.file;
      fs::create_directories(path.parent_path());
      // Creating a FIFO, link or folder fails if something is already at the path; removing a path
      // that does not exist is no error.
      fs::remove(path);
      hostile.make(path);
      CaptureFd out(1);
      // Reading a FIFO without a writer would wait forever and /dev/zero never ends, so the reader
      // runs under a time limit. A result of 100 plus SIGALRM, 114 on Linux, means that the limit
      // was hit.
      const int result = TestSupport::Bounded(reader.read);
      const std::string text = out.Stop();
      Lua::GetScriptSystem().SetLuaState(nullptr);
      CloseLuaState(L);
      EXPECT_EQ(result, 0) << (result == 100 + SIGALRM ? "the reader hung" : "") << text;
      // For the component and the folder, the text sought ends in
      // "content/lua/components/hostile.lua (a folder, not a file)".
      EXPECT_NE(text.find(std::string(reader.expected) + hostile.why), std::string::npos) << text;
    }
  }
}
