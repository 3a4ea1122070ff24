/*
 * Turns two collider records into a contact manifold: a normal, points with depths, and the two
 * bodies. Records come from live components or from a bare pose and shape, and both paths end in
 * FinishRecord. CollideRecords picks the test by the two kinds; most tests move one shape into the
 * other's frame, find the closest features there and carry the result back to the world. A miss
 * returns before the test writes to the manifold. Some tests name the bodies in another order than
 * the arguments, so read the normal as running from body A to body B.
 */
#include "physics/internal/NarrowPhase.h"

#include <cmath>

#include "Core/types/object/Object.h"
#include "Core/types/pool/ObjectPool.h"
#include "Core/types/transform/Transform.h"
#include "physics/Ray.h"
#include "physics/RigidBody.h"

namespace Physics {

namespace {

// Mostly compared with squared lengths, where it stands for a length of 0.01, since 0.01 * 0.01 =
// 0.0001.
constexpr float kTolerance = 0.0001f;
constexpr float kLargest = 3.4028235e38f;

float4 Xyz(const float4& v) { return float4(v.x, v.y, v.z, 0.0f); }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float4 ClampToBox(const float4& p, const float4& h) {
  // A point inside the box keeps its x, y and z, so a zero distance to the result means inside or
  // on the surface.
  return float4(Clamp(p.x, -h.x, h.x), Clamp(p.y, -h.y, h.y), Clamp(p.z, -h.z, h.z), 0.0f);
}

// Flips the normal so that it points from body A's shape to body B's.
void OrientNormal(ContactManifold& m, const float4& centreA, const float4& centreB) {
  if (m.m_Normal.Dot(centreB - centreA) < 0.0f) m.m_Normal = -m.m_Normal;
}

float4 Column(const matrix4& R, int i) { return float4(R[0][i], R[1][i], R[2][i], 0.0f); }

float4 Unit(int axis, float value) {
  float4 v;
  v[axis] = value;
  return v;
}

// The radius of a sphere round the record's centre that holds the shape in any rotation. A
// capsule's ends may lie unevenly about that centre, so the farther one counts: ends at 2 and 1
// with radius 0.5 give 2.5.
void Bound(ColliderRecord& r) {
  switch (r.kind) {
    case kBoxKind: {
      const float4& h = r.halfExtents;
      r.boundRadius = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
      break;
    }
    case kSphereKind:
      r.boundRadius = r.radius;
      break;
    case kCapsuleKind: {
      float a = r.top.Length();
      float b = r.bottom.Length();
      r.boundRadius = (a > b ? a : b) + r.radius;
      break;
    }
    default:
      r.boundRadius = 0.0f;
  }
}

}  // namespace

// Must run after the shape is filled in. It zeroes w first, so that no fourth component gets into
// the bound or later sums.
void FinishRecord(ColliderRecord& r) {
  r.centre = Xyz(r.centre);
  r.top = Xyz(r.top);
  r.bottom = Xyz(r.bottom);
  Bound(r);
}

// The pool hands out an untyped address, which has to be cast to the concrete class before it may
// become a base pointer. A kind other than box or sphere is taken as a capsule, so the caller must
// pass a real collider kind.
Core::GameComponent* ColliderAt(ObjectPool& pool, int kind, int index) {
  void* p = pool.Get(index);
  switch (kind) {
    case kBoxKind: return static_cast<BoxCollider*>(p);
    case kSphereKind: return static_cast<SphereCollider*>(p);
    default: return static_cast<CapsuleCollider*>(p);
  }
}

// Fails for null and for a component that is no collider; in the second case out has already been
// overwritten. The stored type decides the downcast, so it must match the real class. A collider
// without a Transform still gives a record, which the tests then refuse through hasTransform.
bool MakeColliderRecord(Core::GameComponent* collider, ColliderRecord& out) {
  if (!collider) return false;
  out = ColliderRecord();
  out.component = collider;
  out.kind = collider->m_type;
  out.space = collider->m_space;
  out.owner = collider->m_owner;
  switch (out.kind) {
    case kBoxKind: {
      auto* box = static_cast<BoxCollider*>(collider);
      out.halfExtents = AbsHalfExtents(box->m_Box);
      out.material = box->GetMaterial();
      break;
    }
    case kSphereKind: {
      auto* sphere = static_cast<SphereCollider*>(collider);
      out.radius = AbsRadius(sphere->m_Sphere.m_fRadius);
      out.material = sphere->GetMaterial();
      break;
    }
    case kCapsuleKind: {
      auto* capsule = static_cast<CapsuleCollider*>(collider);
      out.radius = AbsRadius(capsule->m_Capsule.m_fRadius);
      out.top = capsule->m_Capsule.m_TopPoint;
      out.bottom = capsule->m_Capsule.m_BottomPoint;
      out.material = capsule->GetMaterial();
      break;
    }
    default:
      return false;
  }
  if (Core::GameObject* owner = collider->GetOwner()) {
    out.body = static_cast<RigidBody*>(owner->GetComponent(EComponent::RigidBody));
    if (auto* t = static_cast<Core::Transform*>(owner->GetComponent(EComponent::Transform))) {
      out.hasTransform = true;
      out.centre = *t->GetTranslation();
      t->GetRotationMatrix(out.rotation);
    }
  }
  FinishRecord(out);
  return true;
}

namespace {

ColliderRecord BareRecord(int kind, const float4& centre, const quaternion& rotation,
                          RigidBody* body) {
  ColliderRecord r;
  r.kind = kind;
  r.body = body;
  r.hasTransform = true;
  r.centre = centre;
  r.rotation = rotation.ToMatrix();
  return r;
}

}  // namespace

ColliderRecord MakeBoxRecord(const float4& centre, const quaternion& rotation, const Box& box,
                             RigidBody* body) {
  ColliderRecord r = BareRecord(kBoxKind, centre, rotation, body);
  r.halfExtents = AbsHalfExtents(box);
  FinishRecord(r);
  return r;
}

ColliderRecord MakeSphereRecord(const float4& centre, const quaternion& rotation,
                                const Sphere& sphere, RigidBody* body) {
  ColliderRecord r = BareRecord(kSphereKind, centre, rotation, body);
  r.radius = AbsRadius(sphere.m_fRadius);
  FinishRecord(r);
  return r;
}

ColliderRecord MakeCapsuleRecord(const float4& centre, const quaternion& rotation,
                                 const Capsule& capsule, RigidBody* body) {
  ColliderRecord r = BareRecord(kCapsuleKind, centre, rotation, body);
  r.radius = AbsRadius(capsule.m_fRadius);
  r.top = capsule.m_TopPoint;
  r.bottom = capsule.m_BottomPoint;
  FinishRecord(r);
  return r;
}

// ---------------------------------------------------------------- helpers

float4 ClosestPointOnSegment(const float4& a, const float4& b, const float4& p) {
  float4 d = b - a;
  float dd = d.Dot(d);
  // The projection of p as a fraction of the segment; a segment of no length gives its start. For
  // a at 0, b at 4 and p at 5 on one axis, 20 / 16 = 1.25 is clamped to 1, the end b.
  float t = dd != 0.0f ? (p - a).Dot(d) / dd : 0.0f;
  // Must precede the clamp, which lets NaN through because both of its comparisons fail.
  if (std::isnan(t)) t = 0.0f;
  t = Clamp(t, 0.0f, 1.0f);
  return a + d * t;
}

// Minimises the distance between p1 + d1 * s and p2 + d2 * t with s and t held to 0..1. Segments
// no longer than 0.01 count as points, so their tiny squared lengths are not divided by.
void ClosestPointsBetweenSegments(const float4& p1, const float4& q1, const float4& p2,
                                  const float4& q2, float4& c1, float4& c2) {
  float4 d1 = q1 - p1;
  float4 d2 = q2 - p2;
  float4 r = p1 - p2;
  float a = d1.Dot(d1);
  float e = d2.Dot(d2);
  float f = d2.Dot(r);
  float s = 0.0f;
  float t = 0.0f;
  if (a <= kTolerance && e <= kTolerance) {
    c1 = p1;
    c2 = p2;
    return;
  }
  if (a <= kTolerance) {
    s = 0.0f;
    t = Clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = d1.Dot(r);
    if (e <= kTolerance) {
      t = 0.0f;
      s = Clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = d1.Dot(d2);
      float den = a * e - b * b;
      // The denominator nears zero for parallel segments, where many pairs can be equally close; s
      // then starts at p1.
      s = std::fabs(den) < kTolerance ? 0.0f : Clamp((b * f - c * e) / den, 0.0f, 1.0f);
      t = (b * s + f) / e;
      // Once t is clamped, s has to be solved again for that end. For p1 (0,0,0), q1 (4,0,0), p2
      // (1,1,0), q2 (1,3,0), t comes out as -0.5 and becomes 0, s is 4 / 16 = 0.25, and the points
      // are (1,0,0) and (1,1,0).
      if (t < 0.0f) {
        t = 0.0f;
        s = Clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = Clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

// Works in the box's frame and compares three candidate pairs: each segment end with its nearest
// box point, and the box point nearest the given centre with the segment point nearest to that. On
// a tie the earlier candidate stays.
void ClosestSegmentBoxPoints(const float4& top, const float4& bottom, const float4& centre,
                             const float4& h, float4& b, float4& delta, float4& segment,
                             float& distanceSquared) {
  const float4* candidates[3] = {&top, &bottom, &centre};
  distanceSquared = kLargest;
  for (int i = 0; i < 3; ++i) {
    float4 boxPoint = ClampToBox(*candidates[i], h);
    float4 seg = i < 2 ? *candidates[i] : ClosestPointOnSegment(top, bottom, boxPoint);
    float4 d = seg - boxPoint;
    float d2 = d.LengthSquared();
    if (i == 0 || d2 < distanceSquared) {
      distanceSquared = d2;
      b = boxPoint;
      delta = d;
      segment = seg;
    }
  }
}

// Picks the axis with the largest absolute coordinate by looking for the smallest of six signed
// values. For (1, -3, 2) that is -3, so axis 1.
int FindDeepestFaceAxis(const float4& c) {
  const float values[6] = {c.x, c.y, c.z, -c.x, -c.y, -c.z};
  float best = kLargest;
  int axis = 0;
  for (int i = 0; i < 6; ++i) {
    if (values[i] < best) {
      best = values[i];
      axis = i % 3;
    }
  }
  return axis;
}

// A centre inside a box leaves through the nearest face; the depth used is
// the distance to that face, so any other face would throw the body
// sideways through the box.
int FindNearestFaceAxis(const float4& c, const float4& h) {
  int axis = 0;
  float best = kLargest;
  for (int k = 0; k < 3; ++k) {
    float d = h[k] - std::fabs(c[k]);
    if (d < best) {
      best = d;
      axis = k;
    }
  }
  return axis;
}

namespace {

// The face vector of the nearest face of a box to an inside point.
float4 NearestFaceVector(const float4& c, const float4& h, int& axis) {
  axis = FindNearestFaceAxis(c, h);
  // A coordinate of exactly zero counts as the positive side. The axis goes back too, so that the
  // caller measures the depth to this same face.
  return Unit(axis, c[axis] < 0.0f ? -1.0f : 1.0f);
}

}  // namespace

// ---------------------------------------------------------------- tests

bool CollideSphereSphere(const ColliderRecord& a, const ColliderRecord& b, ContactManifold& m) {
  if (!a.hasTransform || !b.hasTransform) return false;
  float4 d = b.centre - a.centre;
  float s = a.radius + b.radius;
  float d2 = d.LengthSquared();
  // Spheres that just touch do not collide, and written this way a NaN distance is a miss as well.
  if (!(s * s > d2)) return false;
  float length = 0.0f;
  m.m_Normal = d.GetNormalized(&length);
  m.AddPoint(a.centre + m.m_Normal * a.radius, s - length);
  m.m_pBodyA = a.body;
  m.m_pBodyB = b.body;
  OrientNormal(m, a.centre, b.centre);
  return true;
}

bool CollideBoxSphere(const ColliderRecord& box, const ColliderRecord& sphere, ContactManifold& m) {
  if (!box.hasTransform || !sphere.hasTransform) return false;
  const float4& h = box.halfExtents;
  const float r = sphere.radius;
  float4 c;
  WorldToLocalPoint(c, box.rotation, box.centre, sphere.centre);
  float4 q = ClampToBox(c, h);
  float4 qc = q - c;
  float d2 = qc.LengthSquared();
  float depth = 0.0f;
  float4 localNormal;
  if (d2 < kTolerance && c.Dot(c) < kTolerance) {
    // The centre sits at the box centre: no face is nearer; push up.
    depth = r;
    localNormal = float4(0.0f, 1.0f, 0.0f, 0.0f);
  } else if (d2 < kTolerance) {
    int k = 0;
    localNormal = NearestFaceVector(c, h, k);
    // The way out is the distance to the face plus the full radius: half extent 1, centre at 0.8
    // and radius 0.5 give 0.2 + 0.5 = 0.7.
    depth = h[k] - std::fabs(c[k]) + r;
  } else {
    if (!(d2 < r * r)) return false;
    depth = r - std::sqrt(d2);
    localNormal = (c - q).GetNormalized();
  }
  LocalToWorldDirection(m.m_Normal, box.rotation, localNormal);
  // The normal runs from box to sphere here, so going back by the radius reaches the sphere's
  // deepest point.
  m.AddPoint(sphere.centre - m.m_Normal * r, depth);
  m.m_pBodyA = box.body;
  m.m_pBodyB = sphere.body;
  OrientNormal(m, box.centre, sphere.centre);
  return true;
}

// Treats the capsule as a segment with a radius, so in its frame this is a sphere against the
// nearest segment point. Body A is the capsule, although the sphere comes first in the arguments.
bool CollideSphereCapsule(const ColliderRecord& sphere, const ColliderRecord& capsule,
                          ContactManifold& m) {
  if (!sphere.hasTransform || !capsule.hasTransform) return false;
  float4 c;
  WorldToLocalPoint(c, capsule.rotation, capsule.centre, sphere.centre);
  float4 axisPoint = ClosestPointOnSegment(capsule.top, capsule.bottom, c);
  float4 p = c - axisPoint;
  float s = sphere.radius + capsule.radius;
  if (!(p.LengthSquared() - s * s < 0.0f)) return false;
  float length = 0.0f;
  p.Normalize(&length);
  LocalToWorldDirection(m.m_Normal, capsule.rotation, p);
  float4 point;
  LocalToWorldPoint(point, capsule.rotation, capsule.centre, axisPoint + p * capsule.radius);
  m.AddPoint(point, std::fabs(s - length));
  m.m_pBodyA = capsule.body;
  m.m_pBodyB = sphere.body;
  OrientNormal(m, capsule.centre, sphere.centre);
  return true;
}

// Brings the capsule's segment into the box's frame and handles two cases: the segment itself
// reaches the box, or only the radius does. Body A is the capsule, not the box.
bool CollideBoxCapsule(const ColliderRecord& box, const ColliderRecord& capsule, ContactManifold& m) {
  if (!box.hasTransform || !capsule.hasTransform) return false;
  const float4& h = box.halfExtents;
  const float r = capsule.radius;
  float4 topWorld, bottomWorld, top, bottom, centre;
  LocalToWorldPoint(topWorld, capsule.rotation, capsule.centre, capsule.top);
  LocalToWorldPoint(bottomWorld, capsule.rotation, capsule.centre, capsule.bottom);
  WorldToLocalPoint(top, box.rotation, box.centre, topWorld);
  WorldToLocalPoint(bottom, box.rotation, box.centre, bottomWorld);
  WorldToLocalPoint(centre, box.rotation, box.centre, capsule.centre);
  float4 b, delta, s;
  float u = 0.0f;
  ClosestSegmentBoxPoints(top, bottom, centre, h, b, delta, s, u);
  float depth = 0.0f;
  float4 localNormal;
  if (std::fabs(u) < kTolerance) {
    s = ClosestPointOnSegment(top, bottom, float4());
    // Stays at y when the segment passes through the box centre, to match the upward normal chosen
    // there; half extent 1 and radius 0.5 then give a depth of 1.5.
    int k = 1;
    if (s.LengthSquared() < kTolerance) {
      localNormal = float4(0.0f, 1.0f, 0.0f, 0.0f);
    } else {
      localNormal = NearestFaceVector(s, h, k);
    }
    // The segment point nearest the box centre can lie outside the box when
    // the segment only grazes an edge; the formula then goes below zero,
    // which the solver treats like zero anyway (no push-out below the slop).
    depth = h[k] - std::fabs(s[k]) + r;
    if (depth < 0.0f) depth = 0.0f;
  } else {
    if (!(u < r * r)) return false;
    depth = std::fabs(r - std::sqrt(u));
    localNormal = delta.GetNormalized();
  }
  LocalToWorldDirection(m.m_Normal, box.rotation, localNormal);
  float4 point;
  LocalToWorldPoint(point, box.rotation, box.centre, s);
  // Needs the normal as it is now, from box to capsule; OrientNormal below turns it round because
  // body A is the capsule.
  m.AddPoint(point - m.m_Normal * r, depth);
  m.m_pBodyA = capsule.body;
  m.m_pBodyB = box.body;
  OrientNormal(m, capsule.centre, box.centre);
  return true;
}

bool CollideCapsuleCapsule(const ColliderRecord& a, const ColliderRecord& b, ContactManifold& m) {
  if (!a.hasTransform || !b.hasTransform) return false;
  float4 world, bTop, bBottom;
  LocalToWorldPoint(world, b.rotation, b.centre, b.top);
  WorldToLocalPoint(bTop, a.rotation, a.centre, world);
  LocalToWorldPoint(world, b.rotation, b.centre, b.bottom);
  WorldToLocalPoint(bBottom, a.rotation, a.centre, world);
  float4 c1, c2;
  ClosestPointsBetweenSegments(a.top, a.bottom, bTop, bBottom, c1, c2);
  float4 d = c2 - c1;
  float reach = a.radius + b.radius;
  if (!(d.LengthSquared() - reach * reach < 0.0f)) return false;
  float4 n = d.GetNormalized();
  float4 p1 = c1 + n * a.radius;
  float4 p2 = c2 - n * b.radius;
  // The two surface points have passed each other, so their distance is the overlap: axes 1.2
  // apart with radii 1 and 0.5 give 0.3.
  float depth = (p2 - p1).Length();
  float4 w1, w2;
  LocalToWorldPoint(w1, a.rotation, a.centre, p1);
  LocalToWorldPoint(w2, a.rotation, a.centre, p2);
  m.AddPoint(w1, depth);
  m.AddPoint(w2, depth);
  LocalToWorldDirection(m.m_Normal, a.rotation, n);
  m.m_pBodyA = a.body;
  m.m_pBodyB = b.body;
  OrientNormal(m, a.centre, b.centre);
  return true;
}

// ---------------------------------------------------------------- box-box

namespace {

// Corners past the sixteenth are dropped silently. Clipping a convex polygon by a plane adds at
// most one corner, so a four-cornered face cut four times needs no more than eight.
struct Polygon {
  static constexpr int kMax = 16;
  float4 p[kMax];
  int n = 0;
  void Add(const float4& v) {
    if (n < kMax) p[n++] = v;
  }
};

// Keeps the part of the polygon with sign * coordinate(axis) <= limit.
void ClipSegmentToPlane(const float4& p0, const float4& p1, int axis, float sign, float limit,
                        Polygon& out) {
  // Handles one edge of a walk round the polygon. It emits what the edge adds up to and including
  // p1, since p0 was the end of the edge before. Points on the plane count as inside.
  float s0 = sign * p0[axis] - limit;
  float s1 = sign * p1[axis] - limit;
  bool in0 = s0 <= 0.0f;
  bool in1 = s1 <= 0.0f;
  if (in0 && in1) {
    out.Add(p1);
    return;
  }
  if (!in0 && !in1) return;
  // Only crossing edges reach here, so the denominator is not zero.
  float plane = sign * limit;
  // For sign -1 and limit 2 the plane lies at -2; an edge from -4 to 0 crosses it at t = 2 / 4 =
  // 0.5.
  float t = (plane - p0[axis]) / (p1[axis] - p0[axis]);
  bool onEdge = t >= 0.0f && t <= 1.0f;
  if (in0) {
    if (onEdge) out.Add(p0 + (p1 - p0) * t);
  } else {
    if (onEdge) out.Add(p0 + (p1 - p0) * t);
    out.Add(p1);
  }
}

// Cuts the polygon to -a..a on axis 0 and -b..b on axis 1; axis 2 is not limited, only
// interpolated at the cuts. A polygon that is cut away entirely stays empty through the remaining
// passes.
void ClipPolygonToRectangle(float a, float b, Polygon& poly) {
  const int axes[4] = {0, 0, 1, 1};
  const float signs[4] = {1.0f, -1.0f, 1.0f, -1.0f};
  const float limits[4] = {a, a, b, b};
  for (int pass = 0; pass < 4; ++pass) {
    Polygon out;
    for (int i = 0; i < poly.n; ++i)
      ClipSegmentToPlane(poly.p[i], poly.p[(i + 1) % poly.n], axes[pass], signs[pass], limits[pass],
                         out);
    poly = out;
  }
}

// Finds the face whose outward normal points most against g, by the smallest dot product. For g
// along +y and an unrotated box this is axis 1 with sign -1.
void FindIncidentFace(const float4& g, const float4 columns[3], int& axis, float& sign) {
  float best = kLargest;
  axis = 0;
  sign = 1.0f;
  for (int s = 0; s < 2; ++s) {
    float sg = s == 0 ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i) {
      float d = (columns[i] * sg).Dot(g);
      if (d < best) {
        best = d;
        axis = i;
        sign = sg;
      }
    }
  }
}

void FindSupportEdge(const float4& h, const float4& centre, const float4& direction,
                     const matrix4& R, float4& end0, float4& end1) {
  float4 l = MultiplyTransposed(R, direction);
  float4 v(l.x < 0.0f ? -h.x : h.x, l.y < 0.0f ? -h.y : h.y, l.z < 0.0f ? -h.z : h.z, 0.0f);
  // v is the corner farthest along the direction. A supporting edge lies across the direction, so
  // flipping the first axis with almost no component gives its other end: h (1, 2, 3) and l (0.6,
  // 0, 0.8) give (1, 2, 3) and (1, -2, 3). Without such an axis both ends are the same corner.
  float4 other = v;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(l[i]) < kTolerance) {
      other[i] = -other[i];
      break;
    }
  }
  LocalToWorldPoint(end0, R, centre, v);
  LocalToWorldPoint(end1, R, centre, other);
}

}  // namespace

// Separating axis test: the boxes are apart if their projections on some face normal or edge cross
// product do not overlap. Otherwise the axis with the least overlap gives the normal and decides
// how points are made: by clipping one face against another for a face axis, or from the closest
// points of two edges for an edge axis.
bool CollideBoxBox(const ColliderRecord& a, const ColliderRecord& b, ContactManifold& m) {
  if (!a.hasTransform || !b.hasTransform) return false;
  float4 colA[3], colB[3], scaledA[3], scaledB[3];
  for (int i = 0; i < 3; ++i) {
    colA[i] = Column(a.rotation, i);
    colB[i] = Column(b.rotation, i);
    scaledA[i] = colA[i] * a.halfExtents[i];
    scaledB[i] = colB[i] * b.halfExtents[i];
  }
  float4 axes[15];
  for (int i = 0; i < 3; ++i) {
    axes[i] = colA[i];
    axes[3 + i] = colB[i];
  }
  bool degenerate = false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float4 c = colA[i].Cross(colB[j]);
      axes[6 + 3 * i + j] = c;
      // Nearly parallel edges have a cross product too short to normalise. A single such pair
      // drops all nine edge axes and leaves the six face normals.
      if (c.LengthSquared() < kTolerance) degenerate = true;
    }
  int count = 6;
  if (!degenerate) {
    count = 15;
    for (int i = 6; i < 15; ++i) axes[i].Normalize();
  }
  const float4 d = b.centre - a.centre;
  float best = -kLargest;
  int chosen = 0;
  for (int i = 0; i < count; ++i) {
    const float4& L = axes[i];
    float dist = std::fabs(d.Dot(L));
    float radius = 0.0f;
    for (int k = 0; k < 3; ++k)
      radius += std::fabs(scaledA[k].Dot(L)) + std::fabs(scaledB[k].Dot(L));
    if (dist > radius) return false;
    // The overlap, negated. For cubes with half extent 1 and centres 1.5 apart on x, the x axis
    // gives 1.5 - 2 = -0.5 and y gives -2, so x wins as the larger.
    float sep = dist - radius;
    // Strict, so on a tie the earlier axis stays and a face axis is preferred to an edge axis.
    if (sep > best) {
      best = sep;
      chosen = i;
    }
  }
  m.m_Normal = axes[chosen];
  m.m_pBodyA = a.body;
  m.m_pBodyB = b.body;

  if (chosen < 6) {
    const bool refIsA = chosen < 3;
    const ColliderRecord& ref = refIsA ? a : b;
    const ColliderRecord& inc = refIsA ? b : a;
    const float4* refCols = refIsA ? colA : colB;
    const float4* incCols = refIsA ? colB : colA;
    const float4* incScaled = refIsA ? scaledB : scaledA;
    const int k = chosen % 3;
    float4 g = m.m_Normal;
    // g points out of the reference box towards the other one. m_Normal cannot stand in for it, as
    // that ends up pointing from a to b even when b is the reference.
    if (g.Dot(inc.centre - ref.centre) < 0.0f) g = -g;

    int j = 0;
    float sign = 1.0f;
    FindIncidentFace(g, incCols, j, sign);
    const float4& fa = incScaled[j];
    const float4& fu = incScaled[(j + 1) % 3];
    const float4& fw = incScaled[(j + 2) % 3];
    const float4 base = inc.centre + fa * sign;
    // Listed in order round the face: the clipper joins each corner to the next, so a crossed
    // order would cut the wrong shape.
    float4 corners[4] = {base + fu * sign + fw, base + fu * sign - fw, base - fu * sign - fw,
                         base - fu * sign + fw};

    const int k1 = (k + 1) % 3;
    const int k2 = (k + 2) % 3;
    // Axes 0 and 1 run along the reference face and axis 2 along its normal, which turns the
    // face's sides into plain limits on two coordinates.
    const matrix4 frame(refCols[k1], refCols[k2], g, float4(0.0f, 0.0f, 0.0f, 1.0f));
    Polygon poly;
    for (const float4& c : corners) {
      float4 local;
      WorldToLocalPoint(local, frame, ref.centre, c);
      poly.Add(local);
    }
    ClipPolygonToRectangle(ref.halfExtents[k1], ref.halfExtents[k2], poly);

    const float4 face = ref.centre + g * ref.halfExtents[k];
    for (int i = 0; i < poly.n; ++i) {
      float4 p;
      LocalToWorldPoint(p, frame, ref.centre, poly.p[i]);
      float s = (p - face).Dot(g);
      // Only points behind the reference face count. For the two cubes 1.5 apart, the face is at 1
      // and the other cube's at 0.5, so s is -0.5 and the depth 0.5. Boxes that only touch can
      // return true without a point.
      if (s < 0.0f) m.AddPoint(p, std::fabs(s));
    }
    OrientNormal(m, a.centre, b.centre);
    return true;
  }

  // Must come before the edge searches: A's edge is sought along the normal and B's against it, so
  // a wrong sign would pick the far edges.
  OrientNormal(m, a.centre, b.centre);
  float4 a0, a1, b0, b1, c1, c2;
  FindSupportEdge(a.halfExtents, a.centre, m.m_Normal, a.rotation, a0, a1);
  FindSupportEdge(b.halfExtents, b.centre, -m.m_Normal, b.rotation, b0, b1);
  ClosestPointsBetweenSegments(a0, a1, b0, b1, c1, c2);
  float depth = (c2 - c1).Length();
  m.AddPoint(c1, depth);
  m.AddPoint(c2, depth);
  OrientNormal(m, a.centre, b.centre);
  return true;
}

// The swapped forms only reorder the arguments, so the body order in the manifold is that of the
// test they call.
bool CollideSphereBox(const ColliderRecord& sphere, const ColliderRecord& box, ContactManifold& m) {
  return CollideBoxSphere(box, sphere, m);
}

bool CollideCapsuleBox(const ColliderRecord& capsule, const ColliderRecord& box, ContactManifold& m) {
  return CollideBoxCapsule(box, capsule, m);
}

bool CollideCapsuleSphere(const ColliderRecord& capsule, const ColliderRecord& sphere,
                          ContactManifold& m) {
  return CollideSphereCapsule(sphere, capsule, m);
}

namespace {

// Rows: first collider's kind; columns: second's (box, sphere, capsule).
const ShapePairTest kPairTests[3][3] = {
    {&CollideBoxBox, &CollideBoxSphere, &CollideBoxCapsule},
    {&CollideSphereBox, &CollideSphereSphere, &CollideSphereCapsule},
    {&CollideCapsuleBox, &CollideCapsuleSphere, &CollideCapsuleCapsule},
};

}  // namespace

ShapePairTest GetShapePairTest(int firstKind, int secondKind) {
  // Kinds count from 1 and the table from 0: kinds 1 and 3 lead to row 0, column 2, box against
  // capsule.
  if (firstKind < 1 || firstKind > 3 || secondKind < 1 || secondKind > 3) return nullptr;
  return kPairTests[firstKind - 1][secondKind - 1];
}

bool CollideRecords(const ColliderRecord& first, const ColliderRecord& second,
                    ContactManifold& out) {
  ShapePairTest test = GetShapePairTest(first.kind, second.kind);
  if (!test) return false;
  // The tests add points to what the manifold already holds, so it has to start empty.
  out = ContactManifold();
  if (!test(first, second, out)) return false;
  CombineMaterials(out, first.material, second.material);
  return true;
}

}  // namespace Physics
