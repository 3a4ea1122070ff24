#pragma once
// Asks the game window ("Vantorel") on an X display to close, as a window
// manager's close button does. Kept apart: Xlib's macros clash with
// GoogleTest's names.
#include <memory>
#include <string>
#include <vector>

bool RequestClose(const std::string& display);

// The whole screen of that X display, as RGB rows of width x height; empty
// when it cannot be read. (Kept here, away from the test files: the X
// headers' macros clash with GoogleTest's names.)
std::vector<unsigned char> ReadScreen(const std::string& display, int width, int height);

// A window of the test's own on that X display, one black pixel in the
// corner, that takes the focus from the game window and gives it back, as
// a player switching to another program and back does.
class OtherWindow {
 public:
  explicit OtherWindow(const std::string& display);
  ~OtherWindow();
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  // False when there is no display or no game window.
  bool TakeFocus();
  bool GiveFocusBack();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
