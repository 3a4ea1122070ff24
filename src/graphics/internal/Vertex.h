#pragma once
// The 72-byte vertex of every mesh: the renderer's "mesh" input layout and,
// byte for byte, the vertex record of a model file. Keep it a plain record:
// files are read straight into arrays of it.
#include <cstddef>
#include <type_traits>

#include "Base/math/Math.h"

struct Vertex {
  // Everything zero.
  Vertex() = default;
  // Position, normal, tangent, uv and colour; the bitangent stays zero.
  Vertex(float px, float py, float pz, float nx, float ny, float nz, float tx, float ty, float tz, float u, float v,
         float r, float g, float b, float a)
      : position(px, py, pz), normal(nx, ny, nz), tangent(tx, ty, tz), uv(u, v), colour(r, g, b, a) {}

  float3 position;
  float3 normal;
  float3 tangent;
  float3 bitangent;
  float2 uv;
  float4 colour;
};

static_assert(sizeof(Vertex) == 72, "a vertex is 72 bytes in memory, in the input layout and in model files");
static_assert(offsetof(Vertex, position) == 0, "POSITION at 0");
static_assert(offsetof(Vertex, normal) == 12, "NORMAL at 12");
static_assert(offsetof(Vertex, tangent) == 24, "TANGENT at 24");
static_assert(offsetof(Vertex, bitangent) == 36, "BITANGENT at 36");
static_assert(offsetof(Vertex, uv) == 48, "TEXTURE at 48");
static_assert(offsetof(Vertex, colour) == 56, "COLOR at 56");
static_assert(std::is_trivially_copyable<Vertex>::value, "vertex bytes are copied as they are");
