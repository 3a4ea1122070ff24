// The narrow phase, pair type by pair type: contact or not, which body is
// first, the normal (from the first body to the second), depths and points.
// Then a sweep over random poses of all nine pairs checking what every
// manifold must satisfy.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "physics/internal/NarrowPhase.h"
#include "physics/RigidBody.h"

using namespace Physics;

namespace {

// A quarter turn in radians, so kPi2 / 2 below is 45 degrees and kPi2 / 3 is 30 degrees.
constexpr float kPi2 = 1.5707964f;

// The axis is handed on unchanged; the callers here pass unit coordinate axes.
quaternion About(float x, float y, float z, float angle) {
  return quaternion(float3(x, y, z), angle);
}

Box MakeBox(float x, float y, float z) {
  Box b;
  b.m_HalfExtents = float4(x, y, z, 0.0f);
  return b;
}

Sphere MakeSphere(float r) {
  Sphere s;
  s.m_fRadius = r;
  return s;
}

// Two distinct bodies tag which record a manifold names first.
struct Tags {
  // The tests compare only the addresses of these two bodies, so they must stay in place while a
  // table runs.
  RigidBody first;
  RigidBody second;
};

// One row of a pair table. The number of values in the braces picks the constructor: four values
// describe a miss and leave the expected manifold at its defaults, which RunCases never reads
// because it stops after the touch check. A row that touches must give the normal, the point count
// and the depth as well.
struct Case {
  // A pair that does not touch.
  Case(std::string n, ColliderRecord a, ColliderRecord b, bool t)
      : name(std::move(n)), first(a), second(b), touches(t) {}
  // A pair that touches: which record's body is A, the normal, the point
  // count and the depth of every point (-1: not checked), and optionally
  // the first point.
  Case(std::string n, ColliderRecord a, ColliderRecord b, bool t, int bodyA, float4 nrm, int pts,
       float d, float4 p0 = float4(), bool check = false)
      : name(std::move(n)), first(a), second(b), touches(t), bodyAIs(bodyA), normal(nrm), points(pts),
        depth(d), point0(p0), checkPoint0(check) {}

  std::string name;
  ColliderRecord first;
  ColliderRecord second;
  bool touches;
  int bodyAIs = 1;  // 1 first record's body, 2 second's
  float4 normal;
  // Negative skips the comparison, while 0 is a real expectation: the boxes with exactly touching
  // faces report contact with no points.
  int points = -1;
  // Zero is compared too, as for the capsules with crossing axes; only a negative depth is
  // skipped.
  float depth = -1.0f;
  float4 point0;
  // A separate flag is needed because the default point0 is the origin, which is also a valid
  // contact point.
  bool checkPoint0 = false;
};

// The w component is compared as well, so a normal or point that picks up a stray w fails here.
void ExpectNear4(const float4& a, const float4& b, float tol, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
  EXPECT_NEAR(a.w, b.w, tol) << what;
}

// Runs a table row by row through CollideRecords. The rows are built without bodies, so the tags
// are filled in here, which is why the table is not const.
void RunCases(std::vector<Case>& cases, Tags& tags) {
  for (Case& c : cases) {
    c.first.body = &tags.first;
    c.second.body = &tags.second;
    // A fresh manifold for each row keeps points of an earlier row from being taken for results of
    // this one.
    ContactManifold m;
    bool hit = CollideRecords(c.first, c.second, m);
    // This check is fatal because the manifold cannot be judged when the touch result is wrong. It
    // returns from RunCases, so the later rows of the same table are not run.
    ASSERT_EQ(hit, c.touches) << c.name;
    if (!hit) continue;
    // With bodyAIs 2 the pair is expected swapped. For a sphere listed before a box, body A is the
    // second tag and body B the first.
    EXPECT_EQ(m.m_pBodyA, c.bodyAIs == 1 ? &tags.first : &tags.second) << c.name;
    EXPECT_EQ(m.m_pBodyB, c.bodyAIs == 1 ? &tags.second : &tags.first) << c.name;
    ExpectNear4(m.m_Normal, c.normal, 1e-4f, c.name + " normal");
    if (c.points >= 0) {
      EXPECT_EQ(m.PointCount(), c.points) << c.name;
    }
    if (c.depth >= 0.0f) {
      // All points share one expected depth. A manifold without points passes this loop unchecked,
      // so the count above has to catch that.
      for (int i = 0; i < m.PointCount(); ++i) {
        EXPECT_NEAR(m.m_Penetrations[i], c.depth, 1e-4f) << c.name;
      }
    }
    // The count guard avoids reading slot 0 of a manifold that has no points.
    if (c.checkPoint0 && m.PointCount() > 0) {
      ExpectNear4(m.m_ContactPoints[0], c.point0, 1e-4f, c.name + " point");
    }
  }
}

const quaternion kIdentity;
const float4 kUp(0, 1, 0, 0);
const float4 kDown(0, -1, 0, 0);
// The normal expected when two centres or axes coincide and no direction can be derived from them.
const float4 kZero;

}  // namespace

