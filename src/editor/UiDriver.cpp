/*
 * Turns script lines or direct calls into mouse, key and text input on a NullUiHost, and checks
 * what the interface drew in answer. ParseStep checks a line, Step hands it to the matching
 * action, and RunScript does so for a whole script. The actions write to ImGuiIO and draw frames,
 * since ImGui takes input in at the start of a frame. Locate and Matches look widgets up by window
 * and label in the probe, which each frame fills anew, so pointers into it do not outlast the next
 * frame.
 */
#include "editor/UiDriver.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "editor/UiHosts.h"

namespace Editor {

namespace {

// The words of a step: bare words, or texts between double quotes, in
// which \" stands for a double quote and \\ for a backslash.
bool SplitStep(const std::string& line, std::vector<std::string>& words, std::string* error) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '"') {
      std::string word;
      bool closed = false;
      for (++i; i < line.size(); ++i) {
        // A backslash before another character stays in the word, so "C:\dir" keeps its backslash.
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
          word.push_back(line[++i]);
        } else if (line[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          word.push_back(line[i]);
        }
      }
      if (!closed) {
        *error = "unclosed quote";
        return false;
      }
      // Pushed even when empty, so "" can stand as an argument.
      words.push_back(word);
      continue;
    }
    // A quote inside a bare word is an ordinary character: a"b is one word.
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    words.push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The keys a step may press; ImGuiKey_COUNT for any other name.
ImGuiKey KeyNamed(const std::string& name) {
  static const struct {
    const char* name;
    ImGuiKey key;
  } kKeys[] = {{"Enter", ImGuiKey_Enter},         {"Escape", ImGuiKey_Escape},
               {"Tab", ImGuiKey_Tab},             {"Backspace", ImGuiKey_Backspace},
               {"Delete", ImGuiKey_Delete},       {"Up", ImGuiKey_UpArrow},
               {"Down", ImGuiKey_DownArrow},      {"Left", ImGuiKey_LeftArrow},
               {"Right", ImGuiKey_RightArrow}};
  for (const auto& k : kKeys)
    if (name == k.name) return k.key;
  return ImGuiKey_COUNT;
}

// A step read from its line, before it runs.
struct ParsedStep {
  std::string command;             // empty for a line without a step
  std::vector<std::string> words;  // the command first
  std::vector<std::string> menu;   // menu: the path
  int frames = 0;                  // frames: the count
};

// Reads a step; false, with the reason, when the line is not a well-formed
// step (unknown command, wrong number of words, unclosed quote, a count or
// key that does not exist).
bool ParseStep(const std::string& line, ParsedStep& step, std::string* error) {
  step = ParsedStep();
  if (!SplitStep(line, step.words, error)) return false;
  if (step.words.empty()) return true;
  step.command = step.words[0];
  const std::string& command = step.command;
  // Counts the words after the command, so need(2) wants three words in all.
  auto need = [&](size_t count) {
    if (step.words.size() == count + 1) return true;
    *error = command + " takes " + std::to_string(count) + " argument(s)";
    return false;
  };
  if (command == "menu") {
    // Labels may hold spaces, so the path is cut from the raw line, not from the words: "menu
    // Editor > Editor ON" gives "Editor" and "Editor ON".
    const std::string rest = Trim(line.substr(line.find("menu") + 4));
    size_t start = 0;
    for (;;) {
      const size_t gt = rest.find(" > ", start);
      step.menu.push_back(Trim(rest.substr(start, gt == std::string::npos ? std::string::npos : gt - start)));
      if (gt == std::string::npos) break;
      start = gt + 3;
    }
    if (step.menu[0].empty()) {
      *error = "no menu named";
      return false;
    }
    return true;
  }
  if (command == "click" || command == "ctrl-click" || command == "expect") return need(2);
  if (command == "type" || command == "expect-file" || command == "shot") return need(1);
  if (command == "key") {
    if (!need(1)) return false;
    if (KeyNamed(step.words[1]) != ImGuiKey_COUNT) return true;
    *error = "unknown key \"" + step.words[1] + "\"";
    return false;
  }
  if (command == "frames") {
    if (!need(1)) return false;
    const std::string& count = step.words[1];
    // At most six digits keep atoi within an int: "999999" is read and then refused by the range,
    // while "1000000" and "-5" become -1.
    const bool digits = !count.empty() && count.size() <= 6 &&
                        count.find_first_not_of("0123456789") == std::string::npos;
    step.frames = digits ? std::atoi(count.c_str()) : -1;
    if (step.frames >= 0 && step.frames <= 100000) return true;
    *error = "frames takes a count from 0 to 100000";
    return false;
  }
  *error = "unknown step \"" + command + "\"";
  return false;
}

}  // namespace

