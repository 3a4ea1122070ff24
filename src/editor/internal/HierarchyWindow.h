#pragma once
// The "Hierarchy" window (the current level's spaces and their objects, to
// select, focus and delete) and its companion "Factory" window (dialogs
// that create and load spaces and objects, save the selected object as an
// archetype, copy it, and set the focus distance). The Factory shows and
// hides with the Hierarchy.
#include <string>
#include <vector>

#include "editor/internal/EditorWindow.h"

class GameSpace;

namespace Core {
class GameObject;
}

namespace Editor {

class InGameEditor;

class HierarchyWindow : public EditorWindowBase {
 public:
  explicit HierarchyWindow(InGameEditor* editor) : m_editor(editor) {}
  bool Init() override { return true; }
  void Draw() override;

 private:
  void DrawHierarchy();
  void DrawObjectNode(Core::GameObject* object, int index);
  void DrawFactory();
  void CreateSpaceDialog();
  void LoadSpaceDialog();
  void CreateObjectDialog();
  void LoadObjectDialog();
  void SaveToNewArchetypeDialog();
  void SaveToExistingArchetypeDialog();
  void CopyPasteObject();

  struct Dialog {
    bool open = false;
    std::string message;
  };

  InGameEditor* m_editor;
  Dialog m_createSpace, m_loadSpace, m_createObject, m_loadObject, m_saveNew, m_saveExisting;
  char m_spaceName[128] = {};
  char m_objectName[128] = {};
  char m_loadedObjectName[128] = {};
  char m_archetypeName[128] = {};
  int m_spaceChoice = -1;
  int m_loadObjectChoice = -1;
  int m_saveExistingChoice = -1;
  // The listings the open combos show (taken afresh each frame).
  std::vector<std::string> m_spaceStems;
  std::vector<std::string> m_archetypeStems;
};

}  // namespace Editor
