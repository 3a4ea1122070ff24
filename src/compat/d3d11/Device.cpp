// Device: creation of textures, views, buffers, states, shaders, input
// layouts and the swap chain over GL 4.5 direct state access.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "compat/d3d11/internal/Bindings.h"
#include "compat/d3d11/D3D11.h"
#include "compat/d3d11/internal/GlContext.h"
#include "compat/report/Report.h"

namespace d3d11 {

// The Format value itself is the row number, so the rows must stay in the order of the enum's
// values. A value past the end gets the all-zero row, and callers read its zeros as a refusal:
// CreateTexture2D turns away a zero internalFormat, CreateInputLayout a zero attribType.
const FormatInfo& GetFormatInfo(Format format) {
  static const FormatInfo kUnknown = {0, 0, 0, 0, 0, 0, 'f'};
  // The number columns are bytes per texel or vertex element, then component count. Integer rows
  // have no texture format and serve vertices only; the 8-bit and depth rows have no attribute
  // type and serve textures only; the 32-bit float rows serve both.
  static const FormatInfo kTable[] = {
      kUnknown,
      {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, 0, 'f'},
      {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 2, 0, 'f'},
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, 0, 'f'},
      {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, 0, 'f'},  // raw values: no sRGB conversion anywhere
      {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, 0, 'f'},
      {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 4, GL_FLOAT, 'f'},
      {GL_RGB32F, GL_RGB, GL_FLOAT, 12, 3, GL_FLOAT, 'f'},
      {GL_RG32F, GL_RG, GL_FLOAT, 8, 2, GL_FLOAT, 'f'},
      {GL_R32F, GL_RED, GL_FLOAT, 4, 1, GL_FLOAT, 'f'},
      {0, 0, 0, 4, 1, GL_UNSIGNED_INT, 'u'},
      {0, 0, 0, 8, 2, GL_UNSIGNED_INT, 'u'},
      {0, 0, 0, 12, 3, GL_UNSIGNED_INT, 'u'},
      {0, 0, 0, 16, 4, GL_UNSIGNED_INT, 'u'},
      {0, 0, 0, 4, 1, GL_INT, 'i'},
      {0, 0, 0, 8, 2, GL_INT, 'i'},
      {0, 0, 0, 12, 3, GL_INT, 'i'},
      {0, 0, 0, 16, 4, GL_INT, 'i'},
      {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 1, 0, 'f'},
      {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 1, 0, 'f'},
      {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 1, 0, 'f'},
  };
  size_t i = static_cast<size_t>(format);
  return i < sizeof kTable / sizeof kTable[0] ? kTable[i] : kUnknown;
}

// GL deletes go to whichever context is current, so the last reference to one of these objects has
// to be dropped while the device's context is still alive and current.
Texture2D::~Texture2D() { glDeleteTextures(1, &m_name); }
Buffer::~Buffer() { glDeleteBuffers(1, &m_name); }
SamplerState::~SamplerState() { glDeleteSamplers(1, &m_name); }
// The second object exists only if a geometry shader was ever linked behind this one;
// glDeleteShader ignores the name 0.
Shader::~Shader() {
  glDeleteShader(m_object);
  glDeleteShader(m_objectBeforeGeometry);
}

// Compiles GLSL into a shader object; 0 with the log in *log on failure.
static GLuint CompileGlsl(GLenum type, const std::string& glsl, std::string* log) {
  const char* text = glsl.c_str();
  GLuint object = glCreateShader(type);
  GLint compiled = 0;
  if (object) {
    glShaderSource(object, 1, &text, nullptr);
    glCompileShader(object);
    glGetShaderiv(object, GL_COMPILE_STATUS, &compiled);
  }
  // A failed glCreateShader lands here as well and yields an empty log.
  if (!compiled) {
    GLint length = 0;
    if (object) glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null in the length. At least one byte is kept, so there is a
    // terminator even when the driver has no log.
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    if (object) glGetShaderInfoLog(object, length, nullptr, text.data());
    *log = text.c_str();
    glDeleteShader(object);
    return 0;
  }
  return object;
}

