// Rigid bodies, force effects, joints and the registered physics types.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"
#include "PhysicsWorld.h"
#include "physics/Joints.h"
#include "scripting/LuaApi.h"

using namespace physics_test;
using Physics::g_fFixedStep;

// The inverse masses differ between the rows (8 for the default box, 1 without a collider, as the
// next test expects), yet the expected speed has no mass in it: three steps of 9.8 times the step
// length, downwards.
TEST(RigidBodies, GravityGainsTheSameSpeedPerStepWhateverTheSize) {
  struct Row {
    std::string name;
    BodyDesc desc;
  };
  BodyDesc big;
  big.halfExtents = float4(2, 3, 1, 0);
  BodyDesc sphere;
  sphere.shape = kSphere;
  sphere.radius = 1.5f;
  BodyDesc capsule;
  capsule.shape = kCapsule;
  BodyDesc bare;
  bare.shape = kNoShape;
  std::vector<Row> rows = {{"default box", BodyDesc()}, {"big box", big}, {"sphere", sphere},
                           {"capsule", capsule}, {"no collider", bare}};
  for (const Row& row : rows) {
    World w;
    Handle h = w.Add(row.desc);
    w.Steps(3);
    EXPECT_NEAR(w.Body(h)->GetVelocity().y, -3 * 9.8f * g_fFixedStep, 1e-4f) << row.name;
    // Between steps the stored accelerations read zero.
    EXPECT_EQ(w.Body(h)->m_LinearAcceleration.y, 0.0f) << row.name;
  }
}

TEST(RigidBodies, MassComesFromTheFirstCollider) {
  World w;
  Handle box = w.Add(BodyDesc());
  // Half extents of 0.5 each and of 1, 0.5, 0.25 both have the product 0.125, and both are
  // expected to give the inverse mass 8 in these tests.
  EXPECT_FLOAT_EQ(w.Body(box)->GetMass(), 0.125f);
  EXPECT_FLOAT_EQ(w.Body(box)->GetInverseMass(), 8.0f);
  BodyDesc bare;
  bare.shape = kNoShape;
  Handle none = w.Add(bare);
  // Without a collider the inverse mass falls back to 1, not 0, so such a body still answers to
  // forces.
  EXPECT_FLOAT_EQ(w.Body(none)->GetInverseMass(), 1.0f);
  // A zero-size shape is immovable, with an all-zero inertia (no inf x 0).
  BodyDesc flat;
  flat.halfExtents = float4(0, 0, 0, 0);
  Handle zero = w.Add(flat);
  // Compared exactly, because an inverse mass of 0 is what makes a body immovable. A NaN in the
  // inertia below would fail too, as it equals nothing.
  EXPECT_EQ(w.Body(zero)->GetInverseMass(), 0.0f);
  matrix4 inertia = w.Body(zero)->GetWorldInverseInertia();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(inertia[r][c], 0.0f);
  // Negative sizes count by their size: a positive mass.
  BodyDesc negative;
  negative.halfExtents = float4(-0.5f, 0.5f, -0.5f, 0);
  Handle neg = w.Add(negative);
  EXPECT_FLOAT_EQ(w.Body(neg)->GetInverseMass(), 8.0f);
}

