#include "physics/Joints.h"

#include <cmath>

#include "Core/types/transform/Transform.h"
#include "physics/RigidBody.h"

namespace Physics {

float g_fJointBiasFactor = 0.1f;

PairVelocities Joint::ReadVelocities() const {
  PairVelocities v;
  if (m_pBodyA) {
    v.linearA = m_pBodyA->GetVelocity();
    v.angularA = m_pBodyA->GetAngularVelocity();
  }
  if (m_pBodyB) {
    v.linearB = m_pBodyB->GetVelocity();
    v.angularB = m_pBodyB->GetAngularVelocity();
  }
  return v;
}

void Joint::WriteVelocities(const PairVelocities& v) const {
  if (m_pBodyA) {
    m_pBodyA->SetVelocity(v.linearA);
    m_pBodyA->SetAngularVelocity(v.angularA);
  }
  if (m_pBodyB) {
    m_pBodyB->SetVelocity(v.linearB);
    m_pBodyB->SetAngularVelocity(v.angularB);
  }
}

void Joint::PreStep(float dt) {
  m_Mass = MassMatrix();
  if (m_pBodyA) {
    m_Mass.inverseMassA = m_pBodyA->GetInverseMass();
    m_Mass.inverseInertiaA = m_pBodyA->GetWorldInverseInertia();
  }
  if (m_pBodyB) {
    m_Mass.inverseMassB = m_pBodyB->GetInverseMass();
    m_Mass.inverseInertiaB = m_pBodyB->GetWorldInverseInertia();
  }
  PairVelocities v = ReadVelocities();
  ComputeError();
  for (size_t i = 0; i < m_Rows.size(); ++i) {
    JacobianRow& row = m_Rows[i];
    row.jacobian = GetJacobian(static_cast<int>(i));
    row.bias = GetBias(static_cast<int>(i), dt);
    v.Apply(m_Mass, row.jacobian, row.accumulatedImpulse);
  }
  WriteVelocities(v);
}

void Joint::Solve() {
  PairVelocities v = ReadVelocities();
  for (JacobianRow& row : m_Rows) {
    float effective = m_Mass.EffectiveMass(row.jacobian);
    float lambda = -(row.bias + v.Dot(row.jacobian)) * effective;
    v.Apply(m_Mass, row.jacobian, lambda);
    row.accumulatedImpulse += lambda;
  }
  WriteVelocities(v);
}

FixedAngleJoint::FixedAngleJoint(const quaternion& localA, const quaternion& localB)
    : m_LocalOrientationA(localA), m_LocalOrientationB(localB) {
  m_Rows.resize(3);
}

namespace {

// The side's orientation in the world: r * local * r^-1 with r the body's
// rotation; the local orientation itself for a missing body or Transform.
quaternion WorldOrientation(RigidBody* body, const quaternion& local) {
  if (!body) return local;
  Core::Transform* t = body->GetTransform();
  if (!t) return local;
  const quaternion& r = *t->GetRotation();
  return r * local * r.GetInverse();
}

}  // namespace

void FixedAngleJoint::ComputeError() {
  quaternion qa = WorldOrientation(m_pBodyA, m_LocalOrientationA);
  quaternion qb = WorldOrientation(m_pBodyB, m_LocalOrientationB);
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
  return (1.0f / dt) * factor * 2.0f * m_Error[row];
}

int JointList::Add(IJoint* joint) {
  if (!joint) return -1;
  m_joints.emplace_back(joint);
  return static_cast<int>(m_joints.size()) - 1;
}

bool JointList::Remove(IJoint* joint) {
  for (auto it = m_joints.begin(); it != m_joints.end(); ++it) {
    if (it->get() == joint) {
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
