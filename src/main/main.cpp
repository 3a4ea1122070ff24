// The program entry: registers every reflected type, builds the engine and
// its systems in their fixed order, runs the 60 Hz loop until "Action Quit",
// then shuts down in order.
#include <cstdio>
#include <stdexcept>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "audio/AudioManager.h"
#include "physics/PhysicsSystem.h"
#include "platform/InputHandler.h"
#include "platform/Window.h"
#include "scripting/LuaState.h"

#ifndef VANTOREL_GAME_MODE
#define VANTOREL_GAME_MODE 1
#endif

// Game mode: full screen, HTML menus, hidden cursor. Editor mode: no menus,
// the in-game editor in a second window.
static const bool kGameMode = VANTOREL_GAME_MODE != 0;

// Window configuration compiled in.
static const char* const kTitle = "Vantorel";
static const int kWidth = 1366;
static const int kHeight = 768;
static const bool kFullScreen = true;

static Engine* CreateEngine() {
  RegisterReflectedTypes();
  Engine* engine = new Engine();
  new FrameRateController();  // process-wide; lives until the process ends
  Window* window = new Window(kTitle, kWidth, kHeight, kFullScreen);
  Input::InputHandler* input = new Input::InputHandler();
  engine->AddSystem(input);
  engine->AddSystem(window);
  engine->AddSystem(new Physics::PhysicsSystem());
  engine->AddSystem(new Audio::AudioManager());
  if (kGameMode) ShowCursor(FALSE);
  return engine;
}

static void StartEngine(Engine* engine) {
  Lua::InstallScriptBridge();
  engine->PostInit();
  Core::Message started(Core::kStarted);
  engine->Broadcast(&started);
}

int main() {
  Engine* engine = CreateEngine();
  try {
    StartEngine(engine);
  } catch (const std::invalid_argument& e) {
    // The audio index is the one file the game cannot start without.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  while (engine->IsRunning()) engine->Update();
  engine->Shutdown();
  delete engine;
  return 0;
}
