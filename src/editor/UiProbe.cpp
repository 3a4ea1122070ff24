/*
 * Wraps ImGui's widgets so that a frame also leaves a list of what was drawn, with window, label,
 * shown value and rectangle. The functions in Ui draw the widget first and then, while a probe is
 * installed, record it through helpers that end in RecordRect. UiProbe answers lookups on that
 * list by window and label. Recording reads ImGui's last item and current window, so it has to
 * follow the widget directly. With no probe installed the widgets behave the same and nothing is
 * recorded.
 */
#include "editor/UiProbe.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Editor {

namespace {

// Shared by all the widgets and not owned: whoever installs a probe must uninstall it before it
// dies.
UiProbe* g_probe = nullptr;

// Menus and combo lists are named for themselves ("##Menu_01" for a menu
// inside a menu); anything else by its root window's title as shown, so a
// child region reports the window around it.
std::string WindowName() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (!window) return "";
  if (window->Flags & ImGuiWindowFlags_Popup) return window->Name;
  return ShownLabel(window->RootWindow ? window->RootWindow->Name : window->Name);
}

void RecordRect(const char* kind, const std::string& label, const ImVec2& min, const ImVec2& max,
                std::string value = {}) {
  ProbeItem item;
  item.window = WindowName();
  item.kind = kind;
  // Texts are drawn as they are; widget labels hide their "##" part.
  item.label = std::string(kind) == "text" ? label : ShownLabel(label);
  item.value = std::move(value);
  item.min = min;
  item.max = max;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Visibility is judged at the centre because that is where UiDriver clicks: a half-scrolled item
  // counts while its middle is inside the clip rectangle.
  const ImVec2 centre = item.Centre();
  // A window's first frame lays it out unseen; its places are not final.
  item.visible = window && !window->Hidden && window->ClipRect.Contains(centre);
  g_probe->Add(std::move(item));
}

void RecordLast(const char* kind, const char* label, std::string value = {}) {
  RecordRect(kind, label, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), std::move(value));
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The parts of a row of `count` equal fields drawn from x over `width`, as
// ImGui lays out its multi-component widgets.
void RecordParts(const char* label, const ImVec2& min, float width, int count, float height,
                 const float* values, const char* format) {
  const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
  // Fields get whole pixels and the last takes the remainder: width 201, spacing 4 and count 3
  // give floor(193 / 3) = 64 for the first two and 201 - 2 * 68 = 65 for the last.
  const float one = std::max(1.0f, std::floor((width - spacing * (count - 1)) / count));
  for (int i = 0; i < count; ++i) {
    const float x = min.x + i * (one + spacing);
    const float w = i == count - 1 ? std::max(1.0f, width - (one + spacing) * (count - 1)) : one;
    RecordRect("input-part", std::string(label) + "[" + std::to_string(i) + "]", ImVec2(x, min.y),
               ImVec2(x + w, min.y + height), values ? Format(format, values[i]) : "");
  }
}

// A single input with optional step buttons: the field part is the item's
// rectangle; the buttons are recorded as "LABEL -" and "LABEL +".
void RecordStepped(const char* kind, const char* label, float itemWidth, bool steps,
                   std::string value) {
  const ImVec2 min = ImGui::GetItemRectMin();
  const float h = ImGui::GetFrameHeight();
  const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
  // Each button is a square of the frame height with a gap before it: itemWidth 200, h 19 and
  // spacing 4 leave a field of 154, with the buttons 158 and 181 from the left.
  const float field = steps ? std::max(1.0f, itemWidth - (h + spacing) * 2) : itemWidth;
  RecordRect(kind, label, min, ImVec2(min.x + field, min.y + h), std::move(value));
  if (!steps) return;
  const float minus = min.x + field + spacing;
  const float plus = minus + h + spacing;
  RecordRect("button", std::string(label) + " -", ImVec2(minus, min.y), ImVec2(minus + h, min.y + h));
  RecordRect("button", std::string(label) + " +", ImVec2(plus, min.y), ImVec2(plus + h, min.y + h));
}

}  // namespace

std::string ShownLabel(const std::string& label) {
  const size_t hidden = label.find("##");
  // "Save##2" shows "Save", but a label starting with "##" is kept whole, or nothing would be left
  // to find it by.
  return hidden == std::string::npos || hidden == 0 ? label : label.substr(0, hidden);
}

