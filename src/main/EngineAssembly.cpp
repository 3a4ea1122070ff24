#include "main/EngineAssembly.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "audio/AudioManager.h"
#include "editor/InGameEditor.h"
#include "gamelogic/GameLogicManager.h"
#include "gamelogic/GameLogicSystem.h"
#include "physics/PhysicsSystem.h"
#include "platform/InputHandler.h"
#include "platform/Window.h"
#include "scripting/LuaState.h"

namespace {

bool SoundIndexExists() {
  std::error_code error;
  const std::string index = std::string(Audio::AudioManager::kBankFolder) + "GUIDs.txt";
  return std::filesystem::is_regular_file(index, error);
}

}  // namespace

void AddGameSystems(Engine& engine, const AssemblyOptions& options) {
  // The window exists before the input system, which asks it whether the
  // game is in front; both are added in the order input, window.
  Window* window = options.window ? new Window(kGameTitle, kGameWidth, kGameHeight, options.fullScreen)
                                  : nullptr;
  engine.AddSystem(new Input::InputHandler());
  if (window) engine.AddSystem(window);
  engine.AddSystem(new Physics::PhysicsSystem());
  engine.AddSystem(new GameLogic::GameLogicManager());
  if (!options.audioOptional || SoundIndexExists())
    engine.AddSystem(new Audio::AudioManager());
  else
    std::fprintf(stderr, "No sound index in %s: running without audio.\n",
                 Audio::AudioManager::kBankFolder);
  // The graphics and menu systems take their places here.
  if (options.makeScreen && window) engine.AddSystem(options.makeScreen(window->GetHandle()));
  engine.AddSystem(new GameLogic::GameLogicSystem());
  // The editor works on the game window, so it comes with it.
  if (!options.gameMode && window) engine.AddSystem(new Editor::InGameEditor(window->GetHandle(), nullptr));
  if (options.gameMode && window) ShowCursor(FALSE);
}

void StartGameEngine(Engine& engine) {
  Lua::InstallScriptBridge();
  engine.PostInit();
  Core::Message started(Core::kStarted);
  engine.Broadcast(&started);
}
