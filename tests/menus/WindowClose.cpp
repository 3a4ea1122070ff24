#include "WindowClose.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

bool RequestClose(const std::string& display) {
  std::unique_ptr<FILE, int (*)(FILE*)> search(
      popen(("DISPLAY=" + display + " xdotool search --name '^Vantorel$' 2>/dev/null").c_str(), "r"), pclose);
  char line[64] = {0};
  if (!search || !std::fgets(line, sizeof line, search.get())) return false;
  const unsigned long id = std::strtoul(line, nullptr, 10);
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  if (!id) {
    XCloseDisplay(x);
    return false;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, id, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
  return true;
}

std::vector<unsigned char> ReadScreen(const std::string& display, int width, int height) {
  std::vector<unsigned char> rgb;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return rgb;
  XImage* image = XGetImage(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image) {
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y)
      for (int xx = 0; xx < width; ++xx) {
        const unsigned long p = XGetPixel(image, xx, y);
        unsigned char* out = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(xx)) * 3];
        out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
        out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
        out[2] = static_cast<unsigned char>(p & image->blue_mask);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return rgb;
}
