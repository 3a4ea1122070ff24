#pragma once
// Joints: velocity constraints solved by sequential impulses together with
// the contacts. A side without a body acts as a fixed frame (no mass, no
// velocity, nothing written back). The joint list owns its joints.
//
// A joint outlives many steps while its bodies live in pools that move them,
// so it names each side by BodyId (space and handle) and looks the body up
// at every pre-step and pass; a side whose body is gone counts as absent.
#include <memory>
#include <vector>

#include "Base/math/Math.h"
#include "physics/internal/CollisionWorld.h"

namespace Physics {

class RigidBody;

// Process-wide bias factor of the joints, clamped to [0, 1] where used.
extern float g_fJointBiasFactor;

struct JacobianRow {
  Jacobian jacobian;
  float bias = 0.0f;
  float accumulatedImpulse = 0.0f;
};

class IJoint {
 public:
  virtual ~IJoint() = default;
  virtual void PreStep(float dt) = 0;
  virtual void ComputeError() {}
  // One pass over the rows.
  virtual void Solve() = 0;
  virtual Jacobian GetJacobian(int row) = 0;
  virtual float GetBias(int row, float dt) = 0;
  virtual void PostStep() {}
};

class Joint : public IJoint {
 public:
  // Warm start with every row's accumulated impulse (kept from step to
  // step), after the rows are rebuilt.
  void PreStep(float dt) override;
  void Solve() override;
  Jacobian GetJacobian(int row) override { return Jacobian(); }
  float GetBias(int row, float dt) override { return 0.0f; }

  // The two sides; an empty id (the default) is a fixed frame. Set with
  // IdOf(body).
  BodyId m_BodyA;
  BodyId m_BodyB;
  std::vector<JacobianRow> m_Rows;
  MassMatrix m_Mass;

 private:
  static PairVelocities ReadVelocities(RigidBody* a, RigidBody* b);
  static void WriteVelocities(const PairVelocities& v, RigidBody* a, RigidBody* b);
};

// Holds the relative orientation of its two sides with three angular rows.
class FixedAngleJoint : public Joint {
 public:
  FixedAngleJoint(const quaternion& localA, const quaternion& localB);

  void ComputeError() override;
  Jacobian GetJacobian(int row) override;
  float GetBias(int row, float dt) override;

  const float4& GetError() const { return m_Error; }

  quaternion m_LocalOrientationA;
  quaternion m_LocalOrientationB;
  float4 m_Error;
};

class JointList {
 public:
  // Takes ownership; the joint's index, or -1 for null.
  int Add(IJoint* joint);
  // Deletes a joint of the list; false when it is not in the list.
  bool Remove(IJoint* joint);
  void Clear() { m_joints.clear(); }
  void PreStep(float dt);
  // count sweeps over all joints.
  void Solve(int iterations);
  size_t Size() const { return m_joints.size(); }
  IJoint* Get(size_t i) const { return m_joints[i].get(); }

 private:
  std::vector<std::unique_ptr<IJoint>> m_joints;
};

}  // namespace Physics
