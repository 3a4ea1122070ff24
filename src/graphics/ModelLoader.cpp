/*
 * Turns the bytes of a model file into a Model: Load reads the file, Parse checks the magic and
 * walks the chunks, and ReadMesh decodes each mesh chunk into the model's working mesh, which
 * Parse then copies into the sub-mesh list. The working mesh carries over from chunk to chunk,
 * because a chunk with nonzero flags draws with the vertices already there. Damage in a chunk
 * keeps the sub-meshes read so far, while going over a memory allowance can refuse the whole
 * model. GPU buffers are made once all chunks are accepted.
 */
#include "graphics/ModelLoader.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "Base/util/debug/ReportAssert.h"
#include "compat/files/ContentFile.h"
#include "graphics/KivoGraphics.h"

namespace {

constexpr char kMagic[4] = {'o', 'v', 'i', 'k'};
constexpr size_t kHeaderBytes = 12;      // magic, header size, reserved
constexpr size_t kChunkHeaderBytes = 8;  // tag, size

// Puts the value together byte by byte, lowest first, so neither the alignment of p nor the byte
// order of the machine matters: 01 02 00 00 gives 513. The caller checks that four bytes are
// there.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// How many of the vertices hold a number that is not finite (a NaN or an
// infinity anywhere in the vertex spreads through every pixel it touches).
size_t NonFiniteVertices(const std::vector<Vertex>& vertices) {
  constexpr size_t kFloats = sizeof(Vertex) / sizeof(float);
  static_assert(sizeof(Vertex) == kFloats * sizeof(float), "a vertex is floats only");
  size_t count = 0;
  for (const Vertex& v : vertices) {
    float values[kFloats];
    std::memcpy(values, &v, sizeof v);
    for (float f : values)
      if (!std::isfinite(f)) {
        ++count;
        // One bad number is enough; leaving here counts the vertex once, however many it has.
        break;
      }
  }
  return count;
}

// The mesh data a new sub-mesh adds to memory: its indices, and its
// vertices unless it shares an array already counted.
uint64_t NewMeshBytes(const SubMesh& mesh, const std::unordered_set<const void*>& counted) {
  uint64_t bytes = static_cast<uint64_t>(mesh.indices.size()) * sizeof(uint32_t);
  if (!counted.count(mesh.vertices.Identity())) bytes += static_cast<uint64_t>(mesh.vertices.size()) * sizeof(Vertex);
  return bytes;
}

}  // namespace

ModelLoader* ModelLoader::GetInstance() {
  static ModelLoader* instance = new ModelLoader();
  return instance;
}

Model* ModelLoader::Load(const std::string& path) {
  // Without a graphics system the renderer is null, and the model is loaded with CPU data only.
  return Load(path, g_pKivoGraphics ? g_pKivoGraphics->GetRenderer() : nullptr, nullptr);
}

Model* ModelLoader::Load(const std::string& path, Kivo::Renderer* renderer, ModelReadResult* result,
                         ModelBudget* budget) {
  if (result) *result = ModelReadResult();
  std::string bytes, why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kModelCap, bytes, &why)) {
    REPORT("Model file %s not read: %s", path.c_str(), why.c_str());
    if (result) result->problem = why;
    return nullptr;
  }
  return Parse(bytes.data(), bytes.size(), path, renderer, result, budget);
}

