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
// ImGui's NewFrame and Render. The live editor (made with the game window's
// handle) opens its own window, "Kivo Editor", in PostInit and draws one
// frame of it in every Update; see EditorDevice.h for its GL context rule.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "Core/engine/System.h"
#include "compat/win32/Win32.h"
#include "editor/internal/Commands.h"
#include "editor/internal/EditorWindow.h"
#include "editor/internal/MemberRef.h"
#include "physics/Ray.h"

class GameSpace;
class KivoGraphics;

namespace Core {
class GameObject;
}

namespace Editor {

class InGameEditor;
class EditorMenuBar;

// The process-wide editor state, in one record.
struct EditorGlobals {
  InGameEditor* m_pEditor = nullptr;
  // The graphics system the live editor was given (may be null).
  KivoGraphics* g_pEditorGraphics = nullptr;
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
  // The editor without a window of its own: a UI host draws DrawUi().
  InGameEditor();
  // The live editor over the game window: keeps the graphics system (null
  // when there is none) and adds a camera to its list.
  InGameEditor(HWND gameWindow, KivoGraphics* graphics);
  // The live editor closes ImGui, its GL context and its window.
  ~InGameEditor() override;
  InGameEditor(const InGameEditor&) = delete;
  InGameEditor& operator=(const InGameEditor&) = delete;

  void Initialize() override {}
  // The live editor first opens "Kivo Editor" with its GL context and
  // ImGui, and adds a second camera. A window or context that cannot be
  // made is reported once; the editor is then unavailable and the game runs
  // on. Then: selects the first space and object, builds the menu bar and
  // the four windows, initialises them and starts an empty history.
  void PostInit() override;
  // One frame of the live editor's window: the menu bar; while on, the
  // mouse camera, the pending undo, the windows, the selection box and
  // picking; then the draw and the swap. Nothing for the editor without a
  // window, or when its window could not be made.
  void Update(float dt) override;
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
  // Its two parts: the menu bar (also while off), and the pending undo and
  // the windows.
  static void DrawMenuBar();
  static void DrawWindows();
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

  // With the mouse over the game window: the left button held turns the
  // active camera, the right one moves it, a middle click straightens it.
  void UpdateCamera();
  // On a left click in the game window, selects the object whose Transform
  // box the ray under the cursor meets nearest to the camera (of equal
  // distances, the first in space and pool order). Dead objects, objects
  // without a Transform and boxes around the camera's eye (nothing of them
  // is drawn) are passed over; a click on nothing keeps the selection.
  void PickObject();
  // The ray from the active camera through pixel (x, y) of the game's
  // viewport, following the projection the frame draws with; a zero
  // direction without a camera.
  Physics::Ray ScreenToWorldRay(int x, int y);
  // Outlines the object's Transform box (the box picking tests) in white.
  void DrawSelectionBox(Core::GameObject* object);

  // The window plumbing (see EditorDevice.h). CreateEditorWindow registers
  // the class, makes the window and its context and shows it; on failure it
  // undoes what it made and returns false, with the reason kept.
  bool CreateEditorWindow();
  // The editor's own GL context on the window, not shared with the game's;
  // the context current before stays current.
  bool CreateDeviceD3D(HWND window);
  void CleanupDeviceD3D();

  // The item getter every combo of the editor uses: data is a
  // std::vector<std::string>; always true.
  static bool StringVectorGetter(void* data, int index, const char** text);

 private:
  // Made with the game window: opens and draws its own window.
  bool m_live = false;
};

}  // namespace Editor
