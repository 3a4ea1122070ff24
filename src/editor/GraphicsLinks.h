#pragma once
// The editor's calls into the graphics system, which sits beside it and may
// not exist (tests, tools, a run without a GL driver). The graphics side
// fills these entries when it starts; an empty entry does nothing and reads
// as false (or null), so "View" and "Debug Draw" show no check mark, Focus
// leaves every camera alone, and the mouse in the game window moves and
// picks nothing.
#include "Base/math/Math.h"

class Camera;
class DebugLineBatch;
class KivoGraphics;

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
  // The camera the mouse turns and picks through (the active one).
  Camera* (*ActiveCamera)() = nullptr;
  // The size in pixels of the viewport the frame draws with.
  int2 (*ViewportSize)() = nullptr;
  // The lines drawn over the next frame.
  DebugLineBatch* (*DebugLines)() = nullptr;
  // Appends a camera to the graphics system's list; its index.
  int (*AddCamera)() = nullptr;
};

GraphicsLinks& Graphics();

// Fills every entry from the graphics system (kept until DisconnectGraphics).
void ConnectGraphics(KivoGraphics* graphics);
// Empties every entry.
void DisconnectGraphics();

// The same calls, answering for an absent graphics system.
void ResetCameraOrientation();
void PlaceCamera(const float3& position, const float4& target);
bool IsFourViewports();
void SetFourViewports(bool four);
bool IsDebugDraw();
void ToggleDebugDraw();
Camera* ActiveCamera();
// (0, 0) without graphics.
int2 ViewportSize();
DebugLineBatch* DebugLines();
// -1 without graphics.
int AddCamera();

}  // namespace Editor
