#pragma once
// A small Direct3D-11-style device, immediate context and swap chain over
// OpenGL 4.5 core. Objects are reference counted with std::shared_ptr (a null
// pointer plays the part of a failed creation). The pipeline follows the
// Direct3D conventions: clip space with 0..1 depth, top-left origin for
// targets, viewports, scissors and texture rows, clockwise front faces,
// unbound resources reading as zero, clears that ignore scissor and masks,
// constant buffers read with Direct3D's packing, and varyings paired by
// semantic (the shaders bound together are linked at their first draw).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/d3d11/Gl.h"

struct SDL_Window;

namespace d3d11 {

// HRESULT-like result codes.
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

enum class Format {
  Unknown,
  R8_UNORM,
  R8G8_UNORM,
  R8G8B8A8_UNORM,
  R8G8B8A8_UNORM_SRGB,
  B8G8R8A8_UNORM,
  R32G32B32A32_FLOAT,
  R32G32B32_FLOAT,
  R32G32_FLOAT,
  R32_FLOAT,
  R32_UINT,
  R32G32_UINT,
  R32G32B32_UINT,
  R32G32B32A32_UINT,
  R32_SINT,
  R32G32_SINT,
  R32G32B32_SINT,
  R32G32B32A32_SINT,
  R24G8_TYPELESS,
  D24_UNORM_S8_UINT,
  R24_UNORM_X8_TYPELESS,
};

// How one format lives in GL: texture storage, upload/readback pair, and the
// vertex-attribute reading of it.
struct FormatInfo {
  GLenum internalFormat;  // 0: not a texture format
  GLenum pixelFormat;
  GLenum pixelType;
  uint32_t bytes;        // per pixel or per vertex element
  GLint components;
  GLenum attribType;     // 0: not a vertex format
  char baseType;         // 'f' float, 'u' unsigned int, 'i' signed int
};
const FormatInfo& GetFormatInfo(Format format);

enum class Usage { Default, Immutable, Dynamic, Staging };
enum BindFlag : uint32_t {
  BIND_VERTEX_BUFFER = 0x1,
  BIND_INDEX_BUFFER = 0x2,
  BIND_CONSTANT_BUFFER = 0x4,
  BIND_SHADER_RESOURCE = 0x8,
  BIND_RENDER_TARGET = 0x20,
  BIND_DEPTH_STENCIL = 0x40,
};
enum CpuAccess : uint32_t { CPU_ACCESS_WRITE = 0x10000, CPU_ACCESS_READ = 0x20000 };
enum class MapType { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4 };
enum ClearFlag : uint32_t { CLEAR_DEPTH = 1, CLEAR_STENCIL = 2 };

struct Texture2DDesc {
  uint32_t width = 0, height = 0;
  uint32_t mipLevels = 1;  // 0: the full chain
  Format format = Format::Unknown;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccess = 0;
};

struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  uint32_t bindFlags = 0;
  uint32_t cpuAccess = 0;
};

struct MappedSubresource {
  void* data = nullptr;
  uint32_t rowPitch = 0;
  uint32_t depthPitch = 0;
};

// ---------------------------------------------------------------- resources

class Resource {
 public:
  virtual ~Resource() = default;
};

class Texture2D : public Resource {
 public:
  ~Texture2D() override;
  const Texture2DDesc& Desc() const { return m_desc; }
  GLuint Name() const { return m_name; }
  uint32_t Levels() const { return m_levels; }

 private:
  friend class Device;
  friend class DeviceContext;
  Texture2DDesc m_desc;
  GLuint m_name = 0;
  uint32_t m_levels = 1;
  std::vector<uint8_t> m_staging;  // CPU copy of dynamic textures (level 0)
  uint32_t m_rowPitch = 0;
  bool m_mapped = false;
};

class Buffer : public Resource {
 public:
  ~Buffer() override;
  const BufferDesc& Desc() const { return m_desc; }
  GLuint Name() const { return m_name; }

 private:
  friend class Device;
  friend class DeviceContext;
  BufferDesc m_desc;
  GLuint m_name = 0;
  std::vector<uint8_t> m_mapBlock;  // what a mapped dynamic buffer writes into
  bool m_mapped = false;
};

using TexturePtr = std::shared_ptr<Texture2D>;
using BufferPtr = std::shared_ptr<Buffer>;

// Views keep their texture alive; the format of the view is the texture's
// GL storage read through the view's own format.
struct ShaderResourceView {
  TexturePtr texture;
  Format format = Format::Unknown;
};
struct RenderTargetView {
  TexturePtr texture;
  Format format = Format::Unknown;
};
struct DepthStencilView {
  TexturePtr texture;
};
using SrvPtr = std::shared_ptr<ShaderResourceView>;
using RtvPtr = std::shared_ptr<RenderTargetView>;
using DsvPtr = std::shared_ptr<DepthStencilView>;

