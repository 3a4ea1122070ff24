/*
 * Finds, measures, captures and closes windows on an X display, and sends input through the
 * xdotool program. FindWindow yields the id that the other window calls take, and Read fills an
 * Image for At or WritePng. MoveCommand turns a position inside a window into arguments for Xdo.
 * If the display could not be opened, m_display is null and the XConnection calls return 0 or
 * false.
 */
#include "XTools.h"

#include <X11/Xatom.h>
#include <sys/wait.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>

namespace xtest {

uint32_t Image::At(int x, int y) const {
  // Real pixels have a zero top byte, so this value cannot be mistaken for a colour; bytes 18, 52,
  // 86 give 0x123456.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFFu;
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return (static_cast<uint32_t>(rgb[i]) << 16) | (static_cast<uint32_t>(rgb[i + 1]) << 8) | rgb[i + 2];
}

namespace {

// Windows come and go while the program under test starts (SDL and the GL
// driver make short-lived ones): a window gone between listing and asking is
// a failed call here, not the end of the test process, which is what
// libX11's default handler makes of any error.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XConnection::XConnection(const std::string& display) {
  // The handler applies to the whole process and stays installed after this connection is closed.
  XSetErrorHandler(&IgnoreXError);
  m_display = reinterpret_cast<_XDisplay*>(XOpenDisplay(display.c_str()));
}

XConnection::~XConnection() {
  if (m_display) XCloseDisplay(reinterpret_cast<Display*>(m_display));
}

namespace {

Display* D(_XDisplay* d) { return reinterpret_cast<Display*>(d); }

std::string Title(Display* display, Window window) {
  // SDL sets both the UTF-8 name and the classic one.
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  // The length counts 32-bit units, so up to 4096 bytes of title are read. The classic name is
  // asked for only when this gives no data.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

}  // namespace

unsigned long XConnection::FindWindow(const std::string& title) {
  if (!m_display) return 0;
  Display* display = D(m_display);
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  unsigned long found = 0;
  // Only direct children of the root are examined, so a window that a window manager has placed
  // inside a frame is not reached. Unmapped windows are passed over, and one that has vanished
  // just fails its attribute call.
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
        Title(display, children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool XConnection::GetPlacement(unsigned long window, Placement* out) {
  if (!m_display) return false;
  Display* display = D(m_display);
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return false;
  Window child;
  // The attributes give a position relative to the parent, so the window's own origin is
  // translated to root coordinates instead.
  if (!XTranslateCoordinates(display, window, a.root, 0, 0, &out->x, &out->y, &child)) return false;
  out->width = a.width;
  out->height = a.height;
  return true;
}

bool XConnection::Read(unsigned long window, Image* out) {
  if (!m_display) return false;
  Display* display = D(m_display);
  // Window 0 means the whole screen.
  if (!window) window = DefaultRootWindow(display);
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a)) return false;
  // The server refuses this for a window that is not viewable or lies partly off the screen; the
  // ignored error then shows up as a null image.
  XImage* image = XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return false;
  out->width = a.width;
  out->height = a.height;
  out->rgb.resize(static_cast<size_t>(a.width) * a.height * 3);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
      // The shifts fit masks of 0xff0000, 0xff00 and 0xff, eight bits a channel with red highest;
      // another pixel layout would need other shifts.
      out->rgb[i] = static_cast<uint8_t>((p & image->red_mask) >> 16);
      out->rgb[i + 1] = static_cast<uint8_t>((p & image->green_mask) >> 8);
      out->rgb[i + 2] = static_cast<uint8_t>(p & image->blue_mask);
    }
  XDestroyImage(image);
  return true;
}

// Asks the program to close its window the way a window manager does, leaving it free to react.
// True means the event was sent, not that the window has gone.
bool XConnection::SendDeleteWindow(unsigned long window) {
  if (!m_display) return false;
  Display* display = D(m_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  XSync(display, False);
  return sent;
}

bool XConnection::Unmap(unsigned long window) {
  if (!m_display) return false;
  XUnmapWindow(D(m_display), window);
  // Waits until the server has handled the request; a bad window id is swallowed by the error
  // handler and still returns true.
  XSync(D(m_display), False);
  return true;
}

bool WritePng(const Image& image, const std::string& path) {
  // An empty image is refused before the writer is called. Rows are packed, so the stride is width
  // * 3.
  return image.width > 0 &&
         stbi_write_png(path.c_str(), image.width, image.height, 3, image.rgb.data(), image.width * 3) != 0;
}

int Xdo(const std::string& display, const std::string& arguments) {
  // The arguments pass through the shell, so a word containing spaces needs its own quotes.
  const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " > /dev/null 2>&1";
  const int status = std::system(command.c_str());
  // Gives the command's exit code, which is 127 when the shell cannot find xdotool, or -1 when it
  // did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MoveCommand(XConnection& x, unsigned long window, float wx, float wy) {
  Placement at;
  // If the window cannot be placed, a default Placement still yields a well-formed command.
  // Fractions are cut off: a window at x = 100 and wx = 20.7 give 120.
  if (!x.GetPlacement(window, &at)) at = Placement();
  return "mousemove " + std::to_string(at.x + static_cast<int>(wx)) + " " + std::to_string(at.y + static_cast<int>(wy));
}

std::string ArtifactDir() {
  const std::filesystem::path dir = std::filesystem::path(VANTOREL_BINARY_DIR) / "artifacts" / "editor-live";
  std::error_code error;
  // A failure here is not reported; the path is returned regardless, and the trouble appears only
  // when something is written there.
  std::filesystem::create_directories(dir, error);
  return dir.string();
}

}  // namespace xtest
