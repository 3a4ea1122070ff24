/*
 * Keeps an object's pose and the world matrix built from it in step. Each setter checks its input
 * before storing and, when it stores, ends in UpdateMatrix, which hands the translation, rotation
 * and scale to BuildWorldMatrix. The direction axes play no part in the matrix; SetForward works
 * them out and derives the rotation from them.
 */
#include "Core/types/transform/Transform.h"

#include <cmath>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/ScriptBridge.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"

namespace Core {

Transform::Transform()
    : m_right(1.0f, 0.0f, 0.0f, 0.0f),
      m_up(0.0f, 1.0f, 0.0f, 0.0f),
      m_forward(0.0f, 0.0f, 1.0f, 0.0f) {
  UpdateMatrix();
}

Transform& Transform::operator=(const Transform& other) {
  if (this != &other) {
    m_position = other.m_position;
    m_right = other.m_right;
    m_up = other.m_up;
    m_forward = other.m_forward;
    m_worldMatrix = other.m_worldMatrix;
  }
  return *this;
}

void Transform::Initialize() { UpdateMatrix(); }

void Transform::PushToLua(lua_State* L) { PushComponentForScripts(L, this); }

void Transform::GetRotationMatrix(matrix4& out) const { out = m_position.rotation.ToMatrix(); }

// A place or size that is not a number would take the object (and the
// camera that follows it) out of every view: the transform keeps its own.
void Transform::SetTranslation(const float4& translation) {
  if (!IsFinite(translation)) return;
  m_position.translation = translation;
  UpdateMatrix();
}

void Transform::SetScale(const float4& scale) {
  if (!IsFinite(scale)) return;
  m_position.scale = scale;
  UpdateMatrix();
}

void Transform::SetRotation(const quaternion& rotation) {
  const float n = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                  rotation.w * rotation.w;
  // The square sum is tested as well because finite components can still overflow or vanish: 1e20
  // squared is infinite in a float and 1e-30 squared is zero, and neither can be normalised.
  if (!IsFinite(rotation) || !std::isfinite(n) || n == 0.0f) {
    REPORT("SetRotation with a zero or non-finite rotation; the identity is stored.");
    m_position.rotation = quaternion();
  } else {
    m_position.rotation = rotation;
    m_position.rotation.Normalize();
  }
  UpdateMatrix();
}

void Transform::SetForward(const float4& direction) {
  float4 f = direction;
  f.w = 0.0f;
  float4 right = m_up.Cross(f);
  const float lengthF = f.Length();
  // With a unit up axis the cross product's length is lengthF times the sine of the angle between
  // the two, so scaling kEpsilon by lengthF tests the angle alone, however long the direction is.
  if (!std::isfinite(lengthF) || lengthF == 0.0f || right.Length() <= kEpsilon * lengthF) {
    REPORT("SetForward with a direction parallel to the up axis (or zero); the transform is "
           "left unchanged.");
    return;
  }
  // Up is recomputed to stand square to both others. From the default up, direction (1,0,0) gives
  // right (0,0,-1) and up (0,1,0).
  float4 up = f.Cross(right);
  right.Normalize();
  up.Normalize();
  f.Normalize();
  m_right = right;
  m_up = up;
  m_forward = f;
  matrix4 basis(m_right, m_up, m_forward, float4());
  m_position.rotation = basis.ToQuaternion();
  m_position.rotation.Normalize();
  UpdateMatrix();
}

void Transform::UpdateMatrix() {
  BuildWorldMatrix(m_worldMatrix, m_position.translation, m_position.rotation, m_position.scale);
}

void Transform::BuildWorldMatrix(matrix4& out, const float4& translation,
                                 const quaternion& rotation, const float4& scale) {
  const matrix4 s = matrix4::Scale(float3(scale.x, scale.y, scale.z));
  const matrix4 r = rotation.ToMatrix();
  const matrix4 t = matrix4::Translation(float3(translation.x, translation.y, translation.z));
  // A point (1,0,0) scaled by 2 and moved by 5 along x lands at 7; with the translation applied
  // first it would land at 12.
  out = (t * r) * s;
}

void RegisterTransformCreator(Factory& factory) {
  static ComponentCreatorType<Transform> creator(static_cast<int>(EComponent::Transform));
  factory.RegisterComponentType(&creator, GET_TYPE(Transform));
}

}  // namespace Core