// Built on first use, from the SPIR-V that CreateShader keeps for vertex shaders, then cached for
// later links. Without SPIR-V the result is 0. A failed build is not remembered, so the next call
// translates and reports again.
GLuint Shader::ObjectBeforeGeometry() const {
  if (!m_objectBeforeGeometry && !m_spirv.empty()) {
    std::string glsl = TranslateVertexBeforeGeometry(m_spirv.data(), m_spirv.size());
    std::string log = "no GLSL";
    if (!glsl.empty()) m_objectBeforeGeometry = CompileGlsl(GL_VERTEX_SHADER, glsl, &log);
    if (!m_objectBeforeGeometry) compat::Report("shader failed to compile: %s\n", log.c_str());
  }
  return m_objectBeforeGeometry;
}

Device::~Device() = default;

void* Device::NativeHandle() const { return m_context ? m_context->Native() : nullptr; }

// Halves the longer side, rounding down, until it reaches 1. A 300x200 texture goes 300, 150, 75,
// 37, 18, 9, 4, 2, 1 and so has 9 levels.
static uint32_t FullChain(uint32_t w, uint32_t h) {
  uint32_t levels = 1;
  for (uint32_t s = std::max(w, h); s > 1; s >>= 1) ++levels;
  return levels;
}

// Storage is allocated once with glTextureStorage2D, so size, format and level count are fixed for
// the texture's life. Initial data fills level 0 only. On a refused description *out stays empty.
HRESULT Device::CreateTexture2D(const Texture2DDesc& desc, const void* initialData, uint32_t rowPitch,
                                TexturePtr* out) {
  out->reset();
  const FormatInfo& info = GetFormatInfo(desc.format);
  if (!info.internalFormat || desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
    return E_INVALIDARG;
  // The CPU copy made below has room for level 0 alone, so a dynamic texture must ask for exactly
  // one level; 0, meaning the full chain, is refused too.
  if (desc.usage == Usage::Dynamic && desc.mipLevels != 1) return E_INVALIDARG;
  auto texture = std::make_shared<Texture2D>();
  texture->m_desc = desc;
  // A count of 0 asks for the full chain and a larger count is cut to it, since GL rejects storage
  // with more levels than the size allows. m_levels holds the result, while m_desc keeps the
  // number that was asked for.
  texture->m_levels = desc.mipLevels == 0 ? FullChain(desc.width, desc.height)
                                          : std::min(desc.mipLevels, FullChain(desc.width, desc.height));
  glCreateTextures(GL_TEXTURE_2D, 1, &texture->m_name);
  glTextureStorage2D(texture->m_name, static_cast<GLsizei>(texture->m_levels), info.internalFormat,
                     static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height));
  // Dynamic textures carry a zeroed, tightly packed copy in CPU memory: 100 RGBA8 texels across
  // give a row pitch of 400 bytes.
  if (desc.usage == Usage::Dynamic) {
    texture->m_rowPitch = desc.width * info.bytes;
    texture->m_staging.assign(static_cast<size_t>(texture->m_rowPitch) * desc.height, 0);
  }
  if (initialData && info.pixelFormat != GL_DEPTH_STENCIL) {
    if (rowPitch == 0) rowPitch = desc.width * info.bytes;
    // GL wants the row length in pixels, not bytes: a pitch of 512 at 4 bytes per texel becomes
    // 128. The pitch should therefore be a whole number of texels.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rowPitch / info.bytes));
    glTextureSubImage2D(texture->m_name, 0, 0, 0, static_cast<GLsizei>(desc.width),
                        static_cast<GLsizei>(desc.height), info.pixelFormat, info.pixelType, initialData);
    // The row length is context-wide state; left set, it would skew later uploads that expect
    // tight rows.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The CPU copy starts out equal to the GL texture. Rows are copied one at a time because the
    // caller's pitch may be wider than the packed one.
    if (!texture->m_staging.empty())
      for (uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(texture->m_staging.data() + static_cast<size_t>(y) * texture->m_rowPitch,
                    static_cast<const uint8_t*>(initialData) + static_cast<size_t>(y) * rowPitch,
                    texture->m_rowPitch);
  }
  *out = std::move(texture);
  return S_OK;
}

// A view is a shared reference to the texture plus a format, with no GL object of its own, so it
// keeps the texture alive. The texture must have been created with the matching bind flag; the two
// view functions below follow the same rule.
HRESULT Device::CreateShaderResourceView(const TexturePtr& texture, Format format, SrvPtr* out) {
  out->reset();
  if (!texture || !(texture->m_desc.bindFlags & BIND_SHADER_RESOURCE)) return E_INVALIDARG;
  *out = std::make_shared<ShaderResourceView>(ShaderResourceView{texture, format});
  return S_OK;
}

HRESULT Device::CreateRenderTargetView(const TexturePtr& texture, Format format, RtvPtr* out) {
  out->reset();
  if (!texture || !(texture->m_desc.bindFlags & BIND_RENDER_TARGET)) return E_INVALIDARG;
  *out = std::make_shared<RenderTargetView>(RenderTargetView{texture, format});
  return S_OK;
}

HRESULT Device::CreateDepthStencilView(const TexturePtr& texture, DsvPtr* out) {
  out->reset();
  if (!texture || !(texture->m_desc.bindFlags & BIND_DEPTH_STENCIL)) return E_INVALIDARG;
  *out = std::make_shared<DepthStencilView>(DepthStencilView{texture});
  return S_OK;
}

HRESULT Device::CreateBuffer(const BufferDesc& desc, const void* initialData, BufferPtr* out) {
  out->reset();
  if (desc.byteWidth == 0) return E_INVALIDARG;
  // Immutable storage gets no flag that would let the CPU write it later, so its contents have to
  // arrive now.
  if (desc.usage == Usage::Immutable && !initialData) return E_INVALIDARG;
  // These flags are fixed when the storage is made, and GL refuses any later access they do not
  // name. Dynamic allows both glNamedBufferSubData and mapping for writing. Staging can be mapped
  // for reading but not written from the CPU; GPU copies into it need no flag.
  GLbitfield flags = 0;
  switch (desc.usage) {
    case Usage::Immutable: flags = 0; break;
    case Usage::Default: flags = GL_DYNAMIC_STORAGE_BIT; break;
    case Usage::Dynamic: flags = GL_DYNAMIC_STORAGE_BIT | GL_MAP_WRITE_BIT; break;
    case Usage::Staging: flags = GL_MAP_READ_BIT | GL_CLIENT_STORAGE_BIT; break;
  }
  auto buffer = std::make_shared<Buffer>();
  buffer->m_desc = desc;
  glCreateBuffers(1, &buffer->m_name);
  if (initialData) {
    glNamedBufferStorage(buffer->m_name, desc.byteWidth, initialData, flags);
  } else {
    // Fresh Direct3D buffers read as zeros.
    std::vector<uint8_t> zeros(desc.byteWidth, 0);
    // GL leaves storage created without data undefined, hence the explicit upload.
    glNamedBufferStorage(buffer->m_name, desc.byteWidth, zeros.data(), flags);
  }
  *out = std::move(buffer);
  return S_OK;
}

// Core GL has no object for this kind of state, so only the description is copied and no GL call
// is made. Rasterizer and blend states below work the same way.
HRESULT Device::CreateDepthStencilState(const DepthStencilDesc& desc, DepthStencilStatePtr* out) {
  *out = std::make_shared<DepthStencilState>(DepthStencilState{desc});
  return S_OK;
}

HRESULT Device::CreateRasterizerState(const RasterizerDesc& desc, RasterizerStatePtr* out) {
  *out = std::make_shared<RasterizerState>(RasterizerState{desc});
  return S_OK;
}

HRESULT Device::CreateBlendState(const BlendDesc& desc, BlendStatePtr* out) {
  *out = std::make_shared<BlendState>(BlendState{desc});
  return S_OK;
}

// Walks the extension list once and keeps the answer for the whole process: -1 is not asked yet, 0
// is no, 1 is yes. The first call needs a current context. A core profile no longer offers the
// single extension string, hence the indexed query.
static bool HasAnisotropy() {
  static int known = -1;
  if (known < 0) {
    known = 0;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
      if (name && (!std::strcmp(name, "GL_ARB_texture_filter_anisotropic") ||
                   !std::strcmp(name, "GL_EXT_texture_filter_anisotropic")))
        known = 1;
    }
  }
  return known == 1;
}

