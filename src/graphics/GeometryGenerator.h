#pragma once
// Builds the built-in meshes: a box, a latitude sphere, a geosphere from a
// subdivided icosahedron, a cylinder or cone with caps, a flat grid and a
// screen quad. Every operation replaces both lists of the SubMesh it is
// given. Front faces wind so that for a triangle (a, b, c) the cross product
// (b - a) x (c - a) points out of the surface; the bitangent is left zero
// (the shaders derive it as normal x tangent).
//
// Arguments below the limits (slices 0, sphere stacks < 2, cylinder stacks 0,
// grid rows or columns < 2) leave the SubMesh empty with a report.
#include "graphics/Model.h"

class GeometryGenerator {
 public:
  static constexpr unsigned kMaxSubdivisions = 5;

  static void CreateBox(float width, float height, float depth, SubMesh& mesh);
  static void CreateSphere(float radius, unsigned sliceCount, unsigned stackCount, SubMesh& mesh);
  static void CreateGeosphere(float radius, unsigned subdivisions, SubMesh& mesh);
  static void CreateCylinder(float bottomRadius, float topRadius, float height, unsigned sliceCount,
                             unsigned stackCount, SubMesh& mesh);
  static void CreateGrid(float width, float depth, unsigned m, unsigned n, SubMesh& mesh);
  static void CreateFullscreenQuad(SubMesh& mesh);

  // Splits every triangle into four; no vertex is shared between triangles.
  static void Subdivide(SubMesh& mesh);
  static void BuildCylinderTopCap(float bottomRadius, float topRadius, float height, unsigned sliceCount,
                                  unsigned stackCount, SubMesh& mesh, const float4& colour);
  static void BuildCylinderBottomCap(float bottomRadius, float topRadius, float height, unsigned sliceCount,
                                     unsigned stackCount, SubMesh& mesh, const float4& colour);
};
