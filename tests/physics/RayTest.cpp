// Local-frame ray tests, the frame transforms, the collider shapes' volume
// and inertia, and the material rules.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "physics/Colliders.h"
#include "physics/internal/ContactManifold.h"
#include "physics/Ray.h"

using namespace Physics;

namespace {

// Every expected hit has t of 0 or more, so the negative marker cannot be mistaken for a result.
Ray MakeRay(float4 o, float4 d) {
  Ray r;
  r.origin = o;
  r.direction = d;
  r.t = -7.0f;  // marks "not written"
  return r;
}

}  // namespace

// The rays are already in the shape's local frame. An origin inside gives t = 0, and a ray that
// only grazes a box face counts as a hit. A missed box or sphere leaves t at the marker, whereas
// the missed capsule row expects t to be 0.
TEST(RayTests, LocalShapes) {
  const float4 half(0.5f, 0.5f, 0.5f, 0.0f);
  const Capsule capsule;
  struct Row {
    std::string name;
    int shape;  // 0 box (half extents 0.5), 1 sphere (r 1), 2 default capsule, 3 cylinder of it
    Ray ray;
    bool hit;
    float t;
  };
  // From z = -5 the box face at -0.5 is 4.5 away. The default capsule reaches down to y = -1, so
  // the ray from y = -5 meets it at 4. The cylinder has no caps and ends at y = -0.5, which is 0.5
  // from an origin at y = -1.
  std::vector<Row> rows = {
      {"box from (0,0,-5) along z", 0, MakeRay(float4(0, 0, -5, 0), float4(0, 0, 1, 0)), true, 4.5f},
      {"box from its centre", 0, MakeRay(float4(), float4(0, 0, 1, 0)), true, 0.0f},
      {"box behind the origin", 0, MakeRay(float4(0, 0, -5, 0), float4(0, 0, -1, 0)), false, -7.0f},
      {"box grazed along a face", 0, MakeRay(float4(0.5f, 0, -5, 0), float4(0, 0, 1, 0)), true, 4.5f},
      {"box missed beside it", 0, MakeRay(float4(0.6f, 0, -5, 0), float4(0, 0, 1, 0)), false, -7.0f},
      {"box, zero direction, origin inside", 0, MakeRay(float4(0.1f, 0, 0, 0), float4()), true, 0.0f},
      {"sphere from (-3,0,0) along x", 1, MakeRay(float4(-3, 0, 0, 0), float4(1, 0, 0, 0)), true, 2.0f},
      {"sphere pointing away", 1, MakeRay(float4(-3, 0, 0, 0), float4(-1, 0, 0, 0)), false, -7.0f},
      {"sphere from inside", 1, MakeRay(float4(0.2f, 0, 0, 0), float4(1, 0, 0, 0)), true, 0.0f},
      {"sphere missed", 1, MakeRay(float4(-3, 2, 0, 0), float4(1, 0, 0, 0)), false, -7.0f},
      {"capsule along its axis from below: the bottom sphere", 2,
       MakeRay(float4(0, -5, 0, 0), float4(0, 1, 0, 0)), true, 4.0f},
      {"capsule side-on", 2, MakeRay(float4(-5, 0, 0, 0), float4(1, 0, 0, 0)), true, 4.5f},
      {"capsule missed", 2, MakeRay(float4(-5, 2, 0, 0), float4(1, 0, 0, 0)), false, 0.0f},
      {"cylinder side-on", 3, MakeRay(float4(-5, 0.2f, 0, 0), float4(1, 0, 0, 0)), true, 4.5f},
      {"cylinder end disk within the segment reach", 3, MakeRay(float4(0, -1, 0, 0), float4(0, 1, 0, 0)),
       true, 0.5f},
  };
  // The rows are not const because the intersection functions write t into the ray.
  for (Row& row : rows) {
    bool hit = false;
    switch (row.shape) {
      case 0: hit = IntersectRayBox(row.ray, half); break;
      case 1: hit = IntersectRaySphere(row.ray, 1.0f); break;
      case 2: hit = IntersectRayCapsule(row.ray, capsule); break;
      default:
        hit = IntersectRayCylinder(row.ray, Cylinder{capsule.m_TopPoint, capsule.m_BottomPoint, 0.5f});
    }
    EXPECT_EQ(hit, row.hit) << row.name;
    // Compared for misses too, which pins down what each function leaves in t when it returns
    // false.
    EXPECT_NEAR(row.ray.t, row.t, 1e-5f) << row.name;
  }
}