// Modes without a case of their own clamp to the edge.
static GLenum GlAddress(AddressMode mode) {
  switch (mode) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP_TO_EDGE;
  }
}

HRESULT Device::CreateSamplerState(const SamplerDesc& desc, SamplerStatePtr* out) {
  auto sampler = std::make_shared<SamplerState>();
  glCreateSamplers(1, &sampler->m_name);
  GLuint s = sampler->m_name;
  // Trilinear is the starting point and also serves the anisotropic filter; the cases below only
  // step down from it. The magnifying filter has no mipmap part in GL.
  GLenum minFilter = GL_LINEAR_MIPMAP_LINEAR, magFilter = GL_LINEAR;
  switch (desc.filter) {
    case Filter::MinMagMipPoint: minFilter = GL_NEAREST_MIPMAP_NEAREST; magFilter = GL_NEAREST; break;
    case Filter::MinMagLinearMipPoint: minFilter = GL_LINEAR_MIPMAP_NEAREST; break;
    default: break;
  }
  glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
  glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlAddress(desc.addressU)));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlAddress(desc.addressV)));
  glSamplerParameteri(s, GL_TEXTURE_WRAP_R, static_cast<GLint>(GlAddress(desc.addressW)));
  glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
  glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, desc.minLOD);
  // Callers commonly pass FLT_MAX for no limit. 1000 is GL's own default and lies far beyond the
  // last level of the largest texture accepted here, which is level 14 at 16384 texels.
  glSamplerParameterf(s, GL_TEXTURE_MAX_LOD, std::min(desc.maxLOD, 1000.0f));
  glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
  // Direct3D applies the anisotropy only to the anisotropic filter; GL
  // would apply it to every linear one.
  if (desc.filter == Filter::Anisotropic && HasAnisotropy())
    glSamplerParameterf(s, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY */,
                        static_cast<float>(std::max<uint32_t>(1, desc.maxAnisotropy)));
  *out = std::move(sampler);
  return S_OK;
}

