/*
 * Computes volumes and unit-mass inverse inertia for the three collider shapes, and blends two
 * surface materials for a contact. The collider classes pass their shape to these functions, which
 * take half extents and radii through Abs first, so volume and inertia agree on a negative size.
 * AsCollider leads from a component to that interface, while CombineMaterials writes its results
 * into a contact manifold. The functions keep no state apart from the once-only report.
 */
#include "physics/Colliders.h"

#include <cmath>

#include "Base/util/debug/ReportSink.h"
#include "physics/internal/ContactManifold.h"

namespace Physics {

namespace {

constexpr float kFourThirdsPi = 4.1887903f;
constexpr float kOneTwelfth = 0.083333336f;

// Negative sizes would give negative masses (contacts that pull bodies
// together); they count by their absolute value, reported once.
float Abs(float v) {
  if (v < 0.0f) {
    REPORT_ONCE("Negative collider size %f is used as %f", static_cast<double>(v), static_cast<double>(-v));
    return -v;
  }
  return v;
}

matrix4 Diagonal(float a, float b, float c) {
  // The last diagonal element is 0 rather than 1: this is a tensor for direction vectors, not a
  // transform.
  return matrix4(a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, 0);
}

float CapsuleHeight(const Capsule& capsule) {
  float4 d = capsule.m_BottomPoint - capsule.m_TopPoint;
  // Clears w so that only x, y and z can count towards the distance. The result is the length of
  // the segment between the end points, without the round caps.
  d.w = 0.0f;
  return d.Length();
}

}  // namespace

float4 AbsHalfExtents(const Box& box) {
  return float4(Abs(box.m_HalfExtents.x), Abs(box.m_HalfExtents.y), Abs(box.m_HalfExtents.z), 0.0f);
}

float AbsRadius(float radius) { return Abs(radius); }

float BoxVolume(const Box& box) {
  float4 h = AbsHalfExtents(box);
  return h.x * h.y * h.z;
}

float SphereVolume(const Sphere& sphere) {
  float r = AbsRadius(sphere.m_fRadius);
  return kFourThirdsPi * r * r * r;
}

float CapsuleVolume(const Capsule& capsule) {
  float r = AbsRadius(capsule.m_fRadius);
  float h = CapsuleHeight(capsule);
  // The two caps make one full sphere, and the cylinder between them adds the rest. With radius
  // 0.5 and height 1 that is about 0.524 + 0.785 = 1.309.
  return kFourThirdsPi * r * r * r + kPi * r * r * h;
}

matrix4 BoxInverseInertia(const Box& box) {
  float4 h = AbsHalfExtents(box);
  // These are squared full edge lengths, since (2h)^2 = 4h^2. Half extents of 0.5 give 1 for each,
  // and so 12 / 2 = 6 on every axis.
  float a = 4.0f * h.x * h.x;
  float b = 4.0f * h.y * h.y;
  float c = 4.0f * h.z * h.z;
  return Diagonal(12.0f / (b + c), 12.0f / (a + c), 12.0f / (a + b));
}

matrix4 SphereInverseInertia(const Sphere& sphere) {
  float r = AbsRadius(sphere.m_fRadius);
  // Inverse of 2/5 r^2 for a solid sphere: radius 0.5 gives 10. The radius must not be zero.
  float v = 2.5f / (r * r);
  return Diagonal(v, v, v);
}

matrix4 CapsuleInverseInertia(const Capsule& capsule) {
  // Axis along local y whatever the end points.
  float r = AbsRadius(capsule.m_fRadius);
  float h = CapsuleHeight(capsule);
  float side = (3.0f * r * r + h * h) * kOneTwelfth;
  float cylinderY = 0.5f * r * r;
  float offset = 0.5f * h + 0.375f * r;
  float capSide = offset * offset - (0.375f * r) * (0.375f * r);
  float capY = 0.4f * r * r;
  float sx = side + 2.0f * capSide;
  float sy = cylinderY + 2.0f * capY;
  return Diagonal(1.0f / sx, 1.0f / sy, 1.0f / sx);
}

Collider* AsCollider(Core::GameComponent* component) {
  if (!component) return nullptr;
  // Each case casts from the concrete class because Collider is a second base, so the pointer may
  // need adjusting. A type number must therefore match the component's real class.
  switch (component->m_type) {
    case 1: return static_cast<BoxCollider*>(component);
    case 2: return static_cast<SphereCollider*>(component);
    case 3: return static_cast<CapsuleCollider*>(component);
    default: return nullptr;
  }
}

float CombineValues(int mode, float x, float y) {
  // For 0.2 and 0.6 the results are 0.2 for Minimum, 0.12 for Multiply, 0.6 for Maximum and 0.4
  // for Average. An unknown mode counts as Average.
  switch (mode) {
    case Minimum: return x <= y ? x : y;
    case Multiply: return x * y;
    case Maximum: return y <= x ? x : y;
    case Average:
    default: return (x + y) * 0.5f;
  }
}

void CombineMaterials(ContactManifold& manifold, const PhysicsMaterial& first,
                      const PhysicsMaterial& second) {
  // The higher mode number of the two wins.
  int friction = first.GetFrictionCombine() > second.GetFrictionCombine()
                     ? first.GetFrictionCombine()
                     : second.GetFrictionCombine();
  int restitution = first.GetRestitutionCombine() > second.GetRestitutionCombine()
                        ? first.GetRestitutionCombine()
                        : second.GetRestitutionCombine();
  // Both friction values use the one friction mode, while restitution has its own. Minimum (1)
  // against Multiply (2) is combined by Multiply.
  manifold.m_fDynamicFriction =
      CombineValues(friction, first.GetDynamicFriction(), second.GetDynamicFriction());
  manifold.m_fStaticFriction =
      CombineValues(friction, first.GetStaticFriction(), second.GetStaticFriction());
  manifold.m_fRestitution =
      CombineValues(restitution, first.GetRestitution(), second.GetRestitution());
}

}  // namespace Physics
