// A script that guards its globals (reading a global that does not exist
// raises an error) must not be able to stop the game: every call the engine
// makes into the scripts, with its function missing behind the guard, is
// reported as one "Error: " line and the engine goes on.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdio>
#include <string>
#include <utility>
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

using TestSupport::CaptureFd;
using TestSupport::Lines;

TEST(StrictGlobals, EveryEngineCallIntoScriptsIsReportedAndTheEngineGoesOn) {
  ScriptTest::RunFolder run;
  run.Add("strict/strict_interface.lua", "engine/includes/interface.lua");
  run.Add("components", "components");
  Lua::InstallScriptBridge();
  static Core::ComponentCreatorType<Lua::LuaProxy> proxies(static_cast<int>(EComponent::LuaProxy));
  auto* engine = new Engine();
  engine->RegisterComponentType(&proxies, nullptr);

  // Each engine call, and the one report it must give.
  const std::vector<std::pair<const char*, const char*>> calls = {
      {"the loader (start-up)", "Error: undefined global filesystem"},
      {"LuaLoaded (start-up)", "Error: undefined global LuaLoaded"},
      {"PostInit", "Error: undefined global PostInit"},
      {"gamespace.AddGameSpace", "Error: undefined global gamespace"},
      {"a component's Initialize", "Error: components/noinit.lua <-----> undefined global Initialize"},
      {"a component's message function", "Error: components/noinit.lua <-----> undefined global OnMessage"},
      {"a component's Shutdown", "Error: components/noinit.lua <-----> undefined global Shutdown"},
      {"RemoveComponentFromGameObject", "Error: undefined global RemoveComponentFromGameObject"},
      {"gamespace.RemoveGameSpace (removal)", "Error: undefined global gamespace"},
      {"gamespace.AddGameSpace (a second space)", "Error: undefined global gamespace"},
      {"gamespace.RemoveGameSpace (shutdown)", "Error: undefined global gamespace"},
  };

  CaptureFd out(1);
  engine->PostInit();
  lua_State* L = engine->GetLuaState();
  ASSERT_NE(L, nullptr);
  GameSpace* space = engine->AddGameSpace("A");
  Core::GameObject* owner = space->CreateEmptyObject();
  owner->AddComponent(space->CreateComponent(EComponent::LuaProxy));
  {
    Lua::LuaComponent component("components/noinit");
    component.Initialize();
    component.CallFunction(L, "OnMessage", 0, 0);
    component.OnRemove();
  }
  owner->Destroy();
  space->DestroyDeadObjects();
  engine->RemoveGameSpace(space);
  engine->AddGameSpace("B");
  const int top = lua_gettop(L);
  engine->Shutdown();
  const std::string text = out.Stop();
  const std::vector<std::string> lines = Lines(text);
  EXPECT_EQ(top, 0);

  ASSERT_EQ(lines.size(), calls.size()) << text;
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(lines[i], calls[i].second) << calls[i].first;
  delete engine;
  Core::SetScriptBridge(nullptr);
}

}  // namespace