TEST(NarrowPhase, SphereSphere) {
  Tags tags;
  // The stray w row would fail if w counted: the distance would be sqrt(0.81 + 1), about 1.35,
  // which is more than the radius sum of 1.
  std::vector<Case> cases = {
      {"0.9 apart", MakeSphereRecord(float4(0, 0, 0, 0), kIdentity, Sphere()),
       MakeSphereRecord(float4(0.9f, 0, 0, 0), kIdentity, Sphere()), true, 1, float4(1, 0, 0, 0), 1,
       0.1f, float4(0.5f, 0, 0, 0), true},
      {"exactly touching", MakeSphereRecord(float4(), kIdentity, Sphere()),
       MakeSphereRecord(float4(1, 0, 0, 0), kIdentity, Sphere()), false},
      {"coincident centres: zero normal, depth of the radius sum",
       MakeSphereRecord(float4(2, 3, 4, 0), kIdentity, Sphere()),
       MakeSphereRecord(float4(2, 3, 4, 0), kIdentity, Sphere()), true, 1, kZero, 1, 1.0f},
      {"a stray w in a position is not a distance",
       MakeSphereRecord(float4(0, 0, 0, 1), kIdentity, Sphere()),
       MakeSphereRecord(float4(0.9f, 0, 0, 0), kIdentity, Sphere()), true, 1, float4(1, 0, 0, 0), 1,
       0.1f},
      {"negative radius counts by its size", MakeSphereRecord(float4(), kIdentity, MakeSphere(-0.5f)),
       MakeSphereRecord(float4(0, 0.9f, 0, 0), kIdentity, Sphere()), true, 1, kUp, 1, 0.1f},
  };
  RunCases(cases, tags);
}

// The expected normal follows the order of the arguments here: a box above the floor gives down
// when it is listed first and up when it is listed second. Unlike spheres, boxes whose faces
// exactly touch still count as a contact, but with no points.
TEST(NarrowPhase, BoxBox) {
  Tags tags;
  // The top face lies at y = 0.5. A default box centred at 0.95 has its bottom at 0.45, which
  // gives the depth of 0.05.
  const Box floor = MakeBox(10, 0.5f, 10);
  // A cube turned by 45 degrees reaches 0.7071 below its centre, so the row on its edge places the
  // centre at 0.5 + 0.7071 - 0.05. The crossed edges add two such reaches, 1.4142 - 0.05. In the
  // edge to edge row x and y overlap equally by 0.1, and the x axis is expected.
  std::vector<Case> cases = {
      {"default box sunk 0.05 into a floor: 4 points", MakeBoxRecord(float4(0, 0.95f, 0, 0), kIdentity, Box()),
       MakeBoxRecord(float4(), kIdentity, floor), true, 1, kDown, 4, 0.05f},
      {"floor first: normal still from first to second", MakeBoxRecord(float4(), kIdentity, floor),
       MakeBoxRecord(float4(3, 0.95f, -2, 0), kIdentity, Box()), true, 1, kUp, 4, 0.05f},
      {"exactly touching faces: contact without points",
       MakeBoxRecord(float4(0, 1.0f, 0, 0), kIdentity, Box()), MakeBoxRecord(float4(), kIdentity, floor),
       true, 1, kDown, 0, -1.0f},
      {"apart", MakeBoxRecord(float4(0, 1.01f, 0, 0), kIdentity, Box()),
       MakeBoxRecord(float4(), kIdentity, floor), false},
      {"axis-aligned boxes edge to edge: face axes only",
       MakeBoxRecord(float4(0.9f, 0.9f, 0, 0), kIdentity, Box()), MakeBoxRecord(float4(), kIdentity, Box()),
       true, 1, float4(-1, 0, 0, 0), -1, -1.0f},
      {"box on its edge (one parallel edge pair): face case, 2 points",
       MakeBoxRecord(float4(0, 0.5f + 0.70710678f - 0.05f, 0, 0), About(0, 0, 1, kPi2 / 2), Box()),
       MakeBoxRecord(float4(), kIdentity, floor), true, 1, kDown, 2, 0.05f},
      {"crossed edges: edge case, 2 points",
       MakeBoxRecord(float4(0, 1.41421356f - 0.05f, 0, 0), About(0, 0, 1, kPi2 / 2), Box()),
       MakeBoxRecord(float4(), About(1, 0, 0, kPi2 / 2), Box()), true, 1, kDown, 2, 0.05f},
  };
  RunCases(cases, tags);
}

