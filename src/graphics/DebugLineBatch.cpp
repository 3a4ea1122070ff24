/*
 * Turns boxes, circles, spheres and capsules into pairs of line vertices and draws them in one
 * call. Spheres and capsules are broken down into circles, half circles and straight lines, and
 * these end in Append, the one place that writes a vertex and checks the capacity. Bind has to
 * come before Flush can draw. Flush does not reset the count, so Clear has to be called between
 * frames or the old lines are drawn again.
 */
#include "graphics/DebugLineBatch.h"

#include <cmath>

#include "Core/types/transform/Transform.h"
#include "graphics/Camera.h"

namespace {

// Circles step by pi/40 with the angle summed in float: 80 points for a full
// circle, 40 for a half.
constexpr float kCircleStep = kPi / 40.0f;

float3 Normalized(float3 v) {
  v.Normalize();
  return v;
}

// The plane basis of a circle about n: u = n x h, v = u x n.
void CircleBasis(const float3& n, float3& u, float3& v) {
  // The helper must not be parallel to n, or the cross product vanishes. For n = (0, 1, 0) it is
  // the z axis, which gives u = (1, 0, 0) and v = (0, 0, 1).
  const float3 h = (n.x != 0.0f || n.z != 0.0f) ? float3(0, 1, 0) : float3(0, 0, 1);
  u = Normalized(n.Cross(h));
  v = Normalized(u.Cross(n));
}

}  // namespace

DebugLineBatch::DebugLineBatch(uint32_t capacity)
    : m_capacity(capacity), m_vertices(capacity, LineVertex{float4(0, 0, 0, 0), float4(1, 1, 1, 1)}) {}

// The buffer is sized for the full capacity, so the upload in Flush fits however many vertices
// were added. A null renderer is stored too and makes Flush do nothing.
void DebugLineBatch::Bind(Kivo::Renderer* renderer, Camera* camera) {
  m_renderer = renderer;
  m_camera = camera;
  if (m_renderer)
    m_renderer->CreateVertexBuffer(m_vertexBuffer, Kivo::Dynamic, m_capacity * static_cast<uint32_t>(sizeof(LineVertex)),
                                   nullptr);
}

void DebugLineBatch::Flush() {
  if (!m_renderer) return;
  m_renderer->UpdateResource(m_vertexBuffer, m_vertices.data(), m_count * static_cast<uint32_t>(sizeof(LineVertex)));
  m_renderer->SetVertexBuffer(m_vertexBuffer, sizeof(LineVertex));
  m_renderer->Draw(m_count, 0);
}

void DebugLineBatch::Append(const float3& p, const float4& colour) {
  // The check is made per vertex, but shapes add vertices in pairs, so an even capacity cuts
  // between two segments and not through one.
  if (m_count >= m_capacity) return;
  m_vertices[m_count++] = LineVertex{float4(p, 1.0f), colour};
}

void DebugLineBatch::AddBox(const float3& size, const Core::Transform* transform, const float4& colour) {
  if (!transform) return;
  const float3 h = size * 0.5f;
  matrix4 rotation;
  transform->GetRotationMatrix(rotation);
  const float4& t = transform->m_position.translation;
  const float3 local[8] = {{h.x, h.y, h.z},   {h.x, h.y, -h.z},   {-h.x, h.y, h.z},   {-h.x, h.y, -h.z},
                           {h.x, -h.y, h.z},  {h.x, -h.y, -h.z},  {-h.x, -h.y, h.z},  {-h.x, -h.y, -h.z}};
  float3 c[8];
  // w is 0 so that the matrix only rotates the corner; the translation is added separately.
  for (int i = 0; i < 8; ++i) c[i] = rotation.MultiplyToFloat3(float4(local[i], 0.0f)) + float3(t.x, t.y, t.z);
  // In a corner's index bit 0 means -z, bit 1 means -x and bit 2 means -y. An edge joins two
  // indices that differ in one bit: 1 and 3 differ in bit 1, so that edge runs along x. Reordering
  // the corners breaks this table.
  const int pairs[12][2] = {{0, 1}, {1, 3}, {2, 3}, {2, 0}, {4, 5}, {5, 7}, {6, 7}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& p : pairs) {
    Append(c[p[0]], colour);
    Append(c[p[1]], colour);
  }
}

void DebugLineBatch::AddCircle(const float3& centre, const float3& normal, float radius, const float4& colour) {
  float3 u, v;
  CircleBasis(normal, u, v);
  // Two points make one segment, so the number of points must stay even; an odd number would
  // mispair the lines added afterwards. The number depends on how the float sum rounds near
  // kTwoPi, so recount after changing the step or the type of theta.
  for (float theta = 0.0f; theta <= kTwoPi; theta += kCircleStep)
    Append(centre + (v * std::cos(theta) + u * std::sin(theta)) * radius, colour);
}

