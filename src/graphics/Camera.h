#pragma once
// A view into the world: position, orientation rows (right, up, forward),
// the view and projection matrices and a frustum kept current with them.
// Matrices are matrix4 stored row by row; the view and projection are laid
// out for row vectors (translation and the projection's -1 in the last row).
// The one rule: the view and frustum change only on a refresh (UpdateView,
// SetPosition, SyncAxes, SetPerspective); the move and turn operations act on
// the orientation rows alone until SyncAxes copies them over. A position or
// look direction that cannot place the camera (not a number; no direction;
// straight up or down) is ignored: the camera keeps the one it had.
#include "Base/math/Math.h"

class Camera;

// Six unnormalised planes and the eight corners of the near and far
// rectangles. Nothing in the game culls with it yet; it stays current for
// whoever does.
struct Frustum {
  // Planes from the rows r0..r3 of m: -(r2 + r3), r2 - r3, -(r0 + r3),
  // r0 - r3, r1 - r3, -(r1 + r3); then the corners.
  void Build(const matrix4& m, const Camera& camera);
  // Near four, then far four: top-left, top-right, bottom-left, bottom-right
  // as seen along forward, with the camera's stored fov taken as vertical.
  void ComputeCorners(const Camera& camera);

  float4 planes[6];
  float3 corners[8];
};

class Camera {
 public:
  // Looks along +z with up +y from the origin; zero projection.
  Camera();

  float3 GetPosition() const { return float3(m_position.x, m_position.y, m_position.z); }
  void SetPosition(const float4& position);
  // Stores (x, y, z, 0) and leaves view and frustum as they were.
  void SetPositionNoUpdate(const float3& position);
  float4 GetForward() const { return m_forward; }
  float4 GetUp() const { return m_up; }

  // Forward := dir normalised, then the rows are rebuilt from it and up
  // follows them; no refresh.
  void SetLookDirection(const float4& direction);
  // Rows from forward and world up: right = up x forward, up = forward x right.
  void OrthonormalizeFromForward();
  void ResetOrientation();
  void MoveRight(float d);
  void MoveUp(float d);
  void MoveForward(float d);
  void Pitch(float angle);
  void Yaw(float angle);
  // Forward and up := rows 2 and 1; refresh.
  void SyncAxes();

  void UpdateView();
  void ComputeViewMatrix(matrix4& out) const;
  // Depth 0 at the near plane and 1 at the far plane; then the frustum.
  void SetPerspective(float fovY, float aspect, float nearZ, float farZ);

  // Width / height; 0 while the height is 0.
  float GetAspectRatio() const;
  float GetFieldOfView() const { return m_fov; }
  float GetNearPlane() const { return m_near; }
  float GetFarPlane() const { return m_far; }
  void SetFieldOfView(float fov) { m_fov = fov; }
  void SetWidth(float width) { m_width = width; }
  void SetHeight(float height) { m_height = height; }
  void SetNearPlane(float nearZ) { m_near = nearZ; }
  void SetFarPlane(float farZ) { m_far = farZ; }

  const matrix4& GetView() const { return m_view; }
  const matrix4& GetProjection() const { return m_projection; }
  const float4& GetRow(int i) const { return m_rows[i]; }
  const Frustum& GetFrustum() const { return m_frustum; }

 private:
  matrix4 m_view;
  matrix4 m_projection;
  float4 m_position;
  float4 m_forward;
  float4 m_up;
  float4 m_rows[3];  // right, up, forward
  Frustum m_frustum;
  float m_fov = 0.0f;
  float m_width = 0.0f;
  float m_height = 0.0f;
  float m_near = 0.0f;
  float m_far = 0.0f;
};