// Uses the blob's GLSL when it was made for this stage, and otherwise translates the blob's bytes.
// Failures leave their text in m_lastError and *out empty.
HRESULT Device::CreateShader(const Blob& code, ShaderStage stage, ShaderPtr* out) {
  out->reset();
  const Blob* source = &code;
  BlobPtr translated;
  if (code.glsl.empty() || code.stage != stage) {
    std::string errors;
    // Empty bytes end the test before the translator runs, so errors stays empty and the generic
    // message is used.
    if (code.bytes.empty() || TranslateSpirv(code.bytes.data(), code.bytes.size(), stage, &translated, &errors) != S_OK) {
      m_lastError = errors.empty() ? "no shader code" : errors;
      return E_INVALIDARG;
    }
    // The raw pointer stays good because translated owns the blob until the function returns.
    source = translated.get();
  }
  GLenum type = stage == ShaderStage::Vertex   ? GL_VERTEX_SHADER
                : stage == ShaderStage::Pixel  ? GL_FRAGMENT_SHADER
                : stage == ShaderStage::Geometry ? GL_GEOMETRY_SHADER
                                                 : GL_COMPUTE_SHADER;
  std::string log;
  GLuint object = CompileGlsl(type, source->glsl, &log);
  if (!object) {
    m_lastError = "GL shader: " + log;
    compat::Report("shader failed to compile: %s\n", log.c_str());
    return E_FAIL;
  }
  // Serials start at 1 and are not reused, whereas GL may hand out a deleted shader's name again.
  // They can therefore tell two shaders apart where the names cannot.
  static uint64_t serial = 0;
  auto shader = std::make_shared<Shader>();
  shader->m_stage = stage;
  shader->m_object = object;
  // ObjectBeforeGeometry needs this to build its variant; without it, a vertex shader could not be
  // linked in front of a geometry shader.
  if (stage == ShaderStage::Vertex) shader->m_spirv = source->bytes;
  shader->m_serial = ++serial;
  shader->m_inputs = source->inputs;
  shader->m_units = source->units;
  *out = std::move(shader);
  return S_OK;
}

// Returns a program that the caller owns, or 0 with the reason in *log; log may be null.
GLuint Device::LinkPipeline(const Shader& vertex, const Shader* geometry, const Shader& pixel, std::string* log) {
  // With a geometry stage behind it, the vertex shader is taken in its separately translated form.
  // That form may be compiled right here, on the first such link.
  GLuint vertexObject = geometry ? vertex.ObjectBeforeGeometry() : vertex.Object();
  if (!vertexObject) {
    if (log) *log = "the vertex shader cannot feed a geometry shader";
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertexObject);
  if (geometry) glAttachShader(program, geometry->Object());
  glAttachShader(program, pixel.Object());
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    if (log) *log = text.c_str();
    glDeleteProgram(program);
    return 0;
  }
  // The stages stay owned by their Shader objects; the program keeps what
  // it linked.
  glDetachShader(program, vertexObject);
  if (geometry) glDetachShader(program, geometry->Object());
  glDetachShader(program, pixel.Object());
  return program;
}

