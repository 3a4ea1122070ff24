/*
 * Fills a mesh with the vertices and triangle indices of basic shapes centred on the origin. The
 * Create functions empty the mesh first, so it can be reused, and those that take counts too small
 * for the shape report it and leave the mesh empty. Subdivide replaces the triangles it is given,
 * while the cylinder's cap builders append to what is there. Vertices carry normal, tangent,
 * texture coordinates and a colour, which in the round shapes and the grid fades step by step
 * through the vertices.
 */
#include "graphics/GeometryGenerator.h"

#include <cmath>

#include "Base/util/debug/ReportAssert.h"

namespace {

Vertex Make(const float3& p, const float3& n, const float3& t, const float2& uv, const float4& c) {
  return Vertex(p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y, t.z, uv.x, uv.y, c.x, c.y, c.z, c.w);
}

float3 Normalized(float3 v) {
  v.Normalize();
  return v;
}

void Empty(SubMesh& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
}

}  // namespace

void GeometryGenerator::CreateBox(float width, float height, float depth, SubMesh& mesh) {
  Empty(mesh);
  const float w = width * 0.5f, h = height * 0.5f, d = depth * 0.5f;
  // Each corner keeps one colour on every face that uses it.
  const float4 white(1, 1, 1, 1), black(0, 0, 0, 1), red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1),
      magenta(1, 0, 1, 1), cyan(0, 1, 1, 1), yellow(1, 1, 0, 1);
  struct Corner {
    float x, y, z, u, v;
    float4 colour;
  };
  struct Face {
    float3 normal, tangent;
    Corner corners[4];
  };
  // The corners are listed per face because normal, tangent and texture coordinates differ between
  // the three faces that meet at a corner; hence 24 vertices and not 8. They go around the face in
  // order, which the index pattern below needs.
  const Face faces[6] = {
      {{0, 0, -1}, {1, 0, 0}, {{-w, -h, -d, 0, 1, white}, {-w, +h, -d, 0, 0, black}, {+w, +h, -d, 1, 0, red}, {+w, -h, -d, 1, 1, green}}},
      {{0, 0, 1}, {-1, 0, 0}, {{-w, -h, +d, 1, 1, blue}, {+w, -h, +d, 0, 1, magenta}, {+w, +h, +d, 0, 0, cyan}, {-w, +h, +d, 1, 0, yellow}}},
      {{0, 1, 0}, {1, 0, 0}, {{-w, +h, -d, 0, 1, black}, {-w, +h, +d, 0, 0, yellow}, {+w, +h, +d, 1, 0, cyan}, {+w, +h, -d, 1, 1, red}}},
      {{0, -1, 0}, {-1, 0, 0}, {{-w, -h, -d, 1, 1, white}, {+w, -h, -d, 0, 1, green}, {+w, -h, +d, 0, 0, magenta}, {-w, -h, +d, 1, 0, blue}}},
      {{-1, 0, 0}, {0, 0, -1}, {{-w, -h, +d, 0, 1, blue}, {-w, +h, +d, 0, 0, yellow}, {-w, +h, -d, 1, 0, black}, {-w, -h, -d, 1, 1, white}}},
      {{1, 0, 0}, {0, 0, 1}, {{+w, -h, -d, 0, 1, green}, {+w, +h, -d, 0, 0, red}, {+w, +h, +d, 1, 0, cyan}, {+w, -h, +d, 1, 1, magenta}}},
  };
  mesh.vertices.reserve(24);
  for (const Face& f : faces)
    for (const Corner& c : f.corners)
      mesh.vertices.push_back(Make(float3(c.x, c.y, c.z), f.normal, f.tangent, float2(c.u, c.v), c.colour));
  // Splits each face along the diagonal from its first to its third corner: the first face gives
  // 0, 1, 2 and 0, 2, 3. The cross product of a triangle's first two edges points along the face's
  // normal, so swapping corners would turn the face inside out.
  for (uint32_t b = 0; b < 24; b += 4) mesh.indices.insert(mesh.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

// The layout is the top pole, then stackCount - 1 rings, then the bottom pole; the index
// arithmetic below depends on it. With 20 slices and 20 stacks that makes 2 + 19 * 21 = 401
// vertices and 2280 indices. The radius must be above 0 for the normals to point outward.
void GeometryGenerator::CreateSphere(float radius, unsigned sliceCount, unsigned stackCount, SubMesh& mesh) {
  Empty(mesh);
  if (sliceCount < 1 || stackCount < 2) {
    REPORT("CreateSphere: %u slices and %u stacks make no sphere (at least 1 and 2)", sliceCount, stackCount);
    return;
  }
  const float r = radius;
  const float4 top(1, 1, 1, 1), bottom(0, 0, 0, 0);
  mesh.vertices.push_back(Make(float3(0, r, 0), float3(0, 1, 0), float3(1, 0, 0), float2(0, 0), top));
  const float phiStep = kPi / static_cast<float>(stackCount);
  const float thetaStep = kTwoPi / static_cast<float>(sliceCount);
  const float4 step = (bottom - top) / static_cast<float>(sliceCount);
  float4 colour = top + step;
  // The poles are left out of the rings: sin(phi) is 0 there, which would leave the tangent
  // without a direction, so they get a fixed one.
  for (unsigned i = 1; i <= stackCount - 1; ++i) {
    colour += step;
    const float phi = static_cast<float>(i) * phiStep;
    // The last vertex of a ring repeats the position of the first, but with u = 1 instead of 0.
    // Without it the last slice would run the texture backwards from near 1 to 0.
    for (unsigned j = 0; j <= sliceCount; ++j) {
      const float theta = static_cast<float>(j) * thetaStep;
      const float3 p(r * std::sin(phi) * std::cos(theta), r * std::cos(phi), r * std::sin(phi) * std::sin(theta));
      const float3 t = Normalized(float3(-r * std::sin(phi) * std::sin(theta), 0, r * std::sin(phi) * std::cos(theta)));
      mesh.vertices.push_back(Make(p, Normalized(p), t, float2(theta / kTwoPi, phi / kPi), colour));
    }
  }
  mesh.vertices.push_back(Make(float3(0, -r, 0), float3(0, -1, 0), float3(1, 0, 0), float2(0, 1), bottom));

  for (uint32_t i = 1; i <= sliceCount; ++i) mesh.indices.insert(mesh.indices.end(), {0, i + 1, i});
  const uint32_t c = sliceCount + 1;
  // Two stacks have a single ring and so no bands, just the two fans. The leading 1 in the indices
  // skips the top pole.
  for (uint32_t k = 0; k + 2 < stackCount; ++k)
    for (uint32_t j = 0; j < sliceCount; ++j)
      mesh.indices.insert(mesh.indices.end(), {1 + k * c + j, 1 + k * c + j + 1, 1 + (k + 1) * c + j,
                                               1 + (k + 1) * c + j, 1 + k * c + j + 1, 1 + (k + 1) * c + j + 1});
  const uint32_t s = static_cast<uint32_t>(mesh.vertices.size() - 1);
  // The first vertex of the last ring: with 20 slices and 20 stacks s is 400 and c is 21, so the
  // ring starts at 379.
  const uint32_t base = s - c;
  for (uint32_t i = 0; i < sliceCount; ++i) mesh.indices.insert(mesh.indices.end(), {s, base + i, base + i + 1});
}

// Starts from an icosahedron, splits its triangles and only then pushes the vertices out to the
// radius. Without subdivisions there are 12 vertices; one round gives 120 vertices and 80
// triangles, and each further round multiplies both by four, which is why the number is capped.
// The radius must not be 0, as it is divided by below.
void GeometryGenerator::CreateGeosphere(float radius, unsigned subdivisions, SubMesh& mesh) {
  Empty(mesh);
  subdivisions = Min(subdivisions, kMaxSubdivisions);
  const float X = 0.525731f, Z = 0.850651f;
  const float3 positions[12] = {{-X, 0, Z}, {X, 0, Z},  {-X, 0, -Z}, {X, 0, -Z}, {0, Z, X},  {0, Z, -X},
                                {0, -Z, X}, {0, -Z, -X}, {Z, X, 0},   {-Z, X, 0}, {Z, -X, 0}, {-Z, -X, 0}};
  const uint32_t triangles[60] = {1, 4, 0,  4, 9, 0,  4, 5, 9,  8, 5, 4,  1, 8, 4,  1, 10, 8, 10, 3, 8, 8, 3, 5,
                                  3, 2, 5,  3, 7, 2,  3, 10, 7, 10, 6, 7, 6, 11, 7, 6, 0, 11, 6, 1, 0, 10, 1, 6,
                                  11, 0, 9, 2, 11, 9, 5, 2, 9,  11, 2, 7};
  for (const float3& p : positions) {
    Vertex v;
    v.position = p;
    mesh.vertices.push_back(v);
  }
  mesh.indices.assign(triangles, triangles + 60);
  // Has to run before the loop below, since midpoints carry only a position and lie inside the
  // sphere; that loop moves them out and fills in the rest.
  for (unsigned i = 0; i < subdivisions; ++i) Subdivide(mesh);

  float4 colour(1, 1, 1, 1);
  // Divided by the final vertex count, so it must follow the subdivision. The colour steps before
  // it is stored: with 12 vertices the first gets 11/12 and the last ends at about black.
  const float4 step = (float4(0, 0, 0, 1) - colour) / static_cast<float>(mesh.vertices.size());
  for (Vertex& v : mesh.vertices) {
    const float3 n = Normalized(v.position);
    const float3 p = n * radius;
    const float theta = GetAngle2D(p.x, p.z);
    // Clamped so that rounding never hands acos a value just past 1.
    float cosPhi = p.y / radius;
    cosPhi = cosPhi > 1.0f ? 1.0f : cosPhi < -1.0f ? -1.0f : cosPhi;
    const float phi = std::acos(cosPhi);
    v.position = p;
    v.normal = n;
    v.uv = float2(theta / kTwoPi, phi / kPi);
    v.tangent = Normalized(float3(-radius * std::sin(phi) * std::sin(theta), 0, radius * std::sin(phi) * std::cos(theta)));
    colour += step;
    v.colour = colour;
  }
}

// Replaces each triangle with four, keeping their winding. Vertices are not shared between input
// triangles, so an edge used by two of them gets its midpoint twice.
void GeometryGenerator::Subdivide(SubMesh& mesh) {
  // A copy is needed because the mesh is emptied and refilled while the old triangles are still
  // being read.
  const SubMesh input = mesh;
  Empty(mesh);
  const size_t triangles = input.indices.size() / 3;
  mesh.vertices.reserve(triangles * 6);
  mesh.indices.reserve(triangles * 12);
  auto midpoint = [](const Vertex& a, const Vertex& b) {
    Vertex m;
    m.position = (a.position + b.position) * 0.5f;
    return m;
  };
  for (size_t t = 0; t < triangles; ++t) {
    const Vertex& a = input.vertices[input.indices[t * 3]];
    const Vertex& b = input.vertices[input.indices[t * 3 + 1]];
    const Vertex& c = input.vertices[input.indices[t * 3 + 2]];
    mesh.vertices.insert(mesh.vertices.end(), {a, b, c, midpoint(a, b), midpoint(b, c), midpoint(a, c)});
    const uint32_t base = static_cast<uint32_t>(t * 6);
    // Offsets 0 to 2 are the old corners and 3 to 5 the midpoints of ab, bc and ac. The triangles
    // are the corner at a, the middle one, the corner at c and the corner at b.
    mesh.indices.insert(mesh.indices.end(), {base, base + 3, base + 5, base + 3, base + 4, base + 5, base + 5,
                                             base + 4, base + 2, base + 3, base + 1, base + 4});
  }
}

// Rings run from the bottom, where v is 1, to the top, where v is 0, and the caps follow with
// vertices of their own. height must not be 0, because the caps divide by it; a radius of 0 at one
// end makes a cone.
void GeometryGenerator::CreateCylinder(float bottomRadius, float topRadius, float height, unsigned sliceCount,
                                       unsigned stackCount, SubMesh& mesh) {
  Empty(mesh);
  if (sliceCount < 1 || stackCount < 1) {
    REPORT("CreateCylinder: %u slices and %u stacks make no cylinder (at least 1 and 1)", sliceCount, stackCount);
    return;
  }
  const float stackHeight = height / static_cast<float>(stackCount);
  const float radiusStep = (topRadius - bottomRadius) / static_cast<float>(stackCount);
  const float dr = bottomRadius - topRadius;
  const float dTheta = kTwoPi / static_cast<float>(sliceCount);
  const float4 start(1, 1, 1, 1);
  float4 colour = start;
  const float4 step = (float4(0, 0, 0, 1) - start) / static_cast<float>(stackCount + 1);
  for (unsigned i = 0; i <= stackCount; ++i) {
    colour += step;
    const float y = -0.5f * height + static_cast<float>(i) * stackHeight;
    const float rho = bottomRadius + static_cast<float>(i) * radiusStep;
    const float v = 1.0f - static_cast<float>(i) / static_cast<float>(stackCount);
    for (unsigned j = 0; j <= sliceCount; ++j) {
      const float c = std::cos(static_cast<float>(j) * dTheta), s = std::sin(static_cast<float>(j) * dTheta);
      const float3 tangent(-s, 0, c);
      // The second vector runs down the side, so the normal leans with the slope. Bottom radius 3,
      // top radius 0 and height 4 give (4, 3, 0) / 5 = (0.8, 0.6, 0) at angle 0; equal radii give
      // a level normal.
      const float3 normal = Normalized(tangent.Cross(float3(dr * c, -height, dr * s)));
      mesh.vertices.push_back(Make(float3(rho * c, y, rho * s), normal, tangent,
                                   float2(static_cast<float>(j) / static_cast<float>(sliceCount), v), colour));
    }
  }
  const uint32_t ring = sliceCount + 1;
  for (uint32_t i = 0; i < stackCount; ++i)
    for (uint32_t j = 0; j < sliceCount; ++j)
      mesh.indices.insert(mesh.indices.end(), {i * ring + j, (i + 1) * ring + j, (i + 1) * ring + j + 1,
                                               i * ring + j, (i + 1) * ring + j + 1, i * ring + j + 1});
  // After the last ring the colour has taken stackCount + 1 steps and is about black, so the top
  // cap continues the fade, while the bottom cap gets the starting white.
  BuildCylinderTopCap(bottomRadius, topRadius, height, sliceCount, stackCount, mesh, colour);
  BuildCylinderBottomCap(bottomRadius, topRadius, height, sliceCount, stackCount, mesh, start);
}

namespace {

void BuildCap(float radius, float y, float ny, float height, unsigned sliceCount, SubMesh& mesh, const float4& colour,
              bool top) {
  // Indices count from the current end of the mesh, so a cap can follow whatever was built before.
  // The side's vertices cannot be reused, since a cap's normals point straight up or down.
  const uint32_t base = static_cast<uint32_t>(mesh.vertices.size());
  const float dTheta = kTwoPi / static_cast<float>(sliceCount);
  for (unsigned j = 0; j <= sliceCount; ++j) {
    // With radius 1 and height 4 the texture coordinates below run from 0.25 to 0.75.
    const float x = radius * std::cos(static_cast<float>(j) * dTheta);
    const float z = radius * std::sin(static_cast<float>(j) * dTheta);
    // Scaled by the height, not the radius, as the built-in cylinder always was.
    mesh.vertices.push_back(
        Make(float3(x, y, z), float3(0, ny, 0), float3(1, 0, 0), float2(x / height + 0.5f, z / height + 0.5f), colour));
  }
  mesh.vertices.push_back(Make(float3(0, y, 0), float3(0, ny, 0), float3(1, 0, 0), float2(0.5f, 0.5f), colour));
  const uint32_t k = static_cast<uint32_t>(mesh.vertices.size() - 1);
  for (uint32_t j = 0; j < sliceCount; ++j) {
    // The top and the bottom go around in opposite directions, so that both face outward.
    if (top) mesh.indices.insert(mesh.indices.end(), {k, base + j + 1, base + j});
    else mesh.indices.insert(mesh.indices.end(), {k, base + j, base + j + 1});
  }
}

}  // namespace

void GeometryGenerator::BuildCylinderTopCap(float, float topRadius, float height, unsigned sliceCount, unsigned,
                                            SubMesh& mesh, const float4& colour) {
  // CreateCylinder has already refused zero slices; for any other caller this keeps BuildCap from
  // dividing by zero.
  if (sliceCount < 1) return;
  BuildCap(topRadius, 0.5f * height, 1.0f, height, sliceCount, mesh, colour, true);
}

void GeometryGenerator::BuildCylinderBottomCap(float bottomRadius, float, float height, unsigned sliceCount, unsigned,
                                               SubMesh& mesh, const float4& colour) {
  if (sliceCount < 1) return;
  BuildCap(bottomRadius, -0.5f * height, -1.0f, height, sliceCount, mesh, colour, false);
}

// m counts the vertices along z and n those along x, so there is one cell fewer each way: a width
// of 10 with n = 11 puts columns 1 apart from -5 to 5. The divisions by m - 1 and n - 1 are why
// both must be at least 2.
void GeometryGenerator::CreateGrid(float width, float depth, unsigned m, unsigned n, SubMesh& mesh) {
  Empty(mesh);
  if (m < 2 || n < 2) {
    REPORT("CreateGrid: %u rows and %u columns make no grid (at least 2 each)", m, n);
    return;
  }
  const float dx = width / static_cast<float>(n - 1), dz = depth / static_cast<float>(m - 1);
  const float du = 1.0f / static_cast<float>(n - 1), dv = 1.0f / static_cast<float>(m - 1);
  float4 colour(1, 1, 1, 1);
  const float4 step = (float4(0, 0, 0, 1) - colour) / static_cast<float>(m);
  for (unsigned i = 0; i < m; ++i) {
    // The step comes before the row is stored, so two rows get half brightness and black, not
    // white and black.
    colour += step;
    const float z = 0.5f * depth - static_cast<float>(i) * dz;
    for (unsigned j = 0; j < n; ++j)
      mesh.vertices.push_back(Make(float3(-0.5f * width + static_cast<float>(j) * dx, 0, z), float3(0, 1, 0),
                                   float3(1, 0, 0), float2(static_cast<float>(j) * du, static_cast<float>(i) * dv),
                                   colour));
  }
  // The last row and column start no cell. A 2 by 2 grid gives the two triangles 0, 1, 2 and 2, 1,
  // 3, both facing up.
  for (uint32_t i = 0; i + 1 < m; ++i)
    for (uint32_t j = 0; j + 1 < n; ++j)
      mesh.indices.insert(mesh.indices.end(), {i * n + j, i * n + j + 1, (i + 1) * n + j, (i + 1) * n + j,
                                               i * n + j + 1, (i + 1) * n + j + 1});
}

// The corners already span -1 to 1 in x and y, so they cover the target when the vertex shader
// passes them through unchanged. v is 0 at the top edge, opposite to the direction of y.
void GeometryGenerator::CreateFullscreenQuad(SubMesh& mesh) {
  Empty(mesh);
  const float3 n(0, 0, -1), t(1, 0, 0);
  mesh.vertices = {Make(float3(-1, -1, 0), n, t, float2(0, 1), float4(1, 0, 0, 1)),
                   Make(float3(-1, 1, 0), n, t, float2(0, 0), float4(0, 1, 0, 1)),
                   Make(float3(1, 1, 0), n, t, float2(1, 0), float4(0, 0, 1, 1)),
                   Make(float3(1, -1, 0), n, t, float2(1, 1), float4(0, 0, 0, 1))};
  mesh.indices = {0, 1, 2, 0, 2, 3};
}
