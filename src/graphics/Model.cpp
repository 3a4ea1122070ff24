/*
 * Holds vertices in reference-counted arrays, uploads sub-meshes as GPU buffers and keeps models
 * in a table by name. Buffer pairs are appended in sub-mesh order, and an empty sub-mesh still
 * takes its place, so that one index serves both lists. On teardown ReleaseBuffers has to run
 * before Clear, which throws away the handles it needs.
 */
#include "graphics/Model.h"

#include <set>

// ---------------------------------------------------------------- VertexArray

VertexArray::VertexArray(std::initializer_list<Vertex> vertices)
    : m_vertices(std::make_shared<std::vector<Vertex>>(vertices)) {}

VertexArray& VertexArray::operator=(std::initializer_list<Vertex> vertices) {
  // A new array rather than a write into the old one, so copies sharing the old one keep their
  // contents.
  m_vertices = std::make_shared<std::vector<Vertex>>(vertices);
  return *this;
}

Vertex* VertexArray::insert(const Vertex* at, std::initializer_list<Vertex> vertices) {
  const size_t offset = static_cast<size_t>(at - begin());
  std::vector<Vertex>& own = Own();
  return &*own.insert(own.begin() + static_cast<std::ptrdiff_t>(offset), vertices);
}

const std::vector<Vertex>& VertexArray::Shared() const {
  static const std::vector<Vertex> kNone;
  return m_vertices ? *m_vertices : kNone;
}

// The non-const accessors come through here, so even reading through a non-const VertexArray
// splits a shared array. Pointers taken before the split still point into the old array.
std::vector<Vertex>& VertexArray::Own() {
  if (!m_vertices)
    m_vertices = std::make_shared<std::vector<Vertex>>();
  else if (m_vertices.use_count() > 1)
    m_vertices = std::make_shared<std::vector<Vertex>>(*m_vertices);
  return *m_vertices;
}

// ---------------------------------------------------------------- Model

uint32_t Model::CreateBuffers(Kivo::Renderer* renderer) {
  if (renderer) {
    // Starts after the existing pairs, so a later call uploads only what was appended: with 2
    // pairs and 5 sub-meshes it handles 2, 3 and 4.
    for (size_t i = m_buffers.size(); i < m_subMeshes.size(); ++i) {
      const SubMesh& mesh = m_subMeshes[i];
      MeshBuffers pair;
      // Zero-size buffers fail on every API; the frame skips the invalid pair.
      if (!mesh.IsEmpty()) {
        // The previous pair can be invalid although the array is shared, when that sub-mesh has no
        // indices; this one then gets a vertex buffer of its own.
        const bool shared = i > 0 && mesh.vertices.SharesWith(m_subMeshes[i - 1].vertices) &&
                            m_buffers[i - 1].vertexBuffer.IsValid();
        if (shared)
          pair.vertexBuffer = m_buffers[i - 1].vertexBuffer;
        else
          renderer->CreateVertexBuffer(pair.vertexBuffer, Kivo::Immutable,
                                       static_cast<uint32_t>(mesh.vertices.size() * sizeof(Vertex)),
                                       mesh.vertices.data());
        renderer->CreateIndexBuffer(pair.indexBuffer, Kivo::Immutable,
                                    static_cast<uint32_t>(mesh.indices.size() * sizeof(uint32_t)),
                                    mesh.indices.data());
      }
      m_buffers.push_back(pair);
    }
  }
  return static_cast<uint32_t>(m_subMeshes.size());
}

uint32_t Model::GetIndexCount(uint32_t i) const {
  if (i >= m_subMeshes.size()) return 0;
  return static_cast<uint32_t>(m_subMeshes[i].indices.size());
}

void Model::ReleaseBuffers(Kivo::Renderer* renderer) {
  if (renderer) {
    // Keyed by type and index, so a vertex buffer copied into several pairs is released at the
    // first one only.
    std::set<std::pair<int32_t, int32_t>> released;
    auto release = [&](Kivo::ResourceHandle& handle) {
      if (handle.IsValid() && released.insert({handle.GetType(), handle.GetIndex()}).second)
        renderer->ReleaseResource(handle);
    };
    for (MeshBuffers& pair : m_buffers) {
      release(pair.vertexBuffer);
      release(pair.indexBuffer);
    }
  }
  std::vector<MeshBuffers>().swap(m_buffers);
}

void Model::Clear() {
  m_mesh = SubMesh();
  std::vector<SubMesh>().swap(m_subMeshes);
  std::vector<MeshBuffers>().swap(m_buffers);
}

MeshTable::~MeshTable() {
  for (auto& entry : m_models) delete entry.second;
}

bool MeshTable::Insert(const std::string& name, Model* model) {
  return m_models.emplace(name, model).second;
}

Model* MeshTable::Find(const std::string& name) const {
  auto it = m_models.find(name);
  return it == m_models.end() ? nullptr : it->second;
}

void MeshTable::ReleaseAll(Kivo::Renderer* renderer) {
  for (auto& entry : m_models) {
    Model* model = entry.second;
    model->ReleaseBuffers(renderer);
    model->Clear();
    delete model;
  }
  // The pointers are already deleted; emptying the map keeps the destructor from deleting them
  // again.
  m_models.clear();
}