// The probe goes in before the frame, because widgets record themselves only while one is
// installed.
UiDriver::UiDriver(NullUiHost& host) : m_host(host) {
  InstallProbe(&m_probe);
  Frames(1);
}

// Another driver may have installed its own probe since, and that one must stay.
UiDriver::~UiDriver() {
  if (InstalledProbe() == &m_probe) InstallProbe(nullptr);
}

void UiDriver::Frames(int count) {
  for (int i = 0; i < count; ++i) m_host.Frame();
}

// Returns an item that lies in the probe's list, so a caller must copy what it needs before
// drawing another frame. An empty window name searches the open menus.
const ProbeItem* UiDriver::Locate(const std::string& window, const std::string& label,
                                  std::string* error) {
  // What a click opens or closes shows up a frame later, and a new window
  // takes its place a frame after that: look after a fresh frame.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Frames(1);
    const ProbeItem* item = window.empty() ? m_probe.FindInMenus(label) : m_probe.Find(window, label);
    // An item that is found but not visible gets the remaining attempts, as a new window is hidden
    // in its first frame.
    if (item && item->visible) return item;
    if (item && attempt == 2) {
      *error = "\"" + label + "\" in \"" + window + "\" is outside its window";
      return nullptr;
    }
  }
  *error = "no \"" + label + "\" in \"" + (window.empty() ? "the open menus" : window) +
           "\"; the probe saw:\n" + m_probe.Describe(window);
  return nullptr;
}

// Move, press and release take a frame each, as ImGui works out hovering and clicks by comparing
// one frame with the last.
void UiDriver::ClickAt(float x, float y) {
  ImGuiIO& io = m_host.Io();
  io.MousePos = ImVec2(x, y);
  Frames(1);
  io.MouseDown[0] = true;
  Frames(1);
  io.MouseDown[0] = false;
  Frames(1);
}

bool UiDriver::Click(const std::string& window, const std::string& label, std::string* error,
                     bool ctrl) {
  const ProbeItem* item = Locate(window, label, error);
  if (!item) return false;
  // Copied now, because the frames below clear the list that item points into.
  const ImVec2 at = item->Centre();
  const std::string target = item->window;
  ImGuiIO& io = m_host.Io();
  io.MousePos = at;
  io.KeyCtrl = ctrl;
  Frames(1);
  // Another window lying over the item would take the click.
  if (const ImGuiWindow* hovered = ImGui::GetCurrentContext()->HoveredWindow) {
    // The probe names a popup by itself and a child region by its root window, so either name
    // counts as the target.
    if (ShownLabel(hovered->Name) != target && ShownLabel(hovered->RootWindow->Name) != target) {
      // Ctrl is let go on this way out too, or it would stay held for later steps.
      io.KeyCtrl = false;
      *error = "\"" + label + "\" in \"" + target + "\" is covered by \"" + hovered->Name + "\"";
      return false;
    }
  }
  io.MouseDown[0] = true;
  Frames(1);
  io.MouseDown[0] = false;
  Frames(1);
  io.KeyCtrl = false;
  return true;
}

bool UiDriver::Drag(const std::string& window, const std::string& label, float dx, float dy,
                    std::string* error) {
  const ProbeItem* item = Locate(window, label, error);
  if (!item) return false;
  const ImVec2 from = item->Centre();
  ImGuiIO& io = m_host.Io();
  io.MousePos = from;
  Frames(1);
  io.MouseDown[0] = true;
  Frames(1);
  const int steps = 4;
  // Equal moves with the button held: dx = 40 puts the mouse at 10, 20, 30 and 40 from the start.
  for (int i = 1; i <= steps; ++i) {
    io.MousePos = ImVec2(from.x + dx * i / steps, from.y + dy * i / steps);
    Frames(1);
  }
  io.MouseDown[0] = false;
  Frames(1);
  return true;
}

bool UiDriver::Menu(const std::vector<std::string>& path, std::string* error) {
  if (path.empty()) {
    *error = "no menu named";
    return false;
  }
  // The bar's entries open on a click; the popups they open are searched by Locate with an empty
  // window.
  if (!Click("##MainMenuBar", path[0], error)) return false;
  for (size_t i = 1; i < path.size(); ++i) {
    const ProbeItem* item = Locate("", path[i], error);
    if (!item) return false;
    if (item->kind == "menu") {
      // A menu inside a menu opens when the mouse rests on it.
      m_host.Io().MousePos = item->Centre();
      Frames(2);
      continue;
    }
    // Click takes the name by reference and draws frames, which would clear the item holding it.
    const std::string window = item->window;
    if (!Click(window, path[i], error)) return false;
  }
  return true;
}