// ------------------------------------------------------------------- states

enum class Comparison { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class StencilOp { Keep = 1, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };

struct DepthStencilOpDesc {
  StencilOp failOp = StencilOp::Keep;
  StencilOp depthFailOp = StencilOp::Keep;
  StencilOp passOp = StencilOp::Keep;
  Comparison func = Comparison::Always;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWriteAll = true;  // write mask ALL (true) or ZERO (false)
  Comparison depthFunc = Comparison::Less;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
  DepthStencilOpDesc frontFace, backFace;
};

enum class FillMode { Wireframe = 2, Solid = 3 };
enum class CullMode { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
  FillMode fillMode = FillMode::Solid;
  CullMode cullMode = CullMode::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  bool depthClipEnable = true;
  bool scissorEnable = false;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
};

enum class Blend { Zero = 1, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha, DestColor, InvDestColor };
enum class BlendOp { Add = 1, Subtract, RevSubtract, Min, Max };

struct RenderTargetBlendDesc {
  bool blendEnable = false;
  Blend srcBlend = Blend::One, destBlend = Blend::Zero;
  BlendOp blendOp = BlendOp::Add;
  Blend srcBlendAlpha = Blend::One, destBlendAlpha = Blend::Zero;
  BlendOp blendOpAlpha = BlendOp::Add;
  uint8_t writeMask = 0xF;
};

struct BlendDesc {
  bool alphaToCoverageEnable = false;
  bool independentBlendEnable = false;
  RenderTargetBlendDesc renderTarget[8];
};

enum class Filter { MinMagMipPoint, MinMagLinearMipPoint, MinMagMipLinear, Anisotropic };
enum class AddressMode { Wrap = 1, Mirror, Clamp, Border };

struct SamplerDesc {
  Filter filter = Filter::MinMagMipLinear;
  AddressMode addressU = AddressMode::Clamp, addressV = AddressMode::Clamp, addressW = AddressMode::Clamp;
  float mipLODBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  Comparison comparisonFunc = Comparison::Never;
  float borderColor[4] = {0, 0, 0, 0};
  float minLOD = 0.0f;
  float maxLOD = 3.402823466e38f;
};

struct DepthStencilState { DepthStencilDesc desc; };
struct RasterizerState { RasterizerDesc desc; };
struct BlendState { BlendDesc desc; };
class SamplerState {
 public:
  ~SamplerState();
  GLuint Name() const { return m_name; }

 private:
  friend class Device;
  GLuint m_name = 0;
};

using DepthStencilStatePtr = std::shared_ptr<DepthStencilState>;
using RasterizerStatePtr = std::shared_ptr<RasterizerState>;
using BlendStatePtr = std::shared_ptr<BlendState>;
using SamplerStatePtr = std::shared_ptr<SamplerState>;

// ------------------------------------------------------------------ shaders

enum class ShaderStage { Vertex, Pixel, Geometry, Compute };

// One shader input of the vertex stage, as the compiler saw it.
struct ShaderInput {
  std::string semantic;  // upper case, without index
  uint32_t semanticIndex = 0;
  uint32_t location = 0;
  char baseType = 'f';
};

// A texture unit used by a shader: register t# sampled through s# (-1 for
// texel loads that use no sampler).
struct TextureUnit {
  uint32_t unit = 0;
  uint32_t textureRegister = 0;
  int32_t samplerRegister = -1;
};

// What the compiler hands to the device: SPIR-V plus the translation to
// GLSL and the reflection the binding needs.
struct Blob {
  std::vector<uint8_t> bytes;  // SPIR-V words (or an error text)
  std::string glsl;
  ShaderStage stage = ShaderStage::Vertex;
  std::vector<ShaderInput> inputs;   // stage inputs (vertex attributes or varyings)
  std::vector<ShaderInput> outputs;  // stage outputs other than system values
  std::vector<TextureUnit> units;
  const void* GetBufferPointer() const { return bytes.data(); }
  size_t GetBufferSize() const { return bytes.size(); }
};
using BlobPtr = std::shared_ptr<Blob>;

// One compiled stage. The stages bound together are linked into one GL
// program when they are first drawn with (DeviceContext), so that varyings
// get their locations per pipeline.
class Shader {
 public:
  ~Shader();
  ShaderStage Stage() const { return m_stage; }
  GLuint Object() const { return m_object; }
  // A vertex shader's stage as it feeds a geometry shader (its varyings are
  // named for that boundary), compiled at its first use; 0 on failure.
  GLuint ObjectBeforeGeometry() const;
  // Never reused in a process: names this shader in the pipeline cache.
  uint64_t Serial() const { return m_serial; }
  const std::vector<ShaderInput>& Inputs() const { return m_inputs; }
  const std::vector<TextureUnit>& Units() const { return m_units; }

