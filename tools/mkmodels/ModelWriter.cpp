/*
 * Serialises sub-meshes into a little-endian byte string and puts such a string on disk. Apart
 * from Truncate, the builder calls append to one string and return the same object, so the order
 * of calls is the order in the file. WriteModel keeps the order the format needs: header, mesh
 * chunks, terminator. WriteFile knows nothing of the format and replaces the target only once the
 * whole content is written and synced.
 */
#include "ModelWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace mkmodels {

ModelBytes& ModelBytes::Header(const char magic[4], uint32_t headerSize, uint32_t reserved) {
  m_bytes.append(magic, 4);
  return U32(headerSize).U32(reserved);
}

// Shifts fix the byte order whatever the host's is: 0x6D657368 is stored as 68 73 65 6D.
ModelBytes& ModelBytes::U32(uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  m_bytes.append(b, 4);
  return *this;
}

ModelBytes& ModelBytes::F32(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return U32(bits);
}

ModelBytes& ModelBytes::Raw(const void* data, size_t bytes) {
  // With a count of zero, data is not touched, so it may be null.
  if (bytes) m_bytes.append(static_cast<const char*>(data), bytes);
  return *this;
}

ModelBytes& ModelBytes::ChunkHeader(uint32_t tag, uint32_t size) { return U32(tag).U32(size); }

ModelBytes& ModelBytes::OtherChunk(uint32_t tag, uint32_t size) {
  ChunkHeader(tag, size);
  m_bytes.append(size, '\0');
  return *this;
}

uint32_t MeshChunkSize(const SubMesh& mesh) {
  // Flags and index count take 8 bytes and the vertex count 4; the chunk's own 8-byte header is
  // not counted.
  return static_cast<uint32_t>(8 + 4 * mesh.indices.size() + 4 + sizeof(Vertex) * mesh.vertices.size());
}

ModelBytes& ModelBytes::Mesh(const SubMesh& mesh) {
  return MeshFields(MeshChunkSize(mesh), 0, mesh.indices, static_cast<uint32_t>(mesh.vertices.size()),
                    mesh.vertices);
}

ModelBytes& ModelBytes::MeshFields(uint32_t size, uint32_t flags, const std::vector<uint32_t>& indices,
                                   uint32_t vertexCount, const std::vector<Vertex>& vertices) {
  ChunkHeader(kMeshTag, size).U32(flags).U32(static_cast<uint32_t>(indices.size()));
  for (uint32_t i : indices) U32(i);
  U32(vertexCount);
  // Each float little-endian, as the file format has it.
  for (const Vertex& v : vertices) {
    // Walks the vertex as a plain run of floats, which relies on position coming first and on
    // Vertex holding nothing but floats.
    const float* f = &v.position.x;
    for (size_t k = 0; k < sizeof(Vertex) / sizeof(float); ++k) F32(f[k]);
  }
  return *this;
}

ModelBytes& ModelBytes::End() { return U32(0).U32(0); }

ModelBytes& ModelBytes::Truncate(size_t n) {
  if (n < m_bytes.size()) m_bytes.resize(n);
  return *this;
}

std::string WriteModel(const std::vector<SubMesh>& meshes) {
  ModelBytes out;
  out.Header();
  for (const SubMesh& m : meshes) out.Mesh(m);
  out.End();
  return out.Bytes();
}

bool WriteFile(const std::string& path, const std::string& bytes, std::string* why) {
  // Beside the target, so that the rename stays within one folder.
  const std::string temporary = path + ".tmp";
  auto fail = [&](const char* step) {
    if (why) *why = std::string(step) + ": " + std::strerror(errno);
    return false;
  };
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("open");
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(temporary.c_str());
      return fail("write");
    }
    // A write may take only part of the bytes; the loop carries on from there.
    done += static_cast<size_t>(n);
  }
  // Synced before the rename, so the final name is not given to data still waiting to reach the
  // disk.
  if (::fsync(fd) != 0) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail("fsync");
  }
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return fail("close");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return fail("rename");
  }
  return true;
}

}  // namespace mkmodels