const ProbeItem* UiProbe::Find(const std::string& window, const std::string& label) const {
  // With duplicates the first match wins. The pointer leads into m_items and is lost once the list
  // is cleared.
  for (const ProbeItem& item : m_items)
    if (item.window == window && item.label == label) return &item;
  return nullptr;
}

const ProbeItem* UiProbe::FindInMenus(const std::string& label) const {
  for (const ProbeItem& item : m_items)
    if (item.window.rfind("##Menu_", 0) == 0 && item.label == label) return &item;
  return nullptr;
}

std::string UiProbe::Describe(const std::string& window) const {
  std::string text;
  for (const ProbeItem& item : m_items) {
    if (item.window != window) continue;
    text += "  " + item.kind + " \"" + item.label + "\"";
    if (!item.value.empty()) text += " = " + item.value;
    text += "\n";
  }
  return text.empty() ? "  (nothing drawn in \"" + window + "\")\n" : text;
}

void InstallProbe(UiProbe* probe) { g_probe = probe; }
UiProbe* InstalledProbe() { return g_probe; }

namespace Ui {

bool StringVectorGetter(void* data, int index, const char** text) {
  // data must be a std::vector<std::string>; the text handed out points into it, so it must stay
  // unchanged while the list is drawn. An index out of range gives an empty text.
  const auto* names = static_cast<const std::vector<std::string>*>(data);
  *text = index >= 0 && index < static_cast<int>(names->size()) ? (*names)[index].c_str() : "";
  return true;
}

bool Begin(const char* name, bool* open, ImGuiWindowFlags flags) {
  // After ImGui::Begin the window is current even when it is collapsed, so it is recorded either
  // way. The caller must call End whatever the result.
  const bool shown = ImGui::Begin(name, open, flags);
  if (g_probe) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    RecordRect("window", name, window->Pos,
               ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y));
  }
  return shown;
}

void End() { ImGui::End(); }

void Text(const std::string& text) {
  // Unformatted with an explicit end, so a % in the text is drawn as it is.
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  if (g_probe) RecordLast("text", text.c_str());
}

bool Button(const char* label) {
  const bool pressed = ImGui::Button(label);
  if (g_probe) RecordLast("button", label);
  return pressed;
}

bool SmallButton(const char* label) {
  const bool pressed = ImGui::SmallButton(label);
  if (g_probe) RecordLast("button", label);
  return pressed;
}

bool MenuItem(const char* label, bool selected) {
  const bool chosen = ImGui::MenuItem(label, nullptr, selected, true);
  if (g_probe) RecordLast("menu-item", label, selected ? "checked" : "");
  return chosen;
}

bool BeginMenu(const char* label) {
  const bool open = ImGui::BeginMenu(label);
  // An open menu has already begun its own popup, so the last item and window would no longer be
  // the menu's entry. Hence only closed menus are recorded.
  if (g_probe && !open) RecordLast("menu", label);
  return open;
}

bool Checkbox(const char* label, bool* value) {
  const bool changed = ImGui::Checkbox(label, value);
  if (g_probe) RecordLast("checkbox", label, *value ? "true" : "false");
  return changed;
}

bool CollapsingHeader(const char* label, ImGuiTreeNodeFlags flags) {
  const bool open = ImGui::CollapsingHeader(label, flags);
  if (g_probe) RecordLast("header", label, open ? "open" : "closed");
  return open;
}

bool TreeNode(const char* label, ImGuiTreeNodeFlags flags) {
  // An open node is pushed on ImGui's tree stack unless the flags prevent it, and the caller then
  // has to pop it.
  const bool open = ImGui::TreeNodeEx(label, flags);
  if (g_probe) RecordLast("tree", label, open ? "open" : "closed");
  return open;
}

bool InputFloat(const char* label, float* value, float step, float fastStep, const char* format) {
  // Asked before the widget, because a width set for the next item is used up by drawing it.
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  const bool changed = ImGui::InputFloat(label, value, step, fastStep, format);
  if (g_probe) RecordStepped("input", label, width, step > 0.0f, Format(format, *value));
  return changed;
}

bool InputFloatN(const char* label, float* values, int count, const char* format) {
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  bool changed = false;
  // count must be 2, 3 or 4 and values at least that long: the default case draws four fields.
  switch (count) {
    case 2: changed = ImGui::InputFloat2(label, values, format); break;
    case 3: changed = ImGui::InputFloat3(label, values, format); break;
    default: changed = ImGui::InputFloat4(label, values, format); break;
  }
  if (g_probe) {
    std::string shown;
    for (int i = 0; i < count; ++i) shown += (i ? " " : "") + Format(format, values[i]);
    RecordLast("input", label, shown);
    // The parts are recorded as well, so that one field, such as "Position[1]", can be clicked.
    RecordParts(label, ImGui::GetItemRectMin(), width, count, ImGui::GetFrameHeight(), values,
                format);
  }
  return changed;
}

