/*
 * Draws two ImGui windows: "Hierarchy", a tree of the level's spaces and objects with buttons to
 * select, focus and delete them, and "Factory", the buttons and dialogs that create, load and save
 * spaces, objects and archetypes. A dialog method draws its opening button and, while its Dialog
 * is open, the dialog's window as well. The work is done by the editor actions, whose results
 * close a dialog or leave a message in it. Name lists are fetched anew on each frame a dialog
 * shows them, so a chosen index is checked before it is used.
 */
#include "editor/internal/HierarchyWindow.h"

#include <imgui.h>

#include <cfloat>

#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "editor/EditorActions.h"
#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"

namespace Editor {

namespace {

// A combo's choice outlives the frame while its list is replaced, so it may point past the end.
// With three names, 0 to 2 pass, while -1 and 3 do not.
bool InRange(int index, const std::vector<std::string>& list) {
  return index >= 0 && index < static_cast<int>(list.size());
}

// A missing engine counts as a level without spaces, so callers need no test of their own.
bool NoSpaces() { return !g_pEngine || g_pEngine->GetGameSpaces().empty(); }

// What an object's row shows: its name, or for a nameless object its
// archetype in brackets ("(unnamed)" without one), so that the row is no
// blank sliver and cannot be taken for a name.
std::string RowLabel(const Core::GameObject& object) {
  if (!object.name.empty()) return object.name;
  return "(" + (object.archetype.empty() ? std::string("unnamed") : object.archetype) + ")";
}

// Continues the line after the whole of the last item's clickable area. A
// tree node takes clicks a little past the end of its label, where the
// usual gap of a line would put the next control.
void SameLineAfterLastItem() {
  // The item's edge is in screen coordinates, but SameLine wants an offset from the window's left
  // edge with scrolling undone. An edge at 240 in an unscrolled window at 15 gives 225, and a
  // spacing of 8 puts the next control at 233.
  const float end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
  ImGui::SameLine(end + ImGui::GetStyle().ItemSpacing.x);
}

// The texts shown instead of the fields while the level has no space.
bool NoSpaceNotice() {
  // True tells the caller that the notice was drawn and its fields must be left out.
  if (!NoSpaces()) return false;
  Ui::Text("There is no space on level!!");
  Ui::Text("Create Space First");
  return true;
}

}  // namespace

void HierarchyWindow::Draw() {
  if (!Shown()) return;
  DrawHierarchy();
  DrawFactory();
}

void HierarchyWindow::DrawHierarchy() {
  // ImGuiCond_Once applies on the first frame of each run, even over a place kept in "imgui.ini";
  // after that the window stays where the user drags it.
  ImGui::SetNextWindowPos(ImVec2(15.0f, 50.0f), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(300.0f, 500.0f), ImGuiCond_Once);
  if (Ui::Begin("Hierarchy") && g_pEngine) {
    // The header shows the level's name; its identity must not depend on
    // it (an empty name would be no identity at all).
    const std::string level = g_pEngine->GetCurrentLevelName() + "##Level";
    if (Ui::CollapsingHeader(level.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      std::vector<GameSpace*>& spaces = g_pEngine->GetGameSpaces();
      for (size_t i = 0; i < spaces.size(); ++i) {
        GameSpace* space = spaces[i];
        // Spaces may share a name: the index keeps their nodes apart.
        ImGui::PushID(static_cast<int>(i));
        if (Ui::TreeNode(space->GetName().c_str())) {
          // Every open node selects its space: the lowest open one wins.
          if (space->Valid()) SelectSpace(space);
          SameLineAfterLastItem();
          // The rows below still read the space after this call, so the drawing relies on
          // DeleteSpace leaving it in memory for the rest of the loop.
          if (Ui::SmallButton("x")) DeleteSpace(space);
          // One row per object; only the rows on screen are drawn.
          ImGuiListClipper clipper;
          // The clipper measures one row and takes the others to be as tall, so what
          // DrawObjectNode draws must stay on a single line of constant height.
          clipper.Begin(space->GetObjectCount());
          while (clipper.Step())
            for (int j = clipper.DisplayStart; j < clipper.DisplayEnd; ++j)
              DrawObjectNode(space->GetObjectAt(j), j);
          // Only an open node is popped, while the PopID below matches a PushID made for every
          // space.
          ImGui::TreePop();
        }
        ImGui::PopID();
      }
    }
  }
  Ui::End();
}

void HierarchyWindow::DrawObjectNode(Core::GameObject* object, int index) {
  if (!object) return;
  // Each row repeats "Focus" and "x", and objects may share a name; the index gives each row's
  // buttons identities of their own.
  ImGui::PushID(index);
  if (Ui::Button(RowLabel(*object).c_str())) SelectObject(object);
  // An offset of 0 continues right after the last item, and a spacing of -1 means the style's
  // usual gap.
  ImGui::SameLine(0.0f, -1.0f);
  if (Ui::SmallButton("Focus") && m_editor) m_editor->FocusCamera(object);
  ImGui::SameLine(0.0f, -1.0f);
  if (Ui::SmallButton("x")) DeleteObject(object);
  ImGui::PopID();
}

void HierarchyWindow::DrawFactory() {
  ImGui::SetNextWindowPos(ImVec2(320.0f, 50.0f), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(300.0f, 400.0f), ImGuiCond_Once);
  if (Ui::Begin("Factory")) {
    if (Ui::CollapsingHeader(" Space Factory ", ImGuiTreeNodeFlags_DefaultOpen)) {
      CreateSpaceDialog();
      LoadSpaceDialog();
    }
    if (Ui::CollapsingHeader(" Object Factory ", ImGuiTreeNodeFlags_DefaultOpen)) {
      CreateObjectDialog();
      LoadObjectDialog();
      SaveToNewArchetypeDialog();
      SaveToExistingArchetypeDialog();
      CopyPasteObject();
      Ui::Text(" Focus Distance ");
      // Edits the shared distance in place, and FocusCamera reads it at the next "Focus". The step
      // buttons change it by 1, or by 2 with Ctrl held.
      Ui::InputFloat(" ", &Globals().g_fFocusDistance, 1.0f, 2.0f, "%f");
    }
    ImGui::Separator();
  }
  Ui::End();
}

void HierarchyWindow::CreateSpaceDialog() {
  // A fresh Dialog opens the window and drops the message of the last attempt. The name buffer is
  // not touched, so the text typed before is still there.
  if (Ui::Button(" Create Space ")) m_createSpace = Dialog{true, {}};
  // Leaves before the window is begun, so no Ui::End is owed.
  if (!m_createSpace.open) return;
  if (Ui::BeginDialog(" Create Space ", &m_createSpace.open, m_createSpace.message)) {
    Ui::LabelledField(" Enter Space name: ", "##SpaceName", m_spaceName, sizeof m_spaceName);
    if (Ui::Button(" Create ")) {
      const ActionResult result = CreateSpace(m_spaceName);
      m_createSpace.message = result.message;
      // A failed action keeps the dialog open, with its message shown below and the name ready to
      // be corrected.
      if (result.ok) m_createSpace.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_createSpace.open = false;
    if (!m_createSpace.message.empty()) Ui::Text(m_createSpace.message);
  }
  Ui::End();
}

void HierarchyWindow::LoadSpaceDialog() {
  if (Ui::Button(" Load Space   ")) m_loadSpace = Dialog{true, {}};
  if (!m_loadSpace.open) return;
  if (Ui::BeginDialog(" Space Load ", &m_loadSpace.open, m_loadSpace.message)) {
    // A member and not a local, and filled before the combo, because the getter reads the names
    // through the pointer passed to it.
    m_spaceStems = SpaceNames();
    Ui::Combo(" Spaces ", &m_spaceChoice, Ui::StringVectorGetter, &m_spaceStems,
              static_cast<int>(m_spaceStems.size()));
    // The button stands first in the condition so that it is drawn even with no valid choice; a
    // click then does nothing and the dialog stays open.
    if (Ui::Button(" Load ") && InRange(m_spaceChoice, m_spaceStems)) {
      LoadSpace(m_spaceStems[m_spaceChoice]);
      m_loadSpace.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_loadSpace.open = false;
  }
  Ui::End();
}

void HierarchyWindow::CreateObjectDialog() {
  if (Ui::Button(" Create Object ")) m_createObject = Dialog{true, {}};
  if (!m_createObject.open) return;
  if (Ui::BeginDialog(" Create Empty Object ", &m_createObject.open, m_createObject.message)) {
    if (!NoSpaceNotice()) {
      Ui::LabelledField(" Enter Object name: ", "##ObjectName", m_objectName, sizeof m_objectName);
      if (Ui::Button(" Create ")) {
        const ActionResult result = CreateObject(m_objectName);
        m_createObject.message = result.message;
        if (result.ok) m_createObject.open = false;
      }
      // Belongs to the fields' branch: when only the notice is shown, " Cancel " has no button to
      // stand beside and starts its own line.
      ImGui::SameLine(0.0f, -1.0f);
    }
    if (Ui::Button(" Cancel ")) m_createObject.open = false;
    if (!m_createObject.message.empty()) Ui::Text(m_createObject.message);
  }
  Ui::End();
}

void HierarchyWindow::LoadObjectDialog() {
  if (Ui::Button(" Load Object   ")) m_loadObject = Dialog{true, {}};
  if (!m_loadObject.open) return;
  if (Ui::BeginDialog(" Load Object ", &m_loadObject.open, m_loadObject.message)) {
    if (!NoSpaceNotice()) {
      Ui::LabelledField(" Enter Object name: ", "##LoadObjectName", m_loadedObjectName,
                    sizeof m_loadedObjectName);
      m_archetypeStems = ArchetypeNames();
      Ui::Combo("Objects", &m_loadObjectChoice, Ui::StringVectorGetter, &m_archetypeStems,
                static_cast<int>(m_archetypeStems.size()));
      if (Ui::Button(" Load ") && InRange(m_loadObjectChoice, m_archetypeStems)) {
        const ActionResult result =
            LoadObject(m_loadedObjectName, m_archetypeStems[m_loadObjectChoice]);
        m_loadObject.message = result.message;
        // A missing archetype loads nothing; the dialog closes all the same.
        if (result.message.empty()) m_loadObject.open = false;
      }
      ImGui::SameLine(0.0f, -1.0f);
    }
    if (Ui::Button(" Cancel ")) m_loadObject.open = false;
    if (!m_loadObject.message.empty()) Ui::Text(m_loadObject.message);
  }
  Ui::End();
}

void HierarchyWindow::SaveToNewArchetypeDialog() {
  if (Ui::Button(" Save object to new archetype   ")) m_saveNew = Dialog{true, {}};
  if (!m_saveNew.open) return;
  if (Ui::BeginDialog(" Save obj to new archetype ", &m_saveNew.open, m_saveNew.message)) {
    Ui::LabelledField(" Enter Archetype name: ", "##ArchetypeName", m_archetypeName,
                  sizeof m_archetypeName);
    if (Ui::Button(" Save ")) {
      const ActionResult result = SaveToNewArchetype(m_archetypeName);
      m_saveNew.message = result.message;
      if (result.ok) m_saveNew.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_saveNew.open = false;
    if (!m_saveNew.message.empty()) Ui::Text(m_saveNew.message);
  }
  Ui::End();
}

void HierarchyWindow::SaveToExistingArchetypeDialog() {
  if (Ui::Button(" Save object to exist archetype ")) m_saveExisting = Dialog{true, {}};
  if (!m_saveExisting.open) return;
  if (Ui::BeginDialog(" Save obj to exist archetype ", &m_saveExisting.open, m_saveExisting.message)) {
    Ui::Text(" Choose Archetype name ");
    // This list is shared with the Load Object dialog. Each dialog refills it just before use and
    // keeps its own choice, so both can be open at once.
    m_archetypeStems = ArchetypeNames();
    Ui::Combo("Objects", &m_saveExistingChoice, Ui::StringVectorGetter, &m_archetypeStems,
              static_cast<int>(m_archetypeStems.size()));
    if (Ui::Button(" Save ") && InRange(m_saveExistingChoice, m_archetypeStems)) {
      SaveToExistingArchetype(m_archetypeStems[m_saveExistingChoice]);
      m_saveExisting.open = false;
    }
    ImGui::SameLine(0.0f, -1.0f);
    if (Ui::Button(" Cancel ")) m_saveExisting.open = false;
  }
  Ui::End();
}

void HierarchyWindow::CopyPasteObject() {
  // The Editor:: prefix picks the free function; without it the name would mean this method, which
  // would then call itself.
  if (Ui::Button(" Copy and Paste current Object  ")) Editor::CopyPasteObject();
}

}  // namespace Editor
