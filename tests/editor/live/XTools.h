#pragma once
// What the tests of the live editor do to its windows from outside, as a
// user and a window manager would: find a top-level window by its title,
// read its place, size and pixels, photograph the screen, ask a window to
// close (WM_DELETE_WINDOW), and move and click the mouse or type through
// xdotool on the test's own X server.
#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

struct Placement {
  int x = 0, y = 0;  // of the client area, on the screen
  int width = 0, height = 0;
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top down
  uint32_t At(int x, int y) const;  // 0xRRGGBB
};

// One connection to an X server (the test's private one).
class XConnection {
 public:
  explicit XConnection(const std::string& display);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  bool Ok() const { return m_display != nullptr; }
  // The first mapped top-level window with exactly this title; 0 when none.
  unsigned long FindWindow(const std::string& title);
  bool GetPlacement(unsigned long window, Placement* out);
  // The window's pixels (the whole screen for window 0).
  bool Read(unsigned long window, Image* out);
  // A ClientMessage of WM_PROTOCOLS carrying WM_DELETE_WINDOW, as a window
  // manager sends when the close box is clicked.
  bool SendDeleteWindow(unsigned long window);
  // Unmaps the window, as a window manager does when it minimises one.
  bool Unmap(unsigned long window);

 private:
  struct _XDisplay* m_display = nullptr;
};

// Writes the picture as a PNG; false when it cannot.
bool WritePng(const Image& image, const std::string& path);

// Runs xdotool with these arguments on the display; its exit status.
int Xdo(const std::string& display, const std::string& arguments);
// The xdotool command that moves the mouse to (x, y) of the window's client
// area. It moves the pointer as a mouse does (XTEST), in screen terms: a
// warp relative to a window would not reach clients that follow the
// pointer through the input extension.
std::string MoveCommand(XConnection& x, unsigned long window, float wx, float wy);

// The folder for the pictures the tests take (created): the build's
// artifacts/editor-live/.
std::string ArtifactDir();

}  // namespace xtest
