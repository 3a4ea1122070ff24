/*
 * Turns the window size and a horizontal field of view into viewports, camera projections and
 * constant-buffer uploads. SetupViewports comes first, since UpdateCameras takes the aspect and
 * the screen size from what it stored. UpdateCameras then runs before SetCameraConstants, which
 * uploads the projections and the screen matrix made there. Cameras are only added, and the active
 * index changes only to an existing one, so the active camera can always be looked up.
 */
#include "graphics/ViewManager.h"

#include <cmath>
#include <cstring>

#include "compat/win32/Win32.h"
#include "graphics/DebugLineBatch.h"
#include "platform/InputHandler.h"

namespace {

// A minimised window reports 0; the projections and the screen matrix would
// divide by it.
int AtLeastOne(int v) { return v < 1 ? 1 : v; }

constexpr float kFarPlane = 20000.0f;
// Only ever reaches the frustum corners.
constexpr float kFrustumFar = 150.0f;

// Applied once per call while a key is held, with no time factor: 60 calls a second move the
// camera 60 units.
constexpr float kFreeCameraStep = 1.0f;
constexpr float kFreeCameraTurn = 0.05f;

}  // namespace

ViewManager::ViewManager() { m_cameras.emplace_back(); }

int ViewManager::AddCamera() {
  // Growing a deque at its end leaves references to the existing cameras valid, which a growing
  // vector would not.
  m_cameras.emplace_back();
  return static_cast<int>(m_cameras.size()) - 1;
}

Camera* ViewManager::GetActiveCamera() { return GetCamera(m_activeCamera); }

Camera* ViewManager::GetCamera(int index) {
  if (index < 0 || index >= static_cast<int>(m_cameras.size())) return nullptr;
  return &m_cameras[static_cast<size_t>(index)];
}

void ViewManager::SetupViewports(const int2& windowSize) {
  const int2 full(AtLeastOne(windowSize.x), AtLeastOne(windowSize.y));
  // Halves round down: a window 1281 wide gives quarters 640 wide, the right ones starting at x
  // 640.
  const int2 half(full.x / 2, full.y / 2);
  const float height = static_cast<float>(full.y);
  m_screenSize = float2(static_cast<float>(full.x) / static_cast<float>(full.y) * height, height);
  m_current.Set(0, 0, full, 0.0f, 1.0f);
  m_viewports[0].Set(0, 0, half, 0.0f, 1.0f);
  m_viewports[1].Set(half.x, 0, half, 0.0f, 1.0f);
  m_viewports[2].Set(0, half.y, half, 0.0f, 1.0f);
  m_viewports[3].Set(half.x, half.y, half, 0.0f, 1.0f);
  m_viewports[kFullView].Set(0, 0, full, 0.0f, 1.0f);
}

void ViewManager::UpdateCameras(Kivo::Renderer& renderer, DebugLineBatch* lines, float fov, bool freeCameraKeys) {
  UpdateActiveCamera(m_activeCamera, lines, freeCameraKeys);
  m_screenMatrix.SetOrthographic(m_screenSize.x, m_screenSize.y, 0.0f, 1.0f);
  const float width = static_cast<float>(AtLeastOne(m_current.size.x));
  const float height = static_cast<float>(AtLeastOne(m_current.size.y));
  // At 1280x720 with fov pi/2 the aspect is 1.778, so the vertical angle is 2 * atan(1 / 1.778),
  // about 1.02 radians.
  const float aspect = width / height;
  // fov is horizontal; the projection wants the vertical angle.
  const float fovY = static_cast<float>(2.0 * std::atan(std::tan(static_cast<double>(fov) / 2.0) / aspect));
  for (Camera& camera : m_cameras) {
    camera.SetPerspective(fovY, aspect, kNearPlane, kFarPlane);
    camera.SetWidth(width);
    camera.SetHeight(height);
    camera.SetFieldOfView(fov);
    camera.SetNearPlane(kNearPlane);
    camera.SetFarPlane(kFrustumFar);
  }
  renderer.SetViewport(m_current);
}

void ViewManager::UpdateActiveCamera(int index, DebugLineBatch* lines, bool freeCameraKeys) {
  Camera* camera = GetCamera(index);
  if (!camera) return;
  if (lines) lines->SetCamera(camera);
  camera->SyncAxes();
  if (!freeCameraKeys) return;
  using Input::InputHandler;
  // With several keys held the highest wins; '3' picks index 2 and needs at least three cameras.
  // The camera pointer was fetched before this, so the moves below still go to the camera of the
  // index passed in.
  for (int key = '1'; key <= '5'; ++key)
    if (InputHandler::IsKeyHeld(key) && key - '1' < GetCameraCount()) m_activeCamera = key - '1';
  if (InputHandler::IsKeyHeld('W')) camera->MoveForward(kFreeCameraStep);
  if (InputHandler::IsKeyHeld('S')) camera->MoveForward(-kFreeCameraStep);
  if (InputHandler::IsKeyHeld('A')) camera->MoveRight(-kFreeCameraStep);
  if (InputHandler::IsKeyHeld('D')) camera->MoveRight(kFreeCameraStep);
  if (InputHandler::IsKeyHeld('Q')) camera->MoveUp(kFreeCameraStep);
  if (InputHandler::IsKeyHeld('E')) camera->MoveUp(-kFreeCameraStep);
  if (InputHandler::IsKeyHeld('Z')) camera->Yaw(kFreeCameraTurn);
  if (InputHandler::IsKeyHeld('X')) camera->Yaw(-kFreeCameraTurn);
  if (InputHandler::IsKeyHeld('C')) camera->Pitch(kFreeCameraTurn);
  if (InputHandler::IsKeyHeld('V')) camera->Pitch(-kFreeCameraTurn);
  if (InputHandler::IsKeyHeld(VK_SPACE)) camera->OrthonormalizeFromForward();
}

void ViewManager::SetCameraConstants(int index, Kivo::Renderer& renderer, const Kivo::ResourceHandle& cameraBuffer,
                                     const Kivo::ResourceHandle& screenBuffer, float3* eyePosition) {
  const Camera* source = GetCamera(index);
  // The buffers and eyePosition then keep what they held.
  if (!source) return;
  // The view matrix is computed on a copy, so an upload leaves the stored camera unchanged.
  Camera camera = *source;
  if (eyePosition) *eyePosition = camera.GetPosition();
  matrix4 view;
  camera.ComputeViewMatrix(view);
  m_cameraImage[0] = view;
  m_cameraImage[1] = view;
  m_cameraImage[2] = camera.GetProjection();
  m_cameraImage[3] = camera.GetProjection();
  m_cameraImage[4] = camera.GetProjection() * view;
  // The matrix and the float2 are packed end to end, 64 + 8 = 72 bytes, so that one update carries
  // both.
  unsigned char screen[kScreenBufferBytes];
  std::memcpy(screen, &m_screenMatrix, sizeof(matrix4));
  std::memcpy(screen + sizeof(matrix4), &m_screenPad, sizeof(float2));
  renderer.UpdateResource(screenBuffer, screen, kScreenBufferBytes);
  renderer.UpdateResource(cameraBuffer, m_cameraImage, kCameraBufferBytes);
}