 private:
  friend class Device;
  ShaderStage m_stage = ShaderStage::Vertex;
  GLuint m_object = 0;
  mutable GLuint m_objectBeforeGeometry = 0;
  std::vector<uint8_t> m_spirv;  // vertex shaders: to translate again for a geometry shader
  uint64_t m_serial = 0;
  std::vector<ShaderInput> m_inputs;
  std::vector<TextureUnit> m_units;
};
using ShaderPtr = std::shared_ptr<Shader>;

enum class InputClass { PerVertex, PerInstance };
constexpr uint32_t APPEND_ALIGNED_ELEMENT = 0xFFFFFFFFu;

struct InputElementDesc {
  std::string semanticName;
  uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
  uint32_t inputSlot = 0;
  uint32_t alignedByteOffset = 0;
  InputClass inputSlotClass = InputClass::PerVertex;
  uint32_t instanceDataStepRate = 0;
};

struct InputLayout {
  struct Attribute {
    GLuint location;
    GLint components;
    GLenum type;
    bool integer;
    GLuint relativeOffset;
    GLuint binding;  // input slot
  };
  std::vector<Attribute> attributes;
  uint32_t stepRate[2] = {0, 0};  // per input slot; 0 = per vertex
  uint32_t extent[2] = {0, 0};    // bytes one vertex spans, per input slot
};
using InputLayoutPtr = std::shared_ptr<InputLayout>;

// Compiles an HLSL file (entry point, profile "vs_5_0", "ps_5_0" or
// "gs_5_0") to SPIR-V and GLSL 4.50. On failure *errors holds the messages;
// a file that is not a regular file of at most a shader's size is refused
// unread, and a source that crashes the compiler library fails with "the
// shader compiler failed on PATH" (the library runs in a child process).
HRESULT CompileFromFile(const std::string& path, const std::string& entry, const std::string& profile,
                        uint32_t flags, BlobPtr* code, BlobPtr* errors);
// The same from source text; `name` appears in the messages.
HRESULT CompileFromSource(const std::string& source, const std::string& name, const std::string& entry,
                          const std::string& profile, BlobPtr* code, BlobPtr* errors);
// Translates SPIR-V words (a compiled blob's bytes, or precompiled code)
// for the given stage into a blob ready for the device: constant buffers
// laid out as Direct3D lays them out, varyings named for linking.
HRESULT TranslateSpirv(const void* code, size_t bytes, ShaderStage stage, BlobPtr* out, std::string* errors);
// The GLSL of a vertex shader's SPIR-V as it feeds a geometry shader (its
// varyings named for that boundary); empty on failure.
std::string TranslateVertexBeforeGeometry(const void* code, size_t bytes);

// ------------------------------------------------------------ swap chain

class Device;
class DeviceContext;

// The GL context the device draws with: an SDL window's, or EGL
// surfaceless for runs without a window.
class GlContext;

class SwapChain {
 public:
  ~SwapChain();
  HRESULT GetBuffer(TexturePtr* out);
  HRESULT Present(uint32_t syncInterval, uint32_t flags);
  HRESULT ResizeBuffers(uint32_t width, uint32_t height);
  HRESULT SetFullscreenState(bool fullscreen);
  SDL_Window* Window() const { return m_window; }

 private:
  friend class Device;
  Device* m_device = nullptr;
  SDL_Window* m_window = nullptr;
  TexturePtr m_buffer;
  GLuint m_readFbo = 0;
  bool m_intervalSet = false;
};
using SwapChainPtr = std::shared_ptr<SwapChain>;

// ----------------------------------------------------------------- device

class Device {
 public:
  ~Device();

  HRESULT CreateTexture2D(const Texture2DDesc& desc, const void* initialData, uint32_t rowPitch, TexturePtr* out);
  HRESULT CreateShaderResourceView(const TexturePtr& texture, Format format, SrvPtr* out);
  HRESULT CreateRenderTargetView(const TexturePtr& texture, Format format, RtvPtr* out);
  HRESULT CreateDepthStencilView(const TexturePtr& texture, DsvPtr* out);
  HRESULT CreateBuffer(const BufferDesc& desc, const void* initialData, BufferPtr* out);