// The inverse inertia turns with the body: a long box (local diagonal
// 76.8, 22.588, 19.2 for mass 0.125) turned a quarter about y has its x and
// z entries exchanged in the world, and turned an eighth it couples x and z.
TEST(RigidBodies, WorldInverseInertiaTurnsWithTheBody) {
  struct Case {
    float angle;
    float xx, yy, zz, xz;
  };
  // The full sides are 2, 1 and 0.5, their squares 4, 1 and 0.25. A solid box has the inertia m /
  // 12 times the sum of the two squares across the axis, so the inverse is 12 over that sum, times
  // the inverse mass 8. About y that is 12 / 4.25 x 8 = 22.588.
  const float lx = 12.0f / (1.0f + 0.25f) * 8.0f;  // about x: 76.8
  const float ly = 12.0f / (4.0f + 0.25f) * 8.0f;  // about y
  const float lz = 12.0f / (4.0f + 1.0f) * 8.0f;   // about z: 19.2
  // For the eighth turn xx and zz are both (76.8 + 19.2) / 2 = 48, and xz is (19.2 - 76.8) / 2 =
  // -28.8. Only this row shows the sense of the rotation: turning the other way would flip the
  // sign of xz, while the quarter turn looks the same both ways.
  const Case cases[] = {
      {0.0f, lx, ly, lz, 0.0f},
      {1.5707964f, lz, ly, lx, 0.0f},
      {0.78539819f, 0.5f * (lx + lz), ly, 0.5f * (lx + lz), 0.5f * (lz - lx)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    World w;
    BodyDesc s;
    s.halfExtents = float4(1.0f, 0.5f, 0.25f, 0.0f);
    s.rotation = quaternion(float3(0, 1, 0), c.angle);
    Handle h = w.Add(s);
    const matrix4 I = w.Body(h)->GetWorldInverseInertia();
    EXPECT_NEAR(I[0][0], c.xx, 1e-3f);
    EXPECT_NEAR(I[1][1], c.yy, 1e-3f);
    EXPECT_NEAR(I[2][2], c.zz, 1e-3f);
    EXPECT_NEAR(I[0][2], c.xz, 1e-3f);
    EXPECT_NEAR(I[2][0], c.xz, 1e-3f);
    EXPECT_NEAR(I[0][1], 0.0f, 1e-3f);
  }
}

TEST(RigidBodies, StaticBodiesIgnoreForcesButDriftWithASetVelocity) {
  World w;
  Handle h = w.Add(NoShapeGravity());
  Physics::RigidBody* body = w.Body(h);
  // From here on impulses, forces and gravity must leave the velocity at zero.
  body->SetState(Physics::kStatic);
  body->ApplyImpulse(float4(5, 0, 0, 0));
  body->AddForce(float4(5, 0, 0, 0));
  w.Steps(1);
  EXPECT_EQ(body->GetVelocity().x, 0.0f);
  EXPECT_EQ(body->GetVelocity().y, 0.0f);
  body->SetVelocity(float4(1, 0, 0, 0));
  w.Steps(1);
  // Being static stops changes of velocity, not the movement itself: a velocity set by hand is
  // still integrated into the position, scaled by the position damping like that of a moving body.
  EXPECT_NEAR(w.Pos(h).x, g_fFixedStep * Physics::g_fPositionDamping, 1e-6f);
}

TEST(RigidBodies, SetStateWithTheCurrentStateChangesNothing) {
  World w;
  Handle h = w.Add(BodyDesc());
  Physics::RigidBody* body = w.Body(h);
  // Written past SetState, so the flag and the state disagree. Asking for the state the body
  // already has must not repair the flag; only the real change to static and back sets it again.
  body->m_bStateDynamic = false;  // as a file may load it
  body->SetState(Physics::kDynamic);
  EXPECT_FALSE(body->m_bStateDynamic);
  body->SetState(Physics::kStatic);
  body->SetState(Physics::kDynamic);
  EXPECT_TRUE(body->m_bStateDynamic);
  // The mass has to come back as well after the time spent static.
  EXPECT_FLOAT_EQ(body->GetInverseMass(), 8.0f);
}

TEST(RigidBodies, DragTable) {
  World w;
  BodyDesc s;
  s.gravity = false;
  Handle h = w.Add(s);
  auto* drag = static_cast<Physics::DragEffect*>(w.space->CreateComponent(EComponent::DragEffect));
  w.Object(h)->AddComponent(drag);
  Physics::RigidBody* body = w.Body(h);
  // A 3-4-5 triangle: the speed is 5, the direction against it is (-0.6, 0, -0.8), and with b at 1
  // the force is (-3, 0, -4).
  body->SetVelocity(float4(3, 0, 4, 0));
  // The drag force is stored, not worked out when it is applied, so it has to be refreshed after
  // the velocity was set by hand.
  body->UpdateDrag();
  EXPECT_FLOAT_EQ(drag->GetMagnitude(), 5.0f);
  EXPECT_FLOAT_EQ(drag->GetDirection().x, -0.6f);
  EXPECT_FLOAT_EQ(drag->GetDirection().z, -0.8f);
  EXPECT_FLOAT_EQ(drag->GetForce().x, -3.0f);
  EXPECT_FLOAT_EQ(drag->GetForce().z, -4.0f);
  // Used in the next step: -b v / m dt.
  w.Steps(1);
  // The stored force of -3 acts through the inverse mass 8 for one step. The refreshed value plays
  // no part in this speed.
  EXPECT_NEAR(body->GetVelocity().x, 3.0f - 3.0f * 8.0f * g_fFixedStep, 1e-4f);
  // A negative b keeps the magnitude; the direction still follows.
  drag->m_fBTerm = -1.0f;
  // The step before may have refreshed the magnitude, so it is read here and not taken to be 5
  // still.
  const float before = drag->GetMagnitude();
  body->SetVelocity(float4(0, 0, 2, 0));
  body->UpdateDrag();
  EXPECT_EQ(drag->GetMagnitude(), before);
  EXPECT_FLOAT_EQ(drag->GetDirection().z, -1.0f);
  // An inactive drag is still updated, and adds no force.
  drag->m_fBTerm = 1.0f;
  drag->SetActive(false);
  body->SetVelocity(float4(2, 0, 0, 0));
  w.Steps(1);
  EXPECT_FLOAT_EQ(body->GetVelocity().x, 2.0f);
  EXPECT_FLOAT_EQ(drag->GetMagnitude(), 2.0f);
  // A zero velocity gives a zero direction.
  body->SetVelocity(float4());
  // Dividing a zero velocity by its length would give NaN, and the check below would fail on it.
  body->UpdateDrag();
  EXPECT_EQ(drag->GetDirection().LengthSquared(), 0.0f);
}

TEST(RigidBodies, ConstantEffectForceAndTorque) {
  World w;
  BodyDesc s;
  s.gravity = false;
  s.shape = kSphere;
  Handle h = w.Add(s);
  auto* constant = static_cast<Physics::ConstantEffect*>(w.space->CreateComponent(EComponent::ConstantEffect));
  constant->m_Direction = float4(1, 0, 0, 0);
  constant->m_fMagnitude = 2.0f;  // used as given: not scaled by mass
  constant->m_TorqueDirection = float4(0, 1, 0, 0);
  constant->m_fTorqueMagnitude = 1.0f;
  w.Object(h)->AddComponent(constant);
  Physics::RigidBody* body = w.Body(h);
  // Read from the body, so the expected speed does not depend on the default radius of the sphere.
  const float inverseMass = body->GetInverseMass();
  w.Steps(1);
  EXPECT_NEAR(body->GetVelocity().x, 2.0f * inverseMass * g_fFixedStep, 1e-5f);
  // Just the sense of the spin is checked; its size would need the inertia of the sphere.
  EXPECT_GT(body->GetAngularVelocity().y, 0.0f);
  // A negative magnitude is refused as a whole: the old 2 stays, it is neither clamped to 0 nor
  // turned positive.
  constant->SetMagnitude(-3.0f);  // ignored
  EXPECT_EQ(constant->GetMagnitude(), 2.0f);
}

TEST(RigidBodies, WithoutATransformABodyNeverMoves) {
  World w;
  BodyDesc s;
  s.transform = false;
  Handle h = w.Add(s);
  Physics::RigidBody* body = w.Body(h);
  body->SetVelocity(float4(1, 0, 0, 0));
  // With nowhere to store a place, the steps must leave the set velocity alone, and the world
  // inertia, which needs a rotation, comes out as zero.
  w.Steps(5);
  EXPECT_EQ(w.Xf(h), nullptr);
  EXPECT_EQ(body->GetVelocity().x, 1.0f);
  matrix4 inertia = body->GetWorldInverseInertia();
  EXPECT_EQ(inertia[0][0], 0.0f);
}

// A value that is not a number never reaches a body: it keeps its speed,
// its spin and its place through the steps, and so does its transform.
TEST(RigidBodies, NothingThatIsNotANumberReachesABody) {
  const float nan = std::nanf(""), inf = INFINITY;
  // Each row does one bad thing to either the body or its transform, so both are passed and a row
  // uses the one it needs.
  struct Case {
    const char* name;
    void (*apply)(Physics::RigidBody& body, Core::Transform& t, float bad);
  };
  const Case cases[] = {
      {"a velocity", [](Physics::RigidBody& b, Core::Transform&, float bad) { b.SetVelocity(float4(bad, 0, 0, 0)); }},
      {"a spin", [](Physics::RigidBody& b, Core::Transform&, float bad) { b.SetAngularVelocity(float4(0, bad, 0, 0)); }},
      {"a force", [](Physics::RigidBody& b, Core::Transform&, float bad) { b.AddForce(float4(0, 0, bad, 0)); }},
      {"a torque", [](Physics::RigidBody& b, Core::Transform&, float bad) { b.AddTorque(float4(bad, 0, 0, 0)); }},
      {"an impulse", [](Physics::RigidBody& b, Core::Transform&, float bad) { b.ApplyImpulse(float4(0, bad, 0, 0)); }},
      {"a force that overflows", [](Physics::RigidBody& b, Core::Transform&, float) {
         // Each force is finite, but the sum of 6e38 is above the largest float, about 3.4e38.
         // Checking the single inputs is therefore not enough: the collected force has to be
         // checked as well. This row ignores the bad value and runs alike three times.
         b.AddForce(float4(3e38f, 0, 0, 0));
         b.AddForce(float4(3e38f, 0, 0, 0));
       }},
      {"a place", [](Physics::RigidBody&, Core::Transform& t, float bad) { t.SetTranslation(float4(0, bad, 0, 0)); }},
      {"a size", [](Physics::RigidBody&, Core::Transform& t, float bad) { t.SetScale(float4(bad, 1, 1, 0)); }},
  };
  for (const Case& c : cases)
    for (float bad : {nan, inf, -inf}) {
      SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(bad));
      World w;
      BodyDesc s;
      s.gravity = false;
      Handle h = w.Add(s);
      Physics::RigidBody* body = w.Body(h);
      // A known good motion and one step come first, so that a bad value has something to destroy.
      // Keeping the old values is the rule, so a body reset to zero would fail as well.
      body->SetVelocity(float4(1, 0, 0, 0));
      body->SetAngularVelocity(float4(0, 0.5f, 0, 0));
      w.Steps(1);
      c.apply(*body, *w.Xf(h), bad);
      w.Steps(3);
      EXPECT_NEAR(body->GetVelocity().x, 1.0f, 1e-6f);
      EXPECT_TRUE(IsFinite(body->GetVelocity()));
      EXPECT_NEAR(body->GetAngularVelocity().y, 0.5f, 1e-6f);
      EXPECT_TRUE(IsFinite(body->GetAngularVelocity()));
      // One step before the bad value and three after it make four. All of them must have moved
      // the body, so a step may not be skipped because of the bad input.
      EXPECT_NEAR(w.Xf(h)->GetTranslation()->x, 4 * g_fFixedStep * Physics::g_fPositionDamping, 1e-5f);
      EXPECT_TRUE(IsFinite(*w.Xf(h)->GetTranslation()));
      EXPECT_TRUE(IsFinite(*w.Xf(h)->GetScale()));
      EXPECT_TRUE(IsFinite(*w.Xf(h)->GetRotation()));
    }
}

