#include "editor/InGameEditor.h"

#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "editor/EditorMenuBar.h"
#include "editor/GraphicsLinks.h"
#include "editor/HierarchyWindow.h"
#include "editor/InspectorWindow.h"
#include "editor/ProjectWindow.h"
#include "editor/UiProbe.h"
#include "physics/EditorSwitch.h"

namespace Editor {

EditorGlobals& Globals() {
  static EditorGlobals globals;
  return globals;
}

// ---------------------------------------------------------------- selection

Core::GameObject* SelectedObject() {
  ObjectRef& ref = Globals().m_selectedObject;
  Core::GameObject* object = ref.Resolve();
  if (!object) ref = ObjectRef();
  return object;
}

GameSpace* SelectedSpace() {
  int& guid = Globals().m_selectedSpace;
  GameSpace* space = FindLiveSpace(guid);
  if (!space) guid = -1;
  return space;
}

void SelectObject(const Core::GameObject* object) { Globals().m_selectedObject = ObjectRef::Of(object); }

void SelectSpace(const GameSpace* space) { Globals().m_selectedSpace = space ? space->GUID() : -1; }

void ClearSelection() {
  Globals().m_selectedObject = ObjectRef();
  Globals().m_selectedSpace = -1;
}

void SelectFirst() {
  if (!g_pEngine || g_pEngine->GetGameSpaces().empty()) return;
  GameSpace* first = g_pEngine->GetGameSpaces().front();
  SelectSpace(first);
  if (first->GetObjectCount() > 0) SelectObject(first->GetObjectAt(0));
}

CommandHistory& History() {
  std::unique_ptr<CommandHistory>& history = Globals().m_history;
  if (!history) history = std::make_unique<CommandHistory>();
  return *history;
}

// ---------------------------------------------------------------- the system

InGameEditor::InGameEditor() {
  Globals().m_pEditor = this;
  Editor::ClearSelection();
}

InGameEditor::~InGameEditor() {
  if (Globals().m_pEditor == this) Globals().m_pEditor = nullptr;
}

void InGameEditor::PostInit() {
  EditorGlobals& g = Globals();
  SelectFirst();
  g.m_menuBar = std::make_unique<EditorMenuBar>(this);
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
  for (auto& [name, window] : g.g_EditorWindows) window->Init();
  g.m_history = std::make_unique<CommandHistory>();
}

bool InGameEditor::IsEditorOn() { return Physics::IsEditorOn(); }

void InGameEditor::SetEditorOn(bool on) {
  Physics::SetEditorOn(on);
  for (auto& [name, window] : Globals().g_EditorWindows) window->SetActive(on);
}

void InGameEditor::AddModelName(const std::string& name) { Globals().m_modelNames.push_back(name); }
void InGameEditor::AddNormalTextureName(const std::string& name) {
  Globals().m_normalTextureNames.push_back(name);
}
void InGameEditor::AddEmissiveTextureName(const std::string& name) {
  Globals().m_emissiveTextureNames.push_back(name);
}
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
  return it != Globals().g_EditorWindows.end() && it->second->IsVisible();
}

void InGameEditor::ToggleWindowVisible(const std::string& name) {
  auto it = Globals().g_EditorWindows.find(name);
  if (it != Globals().g_EditorWindows.end()) it->second->SetVisible(!it->second->IsVisible());
}

void InGameEditor::DrawUi() {
  EditorGlobals& g = Globals();
  if (g.m_menuBar) g.m_menuBar->Draw();
  if (!IsEditorOn()) return;
  if (g.g_bUndoRequested) {
    History().Undo();
    g.g_bUndoRequested = false;
  }
  for (auto& [name, window] : g.g_EditorWindows) window->Draw();
}

void InGameEditor::ResetForTests() {
  Globals() = EditorGlobals();
  Physics::SetEditorOn(false);
}

bool InGameEditor::StringVectorGetter(void* data, int index, const char** text) {
  return Ui::StringVectorGetter(data, index, text);
}

void InGameEditor::FocusCamera(Core::GameObject* object) {
  auto* transform = object ? object->GetComponent<Core::Transform>(EComponent::Transform) : nullptr;
  if (!transform) return;
  const float4 t = *transform->GetTranslation();
  const float d = Globals().g_fFocusDistance;
  PlaceCamera(float3(t.x + d, t.y, t.z + d), t);
}

}  // namespace Editor
