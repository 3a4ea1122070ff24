#pragma once
// The cameras and screen viewports of the graphics system and the per-view
// constant-buffer images. Viewports 0-3 are the screen quarters (top left,
// top right, bottom left, bottom right), viewport 4 the whole window; camera
// i drives quarter i, camera 0 the full view.
//
// The one rule: cameras never move in memory once created (the line batch,
// the player controllers and the editor keep Camera pointers, and the editor
// adds a camera after start-up), so they live in a deque.
#include <array>
#include <deque>

#include "graphics/Camera.h"
#include "graphics/Renderer.h"

class DebugLineBatch;

class ViewManager {
 public:
  static constexpr int kViewportCount = 5;
  static constexpr int kFullView = 4;
  // How far in front of every camera its view begins: nothing nearer than
  // this can be seen properly, so a camera keeps walls at least this far.
  static constexpr float kNearPlane = 1.0f;
  static constexpr uint32_t kCameraBufferBytes = 5 * sizeof(matrix4);            // b0
  static constexpr uint32_t kScreenBufferBytes = sizeof(matrix4) + sizeof(float2);  // b3

  // One default camera, zeroed viewports.
  ViewManager();

  // Appends a default camera; returns its index.
  int AddCamera();
  Camera* GetActiveCamera();
  int GetActiveCameraIndex() const { return m_activeCamera; }
  // Null for an index outside [0, count).
  Camera* GetCamera(int index);
  int GetCameraCount() const { return static_cast<int>(m_cameras.size()); }

  // Once, from the window size: the quarters, the full view and the screen
  // size. A width or height of 0 (a minimised window) counts as 1.
  void SetupViewports(const int2& windowSize);
  const Kivo::Viewport& GetViewport(int index) const { return m_viewports[static_cast<size_t>(index)]; }
  const Kivo::Viewport& GetCurrentViewport() const { return m_current; }
  float2 GetScreenSize() const { return m_screenSize; }

  // Each frame: the active camera (below), the screen matrix, and every
  // camera's projection for the horizontal field of view fov (radians) over
  // the current viewport; then the renderer's viewport := the current one.
  void UpdateCameras(Kivo::Renderer& renderer, DebugLineBatch* lines, float fov, bool freeCameraKeys);
  // The line batch turns its sphere outlines toward camera index; the camera
  // takes up its orientation rows. With freeCameraKeys (the editor, when the
  // effects are compiled out) keys 1-5 pick the active camera and W/S/A/D/Q/E,
  // Z/X, C/V and Space move, turn and straighten camera index.
  void UpdateActiveCamera(int index, DebugLineBatch* lines, bool freeCameraKeys);
  // Uploads camera index's matrices: 72 bytes of screen matrix to the screen
  // buffer, then view, view, projection, projection, projection x view (320
  // bytes) to the camera buffer; its position goes to eyePosition when given.
  // An index outside [0, count) does nothing.
  void SetCameraConstants(int index, Kivo::Renderer& renderer, const Kivo::ResourceHandle& cameraBuffer,
                          const Kivo::ResourceHandle& screenBuffer, float3* eyePosition);

  const matrix4& GetScreenMatrix() const { return m_screenMatrix; }

  Kivo::ResourceHandle m_depthBuffers[2];

 private:
  Kivo::Viewport m_current;
  std::array<Kivo::Viewport, kViewportCount> m_viewports;
  std::deque<Camera> m_cameras;
  int m_activeCamera = 0;
  float2 m_screenSize;
  // The constant-buffer images: view, view, projection, projection,
  // projection x view (camera buffer), then the screen matrix and a float2
  // that stays zero (screen buffer).
  matrix4 m_cameraImage[5];
  matrix4 m_screenMatrix;
  float2 m_screenPad;
};