TEST(RigidBodies, SpinTurnsTheTransform) {
  World w;
  BodyDesc s;
  s.gravity = false;
  Handle h = w.Add(s);
  w.Body(h)->SetAngularVelocity(float4(0, 1.5707964f, 0, 0));
  w.Steps(60);
  quaternion q = *w.Xf(h)->GetRotation();
  // Many small turns must not stretch the quaternion: a rotation needs length 1.
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  EXPECT_NEAR(len, 1.0f, 1e-5f);
  // A full quarter turn about y has q.y = sin(45 degrees), about 0.707. The bound of 0.6 stands
  // for about 74 degrees and leaves room for the error of the steps. The sign is dropped because q
  // and -q are the same rotation.
  EXPECT_GT(std::fabs(q.y), 0.6f);  // about a quarter turn
}

TEST(Joints, ListIndicesOwnershipAndRemoval) {
  Physics::JointList list;
  // Add answers with the index of the new joint, and -1 for null. The test keeps no pointer to the
  // first two joints, so the list has to free them.
  EXPECT_EQ(list.Add(new Physics::FixedAngleJoint(quaternion(), quaternion())), 0);
  EXPECT_EQ(list.Add(new Physics::FixedAngleJoint(quaternion(), quaternion())), 1);
  auto* third = new Physics::FixedAngleJoint(quaternion(), quaternion());
  EXPECT_EQ(list.Add(third), 2);
  EXPECT_EQ(list.Add(nullptr), -1);
  EXPECT_TRUE(list.Remove(third));
  // The second call may do no more than compare the address, as the joint may be gone by now.
  EXPECT_FALSE(list.Remove(third));
  EXPECT_EQ(list.Size(), 2u);
}

