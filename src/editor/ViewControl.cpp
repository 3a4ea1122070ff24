// What the mouse does in the game window while the editor is on: it turns
// and moves the active camera, and a left click selects the object under the
// cursor, which is then outlined in white.
#include <cmath>

#include "Core/engine/Engine.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "editor/GraphicsLinks.h"
#include "editor/InGameEditor.h"
#include "graphics/Camera.h"
#include "graphics/DebugLineBatch.h"
#include "platform/InputHandler.h"

namespace Editor {

namespace {

// Mouse pixels to radians when turning, and to world units when moving.
constexpr float kTurnPerPixel = 1.0f / 1000.0f;
constexpr float kMovePerPixel = 10.0f;

const float4 kSelectionColour(1.0f, 1.0f, 1.0f, 1.0f);

float3 Xyz(const float4& v) { return float3(v.x, v.y, v.z); }

// The point (in the box's frame) lies inside the box or on its surface.
bool HoldsPoint(const float4& halfExtents, const float4& point) {
  return std::fabs(point.x) <= halfExtents.x && std::fabs(point.y) <= halfExtents.y &&
         std::fabs(point.z) <= halfExtents.z;
}

}  // namespace

void InGameEditor::UpdateCamera() {
  Camera* camera = ActiveCamera();
  if (!camera) return;
  using Input::InputHandler;
  const float2 d = InputHandler::GetMouseDelta();
  if (InputHandler::IsMouseLeftHeld()) {
    camera->Yaw(d.x * kTurnPerPixel);
    camera->Pitch(d.y * kTurnPerPixel);
  }
  if (InputHandler::IsMouseRightHeld()) {
    camera->MoveRight(d.x * kMovePerPixel);
    camera->MoveUp(d.y * kMovePerPixel);
  }
  if (InputHandler::IsMouseMiddleTriggered()) camera->ResetOrientation();
}

Physics::Ray InGameEditor::ScreenToWorldRay(int x, int y) {
  Physics::Ray ray;
  const Camera* camera = ActiveCamera();
  const int2 size = ViewportSize();
  if (!camera || size.x <= 0 || size.y <= 0) return ray;
  const matrix4& projection = camera->GetProjection();
  // Before the first frame the camera has no projection yet.
  if (projection[0][0] == 0.0f || projection[1][1] == 0.0f) return ray;
  // The pixel in the projection's terms: -1..1 left to right, 1..-1 top to
  // bottom; the projection's scales turn it into a slope along the camera's
  // right and up axes at distance 1.
  const float ndcX = 2.0f * static_cast<float>(x) / static_cast<float>(size.x) - 1.0f;
  const float ndcY = 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(size.y);
  const float3 forward = Xyz(camera->GetForward());
  const float3 up = Xyz(camera->GetUp());
  const float3 right = up.Cross(forward);
  const float3 direction =
      forward + right * (ndcX / projection[0][0]) + up * (ndcY / projection[1][1]);
  ray.direction = float4(direction, 0.0f).GetNormalized();
  ray.origin = float4(camera->GetPosition(), 1.0f);
  return ray;
}

void InGameEditor::PickObject() {
  using Input::InputHandler;
  if (!InputHandler::IsMouseLeftTriggered() || !g_pEngine) return;
  const float2 p = InputHandler::GetMousePosition();
  const Physics::Ray ray = ScreenToWorldRay(static_cast<int>(p.x), static_cast<int>(p.y));
  if (ray.direction.x == 0.0f && ray.direction.y == 0.0f && ray.direction.z == 0.0f) return;
  // The nearest box along the ray is the one seen under the cursor; of
  // boxes hit at the same distance the first in space and pool order wins.
  Core::GameObject* nearest = nullptr;
  float nearestDistance = 0.0f;
  for (GameSpace* space : g_pEngine->GetGameSpaces()) {
    if (!space->Valid()) continue;
    for (int i = 0; i < space->GetObjectCount(); ++i) {
      Core::GameObject* object = space->GetObjectAt(i);
      // A dead object goes at this frame's sweep.
      if (!object || !object->Alive()) continue;
      auto* transform = object->GetComponent<Core::Transform>(EComponent::Transform);
      if (!transform) continue;
      const float4 halfExtents = *transform->GetScale() * 0.5f;
      matrix4 rotation;
      transform->GetRotationMatrix(rotation);
      Physics::Ray local;
      Physics::WorldToLocalPoint(local.origin, rotation, *transform->GetTranslation(), ray.origin);
      Physics::WorldToLocalDirection(local.direction, rotation, ray.direction);
      local.direction = local.direction.GetNormalized();
      // A box around the eye is not seen: from inside, or from on its
      // face, every face of it is turned away or edge-on and none is drawn.
      // The box test would meet it at distance 0 and hide all else (the
      // arenas' floors have their top at the height of a camera at rest).
      if (HoldsPoint(halfExtents, local.origin)) continue;
      if (Physics::IntersectRayBox(local, halfExtents) && (!nearest || local.t < nearestDistance)) {
        nearest = object;
        nearestDistance = local.t;
      }
    }
  }
  if (nearest) SelectObject(nearest);
}

void InGameEditor::DrawSelectionBox(Core::GameObject* object) {
  DebugLineBatch* lines = DebugLines();
  auto* transform = object ? object->GetComponent<Core::Transform>(EComponent::Transform) : nullptr;
  if (!lines || !transform) return;
  lines->AddBox(Xyz(*transform->GetScale()), transform, kSelectionColour);
}

}  // namespace Editor
