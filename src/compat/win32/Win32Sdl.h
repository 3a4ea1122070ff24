#pragma once
// What the SDL-backed Win32 layer offers beyond the Win32 names: the SDL
// window behind a handle (the renderer makes its GL context on it) and the
// translation of one SDL event into window messages.
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"

namespace win32sdl {

// The SDL window of a handle made by CreateWindowExA; null for others.
SDL_Window* GetSdlWindow(HWND window);
// The handle whose SDL window has this id; null when none.
HWND FindBySdlId(uint32_t sdlWindowId);

// A window may take the SDL events addressed to it as they are: the pump
// hands every event whose window id is that window's to its handler before
// translating it into window messages (which still follow). Events of other
// windows never reach it. A null handler removes it.
using RawEventHandler = void (*)(const SDL_Event& event);
void SetRawEventHandler(HWND window, RawEventHandler handler);
// The id of the window an SDL event is addressed to; 0 for events of no
// window (quit, devices).
uint32_t EventWindowId(const SDL_Event& event);

// One window message produced from an SDL event, addressed by SDL window id.
struct Msg {
  uint32_t windowId;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Msg& o) const {
    return windowId == o.windowId && message == o.message && wParam == o.wParam && lParam == o.lParam;
  }
};

// What the translation remembers between events: text input carries the
// lParam of the key-down that produced it.
struct TranslateState {
  LPARAM lastKeyDownLParam = 0;
};

// The virtual-key code (1..255) of an SDL scancode, 0 for keys we don't map.
int VirtualKeyFromScancode(SDL_Scancode scancode);

// Appends the messages an SDL event stands for (none for events without a
// window message). Never produces a virtual key outside 1..255.
void Translate(const SDL_Event& event, TranslateState& state, std::vector<Msg>& out);

// Starts SDL's video and event subsystems once (every call of this layer
// that needs them does so itself).
bool EnsureVideo();
// Why the last window could not be made, in SDL's words; empty after one
// was made.
const std::string& LastWindowError();

}  // namespace win32sdl