TEST(Joints, ThroughThePhysicsSystem) {
  // No World exists yet, so there is no physics system to take the joint and the answer is -1. The
  // same call gives index 0 once the World is there.
  EXPECT_EQ(Physics::PhysicsSystem::AddJoint(new Physics::FixedAngleJoint(quaternion(), quaternion())), -1);
  World w;
  auto* joint = new Physics::FixedAngleJoint(quaternion(), quaternion());
  EXPECT_EQ(Physics::PhysicsSystem::AddJoint(joint), 0);
  EXPECT_EQ(Physics::PhysicsSystem::AddJoint(nullptr), -1);
  // The joint has no bodies; stepping the world with it in the list must still work.
  w.Steps(2);
  Physics::PhysicsSystem::RemoveJoint(joint);
  EXPECT_EQ(w.physics->GetJointList().Size(), 0u);
}

TEST(Joints, BodilessJointWithEqualOrientationsDoesNothing) {
  // With no body on either side both are fixed frames, and the same turn of 0.3 on both leaves no
  // error. No impulse may build up from it, not even a tiny one, hence the exact comparison with
  // zero.
  Physics::FixedAngleJoint joint(quaternion(float3(0, 1, 0), 0.3f), quaternion(float3(0, 1, 0), 0.3f));
  joint.PreStep(g_fFixedStep);
  joint.Solve();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(joint.GetError()[i], 0.0f, 1e-6f);
  for (const Physics::JacobianRow& row : joint.m_Rows) EXPECT_EQ(row.accumulatedImpulse, 0.0f);
}

