/*
 * Lets a test drive code that expects a Kivo::Renderer and then ask what that code did. The
 * overrides stand where a back end's methods would, the private helpers append to the call log and
 * give out handles, and the public queries read the results back. Two pieces of state matter: the
 * log of calls and the table of handles in use. They are separate, so emptying the log does not
 * forget which resources exist. Getters cannot be answered from a log, so their replies come from
 * members that a test may set beforehand.
 */
#pragma once
// A Kivo::Renderer for tests: draws nothing, hands out handles by the back
// end's rule (lowest free index per resource type; a valid handle of the
// same type is rebuilt in place) and records every call with its arguments,
// including the bytes given to buffer creation and UpdateResource.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/Renderer.h"

namespace gputest {

// One flat shape serves every method, so fields that a call has no use for stay empty. The members
// hold values, not pointers into the caller's data, so a record can be compared after the caller's
// buffers and handles have changed or gone.
struct RecordedCall {
  std::string name;                 // the method, e.g. "CreateVertexBuffer"
  Kivo::ResourceHandle handle;      // the handle the call acted on (after it)
  // int64_t holds the full range of both uint32_t and int32_t: a colour of 0xFF0099FF can be kept
  // as 4278229503 and a baseVertex of -1 as -1, with no clash of sign.
  std::vector<int64_t> values;      // the other scalar arguments, in order
  std::vector<uint8_t> bytes;       // data passed with the call (copied)
  std::vector<Kivo::ResourceHandle> handles;  // handle arrays (targets, textures)
  std::string text;                 // a path, text or semantic list
};

class RecordingRenderer : public Kivo::Renderer {
 public:
  RecordingRenderer();

  // Every call so far, in order, and those of one method.
  const std::vector<RecordedCall>& Calls() const { return m_calls; }
  // Returns copies, so the result stays as it is when more calls arrive or ClearCalls runs. The
  // reference from Calls() follows the live log instead.
  std::vector<RecordedCall> CallsNamed(const std::string& name) const;
  // Counts by building the filtered list and taking its size, so it agrees with CallsNamed; the
  // matching records are copied, with their bytes, for each query.
  size_t Count(const std::string& name) const { return CallsNamed(name).size(); }
  // Empties the log only. m_live is untouched, so resources created earlier still count as live,
  // and a test can drop the set-up calls before the part it wants to check. References to records
  // taken earlier are invalid afterwards.
  void ClearCalls() { m_calls.clear(); }
  // Resources of a type that are created and not released.
  size_t LiveCount(int32_t type) const;
  bool IsLive(const Kivo::ResourceHandle& handle) const;

