#pragma once
// The narrow phase: for one collider pair, decide whether the shapes touch
// and describe the contact in a ContactManifold. Every test works on a
// ColliderRecord, the per-step snapshot of one collider: its owner, body,
// world centre and rotation, and its shape with sizes made absolute.
// Positions are read as (x, y, z, 0) so a stray w in content cannot skew
// lengths.
#include "Base/math/Math.h"
#include "Core/types/handle/Handle.h"
#include "physics/Colliders.h"
#include "physics/internal/ContactManifold.h"

class GameSpace;
class ObjectPool;

namespace Core {
class GameComponent;
}

namespace Physics {

class RigidBody;

enum ColliderKind { kBoxKind = 1, kSphereKind = 2, kCapsuleKind = 3 };

// The collider component at a pool index of kind 1-3.
Core::GameComponent* ColliderAt(ObjectPool& pool, int kind, int index);

struct ColliderRecord {
  Core::GameComponent* component = nullptr;
  int kind = 0;
  GameSpace* space = nullptr;
  Handle owner;
  RigidBody* body = nullptr;  // null when the owner has none
  bool hasTransform = false;  // without one the collider touches nothing
  float4 centre;              // w = 0
  matrix4 rotation;
  float4 halfExtents;         // box
  float radius = 0.0f;        // sphere, capsule
  float4 top, bottom;         // capsule, local, w = 0
  float boundRadius = 0.0f;   // a sphere about the centre holding the shape
  PhysicsMaterial material;
};

// Snapshot of a collider component of kind 1-3 (false for anything else).
// An owner that does not resolve leaves the record without a Transform.
bool MakeColliderRecord(Core::GameComponent* collider, ColliderRecord& out);
// Records from a bare pose and shape (no component).
ColliderRecord MakeBoxRecord(const float4& centre, const quaternion& rotation, const Box& box,
                             RigidBody* body = nullptr);
ColliderRecord MakeSphereRecord(const float4& centre, const quaternion& rotation,
                                const Sphere& sphere, RigidBody* body = nullptr);
ColliderRecord MakeCapsuleRecord(const float4& centre, const quaternion& rotation,
                                 const Capsule& capsule, RigidBody* body = nullptr);
// Fills the derived fields (absolute sizes, bound radius) from the shape.
void FinishRecord(ColliderRecord& record);

// False only when the two shapes certainly do not touch (their bounding
// spheres are apart by more than a margin); never false for a pair the exact
// test accepts.
inline bool MayTouch(const ColliderRecord& a, const ColliderRecord& b) {
  float4 d = b.centre - a.centre;
  float reach = a.boundRadius + b.boundRadius;
  reach += 1e-3f + reach * 1e-3f;
  return d.x * d.x + d.y * d.y + d.z * d.z <= reach * reach;
}

using ShapePairTest = bool (*)(const ColliderRecord& first, const ColliderRecord& second,
                               ContactManifold& manifold);

bool CollideBoxBox(const ColliderRecord& a, const ColliderRecord& b, ContactManifold& m);
bool CollideBoxSphere(const ColliderRecord& box, const ColliderRecord& sphere, ContactManifold& m);
bool CollideBoxCapsule(const ColliderRecord& box, const ColliderRecord& capsule, ContactManifold& m);
bool CollideSphereBox(const ColliderRecord& sphere, const ColliderRecord& box, ContactManifold& m);
bool CollideSphereSphere(const ColliderRecord& a, const ColliderRecord& b, ContactManifold& m);
bool CollideSphereCapsule(const ColliderRecord& sphere, const ColliderRecord& capsule,
                          ContactManifold& m);
bool CollideCapsuleBox(const ColliderRecord& capsule, const ColliderRecord& box, ContactManifold& m);
bool CollideCapsuleSphere(const ColliderRecord& capsule, const ColliderRecord& sphere,
                          ContactManifold& m);
bool CollideCapsuleCapsule(const ColliderRecord& a, const ColliderRecord& b, ContactManifold& m);

// The test for (first kind, second kind), kinds 1-3; null otherwise.
ShapePairTest GetShapePairTest(int firstKind, int secondKind);

// Runs the pair's test on an empty manifold and, on contact, combines the
// materials (first collider's first). False when they do not touch.
bool CollideRecords(const ColliderRecord& first, const ColliderRecord& second,
                    ContactManifold& out);

// Geometric helpers.
float4 ClosestPointOnSegment(const float4& a, const float4& b, const float4& p);
void ClosestPointsBetweenSegments(const float4& p1, const float4& q1, const float4& p2,
                                  const float4& q2, float4& c1, float4& c2);
// Of the top, the bottom and the segment point nearest the box point closest
// to the centre: the box point b, delta = segment point - b, the segment
// point and the squared distance, for the nearest of the three.
void ClosestSegmentBoxPoints(const float4& top, const float4& bottom, const float4& centre,
                             const float4& h, float4& b, float4& delta, float4& segment,
                             float& distanceSquared);
// The face of a box nearest to a point inside it: the axis with the smallest
// h[k] - |c[k]|, ties x, y, z.
int FindNearestFaceAxis(const float4& c, const float4& h);
int FindDeepestFaceAxis(const float4& c);

}  // namespace Physics
