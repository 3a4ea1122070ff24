#include "editor/GraphicsLinks.h"

namespace Editor {

GraphicsLinks& Graphics() {
  static GraphicsLinks links;
  return links;
}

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