  void Initialize() override;
  void ClearBackBuffer() override;
  void Present() override;
  void Draw(uint32_t vertexCount, uint32_t startVertex) override;
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override;
  void DrawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                     uint32_t startInstance) override;
  void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                            int32_t baseVertex, uint32_t startInstance) override;
  void QueueText(std::string text, float size, float x, float y) override;
  void QueueTextColored(std::string text, float size, float x, float y, uint32_t colour) override;
  void CreateTexture(Kivo::ResourceHandle& handle, const void* pixels, const int2& size,
                     Kivo::DataFormat format) override;
  void LoadTexture(Kivo::ResourceHandle& handle, const std::string& path, bool generateMips) override;
  void LoadTextureFromMemory(Kivo::ResourceHandle& handle, const void* data, uint32_t bytes) override;
  void CreateRenderTarget(Kivo::ResourceHandle& handle, Kivo::DataFormat format) override;
  void CreateVertexBuffer(Kivo::ResourceHandle& handle, Kivo::BufferUsage usage, uint32_t bytes,
                          const void* initialData) override;
  void CreateIndexBuffer(Kivo::ResourceHandle& handle, Kivo::BufferUsage usage, uint32_t bytes,
                         const void* initialData) override;
  void CreateConstantBuffer(Kivo::ResourceHandle& handle, uint32_t bytes) override;
  void CreateDepthBuffer(Kivo::ResourceHandle& handle, const Kivo::ResourceHandle& sizeSource,
                         const int2* size) override;
  void CreateVertexShader(Kivo::ResourceHandle& handle, const std::string& path,
                          const std::vector<Kivo::InputElement>& layout, bool precompiled,
                          const std::string& entry) override;
  void CreatePixelShader(Kivo::ResourceHandle& handle, const std::string& path, bool precompiled,
                         const std::string& entry) override;
  void CreateGeometryShader(Kivo::ResourceHandle& handle, const std::string& path, bool precompiled,
                            const std::string& entry) override;
  void LoadFont(const Kivo::ResourceHandle& handle, const std::string& family) override;
  void DrawQueuedText() override;
  void SetTexture(uint32_t slot, const Kivo::ResourceHandle& handle) override;
  void SetTextures(uint32_t count, const Kivo::ResourceHandle* handles) override;
  void SetRenderTarget(const Kivo::ResourceHandle& handle) override;
  void SetRenderTargets(uint32_t count, const Kivo::ResourceHandle* handles) override;
  void SetVertexShader(const Kivo::ResourceHandle& handle) override;
  void SetPixelShader(const Kivo::ResourceHandle& handle) override;
  void SetGeometryShader(const Kivo::ResourceHandle& handle) override;
  void SetComputeShader(const Kivo::ResourceHandle& handle) override;
  void UnbindVertexBuffers() override;
  void SetVertexBuffer(const Kivo::ResourceHandle& handle, uint32_t stride) override;
  void SetIndexBuffer(const Kivo::ResourceHandle& handle) override;
  void SetConstantBuffer(uint32_t reg, const Kivo::ResourceHandle& handle, Kivo::ResourceType stage) override;
  void SetDepthBuffer(const Kivo::ResourceHandle& handle) override;
  // Takes the handle by non-const reference, unlike the Set methods, so a release can write to the
  // caller's variable. Copies of the handle held elsewhere are out of its reach.
  void ReleaseResource(Kivo::ResourceHandle& handle) override;
  void SetViewport(const Kivo::Viewport& viewport) override;
  void SetPrimitiveTopology(Kivo::PrimitiveTopology topology) override;
  void SetBlendMode(Kivo::BlendMode mode) override;
  void SetWireframe(bool wireframe) override;
  void SetRasterState(Kivo::RasterState state) override;
  void SetAnisotropy(int32_t level) override;
  void SetDepthTest(bool enabled) override;
  void SetDepthWrite(bool enabled) override;
  void SetScissorRects(uint32_t count, const Kivo::ScissorRect* rects) override;
  Kivo::Viewport* GetViewport(const Kivo::ResourceHandle& handle) override;
  int2* GetTextureSize(const Kivo::ResourceHandle& texture) override;
  void* GetDevice() override;
  const std::string& GetInfoText() override;
  void UpdateResource(const Kivo::ResourceHandle& handle, const void* data, uint32_t bytes) override;
  void CopyResource(const Kivo::ResourceHandle& destination, const Kivo::ResourceHandle& source) override;
  void* MapTexture(const Kivo::ResourceHandle& texture, uint32_t* rowPitch) override;
  void* MapBuffer(const Kivo::ResourceHandle& buffer) override;
  void Unmap(const Kivo::ResourceHandle& handle) override;
  void ClearRenderTarget(const Kivo::ResourceHandle& target, const float4& colour) override;
  void ClearRenderTargets(uint32_t count, const Kivo::ResourceHandle* handles, const float4& colour) override;
  void ClearDepthBuffer(const Kivo::ResourceHandle& handle) override;
  void ResizeDepthBuffer(const Kivo::ResourceHandle& handle, const int2* size) override;
  void Resize(uint32_t first, uint32_t second) override;
  void Reserved(uint32_t, uint32_t) override;

  // What GetViewport and GetTextureSize answer.
  Kivo::Viewport m_answerViewport;
  // Has a usable size from the start, so code that divides by the texture size works before a test
  // sets its own.
  int2 m_answerTextureSize{64, 64};

 private:
  // Takes only the name, handle and scalars. The bytes, handles and text of a record have no
  // parameter here and can be filled in through the returned reference. A reference to an element
  // of m_calls lasts only until the vector grows or is cleared, so it must be used before another
  // call is recorded.
  RecordedCall& Record(const std::string& name, const Kivo::ResourceHandle& handle = Kivo::ResourceHandle(),
                       std::vector<int64_t> values = {});
  // The handle is both input and output: its old value decides between rebuilding and a new index.
  // With indices 0, 1 and 2 of a type in use and 1 then released, the next new handle of that type
  // gets 1, not 3.
  void HandOut(Kivo::ResourceHandle& handle, int32_t type);

  std::vector<RecordedCall> m_calls;
  // Each type has its own index space, so index 0 can be in use for two types at once. A false
  // entry between true ones is a gap that the next creation fills.
  std::map<int32_t, std::vector<bool>> m_live;  // per type: index -> in use
  // Kept as a member because GetInfoText returns a reference, which needs a string that outlives
  // the call.
  std::string m_info = "recording renderer";
  std::vector<uint8_t> m_mapped;
};

}  // namespace gputest
