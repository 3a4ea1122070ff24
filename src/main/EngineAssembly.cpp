#include "main/EngineAssembly.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "audio/AudioManager.h"
#include "audio/SoundEmitter.h"
#include "editor/InGameEditor.h"
#include "gamelogic/GameLogicManager.h"
#include "gamelogic/GameLogicSystem.h"
#include "graphics/GraphicsTypes.h"
#include "graphics/KivoGraphics.h"
#include "graphics/UpperLinks.h"
#include "graphics/dx11/KivoDX11.h"
#include "main/internal/GameMenuHost.h"
#include "menus/KivoAwesomium.h"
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

// The editor keeps the names the graphics system announces while it loads,
// in game and editor builds alike.
void LinkEditorNames() {
  Kivo::UpperLinks& links = Kivo::Upper();
  links.AddModelName = &Editor::InGameEditor::AddModelName;
  links.AddNormalTextureName = &Editor::InGameEditor::AddNormalTextureName;
  links.AddEmissiveTextureName = &Editor::InGameEditor::AddEmissiveTextureName;
}

// The graphics system added, or null.
KivoGraphics* AddGraphics(Engine& engine, const AssemblyOptions& options, Window* window) {
  LinkEditorNames();
  KivoGraphics* graphics = nullptr;
  if (options.graphics == AssemblyOptions::Graphics::InWindow && window) {
    graphics = new KivoGraphics(window->GetHandle());
  } else if (options.graphics == AssemblyOptions::Graphics::Headless) {
    auto renderer = std::make_shared<Kivo::KivoDX11>();
    renderer->SetClientSizeWithoutWindow(options.headlessSize);
    graphics = new KivoGraphics(nullptr, renderer, options.headlessSize);
  } else if (options.graphics == AssemblyOptions::Graphics::CamerasAndEffects) {
    graphics = new KivoGraphics(nullptr, nullptr, options.headlessSize);
  } else {
    RegisterGraphicsCreators(engine);
    if (options.makeScreen && window) engine.AddSystem(options.makeScreen(window->GetHandle()));
  }
  if (graphics) engine.AddSystem(graphics);
  return graphics;
}

}  // namespace

void AddGameSystems(Engine& engine, const AssemblyOptions& options) {
  // The window exists before the input system, which asks it whether the
  // game is in front; both are added in the order input, window.
  Window* window = options.window ? new Window(kGameTitle, options.width, options.height, options.fullScreen)
                                  : nullptr;
  // The browser starts while the systems load; the menus take it over.
  const bool menus = options.gameMode && options.menus && window;
  if (menus) KivoAwesomium::WarmStart();
  engine.AddSystem(new Input::InputHandler());
  if (window) engine.AddSystem(window);
  engine.AddSystem(new Physics::PhysicsSystem());
  engine.AddSystem(new GameLogic::GameLogicManager());
  if (options.sound && (!options.audioOptional || SoundIndexExists())) {
    engine.AddSystem(new Audio::AudioManager());
  } else {
    if (options.sound)
      ReportError("No sound index in %s: running without audio.\n",
                  Audio::AudioManager::kBankFolder);
    Audio::RegisterSoundEmitterCreator();
  }
  KivoGraphics* graphics = AddGraphics(engine, options, window);
  // The HTML menus belong to the game in its window; the editor, tools and
  // tests without a window have none.
  if (menus) engine.AddSystem(new KivoAwesomium(MakeGameMenuHost()));
  engine.AddSystem(new GameLogic::GameLogicSystem());
  // The editor works on the game window, so it comes with it.
  if (!options.gameMode && window) engine.AddSystem(new Editor::InGameEditor(window->GetHandle(), graphics));
  if (options.gameMode && window) ShowCursor(FALSE);
}

void StartGameEngine(Engine& engine) {
  Lua::InstallScriptBridge();
  engine.PostInit();
  Core::Message started(Core::kStarted);
  engine.Broadcast(&started);
}
