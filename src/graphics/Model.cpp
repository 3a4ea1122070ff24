#include "graphics/Model.h"

uint32_t Model::CreateBuffers(Kivo::Renderer* renderer) {
  if (renderer) {
    for (size_t i = m_buffers.size(); i < m_subMeshes.size(); ++i) {
      const SubMesh& mesh = m_subMeshes[i];
      MeshBuffers pair;
      // Zero-size buffers fail on every API; the frame skips the invalid pair.
      if (!mesh.IsEmpty()) {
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
    if (renderer)
      for (MeshBuffers& pair : model->m_buffers) {
        if (pair.vertexBuffer.IsValid()) renderer->ReleaseResource(pair.vertexBuffer);
        if (pair.indexBuffer.IsValid()) renderer->ReleaseResource(pair.indexBuffer);
      }
    model->Clear();
    delete model;
  }
  m_models.clear();
}
