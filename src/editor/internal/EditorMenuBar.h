#pragma once
// The editor's main menu bar and its three level dialogs. "Editor" switches
// the editor on and off and is the only menu while it is off; while it is
// on the bar also offers File (new, open, save and save-as of levels),
// View, Edit (undo), Setting (which windows show, debug drawing) and Help.
//
// No dialog can lose a level: New Level refuses a name whose file exists,
// "Confirm Save Level" writes the target it showed when it was opened and
// closes when another level is loaded or made meanwhile, and a refused or
// failed action keeps its dialog open with one line saying why.
#include <string>

namespace Editor {

class InGameEditor;

class EditorMenuBar {
 public:
  explicit EditorMenuBar(InGameEditor* editor) : m_editor(editor) {}

  void SetEnabled(bool enabled) { m_bEnabled = enabled; }
  // The whole bar and its open dialogs; nothing while disabled.
  void Draw();
  // Takes the engine's current level name and selects the first space and
  // object.
  bool ResetLevelSelection();

  // The level "Confirm Save Level" writes (empty while it is closed).
  const std::string& ConfirmTarget() const { return m_confirmTarget; }

 private:
  void EditorMenu();
  void FileMenu();
  void ViewMenu();
  void EditMenu();
  void SettingMenu();
  void NewLevelDialog();
  void SaveAsDialog();
  void ConfirmSaveDialog();
  void OpenConfirmSave(const std::string& target);
  static unsigned LevelChanges();

  InGameEditor* m_editor;
  bool m_bEnabled = true;
  bool m_bNewLevelOpen = false;
  bool m_bSaveAsOpen = false;
  bool m_bConfirmSaveOpen = false;
  char m_newLevelName[128] = {};
  char m_saveAsName[128] = {};
  std::string m_confirmTarget;
  // The factory's level changes when "Confirm Save Level" opened.
  unsigned m_confirmLevelChanges = 0;
  std::string m_newLevelMessage;
  std::string m_saveAsMessage;
  std::string m_confirmMessage;
};

}  // namespace Editor
