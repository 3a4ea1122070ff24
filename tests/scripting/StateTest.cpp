// The script state's start-up and the engine's calls into scripts: the
// start-up order, the module path, failing and missing script functions,
// and when scripts hear of spaces coming and going.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "ScriptFixture.h"
#include "scripting/LuaComponent.h"
#include "scripting/LuaState.h"

namespace {

using ScriptTest::RunFolder;
using TestSupport::CaptureFd;
using TestSupport::Lines;

// Runs a chunk and gives the value on top of the stack as text, or "error: " and the message when
// it fails. Numbers convert too, but nil, booleans and tables come back as "?", which is why
// callers wrap such values in tostring. Success empties the whole stack, so nothing a caller left
// there survives.
std::string Global(lua_State* L, const char* chunk) {
  if (luaL_dostring(L, chunk) != 0) {
    std::string e = lua_tostring(L, -1);
    lua_pop(L, 1);
    return "error: " + e;
  }
  std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_settop(L, 0);
  return out;
}

TEST(ScriptState, BrokenStartupScriptIsReportedOnceAndStartupGoesOn) {
  RunFolder run;
  // Overwrites the copy of the game's interface.lua that RunFolder has just made, so nothing
  // defines the tables start-up looks for later.
  run.Add("broken_interface.lua", "engine/includes/interface.lua");
  CaptureFd out(1);
  lua_State* L = CreateLuaState();
  const std::vector<std::string> lines = Lines(out.Stop());
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("-- ", 0), 0u);
  EXPECT_NE(lines[0].find("interface.lua"), std::string::npos) << lines[0];
  // The loader and "LuaLoaded" were still called (and failed: nothing defines them).
  EXPECT_EQ(lines[1], "Error: script table 'filesystem' is missing");
  EXPECT_EQ(lines[2].rfind("Error: ", 0), 0u);
  EXPECT_NE(lines[2].find("attempt to call a nil value"), std::string::npos) << lines[2];
  EXPECT_EQ(lua_gettop(L), 0);
  CloseLuaState(L);
}

TEST(ScriptState, StartupRunsLibrariesPathApiLoaderAndLuaLoaded) {
  RunFolder run;
  run.Add("object_test.lua", "object_test.lua");
  run.Add("recorder.lua", "zz/recorder.lua");
  run.Add("components", "components");
  CaptureFd out(1);
  lua_State* L = CreateLuaState();
  const std::string text = out.Stop();
  ASSERT_NE(L, nullptr);
  // Scripts run in name order, once each; "LuaLoaded" comes last.
  EXPECT_EQ(text, "THIS IS A TEST\nSet to 5\nLuaLoaded\n");
  EXPECT_EQ(Global(L, "return package.path"), std::filesystem::current_path().string() + "\\content");
  EXPECT_EQ(Global(L, "return type(lfs.dir) .. type(string.format) .. type(Classes.GameObject) .. type(engine.Engine)"),
            "functionfunctiontabletable");
  // The component scripts were left to their components.
  EXPECT_EQ(Global(L, "return tostring(rawget(_G, 'Initialize'))"), "nil");
  // A precompiled chunk is refused by the loader.
  EXPECT_EQ(lua_gettop(L), 0);
  CloseLuaState(L);
}

TEST(ScriptState, BytecodeIsRefused) {
  RunFolder run;
  lua_State* L = CreateLuaState();
  ASSERT_NE(L, nullptr);
  // The dumped function would set ran to true. The file appears only after start-up, so the chunk
  // calls the loader itself, and the relative path resolves because RunFolder has switched the
  // working folder.
  EXPECT_EQ(Global(L,
                   "local f = io.open('content/lua/compiled.lua', 'wb')\n"
                   "f:write(string.dump(function() ran = true end)) f:close()\n"
                   "ran = false\n"
                   "filesystem.LoadLuaFiles('content/lua/')\n"
                   "return tostring(ran)"),
            "false");
  CloseLuaState(L);
}

