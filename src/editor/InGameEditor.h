#pragma once
// The in-game editor system and the editor's process-wide state: the
// selection, the on switch, the undo request and history, the menu bar, the
// four windows, the name lists the graphics system announces, the focus
// distance and the background colour. The windows and the menu bar reach
// this state without the system object; tests reset it whole with
// ResetForTests().
//
// The one rule: nothing here keeps a pointer to a space, object or
// component across calls. The selection is kept by identity (space GUID,
// object handle) and resolved at every use; what no longer resolves is
// cleared. The pointers the getters return are valid for the current call
// only.
//
// DrawUi() is the editor's user interface for one frame; the caller (the
// editor's window, or a UI host in tests and tools) brackets it with
// ImGui's NewFrame and Render.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Core/engine/System.h"
#include "editor/Commands.h"
#include "editor/EditorWindow.h"
#include "editor/MemberRef.h"

class GameSpace;

namespace Core {
class GameObject;
}

namespace Editor {

class InGameEditor;
class EditorMenuBar;

// The process-wide editor state, in one record.
struct EditorGlobals {
  InGameEditor* m_pEditor = nullptr;
  ObjectRef m_selectedObject;
  int m_selectedSpace = -1;  // GUID; -1 none
  bool g_bUndoRequested = false;
  std::unique_ptr<CommandHistory> m_history;
  std::unique_ptr<EditorMenuBar> m_menuBar;
  // Ordered by name: "Hierarchy", "Inspector", "ObjEdit", "Project".
  std::map<std::string, std::unique_ptr<EditorWindow>> g_EditorWindows;
  // The same names in creation order.
  std::vector<std::string> g_EditorWindowNames;
  std::vector<std::string> m_modelNames;
  std::vector<std::string> m_normalTextureNames;
  std::vector<std::string> m_emissiveTextureNames;
  std::vector<std::string> m_textureNames;  // nothing announces textures
  float g_fFocusDistance = 50.0f;
  float4 g_EditorClearColor{58.0f / 255.0f, 149.0f / 255.0f, 161.0f / 255.0f, 1.0f};
  bool m_bReloadAssets = false;
  // The level name "Save Level" writes under.
  std::string g_EditorLevelName;
};

EditorGlobals& Globals();

// The selection, usable without the system object (the windows and the
// editor actions use these).
Core::GameObject* SelectedObject();
GameSpace* SelectedSpace();
void SelectObject(const Core::GameObject* object);
void SelectSpace(const GameSpace* space);
void ClearSelection();
// The first space of the engine and its first object (or nothing).
void SelectFirst();
CommandHistory& History();

class InGameEditor : public Core::ISystem {
 public:
  InGameEditor();
  ~InGameEditor() override;
  InGameEditor(const InGameEditor&) = delete;
  InGameEditor& operator=(const InGameEditor&) = delete;

  void Initialize() override {}
  // Selects the first space and object, builds the menu bar and the four
  // windows, initialises them and starts an empty history.
  void PostInit() override;
  // The editor's window brackets DrawUi with its own frame; nothing else to
  // do here.
  void Update(float dt) override {}
  void ReceiveMessage(Core::Message*) override {}
  std::string GetName() override { return "InGameEditor"; }
  void Shutdown() override {}

  static bool IsEditorOn();
  // Flips the on switch (which stops physics) and activates or deactivates
  // every window.
  static void SetEditorOn(bool on);
  static void AddModelName(const std::string& name);
  static void AddNormalTextureName(const std::string& name);
  static void AddEmissiveTextureName(const std::string& name);
  static std::vector<std::string> GetModelNames();
  static std::vector<std::string> GetNormalTextureNames();
  static std::vector<std::string> GetEmissiveTextureNames();
  static std::vector<std::string> GetTextureNames();
  static std::vector<std::string> GetWindowNames();
  // False / nothing for a name that is not a window.
  static bool IsWindowVisible(const std::string& name);
  static void ToggleWindowVisible(const std::string& name);
  static void SetReloadAssets(bool reload) { Globals().m_bReloadAssets = reload; }
  static bool ReloadAssetsRequested() { return Globals().m_bReloadAssets; }
  static void RequestUndo() { Globals().g_bUndoRequested = true; }

  // One frame of the editor's interface: the menu bar, then while on the
  // pending undo and every window in name order.
  static void DrawUi();
  // Forgets every piece of editor state and turns the editor (and with it
  // the physics switch) off.
  static void ResetForTests();

  Core::GameObject* GetSelectedObject() { return SelectedObject(); }
  void SetSelectedObject(Core::GameObject* object) { SelectObject(object); }
  GameSpace* GetSelectedSpace() { return SelectedSpace(); }
  void SetSelectedSpace(GameSpace* space) { SelectSpace(space); }
  void ClearSelection() { Editor::ClearSelection(); }
  // Places the active camera at the focus distance from the object.
  void FocusCamera(Core::GameObject* object);

  // The item getter every combo of the editor uses: data is a
  // std::vector<std::string>; always true.
  static bool StringVectorGetter(void* data, int index, const char** text);
};

}  // namespace Editor
