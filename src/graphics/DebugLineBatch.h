#pragma once
// World-space line segments collected during a frame (collider outlines,
// light markers, the editor's selection box) and drawn as one line list at
// the start of the next frame. Shapes become vertex pairs on the CPU into a
// fixed array; no allocation while shapes are added.
//
// The one rule: a vertex is appended only while the count is below the
// capacity. Past it vertices are dropped silently, so a shape may be cut
// short; nothing else fails.
#include <cstdint>
#include <vector>

#include "Base/math/Math.h"
#include "graphics/Renderer.h"

class Camera;
namespace Core {
class Transform;
}

// 32 bytes: the renderer's "line" input layout.
struct LineVertex {
  float4 position;  // (x, y, z, 1)
  float4 colour;
};
static_assert(sizeof(LineVertex) == 32, "a line vertex is 32 bytes");

class DebugLineBatch {
 public:
  static constexpr uint32_t kGameCapacity = 90000;

  explicit DebugLineBatch(uint32_t capacity);
  DebugLineBatch(const DebugLineBatch&) = delete;
  DebugLineBatch& operator=(const DebugLineBatch&) = delete;

  // Stores both and creates the dynamic vertex buffer (capacity x 32 bytes).
  void Bind(Kivo::Renderer* renderer, Camera* camera);
  // The camera sphere outlines turn toward (the active one, every frame).
  void SetCamera(Camera* camera) { m_camera = camera; }
  void Clear() { m_count = 0; }
  uint32_t GetLineCount() const { return m_count; }
  uint32_t GetCapacity() const { return m_capacity; }
  const LineVertex* GetVertices() const { return m_vertices.data(); }
  // Uploads the vertices, binds the buffer with stride 32 and draws them; the
  // caller sets shaders, target, line-list topology and camera constants.
  void Flush();

  // size is the full size; null transform: nothing is added.
  void AddBox(const float3& size, const Core::Transform* transform, const float4& colour);
  void AddSphere(const float3& centre, float radius, const float4& colour);
  // a and b are the centres of the end spheres.
  void AddCapsule(const float4& a, const float4& b, float radius, const float4& colour);

  // 80 points: 40 separate segments.
  void AddCircle(const float3& centre, const float3& normal, float radius, const float4& colour);
  // 40 points bulging toward the part of direction in the circle's plane.
  void AddHalfCircle(const float3& centre, const float3& normal, const float3& direction, float radius,
                     const float4& colour);
  // The sphere's outline as the camera sees it. Left out without a camera or
  // with the camera inside or on the sphere, where there is no outline.
  void AddFacingCircle(const float3& centre, float radius, const float4& colour);
  void AddFacingHalfCircle(const float3& centre, const float3& direction, float radius, const float4& colour);
  void AddCapsuleSides(const float3& a, const float3& b, const float3& axis, float radius, const float4& colour);
  void AddHemisphere(const float3& centre, const float3& axis, float radius, const float4& colour);

 private:
  void Append(const float3& p, const float4& colour);
  // The facing outline's centre, radius and normal; false when undefined.
  bool FacingOutline(const float3& centre, float radius, float3& outCentre, float& outRadius, float3& normal) const;

  Kivo::Renderer* m_renderer = nullptr;
  Camera* m_camera = nullptr;
  Kivo::ResourceHandle m_vertexBuffer;
  uint32_t m_count = 0;
  uint32_t m_capacity;
  std::vector<LineVertex> m_vertices;
};