void UiDriver::Type(const std::string& text) {
  // The characters wait in ImGuiIO until the next frame, where the active field takes them, so a
  // field must be clicked first.
  m_host.Io().AddInputCharactersUTF8(text.c_str());
  Frames(1);
}

void UiDriver::SelectAll() {
  ImGuiIO& io = m_host.Io();
  io.KeyCtrl = true;
  // KeysDown is indexed through KeyMap, which NullUiHost fills; the second frame lets ImGui see
  // the release.
  io.KeysDown[io.KeyMap[ImGuiKey_A]] = true;
  Frames(1);
  io.KeysDown[io.KeyMap[ImGuiKey_A]] = false;
  io.KeyCtrl = false;
  Frames(1);
}

bool UiDriver::Key(const std::string& name, std::string* error) {
  const ImGuiKey key = KeyNamed(name);
  if (key == ImGuiKey_COUNT) {
    *error = "unknown key \"" + name + "\"";
    return false;
  }
  ImGuiIO& io = m_host.Io();
  // Held for one frame and released in the next, so that a repeated key counts as a new press.
  io.KeysDown[io.KeyMap[key]] = true;
  Frames(1);
  io.KeysDown[io.KeyMap[key]] = false;
  Frames(1);
  return true;
}

bool UiDriver::Matches(const std::string& window, const std::string& text) const {
  for (const ProbeItem& item : m_probe.Items()) {
    if (item.window != window) continue;
    // The label alone matches whatever the value: a field Speed showing 1.5 meets both "Speed" and
    // "Speed = 1.5".
    if (item.label == text) return true;
    if (!item.value.empty() && item.label + " = " + item.value == text) return true;
  }
  return false;
}

bool UiDriver::Expect(const std::string& window, const std::string& text, std::string* error) {
  // An undo or a dialog shows its effect a frame or two later.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Matches(window, text)) return true;
    Frames(1);
  }
  *error = "expected \"" + text + "\" in \"" + window + "\"; the probe saw:\n" +
           m_probe.Describe(window);
  return false;
}

bool UiDriver::Step(const std::string& line, std::string* error) {
  ParsedStep step;
  // ParseStep has checked the word count, which makes words[1] and words[2] below valid for the
  // commands that use them.
  if (!ParseStep(line, step, error)) return false;
  const std::string& command = step.command;
  const std::vector<std::string>& words = step.words;
  if (command.empty()) return true;
  if (command == "menu") return Menu(step.menu, error);
  if (command == "click" || command == "ctrl-click")
    return Click(words[1], words[2], error, command == "ctrl-click");
  if (command == "type") {
    Type(words[1]);
    return true;
  }
  if (command == "key") return Key(words[1], error);
  if (command == "frames") {
    Frames(step.frames);
    return true;
  }
  if (command == "expect") return Expect(words[1], words[2], error);
  if (command == "expect-file") {
    // The error_code overload reports a path it cannot examine as false instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(words[1], ec)) return true;
    *error = "no file " + words[1];
    return false;
  }
  return m_host.Shot(words[1], error);  // shot
}

int UiDriver::RunScript(std::istream& script, std::FILE* out) {
  // Every line is read before the first step runs: a script that is not
  // well formed does nothing at all.
  std::vector<std::string> steps;
  std::string line;
  while (std::getline(script, line)) {
    const std::string step = Trim(line);
    if (step.empty() || step[0] == '#') continue;
    // Pushed before parsing so that steps.size() is the step's number, counted from 1 without
    // blank lines and comments.
    steps.push_back(step);
    ParsedStep parsed;
    std::string error;
    if (!ParseStep(step, parsed, &error)) {
      std::fprintf(out, "step %zu: %s MALFORMED: %s\n", steps.size(), step.c_str(), error.c_str());
      return 2;
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    std::string error;
    if (!Step(steps[i], &error)) {
      std::fprintf(out, "step %zu: %s FAILED: %s\n", i + 1, steps[i].c_str(), error.c_str());
      return 1;
    }
    std::fprintf(out, "step %zu: %s ok\n", i + 1, steps[i].c_str());
  }
  std::fprintf(out, "editor-drive: %zu steps ok\n", steps.size());
  return 0;
}

}  // namespace Editor
