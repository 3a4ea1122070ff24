// Reflection rows of the physics types: the shape records, the collider and
// effect components, the body and its state. The member lists decide what
// level files hold and what the editor shows, in this order.
#include "physics/internal/PhysicsTypes.h"

#include "Base/reflection/Reflection.h"
#include "Base/serialization/Serializer.h"
#include "physics/Colliders.h"
#include "physics/RigidBody.h"

namespace Physics {

void RegisterPhysicsTypes() {
  // A 4-byte plain value written and read like an int.
  TypeInfo* t = REGISTER_TYPE_NAMED(DynamicState, "DynamicState", true);
  t->SetSerialize(&SerializeInt);
  t->SetDeserialize(&DeserializeInt);

  REGISTER_TYPE_NAMED(RigidBody, "RigidBody", false);
  ADD_MEMBER(RigidBody, m_State);
  ADD_MEMBER(RigidBody, m_bStateDynamic);
  ADD_MEMBER(RigidBody, m_bGhost);

  REGISTER_TYPE_NAMED(Box, "Box", false);
  ADD_MEMBER(Box, m_HalfExtents);
  REGISTER_TYPE_NAMED(BoxCollider, "BoxCollider", false);
  ADD_MEMBER(BoxCollider, m_Box);

  REGISTER_TYPE_NAMED(Sphere, "Sphere", false);
  ADD_MEMBER(Sphere, m_fRadius);
  REGISTER_TYPE_NAMED(SphereCollider, "SphereCollider", false);
  ADD_MEMBER(SphereCollider, m_Sphere);

  REGISTER_TYPE_NAMED(Capsule, "Capsule", false);
  ADD_MEMBER(Capsule, m_TopPoint);
  ADD_MEMBER(Capsule, m_BottomPoint);
  ADD_MEMBER(Capsule, m_fRadius);
  REGISTER_TYPE_NAMED(CapsuleCollider, "CapsuleCollider", false);
  ADD_MEMBER(CapsuleCollider, m_Capsule);

  REGISTER_TYPE_NAMED(GravityEffect, "GravityEffect", false);
  ADD_MEMBER_TYPED(GravityEffect, m_Direction, float4);
  ADD_MEMBER_TYPED(GravityEffect, m_fMagnitude, float);
  ADD_MEMBER_TYPED(GravityEffect, m_bActive, bool);

  REGISTER_TYPE_NAMED(ConstantEffect, "ConstantEffect", false);
  ADD_MEMBER_TYPED(ConstantEffect, m_Direction, float4);
  ADD_MEMBER_TYPED(ConstantEffect, m_fMagnitude, float);
  ADD_MEMBER_TYPED(ConstantEffect, m_bActive, bool);
  ADD_MEMBER(ConstantEffect, m_TorqueDirection);
  ADD_MEMBER(ConstantEffect, m_fTorqueMagnitude);

  REGISTER_TYPE_NAMED(DragEffect, "DragEffect", false);
  ADD_MEMBER(DragEffect, m_fBTerm);
}

}  // namespace Physics
