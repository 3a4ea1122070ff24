#pragma once
// Places an object in the world: translation, rotation and scale, the three
// stored direction axes, and the world matrix composed from the first three
// (a point is scaled, then rotated, then translated). Every setter keeps the
// matrix up to date; writing through the accessors does not.
#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"

class Factory;

namespace Core {

class Transform : public GameComponent {
 public:
  Transform();
  Transform(const Transform&) = default;
  Transform(Transform&&) = default;
  // Copies the transform's own fields only (not the component identity).
  Transform& operator=(const Transform& other);
  ~Transform() override = default;

  // Builds the world matrix from the stored pose.
  void Initialize() override;
  // Pushes the transform for scripts by its space and handle, as every
  // pooled component is pushed (through the script pushes).
  void PushToLua(lua_State* L) override;

  float4* GetTranslation() { return &m_position.translation; }
  quaternion* GetRotation() { return &m_position.rotation; }
  float4* GetScale() { return &m_position.scale; }
  float4* GetRight() { return &m_right; }
  float4* GetUp() { return &m_up; }
  float4* GetForward() { return &m_forward; }
  matrix4* GetWorldMatrix() { return &m_worldMatrix; }
  void GetRotationMatrix(matrix4& out) const;

  void SetTranslation(const float4& translation);
  void SetScale(const float4& scale);
  // Stores the rotation normalised; a zero or non-finite quaternion stores
  // the identity and is reported. The axes are left as they were.
  void SetRotation(const quaternion& rotation);
  // Re-orients the axes and the rotation to look along the direction. A
  // direction parallel to the up axis (or zero) would leave no basis: the
  // transform is left unchanged and the call reported.
  void SetForward(const float4& direction);
  // Rebuilds the world matrix after writes through the accessors.
  void UpdateMatrix();

  static void BuildWorldMatrix(matrix4& out, const float4& translation, const quaternion& rotation,
                               const float4& scale);

  Position m_position;
  float4 m_right;
  float4 m_up;
  float4 m_forward;
  matrix4 m_worldMatrix;
};

// Registers the Transform creator (kind 7) with the factory. The game-logic
// manager does this at start-up; tools and tests that run without it call
// it themselves. Registering twice changes nothing.
void RegisterTransformCreator(Factory& factory);

}  // namespace Core