Model* ModelLoader::Parse(const void* data, size_t size, const std::string& name, Kivo::Renderer* renderer,
                          ModelReadResult* result, ModelBudget* budget) {
  ModelReadResult local;
  // With no result from the caller the writes go to the local one, so the code below needs no null
  // checks.
  ModelReadResult& out = result ? *result : local;
  out = ModelReadResult();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    out.problem = "not a model file (no \"ovik\" at its start)";
    REPORT("%s: %s", name.c_str(), out.problem.c_str());
    return nullptr;
  }
  out.opened = true;
  // From here on the caller gets a model it owns, possibly without sub-meshes; only refuse deletes
  // it and returns null.
  Model* model = new Model();
  if (size < kHeaderBytes) {
    out.problem = "the file ends inside its header";
    REPORT("%s: %s", name.c_str(), out.problem.c_str());
    return model;
  }

  bool complete = true;
  // The first fault supplies the text and later ones leave it alone, but each marks the result as
  // incomplete.
  auto fault = [&](const std::string& text) {
    complete = false;
    if (out.problem.empty()) out.problem = text;
  };
  // Kept as the format allows, and said.
  auto note = [&](uint32_t chunk, const std::string& text) {
    const std::string what = "chunk " + std::to_string(chunk) + ": " + text;
    // Only the first note reaches the result, though each is reported. Notes leave complete as it
    // is, since nothing was dropped.
    if (out.fault.empty()) out.fault = what;
    REPORT("%s: %s; kept as it is", name.c_str(), what.c_str());
  };
  auto refuse = [&](uint32_t chunk, const std::string& text) -> Model* {
    out.problem = "chunk " + std::to_string(chunk) + ": " + text;
    REPORT("%s: %s; the model is not loaded", name.c_str(), out.problem.c_str());
    delete model;
    return nullptr;
  };
  const uint64_t fileAllows = kCopyMultiple * static_cast<uint64_t>(size);
  uint64_t kept = 0;
  // The vertex arrays already counted in kept (chunks reusing one share it).
  std::unordered_set<const void*> counted;
  size_t pos = kHeaderBytes;
  for (uint32_t chunk = 0;; ++chunk) {
    // pos never passes size, because each advance is checked against the bytes left; otherwise
    // this subtraction would wrap to a huge number.
    const size_t left = size - pos;
    if (left == 0) break;
    // A zero tag ends the chunks, whether or not a size follows it.
    if (left >= sizeof(uint32_t) && ReadU32(bytes + pos) == 0) break;
    // Four zero bytes at the end were accepted above as the end tag, but three trailing bytes are
    // a fault even if they are zero.
    if (left < kChunkHeaderBytes) {
      fault("chunk " + std::to_string(chunk) + ": the file ends inside its header");
      REPORT("%s: chunk %u: the file ends inside the chunk header", name.c_str(), chunk);
      break;
    }
    const uint32_t tag = ReadU32(bytes + pos);
    const uint32_t chunkSize = ReadU32(bytes + pos + 4);
    if (tag == 0) break;
    if (tag != kMeshTag) {
      // Computed in 64 bits: a size near 2^32 must not wrap back onto this
      // chunk or an earlier one.
      const uint64_t end = static_cast<uint64_t>(pos) + kChunkHeaderBytes + chunkSize;
      // With pos 12 and a size field of 0xFFFFFFF8, end is 4294967308; in 32 bits it would be 12
      // again and the loop would never move on. An end equal to size is allowed, and the next
      // round stops with nothing left.
      if (end > size) {
        fault("chunk " + std::to_string(chunk) + ": ends past the end of the file");
        REPORT("%s: chunk %u (tag 0x%08X, %u bytes) ends past the end of the file; reading stops", name.c_str(),
               chunk, tag, chunkSize);
        break;
      }
      pos = static_cast<size_t>(end);
      continue;
    }
    if (model->m_subMeshes.size() >= kMaxSubMeshes) {
      fault("chunk " + std::to_string(chunk) + ": more than " + std::to_string(kMaxSubMeshes) + " sub-meshes");
      REPORT("%s: chunk %u: the model has %u sub-meshes, the most one may have; reading stops", name.c_str(), chunk,
             kMaxSubMeshes);
      break;
    }
    std::string problem;
    // ReadMesh moves pos past the chunk unless it returns Stop. That is why a dropped chunk can
    // simply continue with the next one.
    const MeshRead read = ReadMesh(model, bytes, size, pos, name, chunk, problem);
    if (read == MeshRead::Stop) {
      fault(problem);
      break;
    }
    if (read == MeshRead::Dropped) {
      fault(problem);
      continue;
    }
    // Has to come before the array is entered in counted, or new vertices would be taken for
    // shared ones and cost nothing.
    const uint64_t bytesKept = NewMeshBytes(model->m_mesh, counted);
    // kept has passed this same test each time it grew, so the subtraction does not wrap. With a
    // cap of 100 and 60 kept, 41 more bytes stop the reading, and the earlier sub-meshes stay.
    if (bytesKept > m_meshDataCap - kept) {
      fault("chunk " + std::to_string(chunk) + ": the model would hold more than " +
            ContentFile::DescribeSize(m_meshDataCap) + " of mesh data");
      REPORT("%s: chunk %u: the model would hold more than %s of mesh data; reading stops", name.c_str(), chunk,
             ContentFile::DescribeSize(m_meshDataCap).c_str());
      break;
    }
    if (kept + bytesKept > fileAllows)
      return refuse(chunk, "its sub-meshes would hold " + std::to_string(kept + bytesKept) +
                               " bytes of mesh data, more than " + std::to_string(kCopyMultiple) +
                               " times the file's size");
    // used does not include this model yet, so its whole running total is compared with what
    // remains. The min covers a budget already overdrawn: limit 100 and used 130 leave 0 instead
    // of a wrapped difference.
    if (budget && kept + bytesKept > budget->limit - std::min(budget->used, budget->limit))
      return refuse(chunk, "all models together would hold more than " + ContentFile::DescribeSize(budget->limit) +
                               " of mesh data");
    kept += bytesKept;
    // An address is enough to identify the array: the sub-mesh appended next keeps it alive, so no
    // later array can get the same address during this parse.
    counted.insert(model->m_mesh.vertices.Identity());
    // Copies the indices but shares the vertex array, which also stays in the working mesh for a
    // following chunk to reuse.
    model->m_subMeshes.push_back(model->m_mesh);
    const size_t indices = model->m_mesh.indices.size();
    if (indices % 3 != 0) note(chunk, "its index count " + std::to_string(indices) + " is not a multiple of three");
    // m_flags is still this chunk's value. Only a chunk that brought its own vertices is scanned,
    // so a shared array is not noted again for each sub-mesh using it.
    if (model->m_flags == 0)
      if (const size_t bad = NonFiniteVertices(model->m_mesh.vertices))
        note(chunk, std::to_string(bad) + " of its " + std::to_string(model->m_mesh.vertices.size()) +
                        " vertices hold numbers that are not finite");
  }
  // Buffers last: a refused file has made none.
  model->CreateBuffers(renderer);
  // Charged only here, so a refused model leaves the budget untouched.
  if (budget) budget->used += kept;
  out.meshBytes = kept;
  out.complete = complete;
  return model;
}

