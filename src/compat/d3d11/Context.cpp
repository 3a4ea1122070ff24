// Immediate context: state binding, clears, map/update/copy and draws.
// Every draw goes into one framebuffer object whose attachments follow
// OMSetRenderTargets; the back buffer is a texture like any other target.
//
// Contents:
//   - set-up: the GL names of the comparison, stencil and blend settings
//   - targets: render targets, depth-stencil, blend and rasterizer state
//   - resources: shader views, samplers, shaders, constant buffers, input
//   - map, copy and clear
//   - draws: vertex input, the linked pipelines, Draw and DrawIndexed
//   - save/restore: the whole binding state, for overlays drawn on top
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compat/d3d11/internal/Bindings.h"
#include "compat/d3d11/D3D11.h"
#include "compat/report/Report.h"

namespace d3d11 {

// ----------------------------------------------------------------- set-up

DeviceContext::~DeviceContext() {
  // The GL context has to be current here, as for each delete below. GL silently ignores the name
  // 0, so a clear framebuffer that was not yet created, or the 0 cached for a pipeline that failed
  // to link, needs no test.
  glDeleteFramebuffers(1, &m_fbo);
  glDeleteFramebuffers(1, &m_clearFbo);
  glDeleteVertexArrays(1, &m_vao);
  for (auto& entry : m_pipelines) glDeleteProgram(entry.second.program);
  glDeleteTextures(1, &m_nullTexture);
  glDeleteBuffers(1, &m_zeroUniforms);
  glDeleteBuffers(1, &m_zeroVertices);
}

// Values without a case of their own fall through to GL_ALWAYS, so the test passes.
static GLenum GlCompare(Comparison c) {
  switch (c) {
    case Comparison::Never: return GL_NEVER;
    case Comparison::Less: return GL_LESS;
    case Comparison::Equal: return GL_EQUAL;
    case Comparison::LessEqual: return GL_LEQUAL;
    case Comparison::Greater: return GL_GREATER;
    case Comparison::NotEqual: return GL_NOTEQUAL;
    case Comparison::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The names cross over: GL_INCR and GL_DECR are the clamping forms, while the plain Incr and Decr
// need the _WRAP forms. In an 8-bit stencil holding 255, IncrSat stays at 255 and Incr goes to 0.
static GLenum GlStencilOp(StencilOp op) {
  switch (op) {
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// A factor without a case becomes GL_ONE. Colour and alpha factors both go through this table.
static GLenum GlBlend(Blend b) {
  switch (b) {
    case Blend::Zero: return GL_ZERO;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

static GLenum GlBlendOp(BlendOp op) {
  switch (op) {
    case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min: return GL_MIN;
    case BlendOp::Max: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

// Vertex slots with no buffer read every vertex from one block of zeros,
// grown to the widest vertex of any layout applied so far.
constexpr uint32_t kFirstZeroVertexBytes = 64;

void DeviceContext::ZeroVerticesAtLeast(uint32_t bytes) {
  // The block grows and does not shrink: after the first 64 bytes, a layout needing 48 returns
  // here, while one needing 80 replaces the buffer.
  if (bytes <= m_zeroVertexBytes) return;
  std::vector<uint8_t> zeros(bytes, 0);
  GLuint buffer = 0;
  glCreateBuffers(1, &buffer);
  // Storage made this way has a fixed size, so growing means a new buffer rather than a resize of
  // the old one.
  glNamedBufferStorage(buffer, bytes, zeros.data(), 0);
  glDeleteBuffers(1, &m_zeroVertices);
  m_zeroVertices = buffer;
  m_zeroVertexBytes = bytes;
  // The old buffer's name is gone, so empty slots must be pointed at the new one. Stride 0 makes
  // all vertices read the same bytes, which is why the block need only be as long as one vertex.
  for (GLuint slot = 0; slot < 2; ++slot)
    if (!m_vertexBuffers[slot]) glVertexArrayVertexBuffer(m_vao, slot, m_zeroVertices, 0, 0);
}

// Needs a current GL context and must run before any other method, since the setters write into
// the vertex array and fall back on the zero buffers created here. The framebuffer and vertex
// array are bound once and not again at draws, so code that binds its own must put these back.
void DeviceContext::Init() {
  // Direct3D's conventions, once: clip space y up with 0..1 depth and the
  // framebuffer's row 0 at the top, clockwise front faces.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // GL's default alignment is 4, which would read a 5-byte row of a one-byte format as 8 bytes.
  // Uploads here rely on rows that follow each other without padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DITHER);
  // With this off, GL stores shader output without an sRGB conversion of its own, whatever the
  // target's format.
  glDisable(GL_FRAMEBUFFER_SRGB);

  glCreateFramebuffers(1, &m_fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_fbo);
  glCreateVertexArrays(1, &m_vao);
  glBindVertexArray(m_vao);

  // Unbound textures, constant buffers and vertex buffers read as zero.
  glCreateTextures(GL_TEXTURE_2D, 1, &m_nullTexture);
  // One texel in a single level makes the texture complete under any mipmap filter, so sampling it
  // gives the cleared zeros rather than GL's result for an incomplete texture.
  glTextureStorage2D(m_nullTexture, 1, GL_RGBA32F, 1, 1);
  const float zero[4] = {0, 0, 0, 0};
  glClearTexImage(m_nullTexture, 0, GL_RGBA, GL_FLOAT, zero);
  std::vector<uint8_t> zeros(65536, 0);
  glCreateBuffers(1, &m_zeroUniforms);
  glNamedBufferStorage(m_zeroUniforms, static_cast<GLsizeiptr>(zeros.size()), zeros.data(), 0);
  // SetConstantBuffers goes back to this same buffer when a slot is emptied, so no uniform binding
  // is left without storage.
  for (GLuint i = 0; i < kUniformBindings; ++i) glBindBufferBase(GL_UNIFORM_BUFFER, i, m_zeroUniforms);
  // Must follow the creation of m_vao, because it attaches the zero block to the vertex slots that
  // have no buffer.
  ZeroVerticesAtLeast(kFirstZeroVertexBytes);
  for (GLuint unit = 0; unit < kMaxUnits; ++unit) glBindTextureUnit(unit, m_nullTexture);

  // Direct3D's default pipeline state.
  OMSetDepthStencilState(nullptr, 0);
  // The three state setters take null to mean a default-constructed description. Calling them here
  // brings GL in line with the members before the first draw.
  RSSetState(nullptr);
  OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- targets

void DeviceContext::UnbindHazards(const TexturePtr& target) {
  // The comparison is by texture, not by view, so several views of one texture are all dropped.
  // GL's texture units are untouched until PrepareDraw binds them again from m_srvs.
  if (!target) return;
  for (auto& srv : m_srvs)
    if (srv && srv->texture == target) srv.reset();
}

void DeviceContext::OMSetRenderTargets(uint32_t count, const RtvPtr* views, const DsvPtr& depth) {
  // Counts above kMaxRenderTargets are cut down. Slots past the count are emptied rather than
  // kept, so each call replaces the whole set of targets; a null array empties them all.
  count = std::min(count, kMaxRenderTargets);
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) m_rtvs[i] = (i < count && views) ? views[i] : nullptr;
  m_rtvCount = count;
  m_dsv = depth;
  // A texture cannot be read while it is written: binding it as a target
  // unbinds it from the shader-resource slots.
  for (uint32_t i = 0; i < count; ++i)
    if (m_rtvs[i]) UnbindHazards(m_rtvs[i]->texture);
  if (m_dsv) UnbindHazards(m_dsv->texture);
  // The attachments change at the next draw, in ApplyRenderTargets. Several target changes between
  // two draws thus cost one framebuffer update.
  m_targetsDirty = true;
}

// Moves the bound targets into m_fbo and works out m_hasTarget, which PrepareDraw reads straight
// afterwards. The result stays valid until OMSetRenderTargets sets the dirty flag again.
void DeviceContext::ApplyRenderTargets() {
  if (!m_targetsDirty) return;
  m_targetsDirty = false;
  GLenum drawBuffers[kMaxRenderTargets];
  m_hasTarget = false;
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
    GLuint name = m_rtvs[i] ? m_rtvs[i]->texture->Name() : 0;
    // A name of 0 detaches whatever the slot held before, so targets of an earlier binding do not
    // linger. Level 0 is the one attached.
    glNamedFramebufferTexture(m_fbo, GL_COLOR_ATTACHMENT0 + i, name, 0);
    // The array position is the shader's output number, so a gap keeps its place as GL_NONE. With
    // targets in slots 0 and 2, output 2 still reaches slot 2 and output 1 is discarded.
    drawBuffers[i] = name ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    m_hasTarget |= name != 0;
  }
  glNamedFramebufferDrawBuffers(m_fbo, kMaxRenderTargets, drawBuffers);
  GLuint depth = m_dsv ? m_dsv->texture->Name() : 0;
  // The combined attachment point needs a texture whose format holds both depth and stencil.
  glNamedFramebufferTexture(m_fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
  m_hasTarget |= depth != 0;
  // An incomplete framebuffer, for instance from a mismatch GL does not support, counts as having
  // no target: draws are then skipped instead of raising a GL error each time.
  if (m_hasTarget && glCheckNamedFramebufferStatus(m_fbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    m_hasTarget = false;
}

void DeviceContext::OMSetDepthStencilState(const DepthStencilStatePtr& state, uint32_t stencilRef) {
  m_depthState = state;
  // GL takes the reference together with the comparison and read mask, so a new reference value
  // means going through this whole setter again.
  m_stencilRef = stencilRef;
  DepthStencilDesc d = state ? state->desc : DepthStencilDesc{};
  if (d.depthEnable) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GlCompare(d.depthFunc));
    glDepthMask(d.depthWriteAll ? GL_TRUE : GL_FALSE);
  } else {
    // With the test off GL writes no depth either, as Direct3D.
    glDisable(GL_DEPTH_TEST);
  }
  if (d.stencilEnable) {
    glEnable(GL_STENCIL_TEST);
    glStencilFuncSeparate(GL_FRONT, GlCompare(d.frontFace.func), static_cast<GLint>(stencilRef), d.stencilReadMask);
    glStencilFuncSeparate(GL_BACK, GlCompare(d.backFace.func), static_cast<GLint>(stencilRef), d.stencilReadMask);
    // GL's argument order is stencil fail, depth fail, both pass, which is the order the
    // description's fields are given in here.
    glStencilOpSeparate(GL_FRONT, GlStencilOp(d.frontFace.failOp), GlStencilOp(d.frontFace.depthFailOp),
                        GlStencilOp(d.frontFace.passOp));
    glStencilOpSeparate(GL_BACK, GlStencilOp(d.backFace.failOp), GlStencilOp(d.backFace.depthFailOp),
                        GlStencilOp(d.backFace.passOp));
    glStencilMask(d.stencilWriteMask);
  } else {
    glDisable(GL_STENCIL_TEST);
  }
}

void DeviceContext::OMSetBlendState(const BlendStatePtr& state, const float blendFactor[4], uint32_t sampleMask) {
  m_blendState = state;
  // A null factor stands for 1 in all four channels, as in Direct3D.
  for (int i = 0; i < 4; ++i) m_blendFactor[i] = blendFactor ? blendFactor[i] : 1.0f;
  m_sampleMask = sampleMask;
  BlendDesc d = state ? state->desc : BlendDesc{};
  for (GLuint i = 0; i < kMaxRenderTargets; ++i) {
    // Without independent blending, entry 0 of the description drives all targets and the other
    // entries are ignored.
    const RenderTargetBlendDesc& rt = d.renderTarget[d.independentBlendEnable ? i : 0];
    if (rt.blendEnable) {
      glEnablei(GL_BLEND, i);
      glBlendFuncSeparatei(i, GlBlend(rt.srcBlend), GlBlend(rt.destBlend), GlBlend(rt.srcBlendAlpha),
                           GlBlend(rt.destBlendAlpha));
      glBlendEquationSeparatei(i, GlBlendOp(rt.blendOp), GlBlendOp(rt.blendOpAlpha));
    } else {
      glDisablei(GL_BLEND, i);
    }
    // The write mask applies whether or not blending is on. Bits 0 to 3 are red, green, blue and
    // alpha: a mask of 7 writes the three colours and leaves the target's alpha as it was.
    glColorMaski(i, rt.writeMask & 1, (rt.writeMask >> 1) & 1, (rt.writeMask >> 2) & 1, (rt.writeMask >> 3) & 1);
  }
  glBlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
  if (d.alphaToCoverageEnable) glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  else glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  // The sample mask is kept for save and restore; targets are single-sampled.
}

void DeviceContext::RSSetState(const RasterizerStatePtr& state) {
  m_rasterState = state;
  RasterizerDesc d = state ? state->desc : RasterizerDesc{};
  glPolygonMode(GL_FRONT_AND_BACK, d.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL);
  if (d.cullMode == CullMode::None) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(d.cullMode == CullMode::Front ? GL_FRONT : GL_BACK);
  }
  // With the upper-left origin the screen winding is GL's winding.
  glFrontFace(d.frontCounterClockwise ? GL_CCW : GL_CW);
  // Both offset switches are needed because the fill mode decides which applies: FILL for solid
  // triangles, LINE for wireframe ones. GL takes the slope factor first and the constant units
  // second.
  if (d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(d.slopeScaledDepthBias, static_cast<float>(d.depthBias));
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }
  // The sense is reversed: GL's clamp replaces clipping against the near and far planes, so
  // clipping on means clamp off.
  if (d.depthClipEnable) glDisable(GL_DEPTH_CLAMP);
  else glEnable(GL_DEPTH_CLAMP);
  if (d.scissorEnable) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
}

void DeviceContext::RSSetViewports(uint32_t count, const ViewportDesc* viewports) {
  // An empty call keeps the viewport in force. From a longer list just the first entry is used,
  // and it is remembered for SaveState.
  if (count == 0 || !viewports) return;
  m_viewport = viewports[0];
  glViewportIndexedf(0, m_viewport.topLeftX, m_viewport.topLeftY, m_viewport.width, m_viewport.height);
  glDepthRangeIndexed(0, m_viewport.minDepth, m_viewport.maxDepth);
}

void DeviceContext::RSSetScissorRects(uint32_t count, const Rect* rects) {
  if (count == 0 || !rects) return;
  m_scissor = rects[0];
  // GL wants a width and height and rejects negative ones. A reversed rectangle, say left 100 and
  // right 40, becomes width 0 and lets no pixel through. The top edge needs no flip, since Init
  // puts row 0 at the top.
  glScissorIndexed(0, m_scissor.left, m_scissor.top, std::max(0, m_scissor.right - m_scissor.left),
                   std::max(0, m_scissor.bottom - m_scissor.top));
}

// -------------------------------------------------------------- resources

void DeviceContext::PSSetShaderResources(uint32_t first, uint32_t count, const SrvPtr* views) {
  // Slots past the end are ignored, and a null array empties the range. No GL call is made here;
  // PrepareDraw binds what the pixel shader uses.
  for (uint32_t i = 0; i < count && first + i < kShaderResourceSlots; ++i) {
    SrvPtr view = views ? views[i] : nullptr;
    if (view) {
      for (const auto& rtv : m_rtvs)
        if (rtv && rtv->texture == view->texture) view.reset();
      if (view && m_dsv && m_dsv->texture == view->texture) view.reset();
    }
    m_srvs[first + i] = view;
  }
}

void DeviceContext::PSSetSamplers(uint32_t first, uint32_t count, const SamplerStatePtr* samplers) {
  // Like the shader views, samplers reach GL in PrepareDraw, because the texture unit they belong
  // to depends on the bound pixel shader.
  for (uint32_t i = 0; i < count && first + i < kSamplerSlots; ++i) m_samplers[first + i] = samplers ? samplers[i] : nullptr;
}

// The program of the bound stages is found (or linked) at the next draw.
void DeviceContext::VSSetShader(const ShaderPtr& shader) {
  // A shader of another stage counts as none. Without a vertex or pixel shader PrepareDraw refuses
  // the draw, whereas the geometry stage may stay empty.
  m_vs = shader && shader->Stage() == ShaderStage::Vertex ? shader : nullptr;
  m_programDirty = true;
}

void DeviceContext::PSSetShader(const ShaderPtr& shader) {
  m_ps = shader && shader->Stage() == ShaderStage::Pixel ? shader : nullptr;
  m_programDirty = true;
}

void DeviceContext::GSSetShader(const ShaderPtr& shader) {
  m_gs = shader && shader->Stage() == ShaderStage::Geometry ? shader : nullptr;
  m_programDirty = true;
}

void DeviceContext::CSSetShader(const ShaderPtr& shader) {
  // Compute shaders are never dispatched; keep what was bound.
  m_cs = shader && shader->Stage() == ShaderStage::Compute ? shader : nullptr;
}

// The stage number picks a range of GL's uniform bindings through kUniformBase: 0 is vertex, 1
// pixel, 2 geometry and 3 compute, as the four wrappers below pass it. Unlike textures, the
// binding takes effect at once.
void DeviceContext::SetConstantBuffers(uint32_t stage, uint32_t first, uint32_t count, const BufferPtr* buffers) {
  for (uint32_t i = 0; i < count && first + i < kConstantBufferSlots; ++i) {
    BufferPtr buffer = buffers ? buffers[i] : nullptr;
    m_cbuffers[stage][first + i] = buffer;
    // An emptied slot gets the zero buffer instead of 0, so a shader that still reads the block
    // sees zeros.
    glBindBufferBase(GL_UNIFORM_BUFFER, kUniformBase[stage] + first + i, buffer ? buffer->Name() : m_zeroUniforms);
  }
}

void DeviceContext::VSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers) {
  SetConstantBuffers(0, first, count, buffers);
}
void DeviceContext::PSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers) {
  SetConstantBuffers(1, first, count, buffers);
}
void DeviceContext::GSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers) {
  SetConstantBuffers(2, first, count, buffers);
}
void DeviceContext::CSSetConstantBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers) {
  SetConstantBuffers(3, first, count, buffers);
}

void DeviceContext::IASetInputLayout(const InputLayoutPtr& layout) {
  m_layout = layout;
  // Formats go into the vertex array at the next draw, in ApplyVertexInput; buffers, strides and
  // offsets are set directly by IASetVertexBuffers.
  m_inputDirty = true;
}

void DeviceContext::IASetVertexBuffers(uint32_t first, uint32_t count, const BufferPtr* buffers,
                                       const uint32_t* strides, const uint32_t* offsets) {
  // There are two vertex slots, matching the two step rates and extents of a layout; further ones
  // are ignored.
  for (uint32_t i = 0; i < count && first + i < 2; ++i) {
    uint32_t slot = first + i;
    m_vertexBuffers[slot] = buffers ? buffers[i] : nullptr;
    m_strides[slot] = strides ? strides[i] : 0;
    m_offsets[slot] = offsets ? offsets[i] : 0;
    // An empty slot takes the zero block at stride 0, and the caller's stride and offset are then
    // kept only in the members. ZeroVerticesAtLeast must do the same when it replaces the block.
    if (m_vertexBuffers[slot])
      glVertexArrayVertexBuffer(m_vao, slot, m_vertexBuffers[slot]->Name(), m_offsets[slot],
                                static_cast<GLsizei>(m_strides[slot]));
    else
      glVertexArrayVertexBuffer(m_vao, slot, m_zeroVertices, 0, 0);
  }
}

void DeviceContext::IASetIndexBuffer(const BufferPtr& buffer, Format format, uint32_t offset) {
  // Indices are 32-bit only: the draws pass GL_UNSIGNED_INT and step 4 bytes per index. Any other
  // format leaves no index buffer, and indexed draws then return without drawing.
  m_indexBuffer = format == Format::R32_UINT ? buffer : nullptr;
  m_indexOffset = offset;
  glVertexArrayElementBuffer(m_vao, m_indexBuffer ? m_indexBuffer->Name() : 0);
}

// Undefined leaves m_mode at its former value, which does no harm because PrepareDraw tests
// m_topology and refuses the draw.
void DeviceContext::IASetPrimitiveTopology(Topology topology) {
  m_topology = topology;
  switch (topology) {
    case Topology::PointList: m_mode = GL_POINTS; break;
    case Topology::LineList: m_mode = GL_LINES; break;
    case Topology::LineStrip: m_mode = GL_LINE_STRIP; break;
    case Topology::TriangleList: m_mode = GL_TRIANGLES; break;
    case Topology::TriangleStrip: m_mode = GL_TRIANGLE_STRIP; break;
    default: break;
  }
}

// ---------------------------------------------------- map, copy and clear

HRESULT DeviceContext::Map(const std::shared_ptr<Resource>& resource, uint32_t subresource, MapType type,
                           MappedSubresource* out) {
  // Write-discard of subresource 0 is the one form supported. The caller gets ordinary memory, and
  // nothing reaches GL until Unmap.
  if (!resource || subresource != 0 || type != MapType::WriteDiscard) return E_INVALIDARG;
  if (auto* texture = dynamic_cast<Texture2D*>(resource.get())) {
    if (texture->m_desc.usage != Usage::Dynamic || texture->m_staging.empty()) return E_INVALIDARG;
    texture->m_mapped = true;
    // This is the texture's lasting staging copy. Unmap uploads all of it, so texels the caller
    // leaves alone are sent again with the values they hold.
    out->data = texture->m_staging.data();
    out->rowPitch = texture->m_rowPitch;
    out->depthPitch = static_cast<uint32_t>(texture->m_staging.size());
    return S_OK;
  }
  if (auto* buffer = dynamic_cast<Buffer*>(resource.get())) {
    if (buffer->m_desc.usage != Usage::Dynamic) return E_INVALIDARG;
    // The block is kept between maps, so after the first one this resize normally changes nothing.
    // Unmap sends the full byteWidth, including bytes the caller did not write.
    buffer->m_mapBlock.resize(buffer->m_desc.byteWidth);
    buffer->m_mapped = true;
    out->data = buffer->m_mapBlock.data();
    out->rowPitch = out->depthPitch = buffer->m_desc.byteWidth;
    return S_OK;
  }
  return E_INVALIDARG;
}

void DeviceContext::Unmap(const std::shared_ptr<Resource>& resource, uint32_t subresource) {
  if (!resource || subresource != 0) return;
  if (auto* texture = dynamic_cast<Texture2D*>(resource.get())) {
    // An Unmap without a matching Map uploads nothing.
    if (!texture->m_mapped) return;
    texture->m_mapped = false;
    const FormatInfo& info = GetFormatInfo(texture->m_desc.format);
    // Sends the whole of level 0. GL reads the rows back to back, as the unpack alignment is 1 and
    // the row length is 0 between calls.
    glTextureSubImage2D(texture->m_name, 0, 0, 0, static_cast<GLsizei>(texture->m_desc.width),
                        static_cast<GLsizei>(texture->m_desc.height), info.pixelFormat, info.pixelType,
                        texture->m_staging.data());
  } else if (auto* buffer = dynamic_cast<Buffer*>(resource.get())) {
    if (!buffer->m_mapped) return;
    buffer->m_mapped = false;
    // Tells GL the old contents are no longer needed, so the driver can supply new storage instead
    // of waiting for earlier draws that still read the buffer. That is valid because the next call
    // rewrites the full size.
    glInvalidateBufferData(buffer->m_name);
    glNamedBufferSubData(buffer->m_name, 0, buffer->m_desc.byteWidth, buffer->m_mapBlock.data());
  }
}

void DeviceContext::UpdateSubresource(const std::shared_ptr<Resource>& resource, uint32_t subresource,
                                      const Box* box, const void* data, uint32_t rowPitch, uint32_t depthPitch) {
  if (!resource || !data) return;
  if (auto* buffer = dynamic_cast<Buffer*>(resource.get())) {
    // Default-usage resources are updated here, dynamic ones through Map and Unmap; a call with
    // any other usage is ignored.
    if (buffer->m_desc.usage != Usage::Default) return;
    uint32_t left = box ? std::min(box->left, buffer->m_desc.byteWidth) : 0;
    uint32_t right = box ? std::min(box->right, buffer->m_desc.byteWidth) : buffer->m_desc.byteWidth;
    // The data pointer is the first byte of the box, not of the buffer. A box from 16 to 48 on a
    // 32-byte buffer is cut to 16..32 and copies 16 bytes to offset 16; an empty range copies
    // nothing.
    if (right > left) glNamedBufferSubData(buffer->m_name, left, right - left, data);
  } else if (auto* texture = dynamic_cast<Texture2D*>(resource.get())) {
    if (texture->m_desc.usage != Usage::Default) return;
    const FormatInfo& info = GetFormatInfo(texture->m_desc.format);
    uint32_t level = subresource;
    // The subresource number is used directly as the mip level. Depth-stencil textures are not
    // updated from memory.
    if (level >= texture->m_levels || info.pixelFormat == GL_DEPTH_STENCIL) return;
    // Each level halves the size but stops at 1: a 256 by 2 texture has a level 2 of 64 by 1.
    uint32_t w = std::max(1u, texture->m_desc.width >> level), h = std::max(1u, texture->m_desc.height >> level);
    uint32_t x = 0, y = 0;
    if (box) {
      x = std::min(box->left, w);
      y = std::min(box->top, h);
      // Turns the right edge into a width after clamping to the level. In a level 64 wide, a box
      // from 60 to 100 gives x 60 and width 4.
      w = std::min(box->right, w) - x;
      h = std::min(box->bottom, h) - y;
    }
    if (w == 0 || h == 0) return;
    // GL counts the row length in pixels, so a pitch of 1024 bytes at 4 bytes per pixel becomes
    // 256. A pitch of 0 leaves it at 0, meaning rows as long as the updated width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPitch ? static_cast<GLint>(rowPitch / info.bytes) : 0);
    glTextureSubImage2D(texture->m_name, static_cast<GLint>(level), static_cast<GLint>(x), static_cast<GLint>(y),
                        static_cast<GLsizei>(w), static_cast<GLsizei>(h), info.pixelFormat, info.pixelType, data);
    // Back to tight rows, which the texture upload in Unmap depends on.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
}

void DeviceContext::CopyResource(const std::shared_ptr<Resource>& destination, const std::shared_ptr<Resource>& source) {
  if (!destination || !source || destination == source) return;
  auto* dt = dynamic_cast<Texture2D*>(destination.get());
  auto* st = dynamic_cast<Texture2D*>(source.get());
  if (dt && st) {
    // GL copies raw texels without converting them, so textures with different internal formats
    // are left alone and the call has no effect.
    if (GetFormatInfo(dt->m_desc.format).internalFormat != GetFormatInfo(st->m_desc.format).internalFormat) return;
    GLsizei w = static_cast<GLsizei>(std::min(dt->m_desc.width, st->m_desc.width));
    GLsizei h = static_cast<GLsizei>(std::min(dt->m_desc.height, st->m_desc.height));
    // Copies level 0 only, from the top left corner, over the area both textures share.
    glCopyImageSubData(st->m_name, GL_TEXTURE_2D, 0, 0, 0, 0, dt->m_name, GL_TEXTURE_2D, 0, 0, 0, 0, w, h, 1);
    return;
  }
  auto* db = dynamic_cast<Buffer*>(destination.get());
  auto* sb = dynamic_cast<Buffer*>(source.get());
  if (db && sb)
    glCopyNamedBufferSubData(sb->m_name, db->m_name, 0, 0, std::min(db->m_desc.byteWidth, sb->m_desc.byteWidth));
}

// Clears write the texture directly: unlike glClearBuffer they ignore the
// scissor rectangle and the write masks, as Direct3D's clears do.
void DeviceContext::ClearRenderTargetView(const RtvPtr& view, const float colour[4]) {
  if (!view || !view->texture) return;
  // Through a framebuffer of its own, with the scissor test and the colour
  // mask lifted for the clear: much faster than clearing the texture image
  // on software rasterizers (a frame clears nine large float targets).
  if (!m_clearFbo) glCreateFramebuffers(1, &m_clearFbo);
  // The clear has its own framebuffer, so m_fbo's attachments and a pending target change are not
  // disturbed, and the view need not be bound for drawing.
  glNamedFramebufferTexture(m_clearFbo, GL_COLOR_ATTACHMENT0, view->texture->Name(), 0);
  glNamedFramebufferDrawBuffer(m_clearFbo, GL_COLOR_ATTACHMENT0);
  glDisable(GL_SCISSOR_TEST);
  // Index 0 suffices, as the clear framebuffer has a single draw buffer; the masks of the other
  // targets stay as they are.
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearNamedFramebufferfv(m_clearFbo, GL_COLOR, 0, colour);
  // Detached again because GL keeps a deleted texture's storage alive while a framebuffer that is
  // not bound still refers to it.
  glNamedFramebufferTexture(m_clearFbo, GL_COLOR_ATTACHMENT0, 0, 0);
  // Put the bound state's mask and scissor back.
  BlendDesc blend = m_blendState ? m_blendState->desc : BlendDesc{};
  // Entry 0 is right with or without independent blending, since only draw buffer 0's mask was
  // changed.
  const uint8_t mask = blend.renderTarget[0].writeMask;
  glColorMaski(0, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
  RasterizerDesc rs = m_rasterState ? m_rasterState->desc : RasterizerDesc{};
  // The test was switched off above, so just the enabled case needs a call.
  if (rs.scissorEnable) glEnable(GL_SCISSOR_TEST);
}

void DeviceContext::ClearDepthStencilView(const DsvPtr& view, uint32_t flags, float depth, uint8_t stencil) {
  if (!view || !view->texture || !(flags & (CLEAR_DEPTH | CLEAR_STENCIL))) return;
  // Depth-stencil textures are cleared through a framebuffer of their own,
  // with the scissor test and write masks lifted for the clear.
  if (!m_clearFbo) glCreateFramebuffers(1, &m_clearFbo);
  glNamedFramebufferTexture(m_clearFbo, GL_DEPTH_STENCIL_ATTACHMENT, view->texture->Name(), 0);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  // Direct3D depth lies in 0..1, so a value such as 1.5 clears to 1.
  float d = std::min(1.0f, std::max(0.0f, depth));
  // Clearing both parts in one call spares the driver from preserving one half of a packed
  // depth-stencil texel. The single forms leave the other half untouched.
  if ((flags & CLEAR_DEPTH) && (flags & CLEAR_STENCIL))
    glClearNamedFramebufferfi(m_clearFbo, GL_DEPTH_STENCIL, 0, d, stencil);
  else if (flags & CLEAR_DEPTH)
    glClearNamedFramebufferfv(m_clearFbo, GL_DEPTH, 0, &d);
  else {
    GLint s = stencil;
    glClearNamedFramebufferiv(m_clearFbo, GL_STENCIL, 0, &s);
  }
  glNamedFramebufferTexture(m_clearFbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
  // Put the bound states' masks and scissor back.
  DepthStencilDesc ds = m_depthState ? m_depthState->desc : DepthStencilDesc{};
  // With the depth test off this sets the mask to false, which changes no draw because GL writes
  // no depth then. OMSetDepthStencilState sets the mask anew whenever it turns the test on.
  glDepthMask(ds.depthEnable && ds.depthWriteAll ? GL_TRUE : GL_FALSE);
  glStencilMask(ds.stencilWriteMask);
  RasterizerDesc rs = m_rasterState ? m_rasterState->desc : RasterizerDesc{};
  if (rs.scissorEnable) glEnable(GL_SCISSOR_TEST);
}

// ------------------------------------------------------------------- draws

void DeviceContext::ApplyVertexInput() {
  // The dirty flag catches a layout set again, and the pointer comparison skips the work when
  // draws share one layout.
  if (!m_inputDirty && m_appliedLayout == m_layout) return;
  m_inputDirty = false;
  m_appliedLayout = m_layout;
  // Attributes of the previous layout are switched off first; one that the new layout lacks would
  // otherwise keep reading with its old format.
  for (GLuint location : m_enabledAttributes) glDisableVertexArrayAttrib(m_vao, location);
  m_enabledAttributes.clear();
  if (!m_layout) return;
  for (const InputLayout::Attribute& a : m_layout->attributes) {
    glEnableVertexArrayAttrib(m_vao, a.location);
    if (a.integer)
      glVertexArrayAttribIFormat(m_vao, a.location, a.components, a.type, a.relativeOffset);
    else
      glVertexArrayAttribFormat(m_vao, a.location, a.components, a.type, GL_FALSE, a.relativeOffset);
    glVertexArrayAttribBinding(m_vao, a.location, a.binding);
    m_enabledAttributes.push_back(a.location);
  }
  // A divisor of 0 advances the slot per vertex and n advances it once every n instances. It
  // belongs to the slot, so it applies to all attributes read from it.
  glVertexArrayBindingDivisor(m_vao, 0, m_layout->stepRate[0]);
  glVertexArrayBindingDivisor(m_vao, 1, m_layout->stepRate[1]);
  // A slot without a buffer must still cover the furthest byte this layout reads, so the zero
  // block is grown to the larger of the two extents before the draw.
  ZeroVerticesAtLeast(std::max(m_layout->extent[0], m_layout->extent[1]));
}

// Looks up the linked program by the serial numbers of its shaders, with 0 for an absent geometry
// shader, and links it on a miss. PrepareDraw has checked that the vertex and pixel shaders exist,
// as both are dereferenced here.
GLuint DeviceContext::PipelineProgram() {
  const std::array<uint64_t, 3> key = {m_vs->Serial(), m_gs ? m_gs->Serial() : 0, m_ps->Serial()};
  auto found = m_pipelines.find(key);
  if (found != m_pipelines.end()) return found->second.program;
  // Programs of shaders that are gone are dropped before one is added.
  for (auto it = m_pipelines.begin(); it != m_pipelines.end();) {
    // The entries hold their shaders weakly, so the cache does not keep them alive. An entry
    // without a geometry shader has an empty reference that also reports expired; the test of the
    // key's middle number keeps such entries from being dropped.
    if (it->second.vs.expired() || it->second.ps.expired() || (it->first[1] && it->second.gs.expired())) {
      glDeleteProgram(it->second.program);
      it = m_pipelines.erase(it);
    } else {
      ++it;
    }
  }
  std::string log;
  Pipeline pipeline;
  pipeline.program = Device::LinkPipeline(*m_vs, m_gs.get(), *m_ps, &log);
  pipeline.vs = m_vs;
  pipeline.gs = m_gs;
  pipeline.ps = m_ps;
  if (!pipeline.program) compat::Report("shader pipeline failed to link: %s\n", log.c_str());
  // A failed link is stored too, as program 0. Later draws with the same shaders find it and are
  // skipped, without linking or reporting again.
  m_pipelines.emplace(key, pipeline);
  return pipeline.program;
}

// Brings GL up to date with the bound state and tells the draw whether to go ahead. The targets
// come first, because m_hasTarget is only current after ApplyRenderTargets.
bool DeviceContext::PrepareDraw() {
  ApplyRenderTargets();
  // Direct3D draws nothing without targets, shaders or a matching layout;
  // GL would raise errors or read undefined values.
  if (!m_hasTarget || !m_vs || !m_ps || m_topology == Topology::Undefined) return false;
  // A vertex shader without inputs, such as one that builds positions from the vertex number, may
  // draw without a layout.
  if (!m_vs->Inputs().empty() && !m_layout) return false;
  if (m_programDirty) {
    m_program = PipelineProgram();
    glUseProgram(m_program);
    m_programDirty = false;
  }
  // Tested on each draw, not just after a change, since a failed link leaves m_program at 0 with
  // the dirty flag cleared.
  if (!m_program) return false;
  ApplyVertexInput();
  // Textures are bound anew at each draw, which is how changes to m_srvs and m_samplers take
  // effect. A unit pairs one texture register with one sampler register, so one texture may appear
  // in several units.
  for (const TextureUnit& u : m_ps->Units()) {
    const SrvPtr& srv = u.textureRegister < kShaderResourceSlots ? m_srvs[u.textureRegister] : nullptr;
    glBindTextureUnit(u.unit, srv && srv->texture ? srv->texture->Name() : m_nullTexture);
    // A negative register means the unit has no sampler. Binding sampler 0 then makes GL use the
    // texture's own filter and wrap settings.
    const SamplerStatePtr& sampler =
        u.samplerRegister >= 0 && static_cast<uint32_t>(u.samplerRegister) < kSamplerSlots ? m_samplers[u.samplerRegister]
                                                                                           : nullptr;
    glBindSampler(u.unit, sampler ? sampler->Name() : 0);
  }
  return true;
}

void DeviceContext::Draw(uint32_t vertexCount, uint32_t startVertex) {
  if (vertexCount == 0 || !PrepareDraw()) return;
  // Draws skipped by the test above do not reach the counter, so m_drawCalls counts calls issued
  // to GL.
  glDrawArrays(m_mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
  ++m_drawCalls;
}

void DeviceContext::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  if (indexCount == 0 || !m_indexBuffer || !PrepareDraw()) return;
  // GL takes a byte offset into the index buffer, passed as a pointer. With m_indexOffset 16 and
  // startIndex 6 that is 16 + 24 = 40.
  const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(m_indexOffset + 4u * startIndex));
  // baseVertex is added to each index after it is read: index 5 with a base of 100 fetches vertex
  // 105. It may be negative.
  glDrawElementsBaseVertex(m_mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, offset, baseVertex);
  ++m_drawCalls;
}

void DeviceContext::DrawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                                  uint32_t startInstance) {
  if (vertexCountPerInstance == 0 || instanceCount == 0 || !PrepareDraw()) return;
  // startInstance shifts the fetch of per-instance attributes; gl_InstanceID still starts at 0.
  glDrawArraysInstancedBaseInstance(m_mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCountPerInstance),
                                    static_cast<GLsizei>(instanceCount), startInstance);
  ++m_drawCalls;
}

void DeviceContext::DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                         int32_t baseVertex, uint32_t startInstance) {
  if (indexCountPerInstance == 0 || instanceCount == 0 || !m_indexBuffer || !PrepareDraw()) return;
  // The same byte offset as in DrawIndexed; instances all read the same range of indices.
  const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(m_indexOffset + 4u * startIndex));
  glDrawElementsInstancedBaseVertexBaseInstance(m_mode, static_cast<GLsizei>(indexCountPerInstance), GL_UNSIGNED_INT,
                                                offset, static_cast<GLsizei>(instanceCount), baseVertex, startInstance);
  ++m_drawCalls;
}

// ------------------------------------------------------------ save/restore

std::unique_ptr<DeviceContext::Saved> DeviceContext::SaveState() const {
  auto s = std::make_unique<Saved>();
  for (uint32_t i = 0; i < kMaxRenderTargets; ++i) s->rtvs[i] = m_rtvs[i];
  s->rtvCount = m_rtvCount;
  s->dsv = m_dsv;
  s->depthState = m_depthState;
  s->stencilRef = m_stencilRef;
  s->rasterState = m_rasterState;
  s->blendState = m_blendState;
  for (int i = 0; i < 4; ++i) s->blendFactor[i] = m_blendFactor[i];
  s->sampleMask = m_sampleMask;
  s->viewport = m_viewport;
  s->scissor = m_scissor;
  // Shader views, samplers and vertex buffers are copied for slot 0 alone, and constant buffers
  // and the index buffer not at all. An overlay that changes more than this must put it back
  // itself.
  s->srv0 = m_srvs[0];
  s->sampler0 = m_samplers[0];
  s->vs = m_vs;
  s->ps = m_ps;
  s->gs = m_gs;
  s->layout = m_layout;
  s->vertexBuffer = m_vertexBuffers[0];
  s->stride = m_strides[0];
  s->offset = m_offsets[0];
  s->topology = m_topology;
  return s;
}

// Goes through the public setters, so GL, the members and the dirty flags change together;
// program, attachments and textures follow at the next draw.
void DeviceContext::RestoreState(const Saved& s) {
  OMSetRenderTargets(s.rtvCount, s.rtvs, s.dsv);
  OMSetDepthStencilState(s.depthState, s.stencilRef);
  RSSetState(s.rasterState);
  OMSetBlendState(s.blendState, s.blendFactor, s.sampleMask);
  RSSetViewports(1, &s.viewport);
  RSSetScissorRects(1, &s.scissor);
  // Must come after the targets: this setter drops a view whose texture is bound as a target, so
  // the overlay's own targets have to be gone before the saved view is put back.
  PSSetShaderResources(0, 1, &s.srv0);
  PSSetSamplers(0, 1, &s.sampler0);
  VSSetShader(s.vs);
  PSSetShader(s.ps);
  GSSetShader(s.gs);
  IASetInputLayout(s.layout);
  // A saved null buffer attaches the zero block again, through the empty-slot path of the setter.
  IASetVertexBuffers(0, 1, &s.vertexBuffer, &s.stride, &s.offset);
  IASetPrimitiveTopology(s.topology);
}

}  // namespace d3d11
