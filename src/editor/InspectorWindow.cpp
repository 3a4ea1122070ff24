// The Inspector and History windows and the Inspector's dialogs; the member
// editors are in MemberEditors.cpp.
#include "editor/internal/InspectorWindow.h"

#include <imgui.h>

#include <algorithm>

#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Core/engine/Engine.h"
#include "Core/types/component/GameComponent.h"
#include "Core/types/object/Object.h"
#include "editor/EditorActions.h"
#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"

namespace Editor {

// Draws the selected object's components as a tree of editable members, the history of recorded
// commands, and the dialogs that rename the object, add a component or change its archetype. Init
// has to run first: it fills the component list for the add dialog and the type pointers that
// decide which editor a member gets. Each frame the walk goes from object to component to member
// through reflection, carrying a raw address and a MemberRef side by side. The address is written
// at once, while the ref goes into the undo command. Objects are resolved again after steps that
// may replace or change them.
bool InspectorWindow::Init() {
  const std::vector<std::string>& names = EComponentEnum().GetNames();
  // Both containers are emptied first, so running Init again does not list each component twice.
  m_componentNames.clear();
  m_componentKinds.clear();
  // Bounded by both counts, so a name list shorter than the number of kinds is not read past its
  // end.
  for (int kind = 0; kind < Core::kComponentKinds && kind < static_cast<int>(names.size()); ++kind) {
    m_componentNames.push_back(names[kind]);
    m_componentKinds[names[kind]] = kind;
  }
  // After sorting, a position in the list is no longer the kind. With kinds 0 "Transform" and 1
  // "Body", the sorted list has "Body" at 0, and m_componentKinds["Body"] still gives 1.
  std::sort(m_componentNames.begin(), m_componentNames.end());
  const TypeRegistry& registry = TypeRegistry::Instance();
  // EditMember and IsEditableType compare these pointers by identity, so each name must match the
  // registered spelling exactly, such as "unsignedint" without a space.
  m_types.boolType = registry.GetType("bool");
  m_types.intType = registry.GetType("int");
  m_types.unsignedType = registry.GetType("unsignedint");
  m_types.floatType = registry.GetType("float");
  m_types.stringType = registry.GetType("std::string");
  m_types.float3Type = registry.GetType("float3");
  m_types.float4Type = registry.GetType("float4");
  m_types.positionType = registry.GetType("Position");
  m_types.boxType = registry.GetType("Box");
  m_types.sphereType = registry.GetType("Sphere");
  m_types.capsuleType = registry.GetType("Capsule");
  m_types.modelType = registry.GetType("Model");
  m_types.textureType = registry.GetType("Texture");
  return true;
}

void InspectorWindow::Draw() {
  if (!Shown()) return;
  DrawInspector();
  DrawHistory();
}

// Takes ownership of the command. Naming works on the newest entry, so it has to follow the Append
// directly; without a selection the object part of the name is empty.
void InspectorWindow::Record(std::unique_ptr<Command> command, const std::string& memberName) {
  History().Append(std::move(command));
  const Core::GameObject* selected = SelectedObject();
  History().NameNewest(selected ? selected->name : std::string(), memberName);
}

void InspectorWindow::DrawInspector() {
  // The Once condition places the window the first time only, so the user can move and resize it
  // afterwards.
  ImGui::SetNextWindowPos(ImVec2(830.0f, 50.0f), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(400.0f, 500.0f), ImGuiCond_Once);
  if (Ui::Begin("Inspector") && g_pEngine && !g_pEngine->GetGameSpaces().empty()) {
    if (Core::GameObject* object = SelectedObject()) {
      Ui::Text("Game Object[");
      ImGui::SameLine(0.0f, -1.0f);
      Ui::Text(object->name.empty() ? "Unnamed" : object->name);
      ImGui::SameLine(0.0f, -1.0f);
      Ui::Text("]");
      // Labelled with the name (possibly empty); identified apart from it.
      const std::string header = object->name + "##Object";
      if (Ui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
        // The dialogs are drawn from inside this header. Folding it hides an open dialog but
        // leaves its open flag set, so the dialog returns when the header is unfolded.
        if (Ui::CollapsingHeader("Factory", ImGuiTreeNodeFlags_DefaultOpen)) {
          RenameObjectDialog();
          ImGui::SameLine(0.0f, -1.0f);
          AddComponentDialog();
          ImGui::SameLine(0.0f, -1.0f);
          ChangeArchetypeDialog();
        }
        // The dialogs may have replaced the selected object.
        object = SelectedObject();
        if (object && Ui::CollapsingHeader("Components", ImGuiTreeNodeFlags_DefaultOpen))
          DrawComponents(object);
      }
    }
  }
  // ImGui wants End after every Begin, whatever Begin returned, so this stays outside the
  // condition.
  Ui::End();
}

void InspectorWindow::DrawHistory() {
  ImGui::SetNextWindowPos(ImVec2(320.0f, 455.0f), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(300.0f, 300.0f), ImGuiCond_Once);
  if (Ui::Begin("History")) {
    // Only raises a flag. The undo runs in the editor's window pass, not in the middle of this
    // draw, where members and components are being walked.
    if (Ui::Button("Undo")) InGameEditor::RequestUndo();
    ImGui::SameLine(0.0f, -1.0f);
    // Clearing comes before the list below is read, so the rows are built from the history that is
    // left.
    if (Ui::Button("Clear History")) History().Clear();
    if (Ui::CollapsingHeader("History", ImGuiTreeNodeFlags_DefaultOpen)) {
      ImGui::BeginChild("Sub1", ImVec2(300.0f, 300.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
      const auto& commands = History().Commands();
      // Only the lines on screen are drawn.
      ImGuiListClipper clipper;
      // The clipper works out the visible range from one row height, which relies on each command
      // taking a single line of text. Of 1000 commands with 15 in view, only about those 15
      // strings are built.
      clipper.Begin(static_cast<int>(commands.size()));
      while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
          const Command& c = *commands[i];
          Ui::Text(c.m_objectName + ": " + c.m_memberName + " is changed.");
        }
      }
      ImGui::EndChild();
    }
  }
  Ui::End();
}

// Visits the component slots in kind order, keeping the object by identity and resolving it again
// for each kind, since an edit or a removal can run during the walk.
void InspectorWindow::DrawComponents(Core::GameObject* object) {
  const ObjectRef owner = ObjectRef::To(object);
  for (int kind = 0; kind < Core::kComponentKinds; ++kind) {
    object = owner.ResolveAlive();
    if (!object) return;
    Core::GameComponent* component = object->GetComponent(kind);
    if (!component) continue;
    const TypeInfo* type = component->m_typeInfo;
    // A component without reflection data still gets a heading, from the enum's name for its kind.
    const std::string typeName = type ? type->GetName() : EComponentEnum().GetName(kind);
    bool removed = false;
    // Components can have members with equal names; the kind on the ID stack keeps their widgets
    // apart.
    ImGui::PushID(kind);
    if (Ui::TreeNode(typeName.c_str())) {
      if (!type || type->GetMembers().empty()) {
        Ui::Text("This Component is empty");
      } else {
        EditMembers(MemberRef::Component(object, kind), component, type);
        const std::string label = "Remove " + typeName + " Component";
        if (Ui::Button(label.c_str())) {
          // Takes only the kind: the action works on the selection, which is the object
          // DrawInspector passed in.
          Editor::RemoveComponent(kind);
          // Remembered instead of returning here, because TreePop and PopID must still balance the
          // ImGui stacks.
          removed = true;
        }
      }
      ImGui::TreePop();
    }
    ImGui::PopID();
    // The object's components have changed under this walk: it ends here.
    if (removed) return;
  }
}

// Draws one level of members and calls itself for nested types without an editor of their own.
// Addresses add up by byte offsets: a struct at offset 16 with a field at offset 4 puts that field
// 20 bytes into the component.
void InspectorWindow::EditMembers(const MemberRef& parent, void* address, const TypeInfo* type) {
  const std::vector<Member>& members = type->GetMembers();
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& member = members[i];
    // The index still advances past a skipped member, so the indices in a MemberRef match
    // positions in GetMembers().
    if (!member.m_type) continue;
    // A fresh copy for each member, so the step pushed below does not carry over to its siblings.
    MemberRef ref = parent;
    void* value = static_cast<char*>(address) + member.m_offset;
    ImGui::PushID(static_cast<int>(i));
    // A failed Push also ends the recursion: the member is shown by name and not opened further.
    if (!ref.Push(static_cast<int>(i), member.m_type)) {
      Ui::Text(member.m_name);  // deeper than any registered type goes
    } else if (IsEditableType(member.m_type)) {
      EditMember(ref, value, member);
    } else if (Ui::TreeNode(member.m_name)) {
      EditMembers(ref, value, member.m_type);
      ImGui::TreePop();
    }
    ImGui::PopID();
  }
}