// Random rotations and centres go to the local frame and back, so an error in either direction
// shows as a difference from the start.
TEST(RayTests, FrameTransformsRoundTrip) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  for (int i = 0; i < 200; ++i) {
    float3 axis(u(rng), u(rng), u(rng));
    axis.Normalize();
    quaternion q(axis, u(rng));
    matrix4 R = q.ToMatrix();
    float4 c(u(rng), u(rng), u(rng), 0.0f);
    float4 p(u(rng), u(rng), u(rng), 0.0f);
    float4 local, back, dl, db;
    WorldToLocalPoint(local, R, c, p);
    LocalToWorldPoint(back, R, c, local);
    // Here p serves as a direction: no centre is passed, so only the rotation applies.
    WorldToLocalDirection(dl, R, p);
    LocalToWorldDirection(db, R, dl);
    // The fourth component is included, so w must come back as the 0 it started with.
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(back[k], p[k], 1e-4f);
      EXPECT_NEAR(db[k], p[k], 1e-4f);
    }
    // Rigid: distances are kept.
    EXPECT_NEAR(local.Length(), (p - c).Length(), 1e-3f);
  }
  // Each returns what it writes.
  matrix4 R = quaternion(float3(0, 1, 0), 1.5707964f).ToMatrix();
  float4 out;
  // A quarter turn about y takes +x to -z. The returned value must equal the written one exactly.
  float4 r = LocalToWorldDirection(out, R, float4(1, 0, 0, 0));
  EXPECT_NEAR(r.z, -1.0f, 1e-6f);
  EXPECT_EQ(r.z, out.z);
}

// The sphere of radius 0.5 has an inverse inertia of 1 / (0.4 * 0.25) = 10, and the cube of side 1
// has 12 / (1 + 1) = 6. The capsule's volume is a cylinder of 0.7854 plus a sphere of 0.5236.
TEST(ColliderShapes, VolumeAndInertiaPerUnitMass) {
  struct Row {
    std::string name;
    float volume;
    float4 inertiaDiagonal;
    float gotVolume;
    matrix4 gotInertia;
  };
  Box box;
  Sphere sphere;
  Capsule capsule;
  Box negative;
  negative.m_HalfExtents = float4(-0.5f, 0.5f, -0.5f, 0);
  Capsule flat;
  flat.m_fRadius = 0.0f;
  std::vector<Row> rows = {
      {"default box", 0.125f, float4(12.0f / 2.0f, 12.0f / 2.0f, 12.0f / 2.0f, 0), BoxVolume(box),
       BoxInverseInertia(box)},
      {"default sphere", 0.5235988f, float4(10, 10, 10, 0), SphereVolume(sphere), SphereInverseInertia(sphere)},
      {"default capsule", 1.3089970f, float4(1 / 1.0208333f, 1 / 0.325f, 1 / 1.0208333f, 0),
       CapsuleVolume(capsule), CapsuleInverseInertia(capsule)},
      {"box with negative half extents counts their size", 0.125f, float4(6, 6, 6, 0), BoxVolume(negative),
       BoxInverseInertia(negative)},
  };
  for (const Row& row : rows) {
    EXPECT_NEAR(row.gotVolume, row.volume, 1e-5f) << row.name;
    // Only the diagonal is compared, and its fourth entry is expected to be 0.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(row.gotInertia[k][k], row.inertiaDiagonal[k], 1e-3f) << row.name;
  }
  // With radius 0 both the cylinder and the sphere part vanish, so the volume is exactly 0.
  EXPECT_EQ(CapsuleVolume(flat), 0.0f);
}

TEST(ColliderShapes, CombiningRules) {
  struct Row {
    int mode;
    float x, y, result;
  };
  std::vector<Row> rows = {
      {Average, 0.2f, 0.6f, 0.4f}, {Minimum, 0.2f, 0.6f, 0.2f}, {Multiply, 0.2f, 0.6f, 0.12f},
      {Maximum, 0.2f, 0.6f, 0.6f}, {7, 0.2f, 0.6f, 0.4f},  // unknown: Average
  };
  for (const Row& row : rows) EXPECT_NEAR(CombineValues(row.mode, row.x, row.y), row.result, 1e-6f) << row.mode;
  // Average, minimum and maximum return a value combined with itself unchanged; only the product,
  // mode 2, gives 0.3 * 0.3 = 0.09.
  for (int mode = 0; mode < 4; ++mode) EXPECT_FLOAT_EQ(CombineValues(mode, 0.3f, 0.3f), mode == 2 ? 0.09f : 0.3f);
  // The higher mode of the two wins.
  ContactManifold m;
  // Maximum outranks Minimum whichever material carries it, so 0.2 and 0.6 combine to 0.6.
  CombineMaterials(m, PhysicsMaterial(0, 0.2f, 0, 1, Minimum, Average),
                   PhysicsMaterial(0, 0.6f, 0, 1, Maximum, Average));
  EXPECT_FLOAT_EQ(m.m_fDynamicFriction, 0.6f);
  // The fixed material: no friction, no bounce, density 1.
  BoxCollider collider;
  // Exact comparison fits here because the values are set constants, not computed results.
  EXPECT_EQ(collider.GetMaterial().GetDynamicFriction(), 0.0f);
  EXPECT_EQ(collider.GetMaterial().GetRestitution(), 0.0f);
  EXPECT_EQ(collider.GetMaterial().GetDensity(), 1.0f);
  // The identifier is pinned as an exact string, so any change to it, even in letter case, fails
  // here.
  EXPECT_EQ(collider.GetGuid(), "{26D8B9CA-DE8F-4976-93A8-A741F2637F0B}");
}
