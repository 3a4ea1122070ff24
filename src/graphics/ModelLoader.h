#pragma once
// Reads model files: "ovik", a u32 header size, a u32 reserved field, then
// chunks {u32 tag, u32 size, payload} until a zero tag (with or without a
// size after it) or the end of the file, all little-endian. A mesh chunk (tag "mesh") is u32 flags, u32 N,
// N u32 indices, u32 M and, when flags is 0, M 72-byte vertices; with flags
// other than 0 it reuses the vertex array of the chunk before it. Other tags
// are skipped by their size. Each mesh chunk becomes one sub-mesh.
//
// Model files are outside input: the one rule is that every count is checked
// against the bytes left before anything is allocated, a chunk that cannot
// be read completely (or whose indices reach past its vertices) is never
// kept, and each such chunk is reported once with the file's name, the
// chunk's number and the reason. A file may cost no more than its size
// warrants: at most kMaxSubMeshes sub-meshes, at most kCopyMultiple times its
// size in mesh data, and all the models together at most what their
// ModelBudget holds. Mesh data is counted as it is held: the sub-meshes of
// chunks that reuse a vertex array share it in memory (and on the GPU), so
// it counts once. Sub-meshes that keep
// vertices which are not finite numbers, or an index count that is not a
// multiple of three, are kept as the format allows and reported.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/Model.h"

// How one read went, for tools: complete when every chunk was kept and the
// reading reached a zero tag or the end of the file.
struct ModelReadResult {
  bool opened = false;    // the file was read and started with the magic
  bool complete = false;  // nothing dropped, nothing left unread
  std::string problem;    // the first report of something dropped or refused
  std::string fault;      // the first report of a sub-mesh kept with faulty data
  uint64_t meshBytes = 0;  // the mesh data the model holds
};

// The mesh data all models together may still take; shared by the loads of
// one start-up.
struct ModelBudget {
  static constexpr uint64_t kDefaultBytes = 512ull * 1024ull * 1024ull;
  uint64_t limit = kDefaultBytes;
  uint64_t used = 0;
};

class ModelLoader {
 public:
  static constexpr uint32_t kMeshTag = 0x6D657368;  // "hsem" on disk
  // The most mesh data one model may hold; reading stops there with a
  // report.
  static constexpr uint64_t kDefaultMeshDataCap = 256ull * 1024ull * 1024ull;
  // Each sub-mesh gets two GPU buffers; a file of many tiny chunks would
  // otherwise cost far more to load than its size suggests. Reading stops
  // there with a report.
  static constexpr uint32_t kMaxSubMeshes = 4096;
  // A file whose sub-meshes would hold more mesh data than this many times
  // its own size is refused. Every byte held comes from the file once, so
  // only a reader that copied what it shares could get there: this guards
  // against that.
  static constexpr uint64_t kCopyMultiple = 16;

  explicit ModelLoader(uint64_t meshDataCap = kDefaultMeshDataCap) : m_meshDataCap(meshDataCap) {}

  // The process-wide reader; it keeps no state between files.
  static ModelLoader* GetInstance();

  // Reads models/NAME.kivo and returns a new model the caller owns, or null
  // when the file cannot be read, lacks the magic or is refused for what it
  // would cost. The model gets its GPU buffers from the graphics system's
  // renderer (none without one).
  Model* Load(const std::string& path);
  // As above with the renderer that makes the buffers (null: CPU only) and
  // the budget the model's mesh data is taken from (null: none shared).
  Model* Load(const std::string& path, Kivo::Renderer* renderer, ModelReadResult* result = nullptr,
              ModelBudget* budget = nullptr);
  // The same reader over bytes already in memory; name appears in reports.
  Model* Parse(const void* bytes, size_t size, const std::string& name, Kivo::Renderer* renderer,
               ModelReadResult* result = nullptr, ModelBudget* budget = nullptr);

  // Outcome of reading one mesh chunk.
  enum class MeshRead { Kept, Dropped, Stop };
  // Reads the mesh chunk at offset pos of bytes into the model's working
  // mesh and flags; on return pos is just after the last field read. A chunk
  // cut short leaves the working mesh as it was and returns Stop; a chunk
  // read completely whose indices are not all below its vertex count returns
  // Dropped. Reports name file and chunk.
  MeshRead ReadMesh(Model* model, const uint8_t* bytes, size_t size, size_t& pos, const std::string& name,
                    uint32_t chunk, std::string& problem);

 private:
  uint64_t m_meshDataCap;
};