// Chooses between an editor and a subtree in EditMembers. Models, textures and plain types without
// an editor also count as editable, and EditMember then prints their name and type. Null entries
// in the list are passed over.
bool InspectorWindow::IsEditableType(const TypeInfo* type) const {
  if (!type) return false;
  if (type->IsPOD()) return true;
  for (const TypeInfo* editable :
       {m_types.float3Type, m_types.float4Type, m_types.modelType, m_types.textureType,
        m_types.positionType, m_types.boxType, m_types.sphereType, m_types.capsuleType,
        m_types.stringType})
    if (editable && type == editable) return true;
  return false;
}

bool InspectorWindow::EditMember(const MemberRef& ref, void* address, const Member& member) {
  // Kept for EditTransform, which needs the owning object as well as the ref to reach the
  // Transform's setters.
  m_edited = ref.m_owner;
  const TypeInfo* type = member.m_type;
  const char* name = member.m_name;
  if (type == m_types.floatType) return EditFloat(ref, static_cast<float*>(address), name);
  if (type == m_types.intType || type == m_types.unsignedType)
    return EditInt(ref, static_cast<int*>(address), name);
  if (type == m_types.boolType) return EditBool(ref, static_cast<bool*>(address), name);
  if (type == m_types.stringType) return EditString(ref, static_cast<std::string*>(address), name);
  // The vector editors take the address of the first component and rely on the others following it
  // in memory.
  if (type == m_types.float3Type) return EditFloat3(ref, static_cast<float*>(address), name);
  if (type == m_types.float4Type) return EditFloat4(ref, static_cast<float*>(address), name);
  if (type == m_types.positionType) return EditTransform(ref, address);
  if (type == m_types.boxType) return EditBox(ref, address, name);
  if (type == m_types.sphereType) return EditSphere(ref, address);
  if (type == m_types.capsuleType) return EditCapsule(ref, address);
  // Any other editable type is shown by name only.
  Ui::Text(name);
  ImGui::SameLine(0.0f, -1.0f);
  Ui::Text(type->GetName());
  return false;
}

