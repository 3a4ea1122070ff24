#pragma once
// The "Inspector" window shows the selected object: its name, a "Factory"
// section (rename, add a component, swap the object for an instance of
// another archetype) and every component with an editor per member, chosen
// by the member's registered type through reflection. Changes made with the
// editors are recorded as commands in the history; the same class draws the
// "History" window with "Undo" and "Clear History".
//
// Every member editor runs under its member's index on ImGui's ID stack, so
// two members with one label never share a widget. Strings are written back
// only on Enter or a pick. Each command names its target by identity
// (MemberRef): a later Undo finds the value again or writes nothing.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/internal/Commands.h"
#include "editor/internal/EditorWindow.h"
#include "editor/internal/MemberRef.h"

class TypeInfo;
struct Member;
typedef unsigned int ImGuiID;

namespace Core {
class GameObject;
}

namespace Editor {

class InGameEditor;

class InspectorWindow : public EditorWindowBase {
 public:
  explicit InspectorWindow(InGameEditor* editor) : m_editor(editor) {}
  // Takes the component names (sorted) and the member types it dispatches
  // on.
  bool Init() override;
  void Draw() override;

  // The sorted component names the " Add Component " combo offers.
  const std::vector<std::string>& ComponentNames() const { return m_componentNames; }
  // The object whose members were last on screen.
  const ObjectRef& EditedObject() const { return m_edited; }

 private:
  void DrawInspector();
  void DrawHistory();
  void DrawComponents(Core::GameObject* object);
  void EditMembers(const MemberRef& parent, void* address, const TypeInfo* type);
  bool IsEditableType(const TypeInfo* type) const;
  bool EditMember(const MemberRef& ref, void* address, const Member& member);

  bool EditBool(const MemberRef& ref, bool* value, const char* name);
  bool EditInt(const MemberRef& ref, int* value, const char* name);
  bool EditFloat(const MemberRef& ref, float* value, const char* name);
  bool EditFloat3(const MemberRef& ref, float* value, const char* name);
  bool EditFloat4(const MemberRef& ref, float* value, const char* name);
  bool EditString(const MemberRef& ref, std::string* value, const char* name);
  bool EditTransform(const MemberRef& ref, void* position);
  bool EditBox(const MemberRef& ref, void* box, const char* name);
  bool EditSphere(const MemberRef& ref, void* sphere);
  bool EditCapsule(const MemberRef& ref, void* capsule);

  // The four pickers of names the graphics system announced.
  enum PickerKind { kModel, kTexture, kNormal, kEmissive, kPickerCount };
  bool Pick(int kind, std::string* picked);

  void RenameObjectDialog();
  void AddComponentDialog();
  void ChangeArchetypeDialog();

  // Appends the command and names it after the selected object.
  void Record(std::unique_ptr<Command> command, const std::string& memberName);

  struct Dialog {
    bool open = false;
    std::string message;
  };
  struct Picker {
    bool open = false;
    int choice = -1;
    ImGuiID owner = 0;  // the string field the picker fills
    std::vector<std::string> names;
  };
  struct Types {
    const TypeInfo* boolType = nullptr;
    const TypeInfo* intType = nullptr;
    const TypeInfo* unsignedType = nullptr;
    const TypeInfo* floatType = nullptr;
    const TypeInfo* stringType = nullptr;
    const TypeInfo* float3Type = nullptr;
    const TypeInfo* float4Type = nullptr;
    const TypeInfo* positionType = nullptr;
    const TypeInfo* boxType = nullptr;
    const TypeInfo* sphereType = nullptr;
    const TypeInfo* capsuleType = nullptr;
    const TypeInfo* modelType = nullptr;
    const TypeInfo* textureType = nullptr;
  };

  InGameEditor* m_editor;
  Types m_types;
  std::vector<std::string> m_componentNames;
  std::unordered_map<std::string, int> m_componentKinds;
  ObjectRef m_edited;
  Dialog m_rename, m_addComponent, m_changeArchetype;
  char m_newName[128] = {};
  int m_componentChoice = 0;
  int m_archetypeChoice = -1;
  std::vector<std::string> m_archetypeStems;
  Picker m_pickers[kPickerCount];
  // The text each string field shows while it is being edited.
  std::unordered_map<ImGuiID, std::string> m_stringEdits;
};

}  // namespace Editor
