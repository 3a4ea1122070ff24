#pragma once
// A drawable shape: one or more sub-meshes of vertices and 32-bit indices in
// CPU memory, each with its pair of GPU buffers, and the table that keeps
// the game's models by name. The one rule: buffer pair i is what sub-mesh i
// draws with; sub-meshes that share one vertex array in memory share its
// vertex buffer too, so release a model's buffers with ReleaseBuffers (each
// buffer once). A sub-mesh without vertices or indices keeps a pair of
// invalid handles in its place, which the frame skips.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "graphics/Renderer.h"
#include "graphics/internal/Vertex.h"

// The vertices of a sub-mesh, used as a std::vector. Copies share one array
// until one of them is changed, which then takes an array of its own: the
// sub-meshes of a model file that reuse the vertex array of the chunk before
// them hold it once, however many they are.
class VertexArray {
 public:
  VertexArray() = default;
  VertexArray(std::initializer_list<Vertex> vertices);
  VertexArray& operator=(std::initializer_list<Vertex> vertices);

  size_t size() const { return m_vertices ? m_vertices->size() : 0; }
  bool empty() const { return size() == 0; }
  const Vertex* data() const { return Shared().data(); }
  const Vertex& operator[](size_t i) const { return Shared()[i]; }
  const Vertex& back() const { return Shared().back(); }
  const Vertex* begin() const { return data(); }
  const Vertex* end() const { return data() + size(); }
  // The array as a vector (writers take one).
  operator const std::vector<Vertex>&() const { return Shared(); }

  // Changing calls: each gives this array its own copy first when it shares.
  Vertex* data() { return Own().data(); }
  Vertex& operator[](size_t i) { return Own()[i]; }
  Vertex& back() { return Own().back(); }
  Vertex* begin() { return data(); }
  Vertex* end() { return data() + size(); }
  void push_back(const Vertex& vertex) { Own().push_back(vertex); }
  void reserve(size_t count) { Own().reserve(count); }
  void resize(size_t count) { Own().resize(count); }
  Vertex* insert(const Vertex* at, std::initializer_list<Vertex> vertices);
  // Empties this array; the copies sharing it keep theirs.
  void clear() { m_vertices.reset(); }

  // True when both hold the very same array in memory.
  bool SharesWith(const VertexArray& other) const {
    return m_vertices && m_vertices == other.m_vertices;
  }
  // What identifies the array in memory (null when empty).
  const void* Identity() const { return m_vertices.get(); }

 private:
  const std::vector<Vertex>& Shared() const;
  std::vector<Vertex>& Own();

  std::shared_ptr<std::vector<Vertex>> m_vertices;
};

struct SubMesh {
  VertexArray vertices;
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
  // (invalid handles for an empty sub-mesh). A sub-mesh sharing its vertex
  // array with the one before it takes that one's vertex buffer. A null
  // renderer (tools, tests) creates nothing and appends no pairs. Returns the
  // sub-mesh count.
  uint32_t CreateBuffers(Kivo::Renderer* renderer);
  // Releases every buffer of the pairs once (shared vertex buffers
  // included) and empties the pair list.
  void ReleaseBuffers(Kivo::Renderer* renderer);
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