TEST(Joints, ErrorStaysFiniteWhenTheProductRoundsAboveOne) {
  // As a float 1 + 1e-7 is the next value above 1. An arc cosine of it, or the root of 1 - w x w,
  // would be NaN, so the value has to be limited before an angle is taken from it.
  Physics::FixedAngleJoint joint(quaternion(1.0f + 1e-7f, 0, 0, 0), quaternion(1.0f, 0, 0, 0));
  joint.ComputeError();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(joint.GetError()[i]));
}

TEST(Joints, HoldABodyToItsOrientationAndWarmStartAlone) {
  World w;
  BodyDesc s;
  s.gravity = false;
  Handle h = w.Add(s);
  Physics::RigidBody* body = w.Body(h);
  const quaternion identity;
  Physics::FixedAngleJoint joint(identity, identity);
  // Only side A gets a body. Side B stays unset and acts as a fixed frame, so the joint has to
  // take the whole spin away.
  joint.m_BodyA = Physics::IdOf(body);
  body->SetAngularVelocity(float4(0, 2, 0, 0));
  joint.PreStep(g_fFixedStep);
  for (int i = 0; i < 7; ++i) joint.Solve();
  EXPECT_NEAR(body->GetAngularVelocity().y, 0.0f, 1e-3f);
  // Zero passes: only the warm start of the accumulated impulses acts.
  body->SetAngularVelocity(float4(0, 2, 0, 0));
  // The spin is back at 2, the value the first round started from, so the impulses summed up there
  // are just what stops it. PreStep applies them again by itself; with Solve never called, a joint
  // that dropped its sums would leave the spin at 2.
  joint.PreStep(g_fFixedStep);
  EXPECT_NEAR(body->GetAngularVelocity().y, 0.0f, 1e-3f);
}

