#pragma once
// Drives the editor's interface on a NullUiHost the way a person would:
// clicks land on the centres of the rectangles the probe recorded in the
// last frame, text is typed and keys pressed through ImGuiIO, one frame at
// a time. The tests and `vtool editor-drive` use it; a script is one step
// a line:
//   menu Editor > Editor ON          open menus in turn, choose the item
//   click "WINDOW" "LABEL"           ctrl-click "WINDOW" "LABEL"
//   type "TEXT"                      key Enter|Escape|Tab|Backspace|Delete
//   frames N                         expect "WINDOW" "TEXT"
//   expect-file PATH                 shot FILE.png
// WINDOW is the name of the window a widget sits in ("##MainMenuBar" for
// the bar, "##Menu_00".. for open menus); TEXT matches a label, or
// "LABEL = VALUE" for an input's shown value. Inside double quotes \"
// stands for a double quote and \\ for a backslash. Blank lines and lines
// starting with "#" are not steps.
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "editor/UiProbe.h"

namespace Editor {

class NullUiHost;

class UiDriver {
 public:
  // Installs its probe and draws a first frame.
  explicit UiDriver(NullUiHost& host);
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  // One script line; false with the reason and what the probe saw.
  bool Step(const std::string& line, std::string* error);
  // Every line of the script, reporting "step N: ... ok" to out; the exit
  // code (0 all passed, 1 a step failed, 2 the script is malformed: a line
  // is not a well-formed step, and then no step runs).
  int RunScript(std::istream& script, std::FILE* out);

  void Frames(int count);
  bool Click(const std::string& window, const std::string& label, std::string* error,
             bool ctrl = false);
  // A click at a point of the screen.
  void ClickAt(float x, float y);
  bool Menu(const std::vector<std::string>& path, std::string* error);
  void Type(const std::string& text);
  // Ctrl+A in the active field.
  void SelectAll();
  bool Key(const std::string& name, std::string* error);
  bool Expect(const std::string& window, const std::string& text, std::string* error);
  // Presses at the item, moves the mouse by (dx, dy) over a few frames and
  // releases (a drag).
  bool Drag(const std::string& window, const std::string& label, float dx, float dy,
            std::string* error);

  const UiProbe& Probe() const { return m_probe; }
  const ProbeItem* Find(const std::string& window, const std::string& label) const {
    return m_probe.Find(window, label);
  }

 private:
  const ProbeItem* Locate(const std::string& window, const std::string& label, std::string* error);
  bool Matches(const std::string& window, const std::string& text) const;

  NullUiHost& m_host;
  UiProbe m_probe;
};

}  // namespace Editor