// The game's loader runs regular script files only, none past the cap: a
// FIFO, a device or a huge file among the scripts cannot hang or exhaust
// start-up.
TEST(ScriptState, TheLoaderRunsOnlyRegularScriptsWithinTheCap) {
  namespace fs = std::filesystem;
  RunFolder run;
  run.Add("object_test.lua", "object_test.lua");
  // Opening a FIFO for reading waits for a writer, and none comes here.
  ASSERT_EQ(::mkfifo((run.ScriptRoot() / "fifo.lua").c_str(), 0644), 0);
  // Reading this one never reaches an end. The name is a link, so a check has to look at the
  // target's type and not at the link's.
  fs::create_symlink("/dev/zero", run.ScriptRoot() / "zero.lua");
  TestSupport::WriteFile(run.ScriptRoot() / "huge.lua", "print('ran huge')\n");
  // Grows the file to 67,108,865 bytes, one more than the cap, and keeps the print at its start.
  fs::resize_file(run.ScriptRoot() / "huge.lua", 64ull * 1024 * 1024 + 1);
  CaptureFd out(1);
  lua_State* L = CreateLuaState();
  const std::string text = out.Stop();
  ASSERT_NE(L, nullptr);
  // Only the oversized file earns a message; the FIFO and the device are passed over without one.
  // huge.lua sorts before object_test.lua, so its line comes first.
  EXPECT_EQ(text, "Error: content/lua/huge.lua: larger than 64 MB\nTHIS IS A TEST\nSet to 5\n");
  CloseLuaState(L);
}

