#pragma once
// The editor's calls into the graphics system, which sits beside it and may
// not exist (tests, tools, a run without a GL driver). The graphics side
// fills these entries when it starts; an empty entry does nothing and reads
// as false, so "View" and "Debug Draw" show no check mark and Focus leaves
// every camera alone.
#include "Base/math/Math.h"

namespace Editor {

struct GraphicsLinks {
  // Resets the active camera's orientation.
  void (*ResetCameraOrientation)() = nullptr;
  // Places the active camera at position, looking at target.
  void (*PlaceCamera)(const float3& position, const float4& target) = nullptr;
  bool (*IsFourViewports)() = nullptr;
  void (*SetFourViewports)(bool four) = nullptr;
  bool (*IsDebugDraw)() = nullptr;
  void (*ToggleDebugDraw)() = nullptr;
};

GraphicsLinks& Graphics();

// The same calls, answering for an absent graphics system.
void ResetCameraOrientation();
void PlaceCamera(const float3& position, const float4& target);
bool IsFourViewports();
void SetFourViewports(bool four);
bool IsDebugDraw();
void ToggleDebugDraw();

}  // namespace Editor
