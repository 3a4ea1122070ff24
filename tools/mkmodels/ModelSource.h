#pragma once
// The text source of the game's models (models.txt) and the part builder
// that turns it into sub-meshes. The grammar is documented at the top of
// models.txt. Built meshes follow the content rules the shaders rely on:
// x right, y up, front toward +z; for a triangle (a, b, c) the cross product
// (b - a) x (c - a) points out of the surface; the tangent runs along
// increasing u and the stored bitangent, normal x tangent, along increasing v
// (uvs are never mirrored); every position lies within +-0.5 once divided by
// the model's nominal size.
#include <string>
#include <vector>

#include "graphics/Model.h"

namespace mkmodels {

struct Part {
  std::string kind;  // box, bevelbox, cylinder, tube, sphere, torus
  int line = 0;
  float3 at;
  float3 rot;           // degrees about x, y and z, applied z first, then x, then y
  float3 scale{1, 1, 1};
  float3 size{1, 1, 1};  // box, bevelbox
  float bevel = 0.05f;
  float radius = 0.5f, top = -1.0f, inner = 0.25f, tube = 0.1f, height = 1.0f;
  int sides = 16, rings = 8;
  bool flat = false;
  bool capTop = true, capBottom = true, bottomFace = true;
  float4 colour{1, 1, 1, 1};
  float4 uv{0, 0, 1, 1};  // u0 v0 u1 v1
  float2 repeat{1, 1};
};

struct ModelSource {
  std::string name;
  float3 size{1, 1, 1};
  std::string textures[3];  // diffuse, normal, glow
  int vertexBudget = 1500;
  std::vector<std::vector<Part>> chunks;
};

// Parses the source text; false with "line N: ..." in error on a mistake.
bool ParseModels(const std::string& text, std::vector<ModelSource>& models, std::string& error);
// Builds one sub-mesh per chunk; false with the reason in error when a rule
// above is broken (a vertex outside the box, a mirrored mapping, the budget).
bool BuildModel(const ModelSource& model, std::vector<SubMesh>& meshes, std::string& error);

}  // namespace mkmodels