// Bodies move in their pool on every destroy and on growth; the joint keeps
// acting on the bodies it was given, and a side whose body is gone becomes a
// fixed frame. Under AddressSanitizer a joint holding addresses would write
// into freed memory here.
TEST(Joints, FollowTheirBodiesWhenThePoolMovesThem) {
  World w;
  BodyDesc s = NoShapeGravity();
  s.shape = kBox;
  std::vector<Handle> before;
  // These two are made first so that A and B lie behind them in the pool. With the order P, Q, A,
  // B, destroying P moves B into the first place, and destroying Q then moves A into the second.
  for (int i = 0; i < 2; ++i) before.push_back(w.Add(At(s, -10.0f - 3.0f * i, 0, 0)));
  const Handle a = w.Add(At(s, 0, 0, 0));
  const Handle b = w.Add(At(s, 3, 0, 0));
  const Physics::RigidBody* oldA = w.Body(a);
  const Physics::RigidBody* oldB = w.Body(b);
  auto* joint = new Physics::FixedAngleJoint(quaternion(), quaternion());
  joint->m_BodyA = Physics::IdOf(w.Body(a));
  joint->m_BodyB = Physics::IdOf(w.Body(b));
  ASSERT_EQ(Physics::PhysicsSystem::AddJoint(joint), 0);

  // Each destroy moves the last body into the hole (B, then A); growing
  // past the capacity then moves every body to a new block.
  for (Handle h : before) w.Destroy(h);
  // If a body had stayed in place, the rest would prove nothing about moved bodies. The old
  // pointers are compared here, never followed.
  ASSERT_NE(w.Body(a), oldA);
  ASSERT_NE(w.Body(b), oldB);
  std::vector<Handle> after;
  // A grid with 100 boxes to a row, 3 apart, keeps them from touching one another or the pair.
  // Number 250 lands at x = 10 + 3 x 50 = 160 and z = 3 x 2 = 6. As many as the initial capacity,
  // on top of A and B, are sure to exceed it.
  for (int i = 0; i < GameSpace::kInitialCapacity; ++i)
    after.push_back(w.Add(At(s, 10.0f + 3.0f * (i % 100), 0, 3.0f * (i / 100))));

  // Equal bodies: the spin of one is shared with the other.
  w.Body(a)->SetAngularVelocity(float4(0, 2, 0, 0));
  // The joint evens out the two spins: 2 and 0 become about 1 each, so the bound of 0.5 shows that
  // B was really reached.
  w.Steps(1);
  EXPECT_NEAR(w.Body(a)->GetAngularVelocity().y, w.Body(b)->GetAngularVelocity().y, 1e-3f);
  EXPECT_GT(w.Body(b)->GetAngularVelocity().y, 0.5f);
  // A joint that went by old places in the pool would have turned one of these bodies.
  for (Handle h : after) EXPECT_EQ(w.Body(h)->GetAngularVelocity().y, 0.0f);

  // B gone: its side is a fixed frame, so A is held still; the object made
  // next takes B's freed handle slots and is not mistaken for B.
  w.Destroy(b);
  const Handle c = w.Add(At(s, 3, 0, 0));
  // The id must tell the old body from a new one in the same slot, so a slot number alone would
  // not do.
  EXPECT_EQ(Physics::Resolve(joint->m_BodyB), nullptr);
  w.Body(c)->SetAngularVelocity(float4(0, 1, 0, 0));
  w.Body(a)->SetAngularVelocity(float4(0, 2, 0, 0));
  w.Steps(1);
  // With side B fixed the spin is no longer shared, so A ends near 0, not near 1. C keeps exactly
  // the spin it was given, which shows that the joint does not act on it.
  EXPECT_NEAR(w.Body(a)->GetAngularVelocity().y, 0.0f, 0.05f);
  EXPECT_FLOAT_EQ(w.Body(c)->GetAngularVelocity().y, 1.0f);
}

