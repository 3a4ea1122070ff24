#pragma once
// A contact between two colliders: the two bodies, one unit normal from the
// first body towards the second, up to eight points with their depths, the
// combined material values and the solver's accumulated impulses. A value:
// copied into the step's list and into last step's store.
#include "Base/math/Math.h"

namespace Physics {

class RigidBody;

struct ContactManifold {
  static constexpr int kMaxPoints = 8;

  RigidBody* m_pBodyA = nullptr;
  RigidBody* m_pBodyB = nullptr;
  float4 m_Normal;
  int m_nPoints = 0;  // contact points and depths held (same count)
  float4 m_ContactPoints[kMaxPoints];
  float m_Penetrations[kMaxPoints] = {};
  float m_fRestitution = 0.0f;
  float m_fStaticFriction = 0.0f;
  float m_fDynamicFriction = 0.0f;
  float m_NormalImpulses[kMaxPoints] = {};
  float m_TangentImpulses1[kMaxPoints] = {};
  float m_TangentImpulses2[kMaxPoints] = {};
  float4 m_Tangent1;
  float4 m_Tangent2;

  // Appends a point and its depth; a ninth point is dropped (no test makes
  // more than eight).
  void AddPoint(const float4& point, float depth) {
    if (m_nPoints >= kMaxPoints) return;
    m_ContactPoints[m_nPoints] = point;
    m_Penetrations[m_nPoints] = depth;
    ++m_nPoints;
  }
  int PointCount() const { return m_nPoints; }

  void ComputeTangents();
  void SolveNormal(float dt);
  void SolveFriction();
};

}  // namespace Physics
