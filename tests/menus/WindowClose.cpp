/*
 * Drives an X display from outside the game. RequestClose and ReadScreen open a connection of
 * their own, do one thing and close it, while OtherWindow keeps one connection open for its whole
 * life, since its window belongs to that connection. The game window is looked up afresh by its
 * title for each request, so no stale id is kept. Without a display the calls give false or an
 * empty picture.
 */
#include "WindowClose.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The game window's id on the display, 0 when there is none.
unsigned long GameWindow(const std::string& display) {
  // pclose as the deleter ends the pipe on each return path. The first line is the one read, so
  // with several matches the first window wins.
  std::unique_ptr<FILE, int (*)(FILE*)> search(
      popen(("DISPLAY=" + display + " xdotool search --name '^Vantorel$' 2>/dev/null").c_str(), "r"), pclose);
  char line[64] = {0};
  if (!search || !std::fgets(line, sizeof line, search.get())) return 0;
  return std::strtoul(line, nullptr, 10);
}

}  // namespace

bool RequestClose(const std::string& display) {
  const unsigned long id = GameWindow(display);
  if (!id) return false;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  // Format 32 makes the data count as longs: the protocol atom first, then the time.
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x, id, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
  // True means that the request was sent, not that the window has closed.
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
        // The shifts need a visual with eight bits a channel and red on top: 0x3366CC gives 0x33,
        // 0x66, 0xCC.
        out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
        out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
        out[2] = static_cast<unsigned char>(p & image->blue_mask);
      }
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return rgb;
}

struct OtherWindow::Impl {
  std::string name;
  Display* x = nullptr;
  Window window = 0;
};

OtherWindow::OtherWindow(const std::string& display) : m_impl(std::make_unique<Impl>()) {
  m_impl->name = display;
  m_impl->x = XOpenDisplay(display.c_str());
  if (!m_impl->x) return;
  Display* x = m_impl->x;
  // Created but not mapped, so it cannot take the focus before TakeFocus.
  m_impl->window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, BlackPixel(x, DefaultScreen(x)));
  XSync(x, False);
}

OtherWindow::~OtherWindow() {
  if (!m_impl->x) return;
  if (m_impl->window) XDestroyWindow(m_impl->x, m_impl->window);
  XCloseDisplay(m_impl->x);
}

bool OtherWindow::TakeFocus() {
  Display* x = m_impl->x;
  if (!x || !m_impl->window) return false;
  XMapRaised(x, m_impl->window);
  XSync(x, False);
  // Focus goes only to a window that is mapped: wait until the server says so.
  for (int i = 0; i < 100; ++i) {
    // At most 100 tries 10 ms apart, about one second.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, m_impl->window, &attributes) && attributes.map_state == IsViewable) break;
    usleep(10000);
  }
  XSetInputFocus(x, m_impl->window, RevertToParent, CurrentTime);
  XSync(x, False);
  return true;
}

bool OtherWindow::GiveFocusBack() {
  Display* x = m_impl->x;
  const unsigned long game = GameWindow(m_impl->name);
  if (!x || !game) return false;
  XUnmapWindow(x, m_impl->window);
  XRaiseWindow(x, game);
  XSetInputFocus(x, game, RevertToParent, CurrentTime);
  XSync(x, False);
  return true;
}
