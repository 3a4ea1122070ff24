/*
 * Draws the Project window, whose button asks InGameEditor to reload the assets.
 */
#include "editor/internal/ProjectWindow.h"

#include <imgui.h>

#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"

namespace Editor {

void ProjectWindow::Draw() {
  if (!Shown()) return;
  ImGui::SetNextWindowPos(ImVec2(625.0f, 50.0f), ImGuiCond_Once);
  ImGui::SetNextWindowSize(ImVec2(180.0f, 500.0f), ImGuiCond_Once);
  if (Ui::Begin("Project")) {
    if (Ui::Button(" Reload Assets ")) InGameEditor::SetReloadAssets(true);
    Ui::CollapsingHeader("Assets", 0);
  }
  // ImGui needs End even when Begin returned false.
  Ui::End();
}

}  // namespace Editor
