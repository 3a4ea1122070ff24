/*
 * Separates engine code from the graphics API. The create and load calls take a handle by
 * reference, and later calls pass that handle back to bind, update, map or release the resource.
 * Bindings and modes are set by separate calls from the draws, so a draw depends on what was set
 * before it. The base class itself only stores the window, clear colour, two options, back buffer
 * handle and a viewport; the rest is left to the back end.
 */
#pragma once
// The abstract drawing interface of the engine and the small value types
// that cross it. Callers name every GPU resource by a ResourceHandle; the
// back end keeps the objects in its tables.
#include <cstdint>
#include <string>
#include <vector>

#include "Base/math/Math.h"
#include "compat/win32/Win32.h"

namespace Kivo {

// The value is stored in a handle's type field, where -1 means invalid, so no enumerator may be
// -1. Zero is a real type: {0, 0} is the back buffer.
enum ResourceType : int32_t {
  BackBuffer = 0,
  DepthBuffer = 1,
  Texture = 2,
  RenderTarget = 3,
  VertexShader = 5,
  PixelShader = 6,
  GeometryShader = 7,
  ComputeShader = 8,
  VertexBuffer = 9,
  IndexBuffer = 10,
  ConstantBuffer = 11,
};

// A plain pair of numbers that owns nothing: copies name the same resource, and destroying one
// releases nothing. Releasing through one copy cannot reset the others.
class ResourceHandle {
 public:
  // Starts invalid, so a holder can test IsValid to create its resource on first use, as the
  // shared particle index buffer does.
  ResourceHandle() : type(-1), index(-1) {}
  ResourceHandle(int32_t type_, int32_t index_) : type(type_), index(index_) {}

  // The process-wide invalid handle {-1, -1}.
  static const ResourceHandle& Invalid();

  // Both halves must be set: {Texture, -1} and {-1, 3} are equally invalid.
  bool IsValid() const { return type != -1 && index != -1; }
  // The index alone identifies nothing, since index 0 may occur under several types. Use IsValid
  // rather than a comparison with Invalid() to test a handle: {Texture, -1} is invalid yet differs
  // from {-1, -1}.
  bool operator==(const ResourceHandle& o) const { return type == o.type && index == o.index; }
  bool operator!=(const ResourceHandle& o) const { return !(*this == o); }
  int32_t GetType() const { return type; }
  int32_t GetIndex() const { return index; }
  void SetType(int32_t t) { type = t; }
  void SetIndex(int32_t i) { index = i; }

  int32_t type;
  int32_t index;
};

// Formats of textures, render targets and vertex elements.
enum DataFormat : int32_t {
  // The numbering is the engine's own and not that of DXGI, where R32G32B32A32_FLOAT is 2, so a
  // value must be translated and not cast.
  R8_UNORM = 0,
  R8G8_UNORM = 1,
  R8G8B8A8_UNORM = 2,
  B8G8R8A8_UNORM = 3,
  // Four floats make 16 bytes a pixel, so a 128 x 128 texture takes 262144 bytes.
  R32G32B32A32_FLOAT = 4,
  R32G32B32_FLOAT = 5,
  R32G32_FLOAT = 6,
  R32_FLOAT = 7,
  R32_UINT = 8,
  R32G32_UINT = 9,
  R32G32B32_UINT = 10,
  R32G32B32A32_UINT = 11,
  R32_SINT = 12,
  R32G32_SINT = 13,
  R32G32B32_SINT = 14,
  R32G32B32A32_SINT = 15,
};

enum BufferUsage : int32_t { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

// Starts at 1, so a zeroed value is no topology.
enum PrimitiveTopology : int32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

// The enums here are unscoped: the names land directly in Kivo, as in Kivo::Alpha, and convert to
// int without a cast, which lets a component keep its blend mode in an int field. The way back
// needs a cast.
enum BlendMode : int32_t { None = 0, Alpha = 1, AdditiveAlpha = 2, Additive = 3 };

// Scissor is a value beside the cull modes and not a flag, so one call cannot ask for both.
enum RasterState : int32_t { CullNone = 0, CullFront = 1, CullBack = 2, Scissor = 3 };

// Carries no byte offset, so the order of the elements in the layout vector is the only hint of
// where each one lies in the vertex.
struct InputElement {
  InputElement(const std::string& semantic_, DataFormat format_, bool perInstance_)
      : semantic(semantic_), format(format_), perInstance(perInstance_) {}
  std::string semantic;
  DataFormat format;
  bool perInstance;
};

struct Viewport {
  Viewport() = default;
  Viewport(int32_t x_, int32_t y_, const int2& size_, float minDepth_, float maxDepth_)
      : x(x_), y(y_), minDepth(minDepth_), maxDepth(maxDepth_), size(size_) {}
  // Leaves matrix alone, as the constructor does; after a change of position or size it has to be
  // assigned from ViewportMatrix to match.
  void Set(int32_t x_, int32_t y_, const int2& size_, float minDepth_, float maxDepth_) {
    x = x_;
    y = y_;
    size = size_;
    minDepth = minDepth_;
    maxDepth = maxDepth_;
  }