// The box is body A in either argument order, so the normal points from box to sphere. For a
// centre outside the box the depth is the radius minus the distance to the nearest box point; for
// a centre inside it is the radius plus the distance to the chosen face.
TEST(NarrowPhase, BoxSphere) {
  Tags tags;
  const Box floor = MakeBox(10, 0.5f, 10);
  const quaternion tilted = About(0, 0, 1, kPi2 / 3);
  // Turns the box's local y axis into the world, which gives the expected normal for a sphere
  // sitting at the centre of the tilted box.
  const matrix4 R = tilted.ToMatrix();
  // Past the corner, (0.8, 0.8) is nearest to (0.5, 0.5), a distance of 0.4243, so the depth is
  // 0.5 - 0.4243. Inside the floor at (5, 0.3), the top face is 0.2 away and the side face 5, so
  // the exit is upwards with a depth of 0.2 + 0.5 = 0.7. The resting sphere's point, at y = 0.45,
  // is the sphere's lowest point and not the floor's top.
  std::vector<Case> cases = {
      {"sphere on a floor", MakeBoxRecord(float4(), kIdentity, floor),
       MakeSphereRecord(float4(0, 0.95f, 0, 0), kIdentity, Sphere()), true, 1, kUp, 1, 0.05f,
       float4(0, 0.45f, 0, 0), true},
      {"sphere first (reverse entry): the box is body A, normal box to sphere",
       MakeSphereRecord(float4(1, 0.95f, 1, 0), kIdentity, Sphere()), MakeBoxRecord(float4(), kIdentity, floor),
       true, 2, kUp, 1, 0.05f},
      {"sphere centre at the box centre: the box's local y, depth r",
       MakeBoxRecord(float4(1, 2, 3, 0), tilted, Box()), MakeSphereRecord(float4(1, 2, 3, 0), kIdentity, Sphere()),
       true, 1, R * kUp, 1, 0.5f},
      {"just apart", MakeBoxRecord(float4(), kIdentity, floor),
       MakeSphereRecord(float4(0, 1.0f, 0, 0), kIdentity, Sphere()), false},
      {"past a corner, along the diagonal", MakeBoxRecord(float4(), kIdentity, Box()),
       MakeSphereRecord(float4(0.8f, 0.8f, 0, 0), kIdentity, Sphere()), true, 1,
       float4(0.70710678f, 0.70710678f, 0, 0), 1, 0.5f - 0.42426407f},
      {"a thin plate does not touch a sphere far above its centre",
       MakeBoxRecord(float4(), kIdentity, MakeBox(5, 0.001f, 5)),
       MakeSphereRecord(float4(0, 5, 0, 0), kIdentity, Sphere()), false},
      {"a tiny box does not touch a far sphere", MakeBoxRecord(float4(), kIdentity, MakeBox(0.001f, 0.001f, 0.001f)),
       MakeSphereRecord(float4(3, -2, 1, 0), kIdentity, Sphere()), false},
      {"centre inside a wide floor leaves through the nearest face (up)",
       MakeBoxRecord(float4(), kIdentity, floor), MakeSphereRecord(float4(5, 0.3f, 0, 0), kIdentity, Sphere()),
       true, 1, kUp, 1, 0.7f},
      {"centre inside below the middle leaves downwards", MakeBoxRecord(float4(), kIdentity, floor),
       MakeSphereRecord(float4(-5, -0.3f, 2, 0), kIdentity, Sphere()), true, 1, kDown, 1, 0.7f},
      {"inside a cube: the face of the largest coordinate",
       MakeBoxRecord(float4(), kIdentity, Box()), MakeSphereRecord(float4(0.1f, 0, -0.3f, 0), kIdentity, Sphere()),
       true, 1, float4(0, 0, -1, 0), 1, 0.7f},
  };
  RunCases(cases, tags);
}