  HRESULT CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilStatePtr* out);
  HRESULT CreateRasterizerState(const RasterizerDesc& desc, RasterizerStatePtr* out);
  HRESULT CreateBlendState(const BlendDesc& desc, BlendStatePtr* out);
  HRESULT CreateSamplerState(const SamplerDesc& desc, SamplerStatePtr* out);

  HRESULT CreateVertexShader(const Blob& code, ShaderPtr* out);
  HRESULT CreatePixelShader(const Blob& code, ShaderPtr* out);
  HRESULT CreateGeometryShader(const Blob& code, ShaderPtr* out);
  HRESULT CreateInputLayout(const InputElementDesc* elements, uint32_t count, const Blob& vertexCode,
                            InputLayoutPtr* out);
  // Links the stages of one pipeline (geometry optional) into a program,
  // as a draw with them bound does. 0 on failure, with the linker's
  // messages in *log.
  static GLuint LinkPipeline(const Shader& vertex, const Shader* geometry, const Shader& pixel, std::string* log);

  // The swap chain over the window the device was created for (the
  // back buffer is a texture of width x height presented scaled).
  HRESULT CreateSwapChain(uint32_t width, uint32_t height, SwapChainPtr* out);

  // The native context (SDL_GLContext or EGLContext); for callers that
  // need to share it.
  void* NativeHandle() const;
  // The last GL error text seen while creating objects ("" when none).
  const std::string& LastError() const { return m_lastError; }

 private:
  friend HRESULT CreateDevice(SDL_Window*, std::shared_ptr<Device>*, std::shared_ptr<DeviceContext>*, std::string*);
  friend class SwapChain;
  HRESULT CreateShader(const Blob& code, ShaderStage stage, ShaderPtr* out);
  std::unique_ptr<GlContext> m_context;
  SDL_Window* m_window = nullptr;
  std::string m_lastError;
};
using DevicePtr = std::shared_ptr<Device>;

// Creates the device and its immediate context: on the window's GL context
// when a window is given (the window must have SDL_WINDOW_OPENGL), else on
// an EGL surfaceless context. On failure *error names the GL, EGL or SDL
// error and the result is E_FAIL.
HRESULT CreateDevice(SDL_Window* window, DevicePtr* device, std::shared_ptr<DeviceContext>* context,
                     std::string* error);

// ---------------------------------------------------------------- context

enum class Topology { Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

struct ViewportDesc {
  float topLeftX = 0, topLeftY = 0, width = 0, height = 0, minDepth = 0, maxDepth = 1;
};
struct Box {
  uint32_t left, top, front, right, bottom, back;
};
struct Rect {
  int32_t left, top, right, bottom;
};

constexpr uint32_t kMaxRenderTargets = 8;
constexpr uint32_t kShaderResourceSlots = 16;
constexpr uint32_t kSamplerSlots = 16;
constexpr uint32_t kConstantBufferSlots = 14;

class DeviceContext {
 public:
  ~DeviceContext();

  void OMSetRenderTargets(uint32_t count, const RtvPtr* views, const DsvPtr& depth);
  void OMSetDepthStencilState(const DepthStencilStatePtr& state, uint32_t stencilRef);
  void OMSetBlendState(const BlendStatePtr& state, const float blendFactor[4], uint32_t sampleMask);
  void RSSetState(const RasterizerStatePtr& state);
  void RSSetViewports(uint32_t count, const ViewportDesc* viewports);
  void RSSetScissorRects(uint32_t count, const Rect* rects);

