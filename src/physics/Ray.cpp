/*
 * Finds where a ray meets boxes, spheres and capsules, and the surface normal at such a point.
 * Each collider test carries the world ray into the owner's frame, runs the matching local-frame
 * shape test on that copy and hands back its t. NearestStaticSurface walks the collider pools of
 * the given spaces with these tests and keeps the smallest distance. RayCaster chooses a test or a
 * normal function by the collider's kind, through tables filled in its constructor. The code
 * stores nothing between casts; a component must have an owner with a Transform to be hit.
 */
#include "physics/Ray.h"

#include <cmath>

#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "physics/RigidBody.h"
#include "physics/internal/NarrowPhase.h"

namespace Physics {

namespace {

constexpr float kTolerance = 0.0001f;
constexpr float kLargest = 3.4028235e38f;

}  // namespace

// Clips the ray against the three pairs of parallel faces and keeps the t range that lies inside
// all of them. For a half extent of 1, an origin at -3 and a direction of 1, an axis gives the
// range 2 to 4. Because tMin starts at 0, a box behind the ray ends with tMax below tMin and is a
// miss, while an origin inside the box gives t = 0.
bool IntersectRayBox(Ray& ray, const float4& h) {
  float tMin = 0.0f;
  float tMax = kLargest;
  for (int i = 0; i < 3; ++i) {
    const float o = ray.origin[i];
    const float d = ray.direction[i];
    // A ray almost parallel to this pair of faces is not divided by its tiny direction component.
    // It can only hit if its origin already lies between them, and then this axis sets no limit.
    if (std::fabs(d) < kTolerance) {
      if (o < -h[i] || o > h[i]) return false;
      continue;
    }
    float t1 = (-h[i] - o) / d;
    float t2 = (h[i] - o) / d;
    // A negative direction component meets the far face first: origin 3, direction -1 and half
    // extent 1 give 4 and 2, which must be swapped before they narrow the range.
    if (t1 > t2) {
      float tmp = t1;
      t1 = t2;
      t2 = tmp;
    }
    if (t1 > tMin) tMin = t1;
    if (t2 < tMax) tMax = t2;
    if (tMin > tMax) return false;
  }
  ray.t = tMin;
  return true;
}

// Solves t*t + 2*b*t + k = 0, which has this short form only for a unit direction. With radius 1
// and the centre 5 ahead, b = -5, k = 24 and disc = 1, so t = 4.
bool IntersectRaySphereAt(Ray& ray, float radius, const float4& centre) {
  float4 m = ray.origin - centre;
  float b = m.Dot(ray.direction);
  float k = m.Dot(m) - radius * radius;
  // A positive k means the origin is outside, a positive b that the ray points away from the
  // centre.
  if (k > 0.0f && b > 0.0f) return false;
  float disc = b * b - k;
  if (disc < 0.0f) return false;
  float t = -b - std::sqrt(disc);
  // From inside the sphere the smaller root lies behind the origin, so the hit is placed at the
  // origin itself.
  ray.t = t < 0.0f ? 0.0f : t;
  return true;
}

bool IntersectRaySphere(Ray& ray, float radius) { return IntersectRaySphereAt(ray, radius, float4()); }

bool IntersectRayCylinder(Ray& ray, const Cylinder& cyl) {
  ray.t = 0.0f;
  const float4 d = cyl.top - cyl.bottom;
  const float4 m = ray.origin - cyl.bottom;
  const float4& n = ray.direction;
  const float r = cyl.radius;
  // Positions along the axis are kept multiplied by the axis length, which avoids a square root: 0
  // is the bottom plane and dd the top plane.
  float md = m.Dot(d);
  float nd = n.Dot(d);
  float dd = d.Dot(d);
  if (md < 0.0f && md + nd < 0.0f) return false;
  if (md > dd && md + nd > dd) return false;
  float nn = n.Dot(n);
  float mn = m.Dot(n);
  float a = dd * nn - nd * nd;
  float k = m.Dot(m) - r * r;
  float c = dd * k - md * md;
  // The ray runs along the axis, so the quadratic would divide by nearly zero. A positive c puts
  // the origin outside the side wall for good; otherwise the ray enters through the end plane it
  // faces, or starts inside at t = 0.
  if (std::fabs(a) < kTolerance) {
    if (c > 0.0f) return false;
    if (md < 0.0f)
      ray.t = -mn / nn;
    else if (md > dd)
      ray.t = (nd - mn) / nn;
    else
      ray.t = 0.0f;
    return true;
  }
  float b = dd * mn - nd * md;
  float disc = b * b - a * c;
  if (disc < 0.0f) return false;
  float t = (-b - std::sqrt(disc)) / a;
  if (t < 0.0f) return false;
  if (md + t * nd < 0.0f) {
    if (nd <= 0.0f) return false;
    t = -md / nd;
    if (k + 2.0f * t * (mn + t * nn) <= 0.0f) {
      ray.t = t;
      return true;
    }
    return false;
  }
  // The side wall is met above the top plane, so only the top disk can still be hit, and only by a
  // ray heading down.
  if (md + t * nd > dd) {
    if (nd >= 0.0f) return false;
    t = (dd - md) / nd;
    // Squared distance from the top centre minus the squared radius. For bottom (0,0,0), top
    // (0,2,0), radius 1, origin (2.5,4,0) and direction (-2,-2,0), the wall is met at t = 0.75 and
    // height 2.5, the top plane at t = 1 in (0.5,2,0); the sum is 0.25 - 1 = -0.75, a hit.
    if (k + dd - 2.0f * md + t * (2.0f * (mn - nd) + t * nn) <= 0.0f) {
      ray.t = t;
      return true;
    }
    return false;
  }
  ray.t = t;
  return true;
}

bool IntersectRayCapsule(Ray& ray, const Capsule& capsule) {
  Cylinder cyl{capsule.m_TopPoint, capsule.m_BottomPoint, capsule.m_fRadius};
  if (IntersectRayCylinder(ray, cyl)) return true;
  // Each sphere test writes t into the ray it is given, so the two ends need separate copies to be
  // compared.
  Ray top = ray;
  Ray bottom = ray;
  bool hitTop = IntersectRaySphereAt(top, capsule.m_fRadius, capsule.m_TopPoint);
  bool hitBottom = IntersectRaySphereAt(bottom, capsule.m_fRadius, capsule.m_BottomPoint);
  if (hitTop && hitBottom) {
    ray.t = top.t < bottom.t ? top.t : bottom.t;
    return true;
  }
  if (hitTop) {
    ray.t = top.t;
    return true;
  }
  if (hitBottom) {
    ray.t = bottom.t;
    return true;
  }
  ray.t = 0.0f;
  return false;
}

namespace {

Core::Transform* OwnerTransform(Core::GameComponent* component) {
  if (!component) return nullptr;
  Core::GameObject* owner = component->GetOwner();
  if (!owner) return nullptr;
  return static_cast<Core::Transform*>(owner->GetComponent(EComponent::Transform));
}

// The world ray in the frame of the collider's owner; false without a Transform.
bool LocalRay(const Ray& world, Core::GameComponent* collider, Ray& local, matrix4& R, float4& c) {
  Core::Transform* t = OwnerTransform(collider);
  if (!t) return false;
  t->GetRotationMatrix(R);
  c = *t->GetTranslation();
  // The origin is a point and loses the translation before it is rotated; the direction is only
  // rotated, which keeps its length.
  WorldToLocalPoint(local.origin, R, c, world.origin);
  WorldToLocalDirection(local.direction, R, world.direction);
  local.t = world.t;
  return true;
}

}  // namespace

bool RayTestBox(const Ray& ray, Core::GameComponent* collider, float& t) {
  // The kind must be checked before the static_cast below, which does no check of its own.
  if (!collider || collider->m_type != kBoxKind) return false;
  Ray local;
  matrix4 R;
  float4 c;
  if (!LocalRay(ray, collider, local, R, c)) return false;
  bool hit = IntersectRayBox(local, static_cast<BoxCollider*>(collider)->m_Box.m_HalfExtents);
  t = local.t;
  return hit;
}

bool RayTestSphere(const Ray& ray, Core::GameComponent* collider, float& t) {
  if (!collider || collider->m_type != kSphereKind) return false;
  Ray local;
  matrix4 R;
  float4 c;
  if (!LocalRay(ray, collider, local, R, c)) return false;
  bool hit = IntersectRaySphere(local, static_cast<SphereCollider*>(collider)->m_Sphere.m_fRadius);
  t = local.t;
  return hit;
}

bool RayTestCapsule(const Ray& ray, Core::GameComponent* collider, float& t) {
  if (!collider || collider->m_type != kCapsuleKind) return false;
  Ray local;
  matrix4 R;
  float4 c;
  if (!LocalRay(ray, collider, local, R, c)) return false;
  bool hit = IntersectRayCapsule(local, static_cast<CapsuleCollider*>(collider)->m_Capsule);
  t = local.t;
  return hit;
}

// Needs only the centre, so unlike the other two it reads no shape data and checks no kind.
void HitNormalSphere(RayHit& hit) {
  Core::Transform* t = OwnerTransform(hit.collider);
  if (!t) return;
  hit.normal = (hit.point - *t->GetTranslation()).GetNormalized();
}

void HitNormalCapsule(RayHit& hit) {
  Core::Transform* t = OwnerTransform(hit.collider);
  if (!t || hit.collider->m_type != kCapsuleKind) return;
  const Capsule& capsule = static_cast<CapsuleCollider*>(hit.collider)->m_Capsule;
  matrix4 R;
  t->GetRotationMatrix(R);
  float4 top, bottom;
  LocalToWorldPoint(top, R, *t->GetTranslation(), capsule.m_TopPoint);
  LocalToWorldPoint(bottom, R, *t->GetTranslation(), capsule.m_BottomPoint);
  // The nearest point of the axis segment serves both parts: beside the segment the normal is
  // square to the axis, beyond an end it points away from that end's centre.
  float4 m = ClosestPointOnSegment(bottom, top, hit.point);
  hit.normal = (hit.point - m).GetNormalized();
}

void HitNormalBox(RayHit& hit) {
  Core::Transform* t = OwnerTransform(hit.collider);
  if (!t || hit.collider->m_type != kBoxKind) return;
  const float4& h = static_cast<BoxCollider*>(hit.collider)->m_Box.m_HalfExtents;
  matrix4 R;
  t->GetRotationMatrix(R);
  const float4 c = *t->GetTranslation();
  for (int i = 0; i < 3; ++i) {
    // Column i of the rotation is the box's own axis i in world space.
    float4 a(R[0][i], R[1][i], R[2][i], 0.0f);
    float4 face = c + a * h[i];
    // Compares the point with the plane of the face, not with its edges. A point on an edge lies
    // in two planes and gets the normal of the first one tried, in the order x, y, z with the
    // positive side first.
    if (std::fabs(a.Dot(hit.point) - a.Dot(face)) < kTolerance) {
      hit.normal = a;
      return;
    }
    float4 back = -a;
    face = c - a * h[i];
    if (std::fabs(back.Dot(hit.point) - back.Dot(face)) < kTolerance) {
      hit.normal = back;
      return;
    }
  }
}

float NearestStaticSurface(const std::vector<GameSpace*>& spaces, const float4& origin, const float4& direction,
                           float reach) {
  float nearest = -1.0f;
  // Written as a negation so that a reach that is not a number is refused along with a negative
  // one.
  if (!(reach >= 0.0f)) return nearest;
  for (GameSpace* space : spaces) {
    if (!space) continue;
    for (int kind = kBoxKind; kind <= kCapsuleKind; ++kind) {
      ObjectPool* pool = space->GetComponentPool(kind);
      if (!pool || !pool->HasBlock()) continue;
      for (int i = 0; i < pool->Count(); ++i) {
        Core::GameComponent* collider = ColliderAt(*pool, kind, i);
        auto* body = Core::FindComponent<RigidBody>(collider->GetOwner(), EComponent::RigidBody);
        if (!body || !body->IsStatic() || body->IsGhost()) continue;
        // The capsule test rejects early what lies past origin + direction:
        // it gets the whole reach as its direction, and t in those units.
        const bool capsule = kind == kCapsuleKind;
        Ray ray{origin, capsule ? direction * reach : direction};
        float t = 0.0f;
        bool hit = false;
        switch (kind) {
          case kBoxKind: hit = RayTestBox(ray, collider, t); break;
          case kSphereKind: hit = RayTestSphere(ray, collider, t); break;
          default: hit = RayTestCapsule(ray, collider, t); break;
        }
        if (!hit) continue;
        if (capsule) t *= reach;
        // The box and sphere tests have no upper limit on t, so the reach is applied here. A
        // negative nearest means that nothing has been found yet.
        if (t >= 0.0f && t <= reach && (nearest < 0.0f || t < nearest)) nearest = t;
      }
    }
  }
  return nearest;
}

// A further collider kind needs an entry in both tables: without one, Cast reports a miss and
// HitNormal leaves the normal as it was.
RayCaster::RayCaster() {
  m_rayTests[kBoxKind] = &RayTestBox;
  m_rayTests[kSphereKind] = &RayTestSphere;
  m_rayTests[kCapsuleKind] = &RayTestCapsule;
  m_hitNormals[kBoxKind] = &HitNormalBox;
  m_hitNormals[kSphereKind] = &HitNormalSphere;
  m_hitNormals[kCapsuleKind] = &HitNormalCapsule;
}

bool RayCaster::Cast(const Ray& ray, Core::GameComponent* collider, float& t) const {
  if (!collider) return false;
  auto it = m_rayTests.find(collider->m_type);
  return it != m_rayTests.end() && it->second(ray, collider, t);
}

void RayCaster::HitNormal(RayHit& hit) const {
  if (!hit.collider) return;
  auto it = m_hitNormals.find(hit.collider->m_type);
  if (it != m_hitNormals.end()) it->second(hit);
}

}  // namespace Physics