// The capsule is body A whichever record comes first, so a capsule above a box gives a downward
// normal.
TEST(NarrowPhase, BoxCapsule) {
  Tags tags;
  const Box slab = MakeBox(2, 0.5f, 2);
  const Box floor = MakeBox(10, 0.5f, 10);
  // A quarter turn about z lays the capsule's y axis along x. Centred at y = 0.95 with radius 0.5,
  // it reaches down to 0.45, which is 0.05 into the slab.
  const quaternion lying = About(0, 0, 1, kPi2);
  // The row far from the origin shifts the same geometry by 1000 in x and z, so a result that
  // depends on absolute position shows up. In the two rows with the segment inside the box, the
  // depth is the half height 0.5 plus the radius 0.5.
  std::vector<Case> cases = {
      {"capsule lying across a box", MakeBoxRecord(float4(), kIdentity, slab),
       MakeCapsuleRecord(float4(0, 0.95f, 0, 0), lying, Capsule()), true, 2, kDown, 1, 0.05f},
      {"the same far from the origin", MakeBoxRecord(float4(1000, 0, 1000, 0), kIdentity, slab),
       MakeCapsuleRecord(float4(1000, 0.95f, 1000, 0), lying, Capsule()), true, 2, kDown, 1, 0.05f},
      {"capsule first (reverse entry)", MakeCapsuleRecord(float4(0, 0.95f, 0, 0), lying, Capsule()),
       MakeBoxRecord(float4(), kIdentity, slab), true, 1, kDown, 1, 0.05f},
      {"apart", MakeBoxRecord(float4(), kIdentity, slab),
       MakeCapsuleRecord(float4(0, 1.01f, 0, 0), lying, Capsule()), false},
      {"segment through the box centre: up, depth h + r", MakeBoxRecord(float4(), kIdentity, floor),
       MakeCapsuleRecord(float4(0, 0.2f, 0, 0), kIdentity, Capsule()), true, 2, kDown, 1, 1.0f},
      {"segment inside a wide floor off centre: nearest face (y)",
       MakeBoxRecord(float4(), kIdentity, floor), MakeCapsuleRecord(float4(5, 0.2f, 0, 0), kIdentity, Capsule()),
       true, 2, kDown, 1, 1.0f},
  };
  RunCases(cases, tags);
}

// The capsule is body A in either order. Its default segment ends at y = 0.5, so a sphere at y =
// 1.4 above the cap is 0.9 from that end and overlaps by 0.1. Beside the axis, the point at x =
// 0.5 is on the capsule's surface, not the sphere's.
TEST(NarrowPhase, SphereCapsule) {
  Tags tags;
  std::vector<Case> cases = {
      {"beside the axis", MakeSphereRecord(float4(0.9f, 0, 0, 0), kIdentity, Sphere()),
       MakeCapsuleRecord(float4(), kIdentity, Capsule()), true, 2, float4(1, 0, 0, 0), 1, 0.1f,
       float4(0.5f, 0, 0, 0), true},
      {"exactly touching", MakeSphereRecord(float4(1, 0, 0, 0), kIdentity, Sphere()),
       MakeCapsuleRecord(float4(), kIdentity, Capsule()), false},
      {"above the top cap", MakeCapsuleRecord(float4(), kIdentity, Capsule()),
       MakeSphereRecord(float4(0, 1.4f, 0, 0), kIdentity, Sphere()), true, 1, kUp, 1, 0.1f},
      {"centre on the axis: zero normal", MakeSphereRecord(float4(0, 0, 0, 0), kIdentity, Sphere()),
       MakeCapsuleRecord(float4(), kIdentity, Capsule()), true, 2, kZero, 1, 1.0f},
  };
  RunCases(cases, tags);
}

// Capsules keep the order of the arguments, and each touching row expects two points, even where
// the axes cross.
TEST(NarrowPhase, CapsuleCapsule) {
  Tags tags;
  // A turn about z lays the segment along x and a turn about x lays it along z, so the two cross
  // at a right angle.
  const quaternion lyingX = About(0, 0, 1, kPi2);
  const quaternion lyingZ = About(1, 0, 0, kPi2);
  std::vector<Case> cases = {
      {"parallel, 0.9 apart: two points", MakeCapsuleRecord(float4(), kIdentity, Capsule()),
       MakeCapsuleRecord(float4(0.9f, 0, 0, 0), kIdentity, Capsule()), true, 1, float4(1, 0, 0, 0), 2, 0.1f},
      {"apart", MakeCapsuleRecord(float4(), kIdentity, Capsule()),
       MakeCapsuleRecord(float4(1.0f, 0, 0, 0), kIdentity, Capsule()), false},
      {"crossed, one above the other", MakeCapsuleRecord(float4(0, 0.9f, 0, 0), lyingX, Capsule()),
       MakeCapsuleRecord(float4(), lyingZ, Capsule()), true, 1, kDown, 2, 0.1f},
      {"crossing axes: zero normal, and the depth is the points' distance (0)",
       MakeCapsuleRecord(float4(), lyingX, Capsule()), MakeCapsuleRecord(float4(), lyingZ, Capsule()), true,
       1, kZero, 2, 0.0f},
  };
  RunCases(cases, tags);
}