HRESULT Device::CreateVertexShader(const Blob& code, ShaderPtr* out) {
  return CreateShader(code, ShaderStage::Vertex, out);
}
HRESULT Device::CreatePixelShader(const Blob& code, ShaderPtr* out) {
  return CreateShader(code, ShaderStage::Pixel, out);
}
HRESULT Device::CreateGeometryShader(const Blob& code, ShaderPtr* out) {
  return CreateShader(code, ShaderStage::Geometry, out);
}

// The widest vertex an input layout may describe, as in Direct3D 11.
constexpr uint32_t kMaxVertexBytes = 2048;

// Semantics match regardless of case in Direct3D. Only the element's name is raised, so the
// shader's input semantics must already be upper case. The cast matters because toupper is
// undefined for negative char values.
static std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Works in two passes: the first gives each element its byte offset within its slot, the second
// picks an element for each input the shader reads. *out is set only once both have succeeded.
HRESULT Device::CreateInputLayout(const InputElementDesc* elements, uint32_t count, const Blob& vertexCode,
                                  InputLayoutPtr* out) {
  out->reset();
  auto layout = std::make_shared<InputLayout>();
  struct Placed {
    const InputElementDesc* element;
    uint32_t offset;
  };
  std::vector<Placed> placed;
  // One append position per slot. A three-float element followed by an appended two-float one
  // lands at 0 and 12 and leaves the position at 20.
  uint32_t running[2] = {0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const InputElementDesc& e = elements[i];
    const FormatInfo& info = GetFormatInfo(e.format);
    // The slot test also guards the two-entry arrays indexed below.
    if (!info.attribType || e.inputSlot > 1) {
      m_lastError = "input layout: element " + e.semanticName + " has no vertex format";
      return E_INVALIDARG;
    }
    uint32_t offset = e.alignedByteOffset == APPEND_ALIGNED_ELEMENT ? running[e.inputSlot] : e.alignedByteOffset;
    // Subtracting on the right keeps a huge explicit offset from wrapping around in a sum. A
    // 16-byte element may start at 2032 at the latest.
    if (offset > kMaxVertexBytes - info.bytes) {
      m_lastError = "input layout: element " + e.semanticName + " lies past the largest vertex";
      return E_INVALIDARG;
    }
    running[e.inputSlot] = offset + info.bytes;
    // Explicit offsets may go backwards, so the extent is the farthest end seen in the slot, not
    // the end of the last element.
    layout->extent[e.inputSlot] = std::max(layout->extent[e.inputSlot], offset + info.bytes);
    // The step rate belongs to the slot as a whole, so its last per-instance element decides.
    if (e.inputSlotClass == InputClass::PerInstance) layout->stepRate[e.inputSlot] = e.instanceDataStepRate;
    placed.push_back({&e, offset});
  }
  // Direct3D matches the shader's inputs to the elements by semantic;
  // elements the shader does not read are allowed.
  for (const ShaderInput& input : vertexCode.inputs) {
    const Placed* match = nullptr;
    // The search does not stop at the first hit: of two elements with the same semantic and index,
    // the later one is used.
    for (const Placed& p : placed)
      if (Upper(p.element->semanticName) == input.semantic && p.element->semanticIndex == input.semanticIndex)
        match = &p;
    if (!match) {
      m_lastError = "input layout: no element for shader input " + input.semantic + std::to_string(input.semanticIndex);
      return E_INVALIDARG;
    }
    const FormatInfo& info = GetFormatInfo(match->element->format);
    // GL feeds integer inputs through a separate attribute call, so integer and float must agree
    // on both sides. Signed and unsigned may be mixed: a 'u' element can feed an 'i' input.
    bool integerInput = input.baseType != 'f';
    if (integerInput != (info.baseType != 'f')) {
      m_lastError = "input layout: component type of " + input.semantic + " does not match the shader";
      return E_INVALIDARG;
    }
    layout->attributes.push_back({input.location, info.components, info.attribType, integerInput, match->offset,
                                  match->element->inputSlot});
  }
  *out = std::move(layout);
  return S_OK;
}

// ------------------------------------------------------------- swap chain

HRESULT Device::CreateSwapChain(uint32_t width, uint32_t height, SwapChainPtr* out) {
  out->reset();
  auto chain = std::make_shared<SwapChain>();
  // A plain pointer that does not keep the device alive; the device must outlive its swap chains.
  chain->m_device = this;
  chain->m_window = m_window;
  // This has to exist before ResizeBuffers, which attaches the back buffer to it.
  glCreateFramebuffers(1, &chain->m_readFbo);
  *out = chain;
  return chain->ResizeBuffers(width, height);
}

