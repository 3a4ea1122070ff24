// The live editor over a real graphics system (on the recording renderer, so
// no GL is needed): what the menu bar, the Hierarchy's "Focus" and the mouse
// reach through it is the graphics system's own state, and nothing of it is
// reached once the editor has gone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "GraphicsFixture.h"
#include "editor/GraphicsLinks.h"
#include "editor/InGameEditor.h"
#include "graphics/Camera.h"
#include "graphics/DebugLineBatch.h"
#include "graphics/ViewManager.h"
#include "platform/GameLinks.h"

namespace {

using gfxtest::Scene;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

class EditorOnGraphics : public ::testing::Test {
 protected:
  void SetUp() override {
    Editor::InGameEditor::ResetForTests();
    m_scene = std::make_unique<Scene>(std::make_shared<gputest::RecordingRenderer>(), int2(kWidth, kHeight));
    m_camerasBefore = Views().GetCameraCount();
    // Made as the entry makes it: with the game window (none here) and the
    // graphics system; its window is opened in PostInit, not called here.
    m_editor = std::make_unique<Editor::InGameEditor>(nullptr, &m_scene->Graphics());
  }
  void TearDown() override {
    m_editor.reset();
    m_scene.reset();
    Editor::InGameEditor::ResetForTests();
  }

  ViewManager& Views() { return m_scene->Graphics().GetViewManager(); }
  Camera& Active() { return *Views().GetActiveCamera(); }

  gfxtest::RunFolder m_folder;
  std::unique_ptr<Scene> m_scene;
  std::unique_ptr<Editor::InGameEditor> m_editor;
  int m_camerasBefore = 0;
};

TEST_F(EditorOnGraphics, TheEditorWorksOnTheGraphicsSystemsOwnState) {
  EXPECT_EQ(Views().GetCameraCount(), m_camerasBefore + 1) << "the editor's camera";
  EXPECT_EQ(Editor::ActiveCamera(), Views().GetActiveCamera());

  // The menu bar's "View" and "Debug Draw": what the editor shows is what
  // the graphics system draws with.
  KivoGraphics& g = m_scene->Graphics();
  const bool debug = g.IsDebugDraw();
  struct Case {
    const char* name;
    void (*act)();
    bool fourViews, debugDraw;
  };
  const Case cases[] = {
      {"one view", [] { Editor::SetFourViewports(false); }, false, debug},
      {"four views", [] { Editor::SetFourViewports(true); }, true, debug},
      {"debug lines toggled", [] { Editor::ToggleDebugDraw(); }, true, !debug},
      {"debug lines toggled back", [] { Editor::ToggleDebugDraw(); }, true, debug},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(g.IsFourViewports(), c.fourViews);
    EXPECT_EQ(Editor::IsFourViewports(), c.fourViews);
    EXPECT_EQ(g.IsDebugDraw(), c.debugDraw);
    EXPECT_EQ(Editor::IsDebugDraw(), c.debugDraw);
  }

  // The viewport the pick ray divides by is the one the frame drew with:
  // the whole window while on.
  Platform::SetEditorOn(true);
  m_scene->Frames(1);
  EXPECT_EQ(Editor::ViewportSize().x, kWidth);
  EXPECT_EQ(Editor::ViewportSize().y, kHeight);
}

TEST_F(EditorOnGraphics, FocusAndStraightenMoveTheActiveCamera) {
  GameSpace* space = m_scene->NewSpace("Room");
  Core::GameObject* crate = m_scene->Add(space, "Crate", float3(3, 4, 5));
  const float d = Editor::Globals().g_fFocusDistance;

  m_editor->FocusCamera(crate);
  const float3 at = Active().GetPosition();
  EXPECT_NEAR(at.x, 3 + d, 1e-4f);
  EXPECT_NEAR(at.y, 4, 1e-4f);
  EXPECT_NEAR(at.z, 5 + d, 1e-4f);
  // It looks at the object.
  const float4 forward = Active().GetForward();
  float3 look(forward.x, forward.y, forward.z);
  look.Normalize();
  float3 toward = float3(3, 4, 5) - at;
  toward.Normalize();
  EXPECT_NEAR(look.x, toward.x, 1e-4f);
  EXPECT_NEAR(look.y, toward.y, 1e-4f);
  EXPECT_NEAR(look.z, toward.z, 1e-4f);

  // Straightened: the orientation of a new camera, the place kept.
  Camera fresh;
  Editor::ResetCameraOrientation();
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Active().GetRow(row)[k], fresh.GetRow(row)[k], 1e-6f) << row;
  EXPECT_NEAR(Active().GetPosition().x, at.x, 1e-4f);
}

TEST_F(EditorOnGraphics, TheSelectionBoxGoesToTheFramesLines) {
  GameSpace* space = m_scene->NewSpace("Room");
  Core::GameObject* crate = m_scene->Add(space, "Crate", float3(0, 0, 10), float3(2, 2, 2));
  const uint32_t before = m_scene->Graphics().GetDebugLines().GetLineCount();
  m_editor->DrawSelectionBox(crate);
  // Twelve edges, two ends each.
  EXPECT_EQ(m_scene->Graphics().GetDebugLines().GetLineCount(), before + 24);
}

TEST_F(EditorOnGraphics, OnceTheEditorHasGoneNothingReachesTheGraphicsSystem) {
  m_editor.reset();
  EXPECT_EQ(Editor::ActiveCamera(), nullptr);
  EXPECT_EQ(Editor::DebugLines(), nullptr);
  EXPECT_EQ(Editor::ViewportSize().x, 0);
  const bool four = m_scene->Graphics().IsFourViewports();
  Editor::SetFourViewports(!four);
  Editor::ToggleDebugDraw();
  EXPECT_EQ(m_scene->Graphics().IsFourViewports(), four);
  EXPECT_FALSE(Editor::IsDebugDraw());
}

}  // namespace
