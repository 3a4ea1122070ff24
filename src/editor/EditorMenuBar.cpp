/*
 * Draws the editor's main menu bar and the dialogs it opens: a name for a new level, a name to
 * save under, and the confirmation that does the saving. Menu items raise flags or call editor
 * actions, and the dialogs are drawn after the bar has ended. Both ways of saving end in
 * ConfirmSaveDialog, the one place here that calls SaveLevel. While the editor is off only the
 * "Editor" menu is drawn; the open flags keep their values, so a dialog left open comes back when
 * the editor is switched on.
 */
#include "editor/internal/EditorMenuBar.h"

#include <imgui.h>

#include "Core/engine/Engine.h"
#include "Core/engine/factory/Factory.h"
#include "editor/EditorActions.h"
#include "editor/GraphicsLinks.h"
#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"

namespace Editor {

namespace {

const ImVec2 kDialogSize(350.0f, 100.0f);

// New Level and Save As share their title but are two windows: ImGui keeps
// one window per name, and one name would merge them into one.
const char* const kNewLevelWindow = "Level Name##NewLevel";
const char* const kSaveAsWindow = "Level Name##SaveAs";
// Where Save As first opens: below where New Level does (ImGui's first
// place for a window, 60 x 60), clear of it.
const ImVec2 kSaveAsPlace(60.0f, 180.0f);

// A dialog's width: wide enough for its message, which tells whether the
// files on disk changed and must be read whole.
float DialogWidth(const std::string& message) {
  // Padding counts on both sides: with 8 pixels of it, a 500-pixel message needs 516, while a
  // 200-pixel one needs 216 and gets the usual 350.
  const float text = ImGui::CalcTextSize(message.c_str()).x + 2.0f * ImGui::GetStyle().WindowPadding.x;
  return text > kDialogSize.x ? text : kDialogSize.x;
}

// An empty message adds no item, which matches the height ConfirmSaveDialog reckons.
void Message(const std::string& message) {
  if (!message.empty()) Ui::Text(message);
}

// Empty without an engine, which FileMenu treats like a level that has no name yet.
std::string CurrentLevelName() { return g_pEngine ? g_pEngine->GetCurrentLevelName() : ""; }

}  // namespace

bool EditorMenuBar::ResetLevelSelection() {
  Globals().g_EditorLevelName = CurrentLevelName();
  SelectFirst();
  return true;
}

void EditorMenuBar::Draw() {
  // ImGui wants EndMainMenuBar only after a BeginMainMenuBar that returned true, so both refusals
  // leave before anything has to be ended.
  if (!m_bEnabled || !ImGui::BeginMainMenuBar()) return;
  EditorMenu();
  // Read after EditorMenu, so a click on "Editor ON" or "Editor OFF" already decides which menus
  // and dialogs this frame draws.
  const bool on = InGameEditor::IsEditorOn();
  if (on) {
    FileMenu();
    ViewMenu();
    EditMenu();
    SettingMenu();
    if (Ui::BeginMenu("Help")) ImGui::EndMenu();
  }
  ImGui::EndMainMenuBar();
  if (!on) return;
  if (m_bNewLevelOpen) NewLevelDialog();
  if (m_bConfirmSaveOpen) ConfirmSaveDialog();
  // Last of the three: a name accepted here opens the confirmation after its test above, so that
  // dialog appears on the next frame.
  if (m_bSaveAsOpen) SaveAsDialog();
}

void EditorMenuBar::EditorMenu() {
  if (!Ui::BeginMenu("Editor")) return;
  const bool on = InGameEditor::IsEditorOn();
  // The second argument is the check mark. Each entry sets a fixed state instead of toggling, so
  // choosing the checked one again does not switch the editor over.
  if (Ui::MenuItem("Editor ON", on)) InGameEditor::SetEditorOn(true);
  if (Ui::MenuItem("Editor OFF", !on)) InGameEditor::SetEditorOn(false);
  ImGui::EndMenu();
}

void EditorMenuBar::FileMenu() {
  if (!Ui::BeginMenu("File")) return;
  // Refreshed on each frame the menu is open, so that "Save Level" below acts on the level loaded
  // now.
  Globals().g_EditorLevelName = CurrentLevelName();
  if (Ui::MenuItem("New Level", false)) {
    // The undo steps go as soon as the item is chosen; cancelling the dialog does not bring them
    // back.
    History().Clear();
    m_bNewLevelOpen = true;
    m_newLevelMessage.clear();
  }
  if (Ui::BeginMenu("Open Level")) {
    for (const std::string& stem : LevelNames()) {
      if (Ui::MenuItem(stem.c_str(), false)) OpenLevel(stem);
    }
    ImGui::EndMenu();
  }
  if (Ui::MenuItem("Save Level", false)) {
    const std::string& current = Globals().g_EditorLevelName;
    if (current.empty()) {
      // The editor starts without a level name: ask for one.
      m_bSaveAsOpen = true;
      m_saveAsMessage.clear();
    } else {
      OpenConfirmSave(current);
    }
    History().Clear();
  }
  if (Ui::MenuItem("Save As..", false)) {
    m_bSaveAsOpen = true;
    m_saveAsMessage.clear();
  }
  ImGui::EndMenu();
}

void EditorMenuBar::ViewMenu() {
  if (!Ui::BeginMenu("View")) return;
  if (Ui::BeginMenu("Viewport Setting")) {
    // Without graphics IsFourViewports() reads as false, which alone would put the check mark on
    // "One Viewport"; this test keeps both entries unchecked.
    const bool linked = Graphics().IsFourViewports != nullptr;
    const bool four = IsFourViewports();
    if (Ui::MenuItem("One Viewport", linked && !four)) SetFourViewports(false);
    if (Ui::MenuItem("Four Viewports", linked && four)) SetFourViewports(true);
    ImGui::EndMenu();
  }
  ImGui::EndMenu();
}

void EditorMenuBar::EditMenu() {
  if (!Ui::BeginMenu("Edit")) return;
  if (Ui::MenuItem("Undo", false)) InGameEditor::RequestUndo();
  ImGui::EndMenu();
}

void EditorMenuBar::SettingMenu() {
  if (!Ui::BeginMenu("Setting")) return;
  if (Ui::BeginMenu("Windows Visible")) {
    for (const std::string& name : Globals().g_EditorWindowNames) {
      if (Ui::MenuItem(name.c_str(), InGameEditor::IsWindowVisible(name)))
        InGameEditor::ToggleWindowVisible(name);
    }
    ImGui::EndMenu();
  }
  if (Ui::MenuItem("Debug Draw", IsDebugDraw())) ToggleDebugDraw();
  ImGui::EndMenu();
}

unsigned EditorMenuBar::LevelChanges() { return g_pFactory ? g_pFactory->LevelChanges() : 0; }

// Stores the name together with the count of level changes at this moment. Opened at a count of 4,
// the confirmation closes without saving once the count reads 5.
void EditorMenuBar::OpenConfirmSave(const std::string& target) {
  m_confirmTarget = target;
  m_confirmLevelChanges = LevelChanges();
  m_confirmMessage.clear();
  m_bConfirmSaveOpen = true;
}

void EditorMenuBar::NewLevelDialog() {
  if (Ui::BeginDialog(kNewLevelWindow, &m_bNewLevelOpen, m_newLevelMessage)) {
    ImGui::PushID("NewLevel");
    Ui::LabelledField("Enter Level name:", "##NewLevelName", m_newLevelName, sizeof m_newLevelName);
    if (Ui::Button(" Create ")) {
      const ActionResult result = NewLevel(m_newLevelName);
      m_newLevelMessage = result.message;
      if (result.ok) m_bNewLevelOpen = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_bNewLevelOpen = false;
    Message(m_newLevelMessage);
    ImGui::PopID();
  }
  Ui::End();
}

void EditorMenuBar::SaveAsDialog() {
  // Opened with New Level, it stands beside that dialog, not on it.
  ImGui::SetNextWindowPos(kSaveAsPlace, ImGuiCond_FirstUseEver);
  if (Ui::BeginDialog(kSaveAsWindow, &m_bSaveAsOpen, m_saveAsMessage)) {
    ImGui::PushID("SaveAs");
    Ui::LabelledField("Enter Level name:", "##SaveAsName", m_saveAsName, sizeof m_saveAsName);
    if (Ui::Button(" Save ")) {
      const std::string name = m_saveAsName;
      // Nothing is written here: an allowed name passes to the confirmation, and a refused one
      // keeps this dialog open with the typed text still in its buffer.
      if (IsFileNameAllowed(name)) {
        OpenConfirmSave(name);
        m_bSaveAsOpen = false;
      } else {
        m_saveAsMessage = "Not a valid level name: \"" + name + "\"";
      }
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_bSaveAsOpen = false;
    Message(m_saveAsMessage);
    ImGui::PopID();
  }
  Ui::End();
}

void EditorMenuBar::ConfirmSaveDialog() {
  // Opened for the level that was loaded then: once another has taken its
  // place, " Save " would write that one under the name shown.
  if (LevelChanges() != m_confirmLevelChanges) {
    m_bConfirmSaveOpen = false;
    m_confirmTarget.clear();
    return;
  }
  const bool replaces = LevelExists(m_confirmTarget);
  ImVec2 size = kDialogSize;
  size.x = DialogWidth(m_confirmMessage);
  // One text line is added for each optional text. With 17-pixel lines, a replaced level plus a
  // message make 100 + 2 * 17 = 134.
  size.y += ImGui::GetTextLineHeightWithSpacing() * ((replaces ? 1 : 0) + (m_confirmMessage.empty() ? 0 : 1));
  ImGui::SetNextWindowSize(size, ImGuiCond_Always);
  if (Ui::Begin("Confirm Save Level", &m_bConfirmSaveOpen)) {
    Ui::Text("Level: " + m_confirmTarget);
    if (replaces) Ui::Text("(replaces the saved level)");
    if (Ui::Button(" Save ")) {
      const ActionResult result = SaveLevel(m_confirmTarget);
      m_confirmMessage = result.message;
      if (result.ok) m_bConfirmSaveOpen = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_bConfirmSaveOpen = false;
    Message(m_confirmMessage);
  }
  Ui::End();
  // Covers each way the dialog can close, by a successful save, " Cancel " or the close box, and
  // waits until the name is no longer needed for drawing.
  if (!m_bConfirmSaveOpen) m_confirmTarget.clear();
}

}  // namespace Editor
