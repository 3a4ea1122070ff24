/*
 * Turns the forces on a body into motion and keeps its mass properties in line with its state and
 * collider. Mass and inertia are cached as inverses, where zero means immovable, and the getters
 * refresh them through EnsureMass before use. In a step, IntegrateVelocity sums the effects and
 * the accumulated force and torque into accelerations, updates the velocities, and then empties
 * the accumulators. IntegratePosition moves the owner's Transform by whatever velocities the body
 * holds when it is called.
 */
#include "physics/RigidBody.h"

#include "Core/types/object/Object.h"
#include "Core/types/transform/Transform.h"
#include "physics/Colliders.h"
#include "physics/PhysicsSystem.h"

namespace Physics {

namespace {

Collider* FirstCollider(const RigidBody* body) {
  Core::GameObject* owner = body->GetOwner();
  if (!owner) return nullptr;
  // All three are resolved before the choice is made.
  auto* box = static_cast<BoxCollider*>(owner->GetComponent(EComponent::BoxCollider));
  auto* sphere = static_cast<SphereCollider*>(owner->GetComponent(EComponent::SphereCollider));
  auto* capsule = static_cast<CapsuleCollider*>(owner->GetComponent(EComponent::CapsuleCollider));
  if (box) return box;
  if (sphere) return sphere;
  if (capsule) return capsule;
  return nullptr;
}

template <class T>
T* OwnerComponent(const RigidBody* body, EComponent kind) {
  Core::GameObject* owner = body->GetOwner();
  return owner ? static_cast<T*>(owner->GetComponent(kind)) : nullptr;
}

matrix4 Identity() {
  matrix4 m;
  m.SetIdentity();
  return m;
}

}  // namespace

RigidBody& RigidBody::operator=(const RigidBody& other) {
  CopyFrom(&other);
  // EnsureMass compares only the state flag, so a copy that leaves the flag unchanged would
  // otherwise keep the old cached mass.
  m_bMassValid = false;
  return *this;
}

void RigidBody::Initialize() { ComputeMassProperties(); }

// The system's touching pairs name this body, so they have to be dropped when it leaves.
void RigidBody::OnRemove() {
  if (g_pPhysicsSystem) g_pPhysicsSystem->RemoveBody(this);
}

Core::Transform* RigidBody::GetTransform() const {
  return OwnerComponent<Core::Transform>(this, EComponent::Transform);
}

ICollider* RigidBody::GetFirstCollider() const { return FirstCollider(this); }

void RigidBody::EnsureMass() {
  // The state is a plain member that the editor, scripts and files write
  // directly: a body whose state changed since its mass was computed gets
  // the mass of its new state, as a body loaded in that state has.
  if (!m_bMassValid || m_bMassDynamic != m_bStateDynamic) ComputeMassProperties();
}

// A static body gets inverse mass 0, a dynamic one without a collider gets 1, and otherwise it is
// one over density times volume: density 2 and volume 8 give 1/16 = 0.0625.
void RigidBody::ComputeMassProperties() {
  Collider* collider = m_bStateDynamic ? FirstCollider(this) : nullptr;
  float inverseMass = 0.0f;
  if (m_bStateDynamic) {
    if (!collider) {
      inverseMass = 1.0f;
    } else {
      float mass = collider->GetMaterial().GetDensity() * collider->GetVolume();
      // A mass too close to zero to divide by makes the body immovable instead of giving it a huge
      // inverse.
      inverseMass = (mass < 0.0f ? -mass : mass) < 0.0001f ? 0.0f : 1.0f / mass;
    }
  }
  m_fInverseMass = inverseMass;
  m_bMassValid = true;
  m_bMassDynamic = m_bStateDynamic;
  // An immovable body gets the zero matrix outright: a zero-size shape's
  // per-unit value is infinite, and infinity times zero is not zero.
  if (inverseMass == 0.0f)
    m_InverseInertia = matrix4();
  else if (collider)
    m_InverseInertia = collider->GetInverseInertia() * inverseMass;
  else
    m_InverseInertia = Identity() * inverseMass;
}

float RigidBody::GetInverseMass() {
  EnsureMass();
  return m_fInverseMass;
}

float RigidBody::GetMass() {
  EnsureMass();
  // An immovable body reports mass 0, not infinity, so its gravity force is 0 as well.
  return m_fInverseMass == 0.0f ? 0.0f : 1.0f / m_fInverseMass;
}

matrix4 RigidBody::GetWorldInverseInertia() {
  EnsureMass();
  Core::Transform* t = GetTransform();
  if (!t) return matrix4();
  matrix4 R;
  t->GetRotationMatrix(R);
  // Read from the right: a world vector is turned into the body's frame, scaled there, and turned
  // back. For a body turned 90 degrees about z, a diagonal of (2, 5, 1) becomes (5, 2, 1).
  return R * m_InverseInertia * R.GetTransposed();
}

void RigidBody::SetVelocity(const float4& v) {
  if (IsFinite(v)) m_Velocity = v;
}

void RigidBody::SetAngularVelocity(const float4& w) {
  if (IsFinite(w)) m_AngularVelocity = w;
}

void RigidBody::AddForce(const float4& force) {
  if (IsFinite(force)) m_Force += force;
}

void RigidBody::AddTorque(const float4& torque) {
  if (IsFinite(torque)) m_Torque += torque;
}

void RigidBody::ApplyImpulse(const float4& impulse) {
  // The cached inverse mass is read directly below, so it has to be refreshed first. An impulse of
  // 10 at inverse mass 0.5 adds 5 to the velocity; a static body gains nothing.
  EnsureMass();
  SetVelocity(m_Velocity + impulse * m_fInverseMass);
}

void RigidBody::SetState(DynamicState state) {
  if (state == m_State) return;
  m_State = state;
  m_bStateDynamic = state == kDynamic;
  // A mass that was never computed is left to its next use.
  if (m_bMassValid) ComputeMassProperties();
}

void RigidBody::ClearForces() {
  m_Force = float4();
  m_Torque = float4();
}

// Gravity is multiplied by the mass here because the whole sum is multiplied by the inverse mass
// at the end: at mass 4, 9.8 becomes a force of 39.2 and then 9.8 again. The other forces are not
// scaled, so heavier bodies respond less to them.
float4 RigidBody::ComputeLinearAcceleration() {
  float4 sum;
  if (auto* constant = OwnerComponent<ConstantEffect>(this, EComponent::ConstantEffect))
    if (constant->IsActive()) sum += constant->GetForce();
  if (auto* gravity = OwnerComponent<GravityEffect>(this, EComponent::GravityEffect))
    if (gravity->IsActive()) sum += gravity->GetForce() * GetMass();
  if (auto* drag = OwnerComponent<DragEffect>(this, EComponent::DragEffect))
    if (drag->IsActive()) sum += drag->GetForce();
  sum += m_Force;
  return sum * GetInverseMass();
}

// Only the constant effect and the accumulated torque turn a body; gravity and drag act on its
// linear motion alone.
float4 RigidBody::ComputeAngularAcceleration() {
  float4 sum;
  if (auto* constant = OwnerComponent<ConstantEffect>(this, EComponent::ConstantEffect))
    if (constant->IsActive()) sum += constant->GetTorque();
  sum += m_Torque;
  return GetWorldInverseInertia() * sum;
}

void RigidBody::IntegrateVelocity(float dt) {
  m_LinearAcceleration = ComputeLinearAcceleration();
  m_AngularAcceleration = ComputeAngularAcceleration();
  // Sums that overflow leave the velocities as they were.
  SetVelocity(m_Velocity + m_LinearAcceleration * dt);
  SetAngularVelocity(m_AngularVelocity + m_AngularAcceleration * dt);
  // The drag of the next step follows this step's velocity.
  UpdateDrag();
  // Must come after both accelerations are computed, since they read the accumulators. Clearing
  // makes an added force last for one step, so a lasting push has to be added again every step.
  ClearForces();
}

void RigidBody::IntegratePosition(float dt) {
  Core::Transform* t = GetTransform();
  if (!t) return;
  // At velocity 6 and a step of 1/60 s the body moves 0.1 * 0.98 = 0.098.
  t->SetTranslation(*t->GetTranslation() + (m_Velocity * dt) * g_fPositionDamping);
  quaternion q = *t->GetRotation();
  quaternion spin(0.0f, m_AngularVelocity.x, m_AngularVelocity.y, m_AngularVelocity.z);
  // Advances the orientation by its rate of change, half the spin times q. The spin stands on the
  // left because the angular velocity is in world axes, as is the inverse inertia used to compute
  // it.
  q += ((0.5f * spin) * q) * dt;
  t->SetRotation(q);
}

void RigidBody::UpdateDrag() {
  if (auto* drag = OwnerComponent<DragEffect>(this, EComponent::DragEffect)) drag->Update(this);
}

void RigidBody::ClearAccelerations() {
  m_LinearAcceleration = float4();
  m_AngularAcceleration = float4();
}

// Splits -b*v into magnitude and direction: with m_fBTerm 1 and velocity (3, 4, 0) they are 5 and
// (-0.6, -0.8, 0). SetMagnitude ignores negative values, so a negative m_fBTerm leaves the
// previous magnitude in place while the direction still changes.
void DragEffect::Update(RigidBody* body) {
  if (!body) return;
  const float4& v = body->GetVelocity();
  SetMagnitude(m_fBTerm * v.Length());
  SetDirection(-v.GetNormalized());
}

}  // namespace Physics
