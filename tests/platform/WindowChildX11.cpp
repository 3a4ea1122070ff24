// The window's placement as the X server has it.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

// Reads the window's size from its X attributes and its position by translating its corner (0, 0)
// to root coordinates, returning false when a step fails.
bool XPlacement(SDL_Window* window, int& x, int& y, int& width, int& height) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in beforehand.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  const Window xwindow = info.info.x11.window;
  // Requests still queued are processed before the placement is read.
  XSync(display, False);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, xwindow, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  Window child;
  return XTranslateCoordinates(display, xwindow, attributes.root, 0, 0, &x, &y, &child) != 0;
}
