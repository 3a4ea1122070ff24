#pragma once
// RigidBody makes its object take part in the simulation: velocities, force
// and torque accumulators, inverse mass and inertia (from the object's first
// collider), and its state. Position and orientation live in the owner's
// Transform. The three effect components add forces every step.
//
// The one rule: m_bStateDynamic alone says whether the body is static, and
// the mass follows it: however the member is written, the next use of the
// mass sees the mass of that state.
#include <string>

#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"

namespace Core {
class Transform;
class GameObject;
}  // namespace Core

namespace Physics {

class ICollider;

// 0 dynamic; any other value static. Read and written in files like an int.
enum DynamicState : int { kDynamic = 0, kStatic = 1 };

// Translation is advanced by this share of v*dt (the velocity is kept).
constexpr float g_fPositionDamping = 0.98f;

class RigidBody : public Core::GameComponent {
 public:
  RigidBody() = default;
  RigidBody(const RigidBody&) = default;
  RigidBody(RigidBody&&) = default;
  // Copies the registered members (state, ghost); the mass properties are
  // recomputed on next use.
  RigidBody& operator=(const RigidBody& other);
  ~RigidBody() override = default;

  void Initialize() override;
  void PushToLua(lua_State* L) override;
  // Leaves the contact tracking of the physics system.
  void OnRemove() override;

  float GetInverseMass();
  float GetMass();
  matrix4 GetWorldInverseInertia();
  float4& GetVelocity() { return m_Velocity; }
  float4& GetAngularVelocity() { return m_AngularVelocity; }
  // The setters and accumulators pass over a value that is not a number
  // or infinite: the body keeps what it had (every solver and joint writes
  // through them).
  void SetVelocity(const float4& v);
  void SetAngularVelocity(const float4& w);
  // Takes effect at the next velocity step.
  void AddForce(const float4& force);
  void AddTorque(const float4& torque);
  // Changes the velocity at once.
  void ApplyImpulse(const float4& impulse);
  // Keeps m_State and m_bStateDynamic in step. A write of m_bStateDynamic
  // alone (the editor's Inspector) takes effect at the next use of the mass
  // all the same.
  void SetState(DynamicState state);
  DynamicState GetState() const { return m_State; }
  bool IsStatic() const { return !m_bStateDynamic; }
  bool IsGhost() const { return m_bGhost; }
  void SetGhost(bool ghost) { m_bGhost = ghost; }
  // Empties the force and torque accumulators.
  void ClearForces();

  // Box, else sphere, else capsule collider of the owner; null when none.
  ICollider* GetFirstCollider() const;
  float4 ComputeLinearAcceleration();
  float4 ComputeAngularAcceleration();
  void IntegrateVelocity(float dt);
  void IntegratePosition(float dt);
  void UpdateDrag();
  void ClearAccelerations();

  Core::GameObject* Owner() const { return GetOwner(); }
  Core::Transform* GetTransform() const;

  bool m_bMassValid = false;
  float4 m_LinearAcceleration;
  float4 m_Force;
  float4 m_AngularAcceleration;
  float4 m_Torque;
  float m_fInverseMass = 0.0f;
  matrix4 m_InverseInertia{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float4 m_Velocity;
  float4 m_AngularVelocity;
  DynamicState m_State = kDynamic;
  bool m_bStateDynamic = true;
  bool m_bGhost = false;

 private:
  // Computes the mass properties when they are missing, or were computed
  // for the other state.
  void EnsureMass();
  void ComputeMassProperties();

  // The state the mass properties were computed for.
  bool m_bMassDynamic = true;
};

class IEffect {
 public:
  virtual ~IEffect() = default;
  virtual float4& GetDirection() = 0;
  virtual void SetDirection(const float4& direction) = 0;
  virtual float GetMagnitude() const = 0;
  virtual void SetMagnitude(float magnitude) = 0;
  virtual float4 GetForce() const = 0;
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool active) = 0;
};

// A force of direction x magnitude; the direction is used as given (a
// direction of length 2 doubles the force).
class Effect : public IEffect {
 public:
  Effect() : Effect(float4(), 0.0f) {}
  Effect(const float4& direction, float magnitude)
      : m_Direction(direction), m_fMagnitude(magnitude), m_Guid("{E63A1309-3920-4763-9FB3-2396416FBF87}") {}

  float4& GetDirection() override { return m_Direction; }
  void SetDirection(const float4& direction) override { m_Direction = direction; }
  float GetMagnitude() const override { return m_fMagnitude; }
  // A negative magnitude is ignored.
  void SetMagnitude(float magnitude) override {
    if (magnitude >= 0.0f) m_fMagnitude = magnitude;
  }
  float4 GetForce() const override { return m_Direction * m_fMagnitude; }
  bool IsActive() const override { return m_bActive; }
  void SetActive(bool active) override { m_bActive = active; }

  float4 m_Direction;
  float m_fMagnitude;
  bool m_bActive = true;
  std::string m_Guid;
};

// Scaled by the body's mass: every movable body falls alike.
class GravityEffect : public Core::GameComponent, public Effect {
 public:
  GravityEffect() : Effect(float4(0.0f, -1.0f, 0.0f, 0.0f), 9.8f) {
    m_Guid = "{9E1879D0-6D94-4D60-A2AF-969CAE56BE43}";
  }
  GravityEffect(const GravityEffect&) = default;
  GravityEffect(GravityEffect&&) = default;
  GravityEffect& operator=(const GravityEffect&) = default;
};

class ConstantEffect : public Core::GameComponent, public Effect {
 public:
  ConstantEffect() { m_Guid = "{292F5F0E-BA7D-4922-8763-72FF9FDFADCF}"; }
  ConstantEffect(const ConstantEffect&) = default;
  ConstantEffect(ConstantEffect&&) = default;
  ConstantEffect& operator=(const ConstantEffect&) = default;

  float4 GetTorque() const { return m_TorqueDirection * m_fTorqueMagnitude; }

  float4 m_TorqueDirection;
  float m_fTorqueMagnitude = 0.0f;
};

// Linear drag -b*v, computed from the velocity of the previous step.
class DragEffect : public Core::GameComponent, public Effect {
 public:
  DragEffect() { m_Guid = "{07CD40F9-3D34-4412-B70C-8E48D4F48778}"; }
  DragEffect(const DragEffect&) = default;
  DragEffect(DragEffect&&) = default;
  DragEffect& operator=(const DragEffect&) = default;

  void Update(RigidBody* body);

  float m_fBTerm = 1.0f;
};

}  // namespace Physics