void DebugLineBatch::AddHalfCircle(const float3& centre, const float3& normal, const float3& direction, float radius,
                                   const float4& colour) {
  const float3 u = Normalized(normal.Cross(direction));
  // This is the part of direction that lies in the circle's plane. The arc starts at u, passes
  // through w halfway and ends near -u: normal (0, 0, 1) with direction (0, 1, 0) runs from -x
  // over +y to +x.
  const float3 w = Normalized(u.Cross(normal));
  for (float theta = 0.0f; theta <= kPi; theta += kCircleStep)
    Append(centre + (u * std::cos(theta) + w * std::sin(theta)) * radius, colour);
}

bool DebugLineBatch::FacingOutline(const float3& centre, float radius, float3& outCentre, float& outRadius,
                                   float3& normal) const {
  if (!m_camera) return false;
  const float3 d = centre - m_camera->GetPosition();
  const float dist = d.Length();
  // From inside or on the sphere there is no outline: the square roots below
  // would be of negative numbers.
  if (!(dist > radius)) return false;
  // The length of a tangent from the camera to the sphere. At distance 5 with radius 3 it is 4, so
  // the outline's radius is 4 * 3 / 5 = 2.4 and its centre lies sqrt(9 - 5.76) = 1.8 from the
  // sphere's centre, toward the camera.
  const float e = std::sqrt(dist * dist - radius * radius);
  outRadius = e * radius / dist;
  normal = d / dist;
  const float r2 = radius * radius - outRadius * outRadius;
  // Rounding can push the difference slightly below zero, hence the clamp before the root.
  outCentre = centre - normal * std::sqrt(r2 > 0.0f ? r2 : 0.0f);
  return std::isfinite(outRadius);
}

void DebugLineBatch::AddFacingCircle(const float3& centre, float radius, const float4& colour) {
  float3 c, n;
  float r = 0.0f;
  if (FacingOutline(centre, radius, c, r, n)) AddCircle(c, n, r, colour);
}

void DebugLineBatch::AddFacingHalfCircle(const float3& centre, const float3& direction, float radius,
                                         const float4& colour) {
  float3 c, n;
  float r = 0.0f;
  if (FacingOutline(centre, radius, c, r, n)) AddHalfCircle(c, n, direction, r, colour);
}

void DebugLineBatch::AddSphere(const float3& centre, float radius, const float4& colour) {
  AddFacingCircle(centre, radius, colour);
  AddCircle(centre, float3(1, 0, 0), radius, colour);
  AddCircle(centre, float3(0, 1, 0), radius, colour);
  AddCircle(centre, float3(0, 0, 1), radius, colour);
}

// The axis points from b to a, so the cap at a bulges along it and the cap at b against it. A
// whole capsule takes up to 816 vertices: 496 for the sides and 160 for each cap.
void DebugLineBatch::AddCapsule(const float4& a, const float4& b, float radius, const float4& colour) {
  const float3 pa(a.x, a.y, a.z), pb(b.x, b.y, b.z);
  const float3 axis = Normalized(pa - pb);
  AddCapsuleSides(pa, pb, axis, radius, colour);
  AddHemisphere(pa, axis, radius, colour);
  AddHemisphere(pb, -axis, radius, colour);
}

void DebugLineBatch::AddCapsuleSides(const float3& a, const float3& b, const float3& axis, float radius,
                                     const float4& colour) {
  // The rings sit at 0, 1/6 and so on up to 5/6 of the way from a to b.
  for (int k = 0; k < 6; ++k) AddCircle(a + (b - a) * (static_cast<float>(k) / 6.0f), axis, radius, colour);
  float3 u, v;
  CircleBasis(axis, u, v);
  for (int i = 0; i < 8; ++i) {
    // An eighth of a turn is ten circle steps, and the basis is the one AddCircle uses for this
    // axis, so the side lines pass through points of the rings.
    const float theta = static_cast<float>(i) * (kPi / 4.0f);
    const float3 q = Normalized(v * std::cos(theta) + u * std::sin(theta)) * radius;
    Append(a + q, colour);
    Append(b + q, colour);
  }
}

// The three fixed arcs lie in world planes, not in planes of the capsule, and each bulges toward
// the part of axis within its plane.
void DebugLineBatch::AddHemisphere(const float3& centre, const float3& axis, float radius, const float4& colour) {
  AddFacingHalfCircle(centre, axis, radius, colour);
  AddHalfCircle(centre, float3(1, 0, 0), axis, radius, colour);
  AddHalfCircle(centre, float3(0, 1, 0), axis, radius, colour);
  AddHalfCircle(centre, float3(0, 0, 1), axis, radius, colour);
}
