#include "WindowClose.h"

#include <X11/Xlib.h>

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