SwapChain::~SwapChain() { glDeleteFramebuffers(1, &m_readFbo); }

// Fails with an empty *out until a resize has succeeded. A texture fetched before a resize stays
// valid, but is no longer the one presented.
HRESULT SwapChain::GetBuffer(TexturePtr* out) {
  *out = m_buffer;
  return m_buffer ? S_OK : E_FAIL;
}

// The new texture is made before the old one is let go, so a failed resize, such as to a width of
// 0, leaves the previous back buffer in use.
HRESULT SwapChain::ResizeBuffers(uint32_t width, uint32_t height) {
  Texture2DDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = Format::R8G8B8A8_UNORM_SRGB;
  desc.bindFlags = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  TexturePtr buffer;
  HRESULT hr = m_device->CreateTexture2D(desc, nullptr, 0, &buffer);
  if (hr != S_OK) return hr;
  m_buffer = buffer;
  // The framebuffer still refers to the old texture at this point; without this, Present would not
  // show the new one.
  glNamedFramebufferTexture(m_readFbo, GL_COLOR_ATTACHMENT0, m_buffer->Name(), 0);
  glNamedFramebufferReadBuffer(m_readFbo, GL_COLOR_ATTACHMENT0);
  return S_OK;
}

HRESULT SwapChain::Present(uint32_t syncInterval, uint32_t flags) {
  // A device without a window has nowhere to present, which counts as success.
  if (!m_window || !m_buffer) return S_OK;
  // The interval is set on the first Present only, and any nonzero value becomes 1.
  if (!m_intervalSet) {
    SDL_GL_SetSwapInterval(syncInterval ? 1 : 0);  // unsupported under some servers: ignored
    m_intervalSet = true;
  }
  int w = 0, h = 0;
  // Asked anew on each Present because the window can change size without the back buffer
  // following.
  m_device->m_context->DrawableSize(&w, &h);
  GLint bw = static_cast<GLint>(m_buffer->Desc().width), bh = static_cast<GLint>(m_buffer->Desc().height);
  // Row 0 of the back buffer is the top of the picture; the window's row 0
  // is its bottom, so the copy flips while it scales. The blit obeys the
  // scissor test, which is lifted for it and put back as the context left it.
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glDisable(GL_SCISSOR_TEST);
  // Framebuffer 0 is the window. At equal sizes nearest filtering copies pixel for pixel; linear
  // comes in only for real scaling, such as 1280x720 to 1920x1080.
  glBlitNamedFramebuffer(m_readFbo, 0, 0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                         (bw == w && bh == h) ? GL_NEAREST : GL_LINEAR);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  m_device->m_context->Swap();
  return S_OK;
}

// Desktop fullscreen keeps the display mode. The back buffer keeps its size too, and Present
// scales it to the new window area.
HRESULT SwapChain::SetFullscreenState(bool fullscreen) {
  if (!m_window) return S_OK;
  return SDL_SetWindowFullscreen(m_window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? S_OK : E_FAIL;
}

// ------------------------------------------------------------------ device

HRESULT CreateDevice(SDL_Window* window, DevicePtr* device, ContextPtr* context, std::string* error) {
  device->reset();
  context->reset();
  std::string why;
  // Without a window the device runs on a surfaceless context. Either way the new context is
  // already current on this thread, which the GL queries below rely on.
  GlContext* gl = window ? CreateWindowContext(window, &why) : CreateSurfacelessContext(&why);
  if (!gl) {
    if (error) *error = why;
    return E_FAIL;
  }
  auto dev = std::make_shared<Device>();
  // The device owns the context from here on, so the early return below also frees it.
  dev->m_context.reset(gl);
  dev->m_window = window;
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Version 4.6 becomes 46 and passes, 4.4 becomes 44 and is refused.
  if (major * 10 + minor < 45) {
    if (error) *error = "OpenGL 4.5 core is not available (got " + std::to_string(major) + "." + std::to_string(minor) + ")";
    return E_FAIL;
  }
  auto ctx = std::make_shared<DeviceContext>();
  ctx->Init();
  *device = std::move(dev);
  *context = std::move(ctx);
  return S_OK;
}

}  // namespace d3d11