// The loader follows folder links but enters each folder once: links that
// loop back to the script root or to a folder above them, and two ways into
// one folder, run each script once.
TEST(ScriptState, TheLoaderEntersEachFolderOnce) {
  namespace fs = std::filesystem;
  // Targets resolve from the folder that holds the link. In the third row a/b/up leads to
  // content/lua and a/down leads to a/b, so the script can be reached as a/b/object_test.lua and
  // as a/down/object_test.lua.
  const struct {
    const char* what;
    const char* script;  // where object_test.lua goes below content/lua
    std::vector<std::pair<const char*, const char*>> links;  // link -> target
  } rows[] = {
      {"a link to the root", "a/object_test.lua", {{"a/loop", ".."}}},
      {"a link to the folder itself", "a/object_test.lua", {{"a/self", "."}}},
      {"a loop two folders deep", "a/b/object_test.lua", {{"a/b/up", "../.."}, {"a/down", "b"}}},
      {"a second way into a folder", "a/object_test.lua", {{"b", "a"}, {"c", "a"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RunFolder run;
    run.Add("object_test.lua", row.script);
    for (const auto& [link, target] : row.links) {
      fs::create_directories((run.ScriptRoot() / link).parent_path());
      fs::create_directory_symlink(target, run.ScriptRoot() / link);
    }
    CaptureFd out(1);
    lua_State* L = CreateLuaState();
    const std::string text = out.Stop();
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(text, "THIS IS A TEST\nSet to 5\n");
    CloseLuaState(L);
  }
}

// The engine with the bridge installed, a run folder with the recorder.
class EngineScripts : public ::testing::Test {
 protected:
  // The bridge has to be in place before PostInit, because that call starts the script state.
  // objectCount is registered afterwards, so scripts can't use it while they load.
  void SetUp() override {
    run.Add("recorder.lua", "recorder.lua");
    Lua::InstallScriptBridge();
    engine = new Engine();
    CaptureFd out(1);
    engine->PostInit();
    startup = out.Stop();
    L = engine->GetLuaState();
    ASSERT_NE(L, nullptr);
    lua_register(L, "objectCount", &ObjectCount);
  }
  // The bridge is set for the whole process, so it is cleared once the engine is gone and the next
  // test starts without it.
  void TearDown() override {
    delete engine;
    Core::SetScriptBridge(nullptr);
  }
  // Called from Lua with a space name. It gives -1 for a name the engine doesn't know, which keeps
  // that case apart from a space with 0 objects. A plain C callback has no fixture to use, hence
  // g_pEngine.
  static int ObjectCount(lua_State* L) {
    GameSpace* space = g_pEngine->GetGameSpace(luaL_checkstring(L, 1));
    lua_pushinteger(L, space ? space->GetObjectCount() : -1);
    return 1;
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    lua_getglobal(L, "calls");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) break;
      calls.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return calls;
  }

  RunFolder run;
  Engine* engine = nullptr;
  // Owned by the engine: GetLuaState() is null after Shutdown(), so this copy must not be used
  // from then on.
  lua_State* L = nullptr;
  std::string startup;
};

TEST_F(EngineScripts, PostInitFollowsStartup) {
  EXPECT_EQ(startup, "LuaLoaded\nPostInit\n");
  EXPECT_EQ(Lua::GetScriptSystem().GetLuaState(), L);
}

TEST_F(EngineScripts, SpacesAreAnnouncedEmptyAndRemovedInListOrderBeforeTheirObjects) {
  // Static because the engine is given its address and outlives the test body, being deleted only
  // in TearDown.
  static Core::ComponentCreatorType<Lua::LuaProxy> proxies(static_cast<int>(EComponent::LuaProxy));
  engine->RegisterComponentType(&proxies, nullptr);
  // Wraps the recorder's function: the old one prints its line, then the new one prints the count
  // at that moment. "objects 0" shows that the space can already be looked up by name but holds
  // nothing; an unknown name would print -1.
  Global(L,
         "local add = gamespace.AddGameSpace\n"
         "function gamespace.AddGameSpace(name, space) add(name, space)\n"
         "  print('objects ' .. objectCount(name)) end");
  CaptureFd out(1);
  GameSpace* spaces[3] = {engine->AddGameSpace("A"), engine->AddGameSpace("B"), engine->AddGameSpace("C")};
  std::string handles[3];
  for (int i = 0; i < 3; ++i) {
    Core::GameObject* owner = spaces[i]->CreateEmptyObject();
    Core::GameComponent* proxy = spaces[i]->CreateComponent(EComponent::LuaProxy);
    ASSERT_NE(proxy, nullptr);
    owner->AddComponent(proxy);
    // Handles are turned into text now, while the objects still exist to be asked.
    handles[i] = std::to_string(owner->GetHandle().GetValue()) + " " + std::to_string(proxy->GetHandle().GetValue());
  }
  const std::string guids[3] = {std::to_string(spaces[0]->GUID()), std::to_string(spaces[1]->GUID()),
                                std::to_string(spaces[2]->GUID())};
  // During play the objects go first, then the scripts are told.
  engine->RemoveGameSpace(spaces[0]);
  // At shutdown the scripts are told first, in list order (C moved into A's place).
  engine->Shutdown();
  // Removing A turns the list [A, B, C] into [C, B], which is why C goes before B. The two removal
  // lines for A are in the opposite order to those for C and B.
  EXPECT_EQ(Lines(out.Stop()), (std::vector<std::string>{
                                   "AddGameSpace A guid " + guids[0],
                                   "objects 0",
                                   "AddGameSpace B guid " + guids[1],
                                   "objects 0",
                                   "AddGameSpace C guid " + guids[2],
                                   "objects 0",
                                   "RemoveComponentFromGameObject A " + handles[0],
                                   "RemoveGameSpace A",
                                   "RemoveGameSpace C",
                                   "RemoveComponentFromGameObject C " + handles[2],
                                   "RemoveGameSpace B",
                                   "RemoveComponentFromGameObject B " + handles[1],
                               }));
  EXPECT_EQ(engine->GetLuaState(), nullptr);
  EXPECT_EQ(Lua::GetScriptSystem().GetLuaState(), nullptr);
}

TEST(EngineScriptFailures, AreReportedAndTheEngineGoesOn) {
  RunFolder run;
  // Loaded after the engine's own scripts, it drops what they defined. Level 0 in error() leaves
  // out the file and line, so the reported text is exactly the message.
  TestSupport::WriteFile(run.ScriptRoot() / "bad.lua",
                         "function PostInit() error('post init failed', 0) end\n"
                         "gamespace = nil\n"
                         "RemoveComponentFromGameObject = nil\n");
  Lua::InstallScriptBridge();
  static Core::ComponentCreatorType<Lua::LuaProxy> proxies(static_cast<int>(EComponent::LuaProxy));
  auto* engine = new Engine();
  engine->RegisterComponentType(&proxies, nullptr);
  CaptureFd out(1);
  engine->PostInit();
  GameSpace* space = engine->AddGameSpace("A");
  Core::GameObject* owner = space->CreateEmptyObject();
  owner->AddComponent(space->CreateComponent(EComponent::LuaProxy));
  engine->Shutdown();
  const std::vector<std::string> lines = Lines(out.Stop());
  // One line each for PostInit, AddGameSpace, RemoveGameSpace and the component's removal; at
  // shutdown the scripts hear of the space before its objects go.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Error: post init failed");
  EXPECT_EQ(lines[1], "Error: script table 'gamespace' is missing");
  EXPECT_EQ(lines[2], "Error: script table 'gamespace' is missing");
  EXPECT_EQ(lines[3].rfind("Error: ", 0), 0u);
  EXPECT_NE(lines[3].find("attempt to call a nil value"), std::string::npos);
  delete engine;
  Core::SetScriptBridge(nullptr);
}

}  // namespace
