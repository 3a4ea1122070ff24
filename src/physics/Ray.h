#pragma once
// Rays, the four frame transforms between world and a shape's local frame,
// the local-frame ray tests, and the RayCaster that runs the right test for a
// collider. All tests work in the shape's frame (boxes and spheres centred
// at the origin); a world ray is brought there with the owner's Transform
// rotation and translation (scale ignored), so distances along the local ray
// equal distances along the world ray.
#include <unordered_map>
#include <vector>

#include "Base/math/Math.h"
#include "physics/Colliders.h"

class GameSpace;

namespace Core {
class GameComponent;
}

namespace Physics {

struct Ray {
  float4 origin;
  float4 direction;  // not normalised by the tests; t is in its units
  float t = 0.0f;    // distance to the hit, written by the tests
};

// R x p and R^T x p with all four components (R's last row and column are
// those of a rotation: the w of the argument passes through).
inline float4 MultiplyTransposed(const matrix4& R, const float4& v) {
  return float4(R[0][0] * v.x + R[1][0] * v.y + R[2][0] * v.z + R[3][0] * v.w,
                R[0][1] * v.x + R[1][1] * v.y + R[2][1] * v.z + R[3][1] * v.w,
                R[0][2] * v.x + R[1][2] * v.y + R[2][2] * v.z + R[3][2] * v.w,
                R[0][3] * v.x + R[1][3] * v.y + R[2][3] * v.z + R[3][3] * v.w);
}

// R^T (point - c)
inline float4 WorldToLocalPoint(float4& out, const matrix4& R, const float4& c, const float4& point) {
  out = MultiplyTransposed(R, point - c);
  return out;
}
// R point + c
inline float4 LocalToWorldPoint(float4& out, const matrix4& R, const float4& c, const float4& point) {
  out = R * point + c;
  return out;
}
// R^T direction
inline float4 WorldToLocalDirection(float4& out, const matrix4& R, const float4& direction) {
  out = MultiplyTransposed(R, direction);
  return out;
}
// R direction
inline float4 LocalToWorldDirection(float4& out, const matrix4& R, const float4& direction) {
  out = R * direction;
  return out;
}

struct Cylinder {
  float4 top;
  float4 bottom;
  float radius = 0.0f;
};

// Local-frame tests. Box and sphere leave t unchanged on a miss; cylinder and
// capsule leave it at 0.
bool IntersectRayBox(Ray& ray, const float4& halfExtents);
// Assumes a unit direction.
bool IntersectRaySphereAt(Ray& ray, float radius, const float4& centre);
bool IntersectRaySphere(Ray& ray, float radius);
// The finite cylinder with its two end disks. The early rejections treat the
// ray as the segment origin..origin + direction; the side and disk hits have
// no upper limit on t.
bool IntersectRayCylinder(Ray& ray, const Cylinder& cylinder);
// The cylinder part first; otherwise the nearer end sphere.
bool IntersectRayCapsule(Ray& ray, const Capsule& capsule);

// Collider tests: world ray, collider component, out t (also written on a
// miss). False without an owner Transform or for another collider class.
bool RayTestBox(const Ray& ray, Core::GameComponent* collider, float& t);
bool RayTestSphere(const Ray& ray, Core::GameComponent* collider, float& t);
bool RayTestCapsule(const Ray& ray, Core::GameComponent* collider, float& t);

struct RayHit {
  Core::GameComponent* collider = nullptr;
  float4 point;   // world
  float4 normal;  // world, output
};

// Surface normals at a hit; nothing is written without an owner Transform
// (nor, for a box, when the point lies on no face).
void HitNormalBox(RayHit& hit);
void HitNormalSphere(RayHit& hit);
void HitNormalCapsule(RayHit& hit);

// How far a ray from the origin along the unit direction goes before it
// meets a solid static collider (a static body that is not a ghost: the
// floors, walls, ceilings and crates of a level; shots, players, the ball
// and ghosts let it through) of the spaces, up to reach; a negative number
// when it meets none within reach. An origin inside such a collider meets
// it at 0.
float NearestStaticSurface(const std::vector<GameSpace*>& spaces, const float4& origin, const float4& direction,
                           float reach);

using RayTestFn = bool (*)(const Ray&, Core::GameComponent*, float&);
using HitNormalFn = void (*)(RayHit&);

class RayCaster {
 public:
  RayCaster();

  // The test of the collider's kind; false for a kind without one.
  bool Cast(const Ray& ray, Core::GameComponent* collider, float& t) const;
  // The normal of the hit collider's kind.
  void HitNormal(RayHit& hit) const;

 private:
  std::vector<RayHit> m_results;  // nothing fills it
  std::unordered_map<int, RayTestFn> m_rayTests;
  std::unordered_map<int, HitNormalFn> m_hitNormals;
};

}  // namespace Physics
