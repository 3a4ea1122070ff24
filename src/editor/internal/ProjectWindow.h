#pragma once
// The "Project" window (a " Reload Assets " button that raises the
// reload-assets request, and an empty "Assets" section) and the object-edit
// window, which has nothing to draw yet.
#include "editor/internal/EditorWindow.h"

namespace Editor {

class InGameEditor;

class ProjectWindow : public EditorWindowBase {
 public:
  explicit ProjectWindow(InGameEditor* editor) : m_editor(editor) {}
  bool Init() override { return true; }
  void Draw() override;

 private:
  InGameEditor* m_editor;
};

class ObjEditWindow : public EditorWindowBase {
 public:
  explicit ObjEditWindow(InGameEditor* editor) : m_editor(editor) {}
  bool Init() override { return true; }
  void Draw() override {}

 private:
  InGameEditor* m_editor;
};

}  // namespace Editor
