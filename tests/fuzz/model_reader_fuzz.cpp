// Links: vt_graphics vt_files vt_base
//
// The model file reader on arbitrary bytes, with and without a renderer.
// Whatever the bytes, every model it returns must be safe to draw: every
// index below its sub-mesh's vertex count and, with a renderer, exactly one
// buffer pair per sub-mesh (an invalid pair for an empty one, a valid one
// otherwise), and one vertex buffer per vertex array in memory, holding
// exactly its bytes: a sub-mesh sharing the array of the one before it
// draws with that one's vertex buffer.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/ModelLoader.h"

// The recording renderer of the graphics tests, compiled in here: the fuzz
// build has no test libraries.
#include "../graphics/RecordingRenderer.cpp"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckModel(const Model& model, const gputest::RecordingRenderer* renderer) {
  for (const SubMesh& m : model.m_subMeshes)
    for (uint32_t index : m.indices) Check(index < m.vertices.size());
  if (!renderer) {
    Check(model.m_buffers.empty());
    return;
  }
  Check(model.m_buffers.size() == model.m_subMeshes.size());
  for (size_t i = 0; i < model.m_buffers.size(); ++i) {
    const SubMesh& m = model.m_subMeshes[i];
    const MeshBuffers& pair = model.m_buffers[i];
    Check(pair.vertexBuffer.IsValid() == !m.IsEmpty());
    Check(pair.indexBuffer.IsValid() == !m.IsEmpty());
  }
  size_t vertexBytes = 0, made = 0;
  for (const auto& call : renderer->CallsNamed("CreateVertexBuffer")) vertexBytes += call.bytes.size(), ++made;
  size_t expected = 0, arrays = 0;
  for (size_t i = 0; i < model.m_subMeshes.size(); ++i) {
    const SubMesh& m = model.m_subMeshes[i];
    if (m.IsEmpty()) continue;
    if (i > 0 && m.vertices.SharesWith(model.m_subMeshes[i - 1].vertices) &&
        model.m_buffers[i - 1].vertexBuffer.IsValid()) {
      Check(model.m_buffers[i].vertexBuffer == model.m_buffers[i - 1].vertexBuffer);
      continue;
    }
    expected += m.vertices.size() * sizeof(Vertex), ++arrays;
  }
  Check(made == arrays && vertexBytes == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::unique_ptr<Model> model(ModelLoader::GetInstance()->Parse(data, size, "fuzz.kivo", nullptr));
    if (model) CheckModel(*model, nullptr);
  }
  gputest::RecordingRenderer renderer;
  std::unique_ptr<Model> model(ModelLoader::GetInstance()->Parse(data, size, "fuzz.kivo", &renderer));
  if (model) CheckModel(*model, &renderer);
  return 0;
}