bool InputInt(const char* label, int* value, int step, int fastStep) {
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  const bool changed = ImGui::InputInt(label, value, step, fastStep);
  if (g_probe) RecordStepped("input", label, width, step > 0, std::to_string(*value));
  return changed;
}

bool DragInt(const char* label, int* value, int minimum, int maximum) {
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  // AlwaysClamp holds typed numbers within the bounds too, not just dragged ones.
  const bool changed = ImGui::DragInt(label, value, 1.0f, minimum, maximum, "%d",
                                      ImGuiSliderFlags_AlwaysClamp);
  if (g_probe) RecordStepped("drag", label, width, false, std::to_string(*value));
  return changed;
}

bool ColorEdit4(const char* label, float* rgba) {
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  const bool changed = ImGui::ColorEdit4(label, rgba, 0);
  if (g_probe) {
    std::string shown;
    for (int i = 0; i < 4; ++i) shown += (i ? " " : "") + Format("%.3f", rgba[i]);
    RecordLast("color", label, shown);
    const float square = ImGui::GetFrameHeight();
    // The colour square and its gap come off the right: width 200, square 19 and spacing 4 leave
    // 177 for the four fields.
    const float inputs = width - (square + ImGui::GetStyle().ItemInnerSpacing.x);
    RecordParts(label, ImGui::GetItemRectMin(), inputs, 4, square, nullptr, "");
  }
  return changed;
}

bool InputText(const char* label, char* buffer, size_t size) {
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  const bool changed = ImGui::InputText(label, buffer, size);
  if (g_probe) RecordStepped("input", label, width, false, buffer);
  return changed;
}

bool InputTextEnter(const char* label, std::string* text) {
  const float width = g_probe ? ImGui::CalcItemWidth() : 0.0f;
  // True on Enter, not on each edit; clicking into the field selects its text, so typing replaces
  // it.
  const bool entered = ImGui::InputText(
      label, text, ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
  if (g_probe) RecordStepped("input", label, width, false, *text);
  return entered;
}

bool Combo(const char* label, int* index, bool (*getter)(void*, int, const char**), void* data,
           int count) {
  const char* preview = nullptr;
  // An index out of range leaves the preview null and the combo shows nothing.
  if (*index >= 0 && *index < count) getter(data, *index, &preview);
  const bool open = ImGui::BeginCombo(label, preview, ImGuiComboFlags_HeightLargest);
  // Once open, ImGui reports the list's rectangle instead of the combo's.
  if (g_probe && !open) RecordLast("combo", label, preview ? preview : "");
  if (!open) return false;
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    ImGui::PushID(i);
    const char* text = "";
    getter(data, i, &text);
    const bool selected = i == *index;
    if (ImGui::Selectable(text, selected)) {
      // Choosing the entry already selected counts as a change too.
      changed = true;
      *index = i;
    }
    if (g_probe) RecordLast("combo-item", text);
    if (selected) ImGui::SetItemDefaultFocus();
    ImGui::PopID();
  }
  ImGui::EndCombo();
  return changed;
}

bool BeginDialog(const char* title, bool* open, const std::string& message) {
  ImVec2 size(350.0f, 100.0f);
  // Wide enough to show the message whole.
  const float width = ImGui::CalcTextSize(message.c_str()).x + 2.0f * ImGui::GetStyle().WindowPadding.x;
  // A message 400 wide with padding 8 gives 416; one of 300 keeps 350.
  if (width > size.x) size.x = width;
  if (!message.empty()) size.y += ImGui::GetTextLineHeightWithSpacing();
  // Set on each call, so the size follows the message; the caller ends the window with Ui::End.
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  return Begin(title, open);
}

void LabelledField(const char* text, const char* id, char* buffer, size_t size) {
  Text(text);
  ImGui::SameLine(0.0f, -1.0f);
  // A tiny negative width stretches the field to the right edge. The probe lists it under id, and
  // text as an item of its own.
  ImGui::SetNextItemWidth(-FLT_MIN);
  InputText(id, buffer, size);
}

}  // namespace Ui
}  // namespace Editor
