#pragma once
// A drawable shape: one or more sub-meshes of vertices and 32-bit indices in
// CPU memory, each with its own pair of GPU buffers, and the table that keeps
// the game's models by name. The one rule: buffer pair i belongs to sub-mesh
// i; a sub-mesh without vertices or indices keeps a pair of invalid handles
// in its place, which the frame skips.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/Renderer.h"
#include "graphics/internal/Vertex.h"

struct SubMesh {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;

  bool IsEmpty() const { return vertices.empty() || indices.empty(); }
};

struct MeshBuffers {
  Kivo::ResourceHandle vertexBuffer;
  Kivo::ResourceHandle indexBuffer;
};

class Model {
 public:
  Model() = default;

  // Gives every sub-mesh that has no buffer pair yet its pair, in order: an
  // immutable vertex buffer and an immutable index buffer holding its data
  // (invalid handles for an empty sub-mesh). A null renderer (tools, tests)
  // creates nothing and appends no pairs. Returns the sub-mesh count.
  uint32_t CreateBuffers(Kivo::Renderer* renderer);
  // Index count of sub-mesh i; 0 when there is no sub-mesh i.
  uint32_t GetIndexCount(uint32_t i) const;
  // Frees the CPU copies (working mesh, sub-meshes, buffer list). GPU
  // buffers are released by MeshTable::ReleaseAll.
  void Clear();

  SubMesh m_mesh;                    // working mesh: filled, then copied into the list
  std::vector<SubMesh> m_subMeshes;  // in the order they were appended
  std::vector<MeshBuffers> m_buffers;
  uint32_t m_flags = 0;  // flags of the last mesh chunk a model file gave
};

// The models of the graphics system by name. The table owns its models.
class MeshTable {
 public:
  MeshTable() = default;
  MeshTable(const MeshTable&) = delete;
  MeshTable& operator=(const MeshTable&) = delete;
  // Frees whatever ReleaseAll did not (CPU memory only).
  ~MeshTable();

  // Enters the model under the name and returns true; a name already taken
  // keeps its model and false is returned: the caller still owns the model.
  bool Insert(const std::string& name, Model* model);
  Model* Find(const std::string& name) const;
  size_t Size() const { return m_models.size(); }
  template <class Fn>
  void ForEach(Fn&& fn) const {
    for (const auto& entry : m_models) fn(*entry.second);
  }
  // Releases both buffers of every pair of every model, clears and deletes
  // the models, and empties the table.
  void ReleaseAll(Kivo::Renderer* renderer);

 private:
  std::unordered_map<std::string, Model*> m_models;
};