// These edge rules decide which of several equally good answers is returned, and the manifolds
// depend on them. They are checked with exact equality because the expected values are input
// coordinates or indices.
TEST(NarrowPhase, HelpersFollowTheirEdgeRules) {
  // A zero-length segment gives its start.
  float4 p = ClosestPointOnSegment(float4(1, 1, 1, 0), float4(1, 1, 1, 0), float4(5, 5, 5, 0));
  EXPECT_EQ(p.x, 1.0f);
  // Clamped to the ends.
  p = ClosestPointOnSegment(float4(0, 0, 0, 0), float4(1, 0, 0, 0), float4(3, 1, 0, 0));
  // The point (3, 1, 0) projects to parameter 3 on a segment of parameter 0 to 1, so the end at x
  // = 1 is returned.
  EXPECT_EQ(p.x, 1.0f);
  // Parallel segments: s = 0.
  float4 c1, c2;
  // Every height from 0 to 1 is equally near for these two segments, so the rule must pick one.
  // Starting from s = 0 on the first gives y = 0 on both.
  ClosestPointsBetweenSegments(float4(0, 0, 0, 0), float4(0, 1, 0, 0), float4(1, 0, 0, 0),
                               float4(1, 1, 0, 0), c1, c2);
  EXPECT_EQ(c1.y, 0.0f);
  EXPECT_EQ(c2.y, 0.0f);
  // The largest absolute coordinate, a negative one winning a tie.
  EXPECT_EQ(FindDeepestFaceAxis(float4(0.1f, -0.4f, 0.4f, 0)), 1);
  // x and z tie at 0.3 in size, and z wins because its value is negative.
  EXPECT_EQ(FindDeepestFaceAxis(float4(0.3f, 0.1f, -0.3f, 0)), 2);
  // The nearest face: smallest h - |c|, ties x, y, z.
  EXPECT_EQ(FindNearestFaceAxis(float4(5, 0.3f, 0, 0), float4(10, 0.5f, 10, 0)), 1);
  // All three faces are at distance 1, so the order x, y, z decides and axis 0 is returned.
  EXPECT_EQ(FindNearestFaceAxis(float4(0, 0, 0, 0), float4(1, 1, 1, 0)), 0);
  // The table has every pair and nothing else.
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) EXPECT_NE(GetShapePairTest(a, b), nullptr);
  // Valid kinds run from 1 to 3. A kind just outside on either side, 0 or 4, must give null rather
  // than read past the table.
  EXPECT_EQ(GetShapePairTest(0, 1), nullptr);
  EXPECT_EQ(GetShapePairTest(1, 4), nullptr);
}

// The first constructor argument is the static friction and the second the dynamic one. The higher
// combining mode of the two materials wins, so friction takes the maximum, 0.6 and 0.8, and
// restitution the product, 0.1 * 0.5 = 0.05.
TEST(NarrowPhase, MaterialsAreCombinedIntoTheManifold) {
  ColliderRecord a = MakeSphereRecord(float4(), kIdentity, Sphere());
  ColliderRecord b = MakeSphereRecord(float4(0.9f, 0, 0, 0), kIdentity, Sphere());
  a.material = PhysicsMaterial(0.2f, 0.4f, 0.1f, 1.0f, Minimum, Average);
  b.material = PhysicsMaterial(0.6f, 0.8f, 0.5f, 1.0f, Maximum, Multiply);
  ContactManifold m;
  ASSERT_TRUE(CollideRecords(a, b, m));
  EXPECT_FLOAT_EQ(m.m_fDynamicFriction, 0.8f);  // modes 1 and 3: Maximum
  EXPECT_FLOAT_EQ(m.m_fStaticFriction, 0.6f);
  EXPECT_FLOAT_EQ(m.m_fRestitution, 0.05f);     // Multiply
}