// Reads a chunk header, flags, an index count, the indices, a vertex count and, when flags is 0,
// the vertices. The model and pos change only after all lengths have been checked, so Stop leaves
// both as they were.
ModelLoader::MeshRead ModelLoader::ReadMesh(Model* model, const uint8_t* bytes, size_t size, size_t& pos,
                                            const std::string& name, uint32_t chunk, std::string& problem) {
  auto stop = [&](const char* what) {
    problem = "chunk " + std::to_string(chunk) + ": " + what;
    REPORT("%s: chunk %u: %s; the chunk is dropped and reading stops", name.c_str(), chunk, what);
    return MeshRead::Stop;
  };
  size_t at = pos;
  // Header, flags and index count.
  if (size - at < kChunkHeaderBytes + 8) return stop("the file ends inside the mesh header");
  const uint32_t chunkSize = ReadU32(bytes + at + 4);
  const uint32_t flags = ReadU32(bytes + at + 8);
  const uint32_t indexCount = ReadU32(bytes + at + 12);
  at += kChunkHeaderBytes + 8;
  // 64-bit products: 4 * N and 72 * M wrap in 32 bits.
  const uint64_t indexBytes = static_cast<uint64_t>(indexCount) * sizeof(uint32_t);
  // Compared with the bytes left before anything is allocated, so a false count cannot ask for a
  // huge array. A count of 0x40000001 makes 4294967300 bytes here, but would make 4 in 32 bits.
  if (indexBytes > size - at) return stop("its index count is larger than the bytes left in the file");
  const uint8_t* indexData = bytes + at;
  at += static_cast<size_t>(indexBytes);
  if (size - at < 4) return stop("the file ends before its vertex count");
  const uint32_t vertexCount = ReadU32(bytes + at);
  at += 4;
  const uint8_t* vertexData = nullptr;
  uint64_t vertexBytes = 0;
  // With other flags the vertex count is read but not used, and no vertices follow it.
  if (flags == 0) {
    vertexBytes = static_cast<uint64_t>(vertexCount) * sizeof(Vertex);
    if (vertexBytes > size - at) return stop("its vertex count is larger than the bytes left in the file");
    vertexData = bytes + at;
    at += static_cast<size_t>(vertexBytes);
  }

  // The chunk was read completely: it becomes the working mesh.
  model->m_flags = flags;
  model->m_mesh.indices.resize(indexCount);
  // An empty vector may return a null pointer, which memcpy must not be given even for zero bytes.
  if (indexBytes) std::memcpy(model->m_mesh.indices.data(), indexData, static_cast<size_t>(indexBytes));
  if (flags == 0) {
    // A new array: the sub-meshes sharing the one before keep it.
    model->m_mesh.vertices.clear();
    model->m_mesh.vertices.resize(vertexCount);
    if (vertexBytes) std::memcpy(model->m_mesh.vertices.data(), vertexData, static_cast<size_t>(vertexBytes));
  }
  // Moved before the index check, so a dropped chunk is still stepped over. Its vertices stay in
  // the working mesh, where a later chunk with nonzero flags picks them up.
  pos = at;

  const uint64_t fieldBytes = 8 + indexBytes + 4 + vertexBytes;
  // The size field leaves out the 8-byte chunk header: 3 indices with reused vertices give 8 + 12
  // + 4 = 24. A mismatch is only reported, as pos already follows the fields.
  if (chunkSize != fieldBytes)
    REPORT("%s: chunk %u: its size field says %u bytes, its fields hold %" PRIu64 "; read by its fields",
           name.c_str(), chunk, chunkSize, fieldBytes);

  // The GPU would fetch outside the vertex buffer.
  const size_t vertices = model->m_mesh.vertices.size();
  // Checked against the array really held, not the count in the file, so reused vertices are
  // covered too. With no vertices, any index drops the sub-mesh.
  for (uint32_t index : model->m_mesh.indices)
    if (index >= vertices) {
      problem = "chunk " + std::to_string(chunk) + ": an index reaches past its vertices";
      REPORT("%s: chunk %u: index %u is not below its vertex count %zu; the sub-mesh is dropped", name.c_str(), chunk,
             index, vertices);
      return MeshRead::Dropped;
    }
  return MeshRead::Kept;
}