// ---------------------------------------------------------------- dialogs

void InspectorWindow::RenameObjectDialog() {
  // Pressing the button again also drops the message left by an earlier attempt.
  if (Ui::Button(" Change Name ")) m_rename = Dialog{true, {}};
  if (!m_rename.open) return;
  if (Ui::BeginDialog(" Change Name ", &m_rename.open, m_rename.message)) {
    Ui::LabelledField(" Enter object's new name: ", "##NewName", m_newName, sizeof m_newName);
    if (Ui::Button(" Change ")) {
      const ActionResult result = RenameObject(m_newName);
      m_rename.message = result.message;
      // An empty message means success. Otherwise the dialog stays open and shows the reason below
      // in the same frame.
      if (result.message.empty()) m_rename.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_rename.open = false;
    if (!m_rename.message.empty()) Ui::Text(m_rename.message);
  }
  Ui::End();
}

void InspectorWindow::AddComponentDialog() {
  if (Ui::Button(" Add Component ")) m_addComponent = Dialog{true, {}};
  if (!m_addComponent.open) return;
  if (Ui::BeginDialog(" Add Component ", &m_addComponent.open, m_addComponent.message)) {
    // The combo stores an index into the sorted names. A new choice clears the error that belonged
    // to the previous one.
    if (Ui::Combo("Components", &m_componentChoice, Ui::StringVectorGetter, &m_componentNames,
                  static_cast<int>(m_componentNames.size())))
      m_addComponent.message.clear();
    // The button is tested first so that it is drawn even while the choice is out of range.
    if (Ui::Button(" Add ") && m_componentChoice >= 0 &&
        m_componentChoice < static_cast<int>(m_componentNames.size())) {
      // Goes from index to name to kind. The lookup finds an entry for every listed name, since
      // Init fills the list and the map together.
      const ActionResult result = AddComponent(m_componentKinds[m_componentNames[m_componentChoice]]);
      m_addComponent.message = result.message;
      if (result.message.empty()) m_addComponent.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_addComponent.open = false;
    if (!m_addComponent.message.empty()) Ui::Text(m_addComponent.message);
  }
  Ui::End();
}

void InspectorWindow::ChangeArchetypeDialog() {
  if (Ui::Button(" Change Archtype ")) m_changeArchetype = Dialog{true, {}};
  if (!m_changeArchetype.open) return;
  if (Ui::BeginDialog(" Change Archtype ", &m_changeArchetype.open, m_changeArchetype.message)) {
    // Read again in every frame the dialog is open, so the list may shrink under a stored choice;
    // the range check at the button covers that.
    m_archetypeStems = ArchetypeNames();
    Ui::Combo("Objects", &m_archetypeChoice, Ui::StringVectorGetter, &m_archetypeStems,
              static_cast<int>(m_archetypeStems.size()));
    if (Ui::Button(" Load ") && m_archetypeChoice >= 0 &&
        m_archetypeChoice < static_cast<int>(m_archetypeStems.size())) {
      ChangeArchetype(m_archetypeStems[m_archetypeChoice]);
      m_changeArchetype.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_changeArchetype.open = false;
  }
  Ui::End();
}

}  // namespace Editor
