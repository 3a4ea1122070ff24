/*
 * Checks meshes and returns the faults as text; an empty list means none were found. CheckMesh
 * works in stages, numbers and indices first, because its winding test reads vertices through the
 * indices. CheckModel covers a whole model's indices and buffer count, without the finite or
 * winding tests.
 */
#include "MeshChecks.h"

#include <cmath>

namespace gputest {

namespace {

bool Finite(const Vertex& v) {
  // Walks the vertex as one run of floats, so Vertex must hold nothing but floats, with position
  // first.
  const float* f = &v.position.x;
  for (size_t k = 0; k < sizeof(Vertex) / sizeof(float); ++k)
    if (!std::isfinite(f[k])) return false;
  return true;
}

}  // namespace

std::vector<std::string> CheckMesh(const SubMesh& mesh, bool checkWinding) {
  std::vector<std::string> faults;
  auto add = [&](const std::string& f) {
    // Faults after the fifth are dropped.
    if (faults.size() < 5) faults.push_back(f);
  };
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    if (!Finite(mesh.vertices[i])) add("vertex " + std::to_string(i) + " is not finite");
  if (mesh.indices.size() % 3 != 0) add("index count " + std::to_string(mesh.indices.size()) + " is not whole triangles");
  for (size_t i = 0; i < mesh.indices.size(); ++i)
    if (mesh.indices[i] >= mesh.vertices.size())
      add("index " + std::to_string(i) + " = " + std::to_string(mesh.indices[i]) + " is past the vertices");
  // Stops here on a fault, since an index past the vertices would make the lookups below read out
  // of bounds.
  if (!faults.empty() || !checkWinding) return faults;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const Vertex& a = mesh.vertices[mesh.indices[t]];
    const Vertex& b = mesh.vertices[mesh.indices[t + 1]];
    const Vertex& c = mesh.vertices[mesh.indices[t + 2]];
    const float3 face = (b.position - a.position).Cross(c.position - a.position);
    const float area = face.Length();
    // The length is twice the triangle's area; a sliver has no reliable direction, and zero would
    // be divided by below.
    if (area < 1e-7f) continue;
    const float3 n = a.normal + b.normal + c.normal;
    // A face of (0, 0, 2) with normals summing to (0, 0, 3) gives 6 / 2 = 3 and passes.
    const float along = (face.x * n.x + face.y * n.y + face.z * n.z) / area;
    if (along <= 0.0f) add("triangle " + std::to_string(t / 3) + " winds against its normals");
  }
  return faults;
}

std::vector<std::string> CheckModel(const Model& model) {
  std::vector<std::string> faults;
  for (size_t i = 0; i < model.m_subMeshes.size(); ++i)
    for (uint32_t index : model.m_subMeshes[i].indices)
      if (index >= model.m_subMeshes[i].vertices.size()) {
        // The break leaves only the index loop, so each bad sub-mesh is named once.
        faults.push_back("sub-mesh " + std::to_string(i) + " has an index past its vertices");
        break;
      }
  // A model with no buffers at all passes.
  if (!model.m_buffers.empty() && model.m_buffers.size() != model.m_subMeshes.size())
    faults.push_back(std::to_string(model.m_buffers.size()) + " buffer pairs for " +
                     std::to_string(model.m_subMeshes.size()) + " sub-meshes");
  return faults;
}

}  // namespace gputest
