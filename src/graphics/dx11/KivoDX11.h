/*
 * Turns the renderer's calls into work on a device and its context, with the state behind one
 * private pointer. Create and load calls store a record in the table for their kind and write a
 * handle for the caller; bind, update, map, copy and release calls look that handle up again and
 * do little or nothing when no record answers. Vertex and pixel shader binds also pass through a
 * remembered last handle, and the chosen depth view follows its buffer when that is rebuilt.
 * Creation therefore comes before use, and a successful map must be followed by Unmap on the same
 * handle.
 */
#pragma once
// The renderer's back end on the Direct3D-11-style layer: resource tables
// addressed by ResourceHandle, the fixed state tables, targets, shaders,
// text and presentation into the game window.
#include <memory>

#include "graphics/Renderer.h"

namespace Kivo {

struct DX11State;

class KivoDX11 : public Renderer {
 public:
  KivoDX11();
  // Defined in a source file because the unique_ptr member deletes a DX11State, which is only
  // forward declared here; a destructor written in this header would not compile.
  ~KivoDX11() override;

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
  void CreateTexture(ResourceHandle& handle, const void* pixels, const int2& size, DataFormat format) override;
  void LoadTexture(ResourceHandle& handle, const std::string& path, bool generateMips) override;
  void LoadTextureFromMemory(ResourceHandle& handle, const void* data, uint32_t bytes) override;
  void CreateRenderTarget(ResourceHandle& handle, DataFormat format) override;
  void CreateVertexBuffer(ResourceHandle& handle, BufferUsage usage, uint32_t bytes, const void* initialData) override;
  void CreateIndexBuffer(ResourceHandle& handle, BufferUsage usage, uint32_t bytes, const void* initialData) override;
  void CreateConstantBuffer(ResourceHandle& handle, uint32_t bytes) override;
  // An invalid sizeSource or the back buffer gives the back buffer's size, and a render target
  // gives its own; size is looked at only for other kinds of source.
  void CreateDepthBuffer(ResourceHandle& handle, const ResourceHandle& sizeSource, const int2* size) override;
  void CreateVertexShader(ResourceHandle& handle, const std::string& path, const std::vector<InputElement>& layout,
                          bool precompiled, const std::string& entry) override;
  void CreatePixelShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                         const std::string& entry) override;
  void CreateGeometryShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                            const std::string& entry) override;
  void LoadFont(const ResourceHandle& handle, const std::string& family) override;
  void DrawQueuedText() override;
  void SetTexture(uint32_t slot, const ResourceHandle& handle) override;
  void SetTextures(uint32_t count, const ResourceHandle* handles) override;
  void SetRenderTarget(const ResourceHandle& handle) override;
  void SetRenderTargets(uint32_t count, const ResourceHandle* handles) override;
  void SetVertexShader(const ResourceHandle& handle) override;
  void SetPixelShader(const ResourceHandle& handle) override;
  void SetGeometryShader(const ResourceHandle& handle) override;
  void SetComputeShader(const ResourceHandle& handle) override;
  void UnbindVertexBuffers() override;
  void SetVertexBuffer(const ResourceHandle& handle, uint32_t stride) override;
  // The buffer is read as 32-bit indices, so 16-bit index data cannot be used with it.
  void SetIndexBuffer(const ResourceHandle& handle) override;
  void SetConstantBuffer(uint32_t reg, const ResourceHandle& handle, ResourceType stage) override;
  void SetDepthBuffer(const ResourceHandle& handle) override;
  // Takes the handle by reference because it is reset to an invalid one; copies held elsewhere are
  // not changed.
  void ReleaseResource(ResourceHandle& handle) override;
  void SetViewport(const Viewport& viewport) override;
  void SetPrimitiveTopology(PrimitiveTopology topology) override;
  void SetBlendMode(BlendMode mode) override;
  void SetWireframe(bool wireframe) override;
  void SetRasterState(RasterState state) override;
  void SetAnisotropy(int32_t level) override;
  void SetDepthTest(bool enabled) override;
  void SetDepthWrite(bool enabled) override;
  void SetScissorRects(uint32_t count, const ScissorRect* rects) override;
  Viewport* GetViewport(const ResourceHandle& handle) override;
  // Points at the size stored in the texture's record, not at a copy, so read it before creating
  // or releasing textures.
  int2* GetTextureSize(const ResourceHandle& texture) override;
  void* GetDevice() override;
  const std::string& GetInfoText() override;
  void UpdateResource(const ResourceHandle& handle, const void* data, uint32_t bytes) override;
  // Both handles must be of the same kind; buffers are not copied.
  void CopyResource(const ResourceHandle& destination, const ResourceHandle& source) override;
  // Gives null on failure and then leaves rowPitch unwritten. Old contents are discarded, so write
  // every texel that will be read.
  void* MapTexture(const ResourceHandle& texture, uint32_t* rowPitch) override;
  void* MapBuffer(const ResourceHandle& buffer) override;
  void Unmap(const ResourceHandle& handle) override;
  void ClearRenderTarget(const ResourceHandle& target, const float4& colour) override;
  void ClearRenderTargets(uint32_t count, const ResourceHandle* handles, const float4& colour) override;
  void ClearDepthBuffer(const ResourceHandle& handle) override;
  // Repeats the size choice made at creation, so size matters only if the remembered source is
  // neither the back buffer nor a render target.
  void ResizeDepthBuffer(const ResourceHandle& handle, const int2* size) override;
  void Resize(uint32_t first, uint32_t second) override;
  void Reserved(uint32_t, uint32_t) override;

  // Without a window (tests, tools) the back end draws on an EGL
  // surfaceless context and takes this as the client size (64 x 64 unless
  // set before Initialize).
  void SetClientSizeWithoutWindow(const int2& size);
  // The private state, for the tests and tools that read pixels back.
  DX11State& State() { return *m_state; }

 private:
  int2 ClientSize() const;
  std::unique_ptr<DX11State> m_state;
};

}  // namespace Kivo
