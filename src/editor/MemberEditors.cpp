// The Inspector's member editors: one per registered value type, each bound
// to the member's storage, each recording the value from before the change
// as a typed command when its condition holds.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Core/types/object/Object.h"
#include "Core/types/transform/Transform.h"
#include "editor/InGameEditor.h"
#include "editor/internal/InspectorWindow.h"
#include "editor/UiProbe.h"
#include "physics/Colliders.h"

namespace Editor {

namespace {

// A vector edit counts when some component moved by more than the common
// tolerance.
bool Differs(const float* a, const float* b, int count) {
  // Components are tested one by one and not summed, so several tiny moves do not add up to a
  // change.
  for (int i = 0; i < count; ++i)
    if (std::fabs(a[i] - b[i]) > kEpsilon) return true;
  return false;
}

// Matches the exact member name. EditFloat4 gives these members a colour editor and every other
// float4 plain number fields.
bool IsColourMember(const char* name) {
  return std::strcmp(name, "m_Color") == 0 || std::strcmp(name, "m_particleTint") == 0 ||
         std::strcmp(name, "m_particleEndTint") == 0;
}

}  // namespace

bool InspectorWindow::EditBool(const MemberRef& ref, bool* value, const char* name) {
  // Read before the widget runs, because the checkbox writes straight into the member. The command
  // pairs this old value with the ref, not with the address. The other editors follow the same
  // order.
  const bool old = *value;
  if (!Ui::Checkbox(name, value)) return false;
  Record(std::make_unique<BoolCommand>(old, ref), name);
  return true;
}

bool InspectorWindow::EditInt(const MemberRef& ref, int* value, const char* name) {
  // The two particle settings are bounded: their drags clamp typed values
  // too (a count above the particle arrays would overrun them). Drags
  // record nothing.
  if (std::strcmp(name, "m_particleBlendMode") == 0) return Ui::DragInt(name, value, 0, 3);
  // A typed 250 ends up as 100. The result is the drag's own changed flag, so true here does not
  // mean that a command was recorded.
  if (std::strcmp(name, "m_particleCount") == 0) return Ui::DragInt(name, value, 0, 100);
  const int old = *value;
  // The step buttons add 1, or 100 with Ctrl held.
  if (!Ui::InputInt(name, value, 1, 100)) return false;
  Record(std::make_unique<IntCommand>(old, ref), name);
  return true;
}

bool InspectorWindow::EditFloat(const MemberRef& ref, float* value, const char* name) {
  const float old = *value;
  // Unlike the vector editors, this has no tolerance test: whatever change the field reports is
  // recorded.
  if (!Ui::InputFloat(name, value, 0.1f, 0.5f, "%f")) return false;
  Record(std::make_unique<FloatCommand>(old, ref), name);
  return true;
}

bool InspectorWindow::EditFloat3(const MemberRef& ref, float* value, const char* name) {
  const float3 old(value[0], value[1], value[2]);
  // The widget has already written the member when Differs runs. A change within the tolerance
  // therefore stays in place but adds no command.
  if (!Ui::InputFloatN(name, value, 3, "%.2f") || !Differs(&old.x, value, 3)) return false;
  Record(std::make_unique<Float3Command>(old, ref), name);
  return true;
}

bool InspectorWindow::EditFloat4(const MemberRef& ref, float* value, const char* name) {
  const float4 old(value[0], value[1], value[2], value[3]);
  // Only one of the two widgets is drawn; both edit the same four floats in place.
  const bool changed =
      IsColourMember(name) ? Ui::ColorEdit4(name, value) : Ui::InputFloatN(name, value, 4, "%f");
  if (!changed || !Differs(&old.x, value, 4)) return false;
  Record(std::make_unique<Float4Command>(old, ref), name);
  return true;
}

// Edits a whole pose through several fields. Relies on EditMember having set m_edited to the owner
// just before.
bool InspectorWindow::EditTransform(const MemberRef& ref, void* address) {
  auto* position = static_cast<Position*>(address);
  const Position old = *position;
  bool changed = false;
  // The label names one field, but the command carries translation, rotation and scale as they
  // were before this frame's widgets, so one undo restores the complete pose.
  auto record = [&](const char* label) {
    Record(std::make_unique<TransformCommand>(old.translation, old.rotation, old.scale, ref, m_edited),
           label);
    changed = true;
  };
  if (Ui::InputFloatN("Translation", &position->translation.x, 4, "%.2f") &&
      Differs(&old.translation.x, &position->translation.x, 4))
    record("Translation");
  if (Ui::InputFloatN("Scale", &position->scale.x, 4, "%.2f") &&
      Differs(&old.scale.x, &position->scale.x, 4))
    record("Scale");
  // Rotation is edited as raw components, with a step of 2 and no fast step. The setter further
  // down brings the result back to unit length, so the number shown next can differ from the one
  // entered.
  if (Ui::InputFloat("RotateX", &position->rotation.x, 2.0f, 0.0f, "%f")) record("RotateX");
  if (Ui::InputFloat("RotateY", &position->rotation.y, 2.0f, 0.0f, "%f")) record("RotateY");
  if (Ui::InputFloat("RotateZ", &position->rotation.z, 2.0f, 0.0f, "%f")) record("RotateZ");
  if (Ui::InputFloat("RotateW", &position->rotation.w, 2.0f, 0.0f, "%f")) record("RotateW");
  // The edited pose goes through the setters every frame, so the world
  // matrix follows (and the rotation is kept normalised).
  const Position edited = *position;
  // The setters may write to the storage that position points at, so they are fed from the copy.
  // If the owner or its Transform no longer resolves, they are skipped.
  Core::GameObject* object = m_edited.ResolveAlive();
  if (auto* transform = object ? object->GetComponent<Core::Transform>(EComponent::Transform) : nullptr) {
    transform->SetTranslation(edited.translation);
    transform->SetRotation(edited.rotation);
    transform->SetScale(edited.scale);
  }
  // Reports recorded edits only; the setter calls above run either way and do not count.
  return changed;
}

bool InspectorWindow::EditBox(const MemberRef& ref, void* address, const char* name) {
  auto* box = static_cast<Physics::Box*>(address);
  const float4 old = box->m_HalfExtents;
  if (!Ui::InputFloatN(name, &box->m_HalfExtents.x, 4, "%.2f") ||
      !Differs(&old.x, &box->m_HalfExtents.x, 4))
    return false;
  // The ref leads to the box as a whole, while the command holds just its old half extents.
  Record(std::make_unique<BoxCommand>(old, ref), name);
  return true;
}

bool InspectorWindow::EditSphere(const MemberRef& ref, void* address) {
  auto* sphere = static_cast<Physics::Sphere*>(address);
  const float old = sphere->m_fRadius;
  // The label is fixed, so two spheres in one component would share it; the member index that
  // EditMembers pushes keeps their IDs distinct.
  if (!Ui::InputFloat("m_fRadius", &sphere->m_fRadius, 2.0f, 0.0f, "%f")) return false;
  Record(std::make_unique<SphereCommand>(old, ref), "m_fRadius");
  return true;
}

bool InspectorWindow::EditCapsule(const MemberRef& ref, void* address) {
  auto* capsule = static_cast<Physics::Capsule*>(address);
  // Copied whole before any field is drawn. Each command gets both points and the radius, so
  // undoing a change to one of them puts back all three.
  const Physics::Capsule old = *capsule;
  bool changed = false;
  auto record = [&](const char* label) {
    Record(std::make_unique<CapsuleCommand>(old.m_TopPoint, old.m_BottomPoint, old.m_fRadius, ref),
           label);
    changed = true;
  };
  if (Ui::InputFloatN("m_TopPoint", &capsule->m_TopPoint.x, 4, "%.2f") &&
      Differs(&old.m_TopPoint.x, &capsule->m_TopPoint.x, 4))
    record("m_TopPoint");
  if (Ui::InputFloatN("m_BottomPoint", &capsule->m_BottomPoint.x, 4, "%.2f") &&
      Differs(&old.m_BottomPoint.x, &capsule->m_BottomPoint.x, 4))
    record("m_BottomPoint");
  if (Ui::InputFloat("m_fRadius", &capsule->m_fRadius, 2.0f, 0.0f, "%f")) record("m_fRadius");
  return changed;
}

// ---------------------------------------------------------------- strings

bool InspectorWindow::EditString(const MemberRef& ref, std::string* value, const char* name) {
  const std::string old = *value;
  // The name is drawn as separate text because the field's own label starts with "##" and shows
  // nothing.
  Ui::Text(name);
  ImGui::SameLine(0.0f, -1.0f);
  // Stays -1 for strings that have no list to choose from; those get the text field alone.
  int picker = -1;
  if (std::strcmp(name, "m_ModelName") == 0) picker = kModel;
  else if (std::strcmp(name, "m_TextureName") == 0) picker = kTexture;
  else if (std::strcmp(name, "m_NormalTexture") == 0) picker = kNormal;
  else if (std::strcmp(name, "m_EmissiveTexture") == 0) picker = kEmissive;
  if (picker >= 0) {
    std::string picked;
    // Choosing the name that is already set changes nothing and adds no history entry.
    if (Pick(picker, &picked) && picked != old) {
      *value = picked;
      Record(std::make_unique<StringCommand>(old, ref), name);
    }
    ImGui::SameLine(0.0f, -1.0f);
  }
  // The field edits its own copy; the member changes only on Enter, so a
  // long value is never cut by being shown.
  const std::string label = std::string("##") + name;
  // Has to be computed from the same label and ID stack as the field below, or the active test
  // would never match it.
  const ImGuiID id = ImGui::GetID(label.c_str());
  std::string& edit = m_stringEdits[id];
  // While the field is active its text is left alone. Otherwise it follows the member, so typing
  // abandoned without Enter is dropped, and a pick or an undo shows up here.
  if (ImGui::GetActiveID() != id && edit != *value) edit = *value;
  // A tiny negative width stretches the field to the right edge of the window.
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (!Ui::InputTextEnter(label.c_str(), &edit)) return false;
  *value = edit;
  return true;
}

// Draws the load button and, while open, its dialog. Members using the same kind share one Picker,
// so the owner ID decides which of them draws the dialog and receives the name.
bool InspectorWindow::Pick(int kind, std::string* picked) {
  // The three tables are indexed by kind, so their entries must stay in the order of the picker
  // constants.
  static const char* const kButtons[kPickerCount] = {" Load Model", " Load Texture ", " Load Normal ",
                                                     " Load Emissive "};
  static const char* const kWindows[kPickerCount] = {" Model Load ", " Texture Load ",
                                                     " Normal Texture Load ", " Emissive Texture Load "};
  static const char* const kCombos[kPickerCount] = {"Model", "Texture", "Normal Texture",
                                                    "Emissive Texture"};
  Picker& p = m_pickers[kind];
  // The ID includes what EditMembers and DrawComponents pushed, so the same button under another
  // component gives a different owner.
  const ImGuiID owner = ImGui::GetID(kButtons[kind]);
  if (Ui::SmallButton(kButtons[kind])) {
    p.open = true;
    p.owner = owner;
  }
  // With two texture members, clicking the second one's button moves ownership to it, and the
  // first stops drawing the dialog.
  if (!p.open || p.owner != owner) return false;
  switch (kind) {
    case kModel: p.names = InGameEditor::GetModelNames(); break;
    case kTexture: p.names = InGameEditor::GetTextureNames(); break;
    case kNormal: p.names = InGameEditor::GetNormalTextureNames(); break;
    default: p.names = InGameEditor::GetEmissiveTextureNames(); break;
  }
  bool chosen = false;
  if (Ui::BeginDialog(kWindows[kind], &p.open, "")) {
    Ui::Combo(kCombos[kind], &p.choice, Ui::StringVectorGetter, &p.names,
              static_cast<int>(p.names.size()));
    // Rejects a choice of -1 and one left over from a longer list; with an empty list nothing can
    // be loaded.
    if (Ui::Button(" Load ") && p.choice >= 0 && p.choice < static_cast<int>(p.names.size())) {
      *picked = p.names[p.choice];
      chosen = true;
      p.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) p.open = false;
  }
  Ui::End();
  // True only in the frame Load was pressed; in all other cases the caller's string is left
  // untouched.
  return chosen;
}

}  // namespace Editor
