#pragma once
// Colliders give an object a shape for contact detection and for its mass
// properties. The shape lives in the owner's local frame: the Transform's
// translation and rotation place it, its scale is not applied.
#include <string>

#include "Base/math/Math.h"
#include "Core/types/component/GameComponent.h"

namespace Physics {

// Half the edge length along local x, y, z (w ignored).
struct Box {
  float4 m_HalfExtents{0.5f, 0.5f, 0.5f, 0.0f};
};

// Centred on the owner's position.
struct Sphere {
  float m_fRadius = 0.5f;
};

// The points within m_fRadius of the segment bottom-top (local frame).
struct Capsule {
  float4 m_TopPoint{0.0f, 0.5f, 0.0f, 0.0f};
  float4 m_BottomPoint{0.0f, -0.5f, 0.0f, 0.0f};
  float m_fRadius = 0.5f;
};

enum CombineMode { Average = 0, Minimum = 1, Multiply = 2, Maximum = 3 };

// The surface of a collider. Every collider has these fixed values: no
// friction, no bounce, density 1 (so a body's mass is its collider's volume).
class PhysicsMaterial {
 public:
  PhysicsMaterial() = default;
  PhysicsMaterial(float staticFriction, float dynamicFriction, float restitution, float density,
                  int frictionCombine, int restitutionCombine)
      : m_fStaticFriction(staticFriction),
        m_fDynamicFriction(dynamicFriction),
        m_fRestitution(restitution),
        m_fDensity(density),
        m_eFrictionCombine(frictionCombine),
        m_eRestitutionCombine(restitutionCombine) {}

  float GetStaticFriction() const { return m_fStaticFriction; }
  float GetDynamicFriction() const { return m_fDynamicFriction; }
  float GetRestitution() const { return m_fRestitution; }
  float GetDensity() const { return m_fDensity; }
  int GetFrictionCombine() const { return m_eFrictionCombine; }
  int GetRestitutionCombine() const { return m_eRestitutionCombine; }

 private:
  float m_fStaticFriction = 0.0f;
  float m_fDynamicFriction = 0.0f;
  float m_fRestitution = 0.0f;
  float m_fDensity = 1.0f;
  int m_eFrictionCombine = Average;
  int m_eRestitutionCombine = Average;
};

class ICollider {
 public:
  virtual ~ICollider() = default;
  virtual std::string GetGuid() const = 0;
  virtual float GetVolume() const = 0;
  // Inverse inertia tensor per unit mass, local frame.
  virtual matrix4 GetInverseInertia() const = 0;
};

class Collider : public ICollider {
 public:
  std::string GetGuid() const override { return m_Guid; }
  float GetVolume() const override { return 0.0f; }
  matrix4 GetInverseInertia() const override { return matrix4(); }
  const PhysicsMaterial& GetMaterial() const { return m_Material; }

  std::string m_Guid;
  PhysicsMaterial m_Material;
};

// Shape sizes as the simulation reads them: a negative half extent or radius
// from content counts by its absolute value (reported once per process).
float4 AbsHalfExtents(const Box& box);
float AbsRadius(float radius);

float BoxVolume(const Box& box);
float SphereVolume(const Sphere& sphere);
float CapsuleVolume(const Capsule& capsule);
matrix4 BoxInverseInertia(const Box& box);
matrix4 SphereInverseInertia(const Sphere& sphere);
matrix4 CapsuleInverseInertia(const Capsule& capsule);

class BoxCollider : public Core::GameComponent, public Collider {
 public:
  BoxCollider() { m_Guid = "{26D8B9CA-DE8F-4976-93A8-A741F2637F0B}"; }
  BoxCollider(const BoxCollider&) = default;
  BoxCollider(BoxCollider&&) = default;
  BoxCollider& operator=(const BoxCollider&) = default;

  void PushToLua(lua_State* L) override;
  float GetVolume() const override { return BoxVolume(m_Box); }
  matrix4 GetInverseInertia() const override { return BoxInverseInertia(m_Box); }

  Box m_Box;
};

class SphereCollider : public Core::GameComponent, public Collider {
 public:
  SphereCollider() { m_Guid = "{4A987C76-A314-4CEA-8096-57C5658C8FFD}"; }
  SphereCollider(const SphereCollider&) = default;
  SphereCollider(SphereCollider&&) = default;
  SphereCollider& operator=(const SphereCollider&) = default;

  float GetVolume() const override { return SphereVolume(m_Sphere); }
  matrix4 GetInverseInertia() const override { return SphereInverseInertia(m_Sphere); }

  Sphere m_Sphere;
};

class CapsuleCollider : public Core::GameComponent, public Collider {
 public:
  CapsuleCollider() { m_Guid = "{38D4A227-8EE8-4211-BF0A-474EFCBC18C1}"; }
  CapsuleCollider(const CapsuleCollider&) = default;
  CapsuleCollider(CapsuleCollider&&) = default;
  CapsuleCollider& operator=(const CapsuleCollider&) = default;

  void PushToLua(lua_State* L) override;
  float GetVolume() const override { return CapsuleVolume(m_Capsule); }
  matrix4 GetInverseInertia() const override { return CapsuleInverseInertia(m_Capsule); }

  Capsule m_Capsule;
};

// The collider part of a collider component of kind 1, 2 or 3; null for
// anything else.
Collider* AsCollider(Core::GameComponent* component);

// Fills the manifold's combined restitution, static and dynamic friction
// from the first and second collider's materials.
struct ContactManifold;
void CombineMaterials(ContactManifold& manifold, const PhysicsMaterial& first,
                      const PhysicsMaterial& second);
// One combining rule on the first (x) and second (y) value.
float CombineValues(int mode, float x, float y);

}  // namespace Physics
