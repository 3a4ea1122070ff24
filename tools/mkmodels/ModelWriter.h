#pragma once
// Writes the game's model file format: "ovik", header size 12, reserved 0,
// one mesh chunk per sub-mesh (flags 0, exact size, its vertices), a zero
// tag. The lower-level calls write any field with any value, so tests can
// craft files that lie about their sizes and counts on purpose.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/Model.h"

namespace mkmodels {

constexpr uint32_t kMeshTag = 0x6D657368;

class ModelBytes {
 public:
  // Magic, header size and reserved field.
  ModelBytes& Header(const char magic[4] = "ovik", uint32_t headerSize = 12, uint32_t reserved = 0);
  ModelBytes& U32(uint32_t value);
  ModelBytes& F32(float value);
  ModelBytes& Raw(const void* data, size_t bytes);
  // A chunk header with any tag and size; the payload is up to the caller.
  ModelBytes& ChunkHeader(uint32_t tag, uint32_t size);
  // A chunk of another tag with size zero bytes of payload.
  ModelBytes& OtherChunk(uint32_t tag, uint32_t size);
  // A mesh chunk with flags 0 and the exact size.
  ModelBytes& Mesh(const SubMesh& mesh);
  // A mesh chunk written field by field: size, flags, the indices, the
  // vertex count and (whatever the flags) the given vertices.
  ModelBytes& MeshFields(uint32_t size, uint32_t flags, const std::vector<uint32_t>& indices, uint32_t vertexCount,
                         const std::vector<Vertex>& vertices);
  // The zero tag that ends the chunks.
  ModelBytes& End();

  const std::string& Bytes() const { return m_bytes; }
  size_t Size() const { return m_bytes.size(); }
  // Cuts the bytes to their first n.
  ModelBytes& Truncate(size_t n);

 private:
  std::string m_bytes;
};

// The exact size field of a flags-0 mesh chunk.
uint32_t MeshChunkSize(const SubMesh& mesh);
// A whole file: header, one mesh chunk per sub-mesh, the zero tag.
std::string WriteModel(const std::vector<SubMesh>& meshes);
// Writes the bytes to path through a temporary and a rename; false and the
// reason in why when any step fails.
bool WriteFile(const std::string& path, const std::string& bytes, std::string* why);

}  // namespace mkmodels