TEST(NarrowPhase, RandomPosesKeepEveryManifoldSound) {
  // The fixed seed repeats the same poses on each run with one toolchain. The distributions are
  // not fixed by the standard, so another library may draw different poses and a trial number need
  // not carry over.
  std::mt19937 rng(12345);
  // Centres this close together, with sizes from 0.1 to 1, give a mix of overlapping and separate
  // pairs.
  std::uniform_real_distribution<float> pos(-1.2f, 1.2f);
  std::uniform_real_distribution<float> size(0.1f, 1.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831855f);
  auto randomRotation = [&]() {
    float3 axis(unit(rng), unit(rng), unit(rng));
    // An axis of almost no length cannot be normalised reliably, so y replaces it.
    if (axis.Length() < 1e-3f) axis = float3(0, 1, 0);
    axis.Normalize();
    // Some poses stay axis-aligned, which exercises the degenerate paths.
    return rng() % 4 == 0 ? quaternion() : quaternion(axis, angle(rng));
  };
  // Any kind that is neither box nor sphere becomes a capsule; the loops below pass 1 to 3.
  auto randomRecord = [&](int kind) {
    float4 c(pos(rng), pos(rng), pos(rng), 0.0f);
    quaternion q = randomRotation();
    if (kind == kBoxKind) return MakeBoxRecord(c, q, MakeBox(size(rng), size(rng), size(rng)));
    if (kind == kSphereKind) return MakeSphereRecord(c, q, MakeSphere(size(rng)));
    Capsule cap;
    // Both ends use the same h, so the segment's middle stays at the record's centre, which the
    // normal direction check below relies on.
    float h = size(rng);
    cap.m_TopPoint = float4(0, h, 0, 0);
    cap.m_BottomPoint = float4(0, -h, 0, 0);
    cap.m_fRadius = size(rng);
    return MakeCapsuleRecord(c, q, cap);
  };
  Tags tags;
  int contacts = 0;
  for (int firstKind = 1; firstKind <= 3; ++firstKind) {
    for (int secondKind = 1; secondKind <= 3; ++secondKind) {
      for (int trial = 0; trial < 3000; ++trial) {
        ColliderRecord a = randomRecord(firstKind);
        ColliderRecord b = randomRecord(secondKind);
        a.body = &tags.first;
        b.body = &tags.second;
        ContactManifold m;
        bool hit = CollideRecords(a, b, m);
        // The broad phase's cheap reject never drops a touching pair.
        if (hit) {
          // The check goes one way only: MayTouch may accept a pair that does not touch, but
          // rejecting a touching one would lose a contact.
          EXPECT_TRUE(MayTouch(a, b)) << firstKind << secondKind << " trial " << trial;
        }
        if (!hit) continue;
        ++contacts;
        const std::string where =
            std::to_string(firstKind) + "-" + std::to_string(secondKind) + " trial " + std::to_string(trial);
        float n2 = m.m_Normal.LengthSquared();
        // The zero normal of a degenerate pose must be exactly zero, while a unit normal gets a
        // tolerance for rounding.
        EXPECT_TRUE(n2 == 0.0f || std::fabs(n2 - 1.0f) < 1e-3f) << where << " |n|^2 " << n2;
        EXPECT_LE(m.PointCount(), ContactManifold::kMaxPoints) << where;
        // Some pair types swap the records, so the manifold's body pointer is used to find which
        // record is A before the direction is tested.
        const ColliderRecord& bodyA = m.m_pBodyA == &tags.first ? a : b;
        const ColliderRecord& bodyB = m.m_pBodyA == &tags.first ? b : a;
        // A normal that points from A to B cannot oppose the line between the centres. The small
        // negative limit allows for rounding, and a zero normal passes with 0.
        EXPECT_GE(m.m_Normal.Dot(bodyB.centre - bodyA.centre), -1e-5f) << where;
        for (int i = 0; i < m.PointCount(); ++i) {
          // An infinite depth would pass the sign check below, so finiteness is tested separately.
          EXPECT_TRUE(std::isfinite(m.m_Penetrations[i])) << where;
          EXPECT_GE(m.m_Penetrations[i], 0.0f) << where;
          // The sum of squares cannot cancel, so one NaN or infinite coordinate is enough to make
          // it fail.
          EXPECT_TRUE(std::isfinite(m.m_ContactPoints[i].LengthSquared())) << where;
        }
      }
    }
  }
  // Without a minimum the test would pass if nothing ever touched. There are 9 * 3000 = 27000
  // trials, of which more than 5000 must be contacts.
  EXPECT_GT(contacts, 5000);
}