TEST(PhysicsTypes, RegisteredWithTheirMembersInOrder) {
  struct Row {
    const char* type;
    std::vector<std::string> members;
  };
  // The names are compared as whole lists, so a missing, extra or reordered member fails.
  // DragEffect lists its own member alone, without the direction, magnitude and active flag that
  // the other two effects carry.
  std::vector<Row> rows = {
      {"DynamicState", {}},
      {"RigidBody", {"m_State", "m_bStateDynamic", "m_bGhost"}},
      {"Box", {"m_HalfExtents"}},
      {"BoxCollider", {"m_Box"}},
      {"Sphere", {"m_fRadius"}},
      {"SphereCollider", {"m_Sphere"}},
      {"Capsule", {"m_TopPoint", "m_BottomPoint", "m_fRadius"}},
      {"CapsuleCollider", {"m_Capsule"}},
      {"GravityEffect", {"m_Direction", "m_fMagnitude", "m_bActive"}},
      {"ConstantEffect", {"m_Direction", "m_fMagnitude", "m_bActive", "m_TorqueDirection", "m_fTorqueMagnitude"}},
      {"DragEffect", {"m_fBTerm"}},
  };
  RegisterAllTypes();
  for (const Row& row : rows) {
    const TypeInfo* info = TypeRegistry::Instance().GetType(row.type);
    ASSERT_NE(info, nullptr) << row.type;
    std::vector<std::string> names;
    for (const Member& m : info->GetMembers()) names.push_back(m.m_name);
    EXPECT_EQ(names, row.members) << row.type;
  }
  EXPECT_TRUE(TypeRegistry::Instance().GetType("DynamicState")->IsPOD());
  EXPECT_EQ(TypeRegistry::Instance().GetType("DynamicState")->GetSize(), 4u);
  // The effect members are read from the effect part of the component.
  Physics::GravityEffect gravity;
  const Member* magnitude = TypeRegistry::Instance().GetType("GravityEffect")->GetMember("m_fMagnitude");
  ASSERT_NE(magnitude, nullptr);
  // The offset has to count from the start of the whole component. One counted from the effect
  // part inside it would read other bytes, and not the default 9.8.
  EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(&gravity) + magnitude->m_offset), 9.8f);
}

TEST(PhysicsTypes, CopyingARigidBodyThroughItsRecordGivesAUsableBody) {
  World w;
  BodyDesc s;
  s.ghost = true;
  s.dynamic = false;
  Handle a = w.Add(s);
  Handle b = w.Add(BodyDesc());
  Physics::RigidBody* target = w.Body(b);
  const TypeInfo* info = GET_TYPE(Physics::RigidBody);
  // The target starts as a dynamic box with inverse mass 8. Copying the state alone would leave
  // that 8 behind in a static body, which forces could then still move.
  info->Copy(target, w.Body(a));
  EXPECT_TRUE(target->m_bGhost);
  EXPECT_TRUE(target->IsStatic());
  EXPECT_EQ(target->GetInverseMass(), 0.0f);  // recomputed for the copied state
  EXPECT_EQ(target->GetHandle(), w.Body(b)->GetHandle());
}

