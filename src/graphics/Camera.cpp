/*
 * Keeps a camera's position and axes and derives its view matrix and frustum from them. Moves and
 * turns work on the three rows, while the view reads m_forward and m_up, so a run of moves and
 * turns has to end in SyncAxes before it shows. SetLookDirection writes both sets itself but still
 * leaves the refresh to a later call. UpdateView makes the view first, because the frustum is
 * built from the projection and that view.
 */
#include "graphics/Camera.h"

#include <cmath>

namespace {

float3 Xyz(const float4& v) { return float3(v.x, v.y, v.z); }

float4 Row(const matrix4& m, int r) { return float4(m[r][0], m[r][1], m[r][2], m[r][3]); }

// A look direction this close to straight up or down leaves no right axis.
constexpr float kLeastRight = 1e-6f;

}  // namespace

void Frustum::Build(const matrix4& m, const Camera& camera) {
  const float4 r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
  planes[0] = -(r2 + r3);
  planes[1] = r2 - r3;
  planes[2] = -(r0 + r3);
  planes[3] = r0 - r3;
  planes[4] = r1 - r3;
  planes[5] = -(r1 + r3);
  ComputeCorners(camera);
}

void Frustum::ComputeCorners(const Camera& camera) {
  const float3 p = camera.GetPosition();
  const float3 f = Xyz(camera.GetForward()), u = Xyz(camera.GetUp());
  const float3 s = f.Cross(u);
  // Twice the tangent of half the angle, so multiplying by a distance gives the full height there:
  // a right angle gives 2, and at distance 3 the rectangle is 6 high. Angle and distances come
  // from the setters; SetPerspective does not store its arguments, so set both alike.
  const float t = 2.0f * std::tan(camera.GetFieldOfView() * 0.5f);
  const float aspect = camera.GetAspectRatio();
  const float hn = t * camera.GetNearPlane(), wn = hn * aspect;
  const float hf = t * camera.GetFarPlane(), wf = hf * aspect;
  const float3 cn = p + f * camera.GetNearPlane(), cf = p + f * camera.GetFarPlane();
  corners[0] = cn + u * (hn / 2) - s * (wn / 2);
  corners[1] = cn + u * (hn / 2) + s * (wn / 2);
  corners[2] = cn - u * (hn / 2) - s * (wn / 2);
  corners[3] = cn - u * (hn / 2) + s * (wn / 2);
  corners[4] = cf + u * (hf / 2) - s * (wf / 2);
  corners[5] = cf + u * (hf / 2) + s * (wf / 2);
  corners[6] = cf - u * (hf / 2) - s * (wf / 2);
  corners[7] = cf - u * (hf / 2) + s * (wf / 2);
}

Camera::Camera() {
  ResetOrientation();
  m_forward = m_rows[2];
  m_up = m_rows[1];
  UpdateView();
}

void Camera::SetPosition(const float4& position) {
  if (!IsFinite(position)) return;
  m_position = position;
  UpdateView();
}

void Camera::SetPositionNoUpdate(const float3& position) {
  if (!IsFinite(position)) return;
  m_position = float4(position, 0.0f);
}

void Camera::SetLookDirection(const float4& direction) {
  float length = 0.0f;
  const float4 forward = direction.GetNormalized(&length);
  const float4 right = float4(0, 1, 0, 0).Cross(forward);
  // The negated comparisons also turn away NaN. Nothing is stored before this test, so a refused
  // direction leaves forward, up and rows as they were.
  if (!(length > 0.0f) || !IsFinite(forward) || !(right.Length() > kLeastRight)) return;
  m_forward = forward;
  OrthonormalizeFromForward();
  // The view is made from forward and up: up follows at once, whichever
  // camera this is and whether or not it is synced this frame.
  m_up = m_rows[1];
}

// Needs a unit m_forward that is not vertical, which SetLookDirection checks first. Forward (0, 0,
// 1) gives right (1, 0, 0) and then up (0, 1, 0); up is made from right, so the order matters.
void Camera::OrthonormalizeFromForward() {
  float4 right = float4(0, 1, 0, 0).Cross(m_forward).GetNormalized();
  right.w = 0.0f;
  float4 up = m_forward.Cross(right).GetNormalized();
  up.w = 0.0f;
  m_rows[0] = right;
  m_rows[1] = up;
  m_rows[2] = m_forward;
}

void Camera::ResetOrientation() {
  m_rows[0] = float4(1, 0, 0, 0);
  m_rows[1] = float4(0, 1, 0, 0);
  m_rows[2] = float4(0, 0, 1, 0);
}

void Camera::MoveRight(float d) { m_position += m_rows[0] * d; }
void Camera::MoveUp(float d) { m_position += m_rows[1] * d; }
void Camera::MoveForward(float d) { m_position += m_rows[2] * d; }

void Camera::Pitch(float angle) { RotateAroundAxis(m_rows[1], m_rows[2], Xyz(m_rows[0]), angle); }
// Turns about the camera's own up row, not the world's, so a yaw after a pitch follows the tilted
// axis.
void Camera::Yaw(float angle) { RotateAroundAxis(m_rows[0], m_rows[2], Xyz(m_rows[1]), angle); }

void Camera::SyncAxes() {
  m_forward = m_rows[2];
  m_up = m_rows[1];
  UpdateView();
}

void Camera::UpdateView() {
  ComputeViewMatrix(m_view);
  m_frustum.Build(m_projection * m_view, *this);
}

void Camera::ComputeViewMatrix(matrix4& out) const {
  const float4 right = m_up.Cross(m_forward);
  matrix4 t;
  t.SetIdentity();
  t[0][3] = -m_position.x;
  t[1][3] = -m_position.y;
  t[2][3] = -m_position.z;
  matrix4 r;
  r.SetIdentity();
  for (int c = 0; c < 3; ++c) {
    r[0][c] = right[c];
    r[1][c] = m_up[c];
    // Forward is negated, so what lies ahead has a negative view z; the projection's -1 turns that
    // into a positive w.
    r[2][c] = -m_forward[c];
  }
  // r * t moves the world by minus the position before rotating it; the transpose then puts the
  // translation in the last row.
  out = Transpose(r * t);
}

// aspect must not be 0 and nearZ must differ from farZ, since both are divided by. With near 1 and
// far 101 both depth terms are -1.01: view z -1 gives 1.01 - 1.01 = 0, and z -101 gives 101, which
// over w = 101 is 1.
void Camera::SetPerspective(float fovY, float aspect, float nearZ, float farZ) {
  m_projection.SetIdentity();
  const float ys = static_cast<float>(1.0 / std::tan(static_cast<double>(fovY) * 0.5));
  m_projection[0][0] = ys / aspect;
  m_projection[1][1] = ys;
  m_projection[2][2] = farZ / (nearZ - farZ);
  m_projection[2][3] = -1.0f;
  m_projection[3][2] = nearZ * farZ / (nearZ - farZ);
  m_projection[3][3] = 0.0f;
  m_frustum.Build(m_projection * m_view, *this);
}

float Camera::GetAspectRatio() const { return m_height == 0.0f ? 0.0f : m_width / m_height; }