  void PSSetShaderResources(uint32_t first, uint32_t count, const SrvPtr* views);
  void PSSetSamplers(uint32_t first, uint32_t count, const SamplerStatePtr* samplers);
  void VSSetShader(const ShaderPtr& shader);
  void PSSetShader(const ShaderPtr& shader);
  void GSSetShader(const ShaderPtr& shader);
  void CSSetShader(const ShaderPtr& shader);
  void VSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers);
  void PSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers);
  void GSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers);
  void CSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers);

  void IASetInputLayout(const InputLayoutPtr& layout);
  // count 0 unbinds nothing (as Direct3D); a null buffer reads as zeros.
  void IASetVertexBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers, const uint32_t* strides,
                          const uint32_t* offsets);
  void IASetIndexBuffer(const BufferPtr& buffer, Format format, uint32_t offset);
  void IASetPrimitiveTopology(Topology topology);

  HRESULT Map(const std::shared_ptr<Resource>& resource, uint32_t subresource, MapType type,
              MappedSubresource* out);
  void Unmap(const std::shared_ptr<Resource>& resource, uint32_t subresource);
  // A null box writes the whole subresource (for buffers: byte range
  // [left, right) when a box is given).
  void UpdateSubresource(const std::shared_ptr<Resource>& resource, uint32_t subresource, const Box* box,
                         const void* data, uint32_t rowPitch, uint32_t depthPitch);
  void CopyResource(const std::shared_ptr<Resource>& destination, const std::shared_ptr<Resource>& source);

  void ClearRenderTargetView(const RtvPtr& view, const float colour[4]);
  void ClearDepthStencilView(const DsvPtr& view, uint32_t flags, float depth, uint8_t stencil);

  void Draw(uint32_t vertexCount, uint32_t startVertex);
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void DrawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                     uint32_t startInstance);
  void DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                            int32_t baseVertex, uint32_t startInstance);

  // Bound state, for callers that save and restore it around their own
  // drawing (the text wrapper).
  struct Saved;
  std::unique_ptr<Saved> SaveState() const;
  void RestoreState(const Saved& saved);

  // Counts the draws that reached GL (tests and benchmarks).
  uint64_t DrawCalls() const { return m_drawCalls; }

 private:
  friend HRESULT CreateDevice(SDL_Window*, DevicePtr*, std::shared_ptr<DeviceContext>*, std::string*);
  void Init();
  bool PrepareDraw();
  GLuint PipelineProgram();
  void ZeroVerticesAtLeast(uint32_t bytes);
  void ApplyRenderTargets();
  void ApplyVertexInput();
  void SetConstantBuffers(uint32_t base, uint32_t first, uint32_t count, const BufferPtr* buffers);
  void UnbindHazards(const TexturePtr& target);

  GLuint m_fbo = 0, m_clearFbo = 0, m_vao = 0;
  GLuint m_nullTexture = 0, m_zeroUniforms = 0, m_zeroVertices = 0;
  uint32_t m_zeroVertexBytes = 0;

  // Linked programs by the serials of their vertex, geometry (0: none) and
  // pixel stages; a failed link is kept as program 0 so it is reported once.
  struct Pipeline {
    GLuint program = 0;
    std::weak_ptr<Shader> vs, gs, ps;
  };
  std::map<std::array<uint64_t, 3>, Pipeline> m_pipelines;
  GLuint m_program = 0;
  bool m_programDirty = true;

  RtvPtr m_rtvs[kMaxRenderTargets];
  uint32_t m_rtvCount = 0;
  DsvPtr m_dsv;
  bool m_targetsDirty = true;
  bool m_hasTarget = false;

  DepthStencilStatePtr m_depthState;
  RasterizerStatePtr m_rasterState;
  BlendStatePtr m_blendState;
  uint32_t m_stencilRef = 0;
  float m_blendFactor[4] = {1, 1, 1, 1};
  uint32_t m_sampleMask = 0xFFFFFFFFu;
  ViewportDesc m_viewport;
  Rect m_scissor{0, 0, 0, 0};

  SrvPtr m_srvs[kShaderResourceSlots];
  SamplerStatePtr m_samplers[kSamplerSlots];
  ShaderPtr m_vs, m_ps, m_gs, m_cs;
  BufferPtr m_cbuffers[4][kConstantBufferSlots];
  InputLayoutPtr m_layout;
  bool m_inputDirty = true;
  InputLayoutPtr m_appliedLayout;
  std::vector<GLuint> m_enabledAttributes;
  BufferPtr m_vertexBuffers[2];
  uint32_t m_strides[2] = {0, 0};
  uint32_t m_offsets[2] = {0, 0};
  BufferPtr m_indexBuffer;
  uint32_t m_indexOffset = 0;
  GLenum m_mode = GL_TRIANGLES;
  Topology m_topology = Topology::Undefined;
  uint64_t m_drawCalls = 0;
};
using ContextPtr = std::shared_ptr<DeviceContext>;

struct DeviceContext::Saved {
  RtvPtr rtvs[kMaxRenderTargets];
  uint32_t rtvCount;
  DsvPtr dsv;
  DepthStencilStatePtr depthState;
  uint32_t stencilRef;
  RasterizerStatePtr rasterState;
  BlendStatePtr blendState;
  float blendFactor[4];
  uint32_t sampleMask;
  ViewportDesc viewport;
  Rect scissor;
  SrvPtr srv0;
  SamplerStatePtr sampler0;
  ShaderPtr vs, ps, gs;
  InputLayoutPtr layout;
  BufferPtr vertexBuffer;
  uint32_t stride, offset;
  Topology topology;
};

}  // namespace d3d11
