#pragma once
// What the editor drew in the last frame, for the tests and `vtool
// editor-drive`: every labelled widget and text with the window it sits in
// (the root window's title as shown, so a child region reports its window;
// an open menu or combo list its own name, "##Menu_00", "##Combo_00"), its
// kind, label, shown value and rectangle. The editor draws through the
// wrappers in Editor::Ui, which record into the installed probe; with none
// installed a wrapper costs one pointer test.
//
// Input fields of several parts also record each part as "LABEL[i]", and
// step buttons as "LABEL -" and "LABEL +", so a driver can click exactly one
// of them. A menu is recorded only while it is closed (once open, ImGui
// reports the popup's rectangle instead).
#include <imgui.h>

#include <string>
#include <vector>

namespace Editor {

struct ProbeItem {
  std::string window;
  std::string kind;   // "text", "button", "menu", "menu-item", "input", ...
  std::string label;
  std::string value;  // the shown value of inputs, checks and combos
  ImVec2 min;
  ImVec2 max;
  bool visible = true;  // not clipped away

  ImVec2 Centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

class UiProbe {
 public:
  void Clear() { m_items.clear(); }
  void Add(ProbeItem item) { m_items.push_back(std::move(item)); }
  const std::vector<ProbeItem>& Items() const { return m_items; }
  // The first item of that window with that label, or null.
  const ProbeItem* Find(const std::string& window, const std::string& label) const;
  // The first item of any open menu ("##Menu_..") with that label, or null.
  const ProbeItem* FindInMenus(const std::string& label) const;
  // Every item of the window, as "kind label [= value]" lines.
  std::string Describe(const std::string& window) const;

 private:
  std::vector<ProbeItem> m_items;
};

// A label or window name as ImGui shows it: without what follows "##". A
// name that is all hidden ("##MainMenuBar") is kept whole, so that what it
// names can still be found.
std::string ShownLabel(const std::string& label);

void InstallProbe(UiProbe* probe);
UiProbe* InstalledProbe();

// The editor's widgets: ImGui's, recorded into the probe.
namespace Ui {

// A getter over a std::vector<std::string>; always succeeds.
bool StringVectorGetter(void* data, int index, const char** text);

bool Begin(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0);
void End();
void Text(const std::string& text);
bool Button(const char* label);
bool SmallButton(const char* label);
bool MenuItem(const char* label, bool selected);
bool BeginMenu(const char* label);
bool Checkbox(const char* label, bool* value);
bool CollapsingHeader(const char* label, ImGuiTreeNodeFlags flags);
bool TreeNode(const char* label, ImGuiTreeNodeFlags flags = 0);
// format "%f" for plain floats; step 0 draws no step buttons.
bool InputFloat(const char* label, float* value, float step, float fastStep, const char* format);
bool InputFloatN(const char* label, float* values, int count, const char* format);
bool InputInt(const char* label, int* value, int step, int fastStep);
bool DragInt(const char* label, int* value, int minimum, int maximum);
bool ColorEdit4(const char* label, float* rgba);
bool InputText(const char* label, char* buffer, size_t size);
// A per-widget text that returns true on Enter (auto-select on focus).
bool InputTextEnter(const char* label, std::string* text);
// ImGui's combo over a getter; the popup is tall enough for every entry.
bool Combo(const char* label, int* index, bool (*getter)(void*, int, const char**), void* data,
           int count);

// A dialog window of 350 x 100 (one line taller while it shows a message),
// sized every frame.
bool BeginDialog(const char* title, bool* open, const std::string& message);
// A text and, on the same line, a field filling the rest of the line.
void LabelledField(const char* text, const char* id, char* buffer, size_t size);

}  // namespace Ui
}  // namespace Editor
