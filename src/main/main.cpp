// The program entry: registers every reflected type, builds the engine and
// its systems in their fixed order, runs the 60 Hz loop until "Action Quit",
// then shuts down in order.
#include <cstdio>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"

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
  (void)kTitle;
  (void)kWidth;
  (void)kHeight;
  (void)kFullScreen;
  (void)kGameMode;
  return engine;
}

static void StartEngine(Engine* engine) {
  engine->PostInit();
  Core::Message started(Core::kStarted);
  engine->Broadcast(&started);
}

int main() {
  Engine* engine = CreateEngine();
  StartEngine(engine);
  while (engine->IsRunning()) engine->Update();
  engine->Shutdown();
  delete engine;
  return 0;
}