TEST(RigidBodies, ScriptsGetOneValueForAPushedBody) {
  World w;
  Handle h = w.Add(BodyDesc());
  lua_State* L = luaL_newstate();
  // A push must leave one value on the stack: an extra one would shift the arguments of whatever
  // script call follows. The stack is emptied before the collider's turn, so the count of 1 is
  // meant for each push by itself.
  w.Body(h)->PushToLua(L);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_FALSE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // So does its box collider.
  static_cast<Core::GameComponent*>(w.Object(h)->GetComponent(EComponent::BoxCollider))->PushToLua(L);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_close(L);
}

TEST(RayCasts, CollidersInTheWorld) {
  World w;
  BodyDesc box = NoShapeGravity();
  box.shape = kBox;
  box.rotation = quaternion(float3(0, 1, 0), 1.5707964f);  // a quarter turn: faces stay axis-aligned
  Handle b = w.Add(At(box, 0, 0, 5));
  BodyDesc sphere = NoShapeGravity();
  sphere.shape = kSphere;
  sphere.radius = 1.0f;
  Handle s = w.Add(At(sphere, 0, 0, -5));
  BodyDesc capsule = NoShapeGravity();
  capsule.shape = kCapsule;
  Handle c = w.Add(At(capsule, 5, 0, 0));
  Physics::RayCaster& caster = w.physics->GetRayCaster();
  auto collider = [&](Handle h, EComponent kind) { return w.Object(h)->GetComponent(kind); };

  // The rays start at the origin. The box is 5 away with its near face 0.5 closer, which gives
  // 4.5; the sphere of radius 1 gives 5 - 1 = 4. Each normal points back against its ray.
  struct Row {
    std::string name;
    Core::GameComponent* collider;
    float4 direction;
    bool hit;
    float t;
    float4 normal;
  };
  std::vector<Row> rows = {
      {"box ahead", collider(b, EComponent::BoxCollider), float4(0, 0, 1, 0), true, 4.5f, float4(0, 0, -1, 0)},
      {"box behind", collider(b, EComponent::BoxCollider), float4(0, 0, -1, 0), false, 0, float4()},
      {"sphere", collider(s, EComponent::SphereCollider), float4(0, 0, -1, 0), true, 4.0f, float4(0, 0, 1, 0)},
      {"capsule side-on", collider(c, EComponent::CapsuleCollider), float4(1, 0, 0, 0), true, 4.5f,
       float4(-1, 0, 0, 0)},
  };
  for (const Row& row : rows) {
    Physics::Ray ray;
    ray.direction = row.direction;
    float t = -1.0f;
    EXPECT_EQ(caster.Cast(ray, row.collider, t), row.hit) << row.name;
    // After a miss neither the distance nor the normal means anything, so they are not looked at.
    if (!row.hit) continue;
    EXPECT_NEAR(t, row.t, 1e-4f) << row.name;
    Physics::RayHit hit;
    // HitNormal works from the collider and the point, so both have to be filled in before the
    // call.
    hit.collider = row.collider;
    hit.point = ray.origin + ray.direction * t;
    caster.HitNormal(hit);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(hit.normal[k], row.normal[k], 1e-3f) << row.name;
  }
  // The wrong collider class for a test: no hit.
  float t = 0;
  // The test has to check the class of the collider first; reading a box as a sphere would take
  // its radius from unrelated data.
  EXPECT_FALSE(Physics::RayTestSphere(Physics::Ray(), collider(b, EComponent::BoxCollider), t));
}
