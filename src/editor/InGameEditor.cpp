/*
 * Runs the editor: keeps its shared state, builds its menu bar and windows, makes its own window
 * with a GL context, and draws the interface once a frame. A live editor goes through its
 * constructor, PostInit, Update on each frame and its destructor; one built without a game window
 * leaves Update idle and is drawn through DrawUi. The state lives in the process-wide Globals()
 * and Device(), not in the object, so two editors would share it. The selection is held as a
 * reference and an id that are looked up at each use, never as plain pointers.
 */
#include "editor/InGameEditor.h"

#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "Base/util/debug/ReportAssert.h"
#include "compat/win32/Win32Sdl.h"
#include "editor/EditorDevice.h"
#include "editor/internal/EditorMenuBar.h"
#include "editor/GraphicsLinks.h"
#include "editor/internal/HierarchyWindow.h"
#include "editor/internal/InspectorWindow.h"
#include "editor/internal/ProjectWindow.h"
#include "editor/UiProbe.h"
#include "platform/GameLinks.h"

namespace Editor {

EditorGlobals& Globals() {
  static EditorGlobals globals;
  return globals;
}

// ---------------------------------------------------------------- selection

Core::GameObject* SelectedObject() {
  ObjectRef& ref = Globals().m_selectedObject;
  Core::GameObject* object = ref.ResolveAlive();
  // An object that is no longer alive is forgotten at the first look, so later calls start from an
  // empty reference.
  if (!object) ref = ObjectRef();
  return object;
}

GameSpace* SelectedSpace() {
  // A reference into the globals, so that writing -1, which stands for no space, also clears the
  // stored selection when the space has gone.
  int& guid = Globals().m_selectedSpace;
  GameSpace* space = Core::FindSpace(guid, Core::Spaces::kLive);
  if (!space) guid = -1;
  return space;
}

void SelectObject(const Core::GameObject* object) { Globals().m_selectedObject = ObjectRef::To(object); }

void SelectSpace(const GameSpace* space) { Globals().m_selectedSpace = space ? space->GUID() : -1; }

void ClearSelection() {
  Globals().m_selectedObject = ObjectRef();
  Globals().m_selectedSpace = -1;
}

void SelectFirst() {
  if (!g_pEngine || g_pEngine->GetGameSpaces().empty()) return;
  GameSpace* first = g_pEngine->GetGameSpaces().front();
  SelectSpace(first);
  // When the first space holds no objects, only the space is selected and the object selection
  // stays as it was.
  if (first->GetObjectCount() > 0) SelectObject(first->GetObjectAt(0));
}

CommandHistory& History() {
  std::unique_ptr<CommandHistory>& history = Globals().m_history;
  // Made on first use, so an action that runs before PostInit finds one too. PostInit puts a new
  // history in its place, so do not keep the returned reference across it.
  if (!history) history = std::make_unique<CommandHistory>();
  return *history;
}

// ---------------------------------------------------------------- the system

InGameEditor::InGameEditor() {
  Globals().m_pEditor = this;
  Editor::ClearSelection();
}

InGameEditor::InGameEditor(HWND gameWindow, KivoGraphics* graphics) : m_live(true) {
  Globals().g_pEditorGraphics = graphics;
  // Must come before AddCamera below, which works through these links and adds nothing while they
  // are empty.
  if (graphics) ConnectGraphics(graphics);
  Editor::ClearSelection();
  Device().g_hEditorWnd = gameWindow;
  Globals().m_pEditor = this;
  AddCamera();
}

InGameEditor::~InGameEditor() {
  if (m_live) {
    CleanupDeviceD3D();
    // The graphics system went before the editor.
    if (Globals().g_pEditorGraphics) DisconnectGraphics();
    Globals().g_pEditorGraphics = nullptr;
  }
  // Another editor built in the meantime has put itself here, and its entry must not be cleared.
  if (Globals().m_pEditor == this) Globals().m_pEditor = nullptr;
}

void InGameEditor::PostInit() {
  EditorGlobals& g = Globals();
  if (m_live) {
    // A window that cannot be made is reported but does not stop the set-up: the menu bar and
    // windows are still built, and Update returns early because the device is not ready.
    if (CreateEditorWindow())
      InitEditorUi();
    else
      REPORT("Kivo Editor unavailable: %s", Device().m_error.c_str());
    AddCamera();
  }
  SelectFirst();
  g.m_menuBar = std::make_unique<EditorMenuBar>(this);
  // Enters a window in two places: the map owns it and finds it by name, while the list keeps the
  // order for the "Windows Visible" menu. A second PostInit on the same globals would list each
  // name twice.
  auto add = [&g](const std::string& name, std::unique_ptr<EditorWindow> window) {
    g.g_EditorWindows[name] = std::move(window);
    g.g_EditorWindowNames.push_back(name);
  };
  add("Hierarchy", std::make_unique<HierarchyWindow>(this));
  add("Inspector", std::make_unique<InspectorWindow>(this));
  add("ObjEdit", std::make_unique<ObjEditWindow>(this));
  add("Project", std::make_unique<ProjectWindow>(this));
  g.m_menuBar->ResetLevelSelection();
  g.m_menuBar->SetEnabled(true);
  // Runs once all the windows are registered, so an Init that looks for another window by name can
  // find it.
  for (auto& [name, window] : g.g_EditorWindows) window->Init();
  g.m_history = std::make_unique<CommandHistory>();
}

bool InGameEditor::IsEditorOn() { return Platform::IsEditorOn(); }

void InGameEditor::SetEditorOn(bool on) {
  Platform::SetEditorOn(on);
  // Reaches the windows that exist now; a call made before PostInit changes the platform's flag
  // alone.
  for (auto& [name, window] : Globals().g_EditorWindows) window->SetActive(on);
}

void InGameEditor::AddModelName(const std::string& name) { Globals().m_modelNames.push_back(name); }
void InGameEditor::AddNormalTextureName(const std::string& name) {
  Globals().m_normalTextureNames.push_back(name);
}
void InGameEditor::AddEmissiveTextureName(const std::string& name) {
  Globals().m_emissiveTextureNames.push_back(name);
}
// These getters return copies, so a list already handed out does not grow when more names are
// added.
std::vector<std::string> InGameEditor::GetModelNames() { return Globals().m_modelNames; }
std::vector<std::string> InGameEditor::GetNormalTextureNames() {
  return Globals().m_normalTextureNames;
}
std::vector<std::string> InGameEditor::GetEmissiveTextureNames() {
  return Globals().m_emissiveTextureNames;
}
std::vector<std::string> InGameEditor::GetTextureNames() { return Globals().m_textureNames; }
std::vector<std::string> InGameEditor::GetWindowNames() { return Globals().g_EditorWindowNames; }

bool InGameEditor::IsWindowVisible(const std::string& name) {
  auto it = Globals().g_EditorWindows.find(name);
  // An unknown name reads as hidden, and ToggleWindowVisible ignores it.
  return it != Globals().g_EditorWindows.end() && it->second->IsVisible();
}

void InGameEditor::ToggleWindowVisible(const std::string& name) {
  auto it = Globals().g_EditorWindows.find(name);
  if (it != Globals().g_EditorWindows.end()) it->second->SetVisible(!it->second->IsVisible());
}

// Draws the interface alone, with no frame start, camera, selection box or picking, so the caller
// must already have an ImGui frame under way.
void InGameEditor::DrawUi() {
  DrawMenuBar();
  if (IsEditorOn()) DrawWindows();
}

void InGameEditor::DrawMenuBar() {
  if (EditorMenuBar* bar = Globals().m_menuBar.get()) bar->Draw();
}

void InGameEditor::DrawWindows() {
  EditorGlobals& g = Globals();
  // The undo runs before the windows are drawn, so they show the state after it. Being a flag,
  // several requests before this point make a single undo.
  if (g.g_bUndoRequested) {
    History().Undo();
    g.g_bUndoRequested = false;
  }
  for (auto& [name, window] : g.g_EditorWindows) window->Draw();
}

void InGameEditor::Update(float) {
  if (!m_live || !Device().Ready()) return;
  BeginEditorFrame();
  DrawMenuBar();
  // Asked after the menu bar, so switching the editor on or off there takes effect within this
  // frame.
  if (IsEditorOn()) {
    UpdateCamera();
    DrawWindows();
    // Looked up after DrawWindows, so the box follows a selection or deletion made in the windows
    // during this frame.
    if (Core::GameObject* selected = SelectedObject()) DrawSelectionBox(selected);
    PickObject();
  }
  // Outside the test above, because a frame that was begun must be ended even while the editor is
  // off.
  EndEditorFrame();
}

// ---------------------------------------------------------------- window

namespace {

// The attributes of the renderer layer's contexts, set before the window
// (whose visual they choose) and before the context.
void SetGlAttributes() {
  // SDL keeps these attributes until they are set again, so each one is set here whatever an
  // earlier context asked for.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

}  // namespace

bool InGameEditor::CreateEditorWindow() {
  EditorDevice& d = Device();
  d.m_error.clear();
  WNDCLASSEXA& wc = d.m_class;
  wc = WNDCLASSEXA{};
  wc.cbSize = sizeof wc;
  wc.style = CS_CLASSDC;
  wc.lpfnWndProc = EditorWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kEditorClassName;
  d.m_classRegistered = RegisterClassExA(&wc) != 0;
  // SDL refuses GL attributes until its video part is up, and the window made below takes its
  // pixel format from them.
  if (win32sdl::EnsureVideo()) SetGlAttributes();
  // SDL captures the mouse for the window with the keyboard focus while a
  // button is down. With two windows that can be the other one: a drag
  // begun over the game window, and the button's release, would go to the
  // editor's. Each window keeps its own clicks.
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  d.g_hEditorWnd = CreateWindowExA(0, kEditorClassName, kEditorTitle, kEditorStyle, kEditorX, kEditorY,
                                   kEditorWidth, kEditorHeight, nullptr, nullptr, wc.hInstance, nullptr);
  if (!d.g_hEditorWnd) {
    // Copied before the clean-up, whose own SDL calls could replace the error text.
    d.m_error = SDL_GetError();
    if (d.m_error.empty()) d.m_error = "the window could not be made";
    CleanupDeviceD3D();
    return false;
  }
  d.m_window = win32sdl::GetSdlWindow(d.g_hEditorWnd);
  if (!CreateDeviceD3D(d.g_hEditorWnd)) {
    CleanupDeviceD3D();
    return false;
  }
  // The style has no WS_VISIBLE, so the window stays hidden until its context exists and a failed
  // start shows nothing.
  ShowWindow(d.g_hEditorWnd, SW_SHOWDEFAULT);
  UpdateWindow(d.g_hEditorWnd);
  return true;
}

// Despite its name it makes an OpenGL context. A failure leaves the reason in m_error and the
// stored context as it was; the caller does the clean-up.
bool InGameEditor::CreateDeviceD3D(HWND window) {
  EditorDevice& d = Device();
  SDL_Window* sdl = win32sdl::GetSdlWindow(window);
  if (!sdl) {
    d.m_error = "no window to draw in";
    return false;
  }
  EditorContextScope scope;  // the game's context stays current
  SetGlAttributes();
  SDL_GLContext context = SDL_GL_CreateContext(sdl);
  if (!context) {
    d.m_error = SDL_GetError();
    return false;
  }
  // Current now: no vertical sync for this window.
  SDL_GL_SetSwapInterval(0);
  d.m_window = sdl;
  d.m_context = context;
  return true;
}

void InGameEditor::CleanupDeviceD3D() { CloseEditorDevice(); }

void InGameEditor::ResetForTests() {
  // Drops the windows, menu bar, history, selection and name lists in one assignment; the device
  // state is separate and stays.
  Globals() = EditorGlobals();
  Platform::SetEditorOn(false);
}

bool InGameEditor::StringVectorGetter(void* data, int index, const char** text) {
  return Ui::StringVectorGetter(data, index, text);
}

void InGameEditor::FocusCamera(Core::GameObject* object) {
  // A null object, or one without a Transform, leaves the camera where it is.
  auto* transform = object ? object->GetComponent<Core::Transform>(EComponent::Transform) : nullptr;
  if (!transform) return;
  const float4 t = *transform->GetTranslation();
  const float d = Globals().g_fFocusDistance;
  // The distance is added to both x and z, and the height is kept. For an object at (2, 1, 3) and
  // a distance of 10 the camera stands at (12, 1, 13), about 14.1 away, looking back at the
  // object.
  PlaceCamera(float3(t.x + d, t.y, t.z + d), t);
}

}  // namespace Editor
