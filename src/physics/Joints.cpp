/*
 * Solves joints by correcting velocities with impulses, one row at a time. The pre-step must come
 * first in a step: it caches the masses and rebuilds the rows, which the solving passes then rely
 * on. Both phases copy the two bodies' velocities, let each row work on what the row before it
 * left, and write the copy back once at the end. The impulses add up in the rows and seed the next
 * step's warm start.
 */
#include "physics/Joints.h"

#include <cmath>

#include "Core/types/transform/Transform.h"
#include "physics/RigidBody.h"

namespace Physics {

float g_fJointBiasFactor = 0.1f;

PairVelocities Joint::ReadVelocities(RigidBody* a, RigidBody* b) {
  PairVelocities v;
  if (a) {
    v.linearA = a->GetVelocity();
    v.angularA = a->GetAngularVelocity();
  }
  if (b) {
    v.linearB = b->GetVelocity();
    v.angularB = b->GetAngularVelocity();
  }
  return v;
}

void Joint::WriteVelocities(const PairVelocities& v, RigidBody* a, RigidBody* b) {
  if (a) {
    a->SetVelocity(v.linearA);
    a->SetAngularVelocity(v.angularA);
  }
  if (b) {
    b->SetVelocity(v.linearB);
    b->SetAngularVelocity(v.angularB);
  }
}

void Joint::PreStep(float dt) {
  RigidBody* a = Resolve(m_BodyA);
  RigidBody* b = Resolve(m_BodyB);
  // Starts from a blank matrix so that a side whose body has gone since the last step keeps none
  // of its mass.
  m_Mass = MassMatrix();
  if (a) {
    m_Mass.inverseMassA = a->GetInverseMass();
    m_Mass.inverseInertiaA = a->GetWorldInverseInertia();
  }
  if (b) {
    m_Mass.inverseMassB = b->GetInverseMass();
    m_Mass.inverseInertiaB = b->GetWorldInverseInertia();
  }
  PairVelocities v = ReadVelocities(a, b);
  ComputeError();
  for (size_t i = 0; i < m_Rows.size(); ++i) {
    JacobianRow& row = m_Rows[i];
    row.jacobian = GetJacobian(static_cast<int>(i));
    row.bias = GetBias(static_cast<int>(i), dt);
    v.Apply(m_Mass, row.jacobian, row.accumulatedImpulse);
  }
  WriteVelocities(v, a, b);
}

void Joint::Solve() {
  RigidBody* a = Resolve(m_BodyA);
  RigidBody* b = Resolve(m_BodyB);
  PairVelocities v = ReadVelocities(a, b);
  for (JacobianRow& row : m_Rows) {
    float effective = m_Mass.EffectiveMass(row.jacobian);
    // The impulse that brings the row's relative velocity to -bias. It may have either sign, as
    // nothing clamps it.
    float lambda = -(row.bias + v.Dot(row.jacobian)) * effective;
    v.Apply(m_Mass, row.jacobian, lambda);
    row.accumulatedImpulse += lambda;
  }
  WriteVelocities(v, a, b);
}

FixedAngleJoint::FixedAngleJoint(const quaternion& localA, const quaternion& localB)
    : m_LocalOrientationA(localA), m_LocalOrientationB(localB) {
  m_Rows.resize(3);
}

namespace {

// The side's orientation in the world: r * local * r^-1 with r the body's
// rotation; the local orientation itself for a missing body or Transform.
quaternion WorldOrientation(const BodyId& id, const quaternion& local) {
  RigidBody* body = Resolve(id);
  if (!body) return local;
  Core::Transform* t = body->GetTransform();
  if (!t) return local;
  const quaternion& r = *t->GetRotation();
  return r * local * r.GetInverse();
}

}  // namespace

void FixedAngleJoint::ComputeError() {
  quaternion qa = WorldOrientation(m_BodyA, m_LocalOrientationA);
  quaternion qb = WorldOrientation(m_BodyB, m_LocalOrientationB);
  quaternion qe = qa.GetInverse() * qb;
  float w = 0.0f;
  qe.ToAxisAngle(w, m_Error);
}

Jacobian FixedAngleJoint::GetJacobian(int row) {
  float4 e;
  e[row] = 1.0f;
  return Jacobian{float4(), -e, float4(), e};
}

float FixedAngleJoint::GetBias(int row, float dt) {
  float factor = g_fJointBiasFactor < 0.0f ? 0.0f : (g_fJointBiasFactor > 1.0f ? 1.0f : g_fJointBiasFactor);
  // Asks for a share of the error to be undone within dt, which must not be zero. With dt 0.02,
  // factor 0.1 and error 0.01 this is 50 * 0.1 * 2 * 0.01 = 0.1.
  return (1.0f / dt) * factor * 2.0f * m_Error[row];
}

int JointList::Add(IJoint* joint) {
  if (!joint) return -1;
  // The same pointer must not be added twice, as each entry deletes its joint.
  m_joints.emplace_back(joint);
  return static_cast<int>(m_joints.size()) - 1;
}

bool JointList::Remove(IJoint* joint) {
  for (auto it = m_joints.begin(); it != m_joints.end(); ++it) {
    if (it->get() == joint) {
      // Later joints move down one place, so the indices Add gave for them no longer fit.
      m_joints.erase(it);
      return true;
    }
  }
  return false;
}

void JointList::PreStep(float dt) {
  for (auto& joint : m_joints) joint->PreStep(dt);
}

void JointList::Solve(int iterations) {
  for (int pass = 0; pass < iterations; ++pass)
    for (auto& joint : m_joints) joint->Solve();
}

}  // namespace Physics
