// A stand-alone game start for the process tests: builds the engine with
// the input and window systems as the game's entry does, then plays one
// scenario given on the command line and reports on stdout.
//   geometry  print the window's title, placement and cursor, switch to
//             windowed and back, printing each, then quit by text
//   quit      send "Action Quit" in frame 3
//   close     close the window (as its close box does) in frame 3
//   altf4     press Alt+F4 in frame 3
//   look X    put the pointer at (X, 540), hide the cursor as the game does,
//             move the mouse 5,000 pixels to the right in steps of 100
//             (xdotool) and print how far the input system saw it move
#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "compat/win32/Win32Sdl.h"
#include "platform/InputHandler.h"
#include "platform/Window.h"

// WindowChildX11.cpp (kept apart: X11 names its own type Window).
bool XPlacement(SDL_Window* window, int& x, int& y, int& width, int& height);

namespace {

class Script : public Core::ISystem {
 public:
  void Update(float) override {
    ++frame;
    if (step) step(frame);
  }
  std::string GetName() override { return "Script"; }
  void Shutdown() override { std::printf("ordered shutdown\n"); }
  int frame = 0;
  std::function<void(int)> step;
};

void Report(const char* stage) {
  SDL_Window* w = win32sdl::GetSdlWindow(g_pWindow->GetHandle());
  // Where the X server itself has the window, not what SDL remembers.
  int x = -1, y = -1, width = -1, height = -1;
  XPlacement(w, x, y, width, height);
  const bool borderless = (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) != 0;
  std::printf("%s title=%s x=%d y=%d w=%d h=%d borderless=%d cursor=%d full=%d client=%dx%d\n", stage,
              SDL_GetWindowTitle(w), x, y, width, height, borderless ? 1 : 0, SDL_ShowCursor(SDL_QUERY),
              g_pWindow->IsFullScreen() ? 1 : 0, g_pWindow->GetWidth(), g_pWindow->GetHeight());
}

void Say(const char* text) {
  Core::MessageUI message(text);
  g_pEngine->Broadcast(&message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string scenario = argv[1];
  const int lookFrom = argc > 2 ? std::atoi(argv[2]) : 0;
  if (chdir(VANTOREL_SOURCE_DIR "/game") != 0) return 3;

  Engine* engine = new Engine();
  Window* window = new Window("Vantorel", 1366, 768, true);
  auto* input = new Input::InputHandler();
  engine->AddSystem(input);
  engine->AddSystem(window);
  ShowCursor(FALSE);
  auto* script = new Script();
  engine->AddSystem(script);

  // look: the steps sent, and the movement seen so far.
  int sent = 0;
  float seen = 0.0f;
  int waited = 0;
  script->step = [&](int frame) {
    // Give the X server a moment between frames so placements land.
    SDL_Delay(10);
    if (scenario == "look") {
      seen += Input::InputHandler::GetMouseDelta().x;
      if (frame == 3) {
        ShowCursor(TRUE);  // the pointer's own position while it is placed
        std::system(("xdotool mousemove " + std::to_string(lookFrom) + " 540").c_str());
      } else if (frame > 3 && sent == 0) {
        // Placed once the window reports it there.
        if (Input::InputHandler::GetMousePosition().x != static_cast<float>(lookFrom) && ++waited < 1000) return;
        ShowCursor(FALSE);
        seen = 0.0f;
        sent = 1;
      } else if (sent > 0) {
        // The next step once the last one has arrived (or has had long
        // enough to).
        if (seen < 100.0f * (sent - 1) && ++waited < 1000) return;
        waited = 0;
        if (sent > 50) {
          std::printf("turned %.0f\n", seen);
          g_pEngine->Quit();
          return;
        }
        std::system("xdotool mousemove_relative -- 100 0");
        ++sent;
      }
      return;
    }
    if (scenario == "geometry") {
      if (frame == 5) Report("start");
      if (frame == 6) Say("FullScreen false");
      if (frame == 12) Report("windowed");
      if (frame == 13) Say("FullScreen true");
      if (frame == 19) Report("full");
      if (frame == 20) Say("Action Quit");
    } else if (frame == 3) {
      std::printf("frame 3\n");  // left in stdio's buffer: exit must flush it
      if (scenario == "quit") {
        Say("Action Quit");
      } else {
        SDL_Event e{};
        const uint32_t id = SDL_GetWindowID(win32sdl::GetSdlWindow(window->GetHandle()));
        if (scenario == "close") {
          e.type = SDL_WINDOWEVENT;
          e.window.event = SDL_WINDOWEVENT_CLOSE;
          e.window.windowID = id;
        } else {
          e.type = SDL_KEYDOWN;
          e.key.windowID = id;
          e.key.state = SDL_PRESSED;
          e.key.keysym.scancode = SDL_SCANCODE_F4;
          e.key.keysym.mod = KMOD_LALT;
        }
        SDL_PushEvent(&e);
      }
    }
    if (frame > 600 && scenario != "look") std::printf("still running\n"), g_pEngine->Quit();
  };

  engine->PostInit();
  while (engine->IsRunning()) engine->Update();
  engine->Shutdown();
  delete engine;
  return 0;
}
