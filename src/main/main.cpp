// The program entry: registers every reflected type, builds the engine and
// its systems in their fixed order, runs the 60 Hz loop until "Action Quit",
// then shuts down in order.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Base/registration/Registration.h"
#include "Base/util/debug/ReportSink.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "compat/report/Report.h"
#include "editor/EditorDevice.h"
#include "main/EngineAssembly.h"
#include "platform/Window.h"

#ifndef VANTOREL_GAME_MODE
#define VANTOREL_GAME_MODE 1
#endif

// Game mode: full screen, HTML menus, hidden cursor. Editor mode: no menus,
// the in-game editor in a second window.
static const bool kGameMode = VANTOREL_GAME_MODE != 0;

namespace {

int CannotOpenWindow(const std::string& why) {
  std::fflush(stdout);
  ReportError("Cannot open the game window: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main() {
  // The stand-in layers' reports join the engine's.
  compat::SetReportFunction([](const char* text, size_t length) { ReportText(ReportStream::kError, text, length); });
  // Without a display there is nothing to play on: say so and end before
  // anything starts (the browser above all).
  std::string why;
  if (!Window::CanOpen(why)) return CannotOpenWindow(why);
  RegisterReflectedTypes();
  Engine* engine = new Engine();
  new FrameRateController();  // process-wide; lives until the process ends
  AssemblyOptions options;
  options.gameMode = kGameMode;
  // For tests that drive the editor from outside: what it draws, with the
  // places of its widgets, written to the named file.
  if (const char* probe = std::getenv("VANTOREL_EDITOR_PROBE"); !kGameMode && probe && *probe)
    Editor::RecordProbeTo(probe);
  AddGameSystems(*engine, options);
  if (g_pWindow && !g_pWindow->GetHandle()) return CannotOpenWindow(g_pWindow->GetOpenError());
  try {
    StartGameEngine(*engine);
  } catch (const std::invalid_argument& e) {
    // The audio index is the one file the game cannot start without.
    std::fflush(stdout);
    ReportError("%s\n", e.what());
    return 1;
  }
  while (engine->IsRunning()) engine->Update();
  engine->Shutdown();
  delete engine;
  return 0;
}
