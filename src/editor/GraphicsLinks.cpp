/*
 * Joins the editor to the graphics system through one table of function pointers. ConnectGraphics
 * stores the system's address and fills the table with functions that reach it through g_graphics;
 * the free functions below call an entry only when it is set and otherwise give a fixed answer.
 * The entries do not test g_graphics themselves, so they must be emptied before that system goes
 * away.
 */
#include "editor/GraphicsLinks.h"

#include "graphics/Camera.h"
#include "graphics/KivoGraphics.h"

namespace Editor {

GraphicsLinks& Graphics() {
  static GraphicsLinks links;
  return links;
}

namespace {

KivoGraphics* g_graphics = nullptr;

// The result can be null, so the entries that move the camera test it first.
Camera* GraphicsActiveCamera() {
  return g_graphics->GetCamera(g_graphics->GetViewManager().GetActiveCameraIndex());
}

}  // namespace

void ConnectGraphics(KivoGraphics* graphics) {
  g_graphics = graphics;
  GraphicsLinks& links = Graphics();
  // Emptied first, so that a null system leaves no entry pointing at the one before.
  links = GraphicsLinks();
  if (!graphics) return;
  links.ActiveCamera = &GraphicsActiveCamera;
  links.ResetCameraOrientation = [] {
    if (Camera* camera = GraphicsActiveCamera()) camera->ResetOrientation();
  };
  links.PlaceCamera = [](const float3& position, const float4& target) {
    Camera* camera = GraphicsActiveCamera();
    if (!camera) return;
    // The position goes in first because the direction is worked out from it: a camera at (10, 0,
    // 10) with its target at the origin looks along about (-0.71, 0, -0.71).
    camera->SetPositionNoUpdate(position);
    camera->SetLookDirection((target - float4(camera->GetPosition(), 1.0f)).GetNormalized());
  };
  links.IsFourViewports = [] { return g_graphics->IsFourViewports(); };
  links.SetFourViewports = [](bool four) { g_graphics->SetFourViewports(four); };
  links.IsDebugDraw = [] { return g_graphics->IsDebugDraw(); };
  links.ToggleDebugDraw = [] { g_graphics->ToggleDebugDraw(); };
  links.ViewportSize = [] { return g_graphics->GetViewManager().GetCurrentViewport().size; };
  links.DebugLines = [] { return &g_graphics->GetDebugLines(); };
  links.AddCamera = [] { return g_graphics->GetViewManager().AddCamera(); };
}

void DisconnectGraphics() { ConnectGraphics(nullptr); }

void ResetCameraOrientation() {
  if (Graphics().ResetCameraOrientation) Graphics().ResetCameraOrientation();
}

void PlaceCamera(const float3& position, const float4& target) {
  if (Graphics().PlaceCamera) Graphics().PlaceCamera(position, target);
}

bool IsFourViewports() { return Graphics().IsFourViewports && Graphics().IsFourViewports(); }

void SetFourViewports(bool four) {
  if (Graphics().SetFourViewports) Graphics().SetFourViewports(four);
}

bool IsDebugDraw() { return Graphics().IsDebugDraw && Graphics().IsDebugDraw(); }

void ToggleDebugDraw() {
  if (Graphics().ToggleDebugDraw) Graphics().ToggleDebugDraw();
}

Camera* ActiveCamera() { return Graphics().ActiveCamera ? Graphics().ActiveCamera() : nullptr; }

int2 ViewportSize() { return Graphics().ViewportSize ? Graphics().ViewportSize() : int2(0, 0); }

DebugLineBatch* DebugLines() { return Graphics().DebugLines ? Graphics().DebugLines() : nullptr; }

int AddCamera() { return Graphics().AddCamera ? Graphics().AddCamera() : -1; }

}  // namespace Editor