  int32_t x = 0;
  int32_t y = 0;
  float minDepth = 0.0f;
  float maxDepth = 1.0f;
  int2 size;
  matrix4 matrix;  // normalised device coordinates -> pixels
};

// A scissor rectangle as SetScissorRects reads it.
struct ScissorRect {
  // Edges, not a position and size: 100 x 50 pixels at (10, 20) is {10, 20, 110, 70}.
  int32_t left, top, right, bottom;
};

class Renderer {
 public:
  Renderer();
  // Virtual so that a back end can be deleted through a Renderer pointer.
  virtual ~Renderer();

  virtual void Initialize() = 0;
  virtual void ClearBackBuffer() = 0;
  virtual void Present() = 0;
  virtual void Draw(uint32_t vertexCount, uint32_t startVertex) = 0;
  // baseVertex is added to each index before the vertex is fetched: index 3 with base 100 reads
  // vertex 103.
  virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
  virtual void DrawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                             uint32_t startInstance) = 0;
  virtual void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                    int32_t baseVertex, uint32_t startInstance) = 0;
  // The text is taken by value, so the caller's string need not last until DrawQueuedText.
  virtual void QueueText(std::string text, float size, float x, float y) = 0;
  virtual void QueueTextColored(std::string text, float size, float x, float y, uint32_t colour) = 0;
  // No byte count or row pitch is passed, so the extent of pixels follows from size and format
  // alone; a buffer shorter than that would be read past its end.
  virtual void CreateTexture(ResourceHandle& handle, const void* pixels, const int2& size, DataFormat format) = 0;
  virtual void LoadTexture(ResourceHandle& handle, const std::string& path, bool generateMips) = 0;
  virtual void LoadTextureFromMemory(ResourceHandle& handle, const void* data, uint32_t bytes) = 0;
  virtual void CreateRenderTarget(ResourceHandle& handle, DataFormat format) = 0;
  virtual void CreateVertexBuffer(ResourceHandle& handle, BufferUsage usage, uint32_t bytes,
                                  const void* initialData) = 0;
  virtual void CreateIndexBuffer(ResourceHandle& handle, BufferUsage usage, uint32_t bytes,
                                 const void* initialData) = 0;
  virtual void CreateConstantBuffer(ResourceHandle& handle, uint32_t bytes) = 0;
  virtual void CreateDepthBuffer(ResourceHandle& handle, const ResourceHandle& sizeSource, const int2* size) = 0;
  virtual void CreateVertexShader(ResourceHandle& handle, const std::string& path,
                                  const std::vector<InputElement>& layout, bool precompiled,
                                  const std::string& entry) = 0;
  virtual void CreatePixelShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                                 const std::string& entry) = 0;
  virtual void CreateGeometryShader(ResourceHandle& handle, const std::string& path, bool precompiled,
                                    const std::string& entry) = 0;
  virtual void LoadFont(const ResourceHandle& handle, const std::string& family) = 0;
  virtual void DrawQueuedText() = 0;
  virtual void SetTexture(uint32_t slot, const ResourceHandle& handle) = 0;
  virtual void SetTextures(uint32_t count, const ResourceHandle* handles) = 0;
  virtual void SetRenderTarget(const ResourceHandle& handle) = 0;
  virtual void SetRenderTargets(uint32_t count, const ResourceHandle* handles) = 0;
  virtual void SetVertexShader(const ResourceHandle& handle) = 0;
  virtual void SetPixelShader(const ResourceHandle& handle) = 0;
  virtual void SetGeometryShader(const ResourceHandle& handle) = 0;
  virtual void SetComputeShader(const ResourceHandle& handle) = 0;
  virtual void UnbindVertexBuffers() = 0;
  // The stride is given at binding because CreateVertexBuffer learns only the total bytes. It must
  // match the vertex the buffer was filled with, such as 72 for a model's vertices.
  virtual void SetVertexBuffer(const ResourceHandle& handle, uint32_t stride) = 0;
  virtual void SetIndexBuffer(const ResourceHandle& handle) = 0;
  // The stage is given as a shader's ResourceType, such as VertexShader or PixelShader.
  virtual void SetConstantBuffer(uint32_t reg, const ResourceHandle& handle, ResourceType stage) = 0;
  virtual void SetDepthBuffer(const ResourceHandle& handle) = 0;
  virtual void ReleaseResource(ResourceHandle& handle) = 0;
  // Copies the window handle out of the pointer, so the pointed-to variable need not outlive the
  // call; null clears the window.
  virtual void SetWindow(const HWND* window);
  virtual void SetClearColor(const float4& colour);
  virtual void SetBoolOption(bool value);
  virtual void SetViewport(const Viewport& viewport) = 0;
  virtual void SetIntOption(int32_t value);
  virtual void SetPrimitiveTopology(PrimitiveTopology topology) = 0;
  virtual void SetBlendMode(BlendMode mode) = 0;
  virtual void SetWireframe(bool wireframe) = 0;
  virtual void SetRasterState(RasterState state) = 0;
  virtual void SetAnisotropy(int32_t level) = 0;
  virtual void SetDepthTest(bool enabled) = 0;
  virtual void SetDepthWrite(bool enabled) = 0;
  virtual void SetScissorRects(uint32_t count, const ScissorRect* rects) = 0;
  virtual const ResourceHandle& GetBackBuffer();
  virtual bool GetBoolOption();
  virtual Viewport* GetViewport(const ResourceHandle& handle) = 0;
  virtual int2* GetTextureSize(const ResourceHandle& texture) = 0;
  virtual void* GetDevice() = 0;
  virtual const std::string& GetInfoText() = 0;
  virtual void UpdateResource(const ResourceHandle& handle, const void* data, uint32_t bytes) = 0;
  virtual void CopyResource(const ResourceHandle& destination, const ResourceHandle& source) = 0;
  // Rows can lie further apart than width times pixel size, so step from row to row by the pitch
  // returned through rowPitch. Each successful map is ended with Unmap.
  virtual void* MapTexture(const ResourceHandle& texture, uint32_t* rowPitch) = 0;
  virtual void* MapBuffer(const ResourceHandle& buffer) = 0;
  virtual void Unmap(const ResourceHandle& handle) = 0;
  virtual void ClearRenderTarget(const ResourceHandle& target, const float4& colour) = 0;
  virtual void ClearRenderTargets(uint32_t count, const ResourceHandle* handles, const float4& colour) = 0;
  virtual void ClearDepthBuffer(const ResourceHandle& handle) = 0;
  virtual void ResizeDepthBuffer(const ResourceHandle& handle, const int2* size) = 0;
  virtual void Resize(uint32_t first, uint32_t second) = 0;
  virtual void Reserved(uint32_t, uint32_t) = 0;

 protected:
  HWND m_hWnd = nullptr;
  float4 m_clearColor;
  // Set from construction, so GetBackBuffer returns a valid handle even before Initialize has run.
  ResourceHandle m_backBuffer{BackBuffer, 0};
  Viewport m_viewport;
  int32_t m_nIntOption = 0;
  bool m_bBoolOption = false;
};

// The pixel matrix of a viewport: rows (a, 0, 0, x + a), (0, -b, 0, y + b),
// (0, 0, 1, 0), (0, 0, 0, 1) with a = width / 2 and b = height / 2.
matrix4 ViewportMatrix(const Viewport& viewport);

}  // namespace Kivo
