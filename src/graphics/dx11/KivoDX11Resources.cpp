// Resource tables: textures, render targets, depth buffers and buffers;
// creation, release, binding, update, map and copy.
//
// Contents:
//   - textures: made, loaded from a file or from memory
//   - targets: render targets and depth buffers
//   - buffers: vertex, index and constant
//   - release
//   - binding: textures, vertex and index buffers, constant buffers
//   - update and map
//   - copy and sizes
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Base/util/debug/ReportSink.h"
#include "compat/d3d11/TextureLoader.h"
#include "graphics/dx11/DX11State.h"

namespace Kivo {

using namespace d3d11;

// --------------------------------------------------------------- textures

static Format TextureFormat(DataFormat f) {
  // Indexed by the DataFormat value itself, so the order must follow the enum: 2 gives
  // R8G8B8A8_UNORM and 7 gives R32_FLOAT. Reordering either side alone silently changes texture
  // formats.
  static const Format kFormats[] = {Format::R8_UNORM,           Format::R8G8_UNORM,      Format::R8G8B8A8_UNORM,
                                    Format::B8G8R8A8_UNORM,     Format::R32G32B32A32_FLOAT, Format::R32G32B32_FLOAT,
                                    Format::R32G32_FLOAT,       Format::R32_FLOAT};
  // The range test runs before the lookup, so 8 or a negative value gives Unknown and does not
  // read outside the array.
  return f >= 0 && f <= 7 ? kFormats[f] : Format::Unknown;
}

// Makes a one-level texture the CPU can write, which is what lets UpdateResource and MapTexture
// work on it later. Images from the load methods do not have this.
void KivoDX11::CreateTexture(ResourceHandle& handle, const void* pixels, const int2& size, DataFormat format) {
  DX11State& s = *m_state;
  // The record lets go of its old image before the new one is made, so a failed creation does not
  // bring the old picture back.
  if (TextureRecord* old = FindRecord(s.m_textures, handle, Texture)) {
    old->view.reset();
    old->texture.reset();
  }
  Texture2DDesc desc;
  // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
  desc.width = size.x > 0 ? static_cast<uint32_t>(size.x) : 0;
  desc.height = size.y > 0 ? static_cast<uint32_t>(size.y) : 0;
  desc.mipLevels = 1;
  desc.format = TextureFormat(format);
  // Write-discard mapping needs dynamic usage together with CPU write access; changing one of the
  // two would make later maps fail.
  desc.usage = Usage::Dynamic;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  desc.cpuAccess = CPU_ACCESS_WRITE;
  TextureRecord record;
  // The source rows are packed; a failed creation hands out an empty record.
  const FormatInfo& info = GetFormatInfo(desc.format);
  // The row pitch is the width times the bytes of one pixel: 256 pixels of R8G8B8A8 give 1024
  // bytes per row.
  if (s.m_pDevice->CreateTexture2D(desc, pixels, desc.width * info.bytes, &record.texture) == S_OK)
    s.m_pDevice->CreateShaderResourceView(record.texture, desc.format, &record.view);
  // The size as requested is stored whether or not the creation succeeded, and GetTextureSize
  // reports it.
  record.size = size;
  HandOut(s.m_textures, handle, Texture, std::move(record));
}

static void HandOutImage(DX11State& s, ResourceHandle& handle, HRESULT hr, const SrvPtr& view) {
  // An image that cannot be read leaves the handle as it was (invalid for
  // a new texture); the program goes on.
  if (hr != S_OK || !view) return;
  TextureRecord record;
  // Only the view is kept. The record's texture pointer stays null, and UpdateResource, MapTexture
  // and Unmap test it to leave loaded images alone.
  record.view = view;
  // The caller gave no size, so it is read from the texture that the loader made.
  record.size = int2(static_cast<int>(view->texture->Desc().width), static_cast<int>(view->texture->Desc().height));
  HandOut(s.m_textures, handle, Texture, std::move(record));
}

void KivoDX11::LoadTexture(ResourceHandle& handle, const std::string& path, bool generateMips) {
  SrvPtr view;
  std::string why;
  // A mip count of 0 asks for the full chain and 1 for the top level alone.
  HRESULT hr = CreateShaderResourceViewFromFile(*m_state->m_pDevice, path, generateMips ? 0 : 1, &view, &why);
  if (hr != S_OK) ReportError("Texture %s not loaded: %s\n", path.c_str(), why.c_str());
  HandOutImage(*m_state, handle, hr, view);
}

void KivoDX11::LoadTextureFromMemory(ResourceHandle& handle, const void* data, uint32_t bytes) {
  SrvPtr view;
  std::string why;
  // The 0 requests the full mip chain; unlike LoadTexture, the caller has no choice here.
  HRESULT hr = CreateShaderResourceViewFromMemory(*m_state->m_pDevice, data, bytes, 0, &view, &why);
  if (hr != S_OK) ReportError("Texture from memory not loaded: %s\n", why.c_str());
  HandOutImage(*m_state, handle, hr, view);
}

// ---------------------------------------------------------------- targets

void KivoDX11::CreateRenderTarget(ResourceHandle& handle, DataFormat format) {
  DX11State& s = *m_state;
  // The target takes the client size at the moment of the call; the caller cannot pass another
  // one.
  int2 client = ClientSize();
  Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(std::max(0, client.x));
  desc.height = static_cast<uint32_t>(std::max(0, client.y));
  desc.format = TextureFormat(format);
  // Both flags are needed: the target is drawn into through one view and later sampled through the
  // other, which ShaderView hands out.
  desc.bindFlags = BIND_RENDER_TARGET | BIND_SHADER_RESOURCE;
  RenderTargetRecord record;
  TexturePtr texture;
  if (s.m_pDevice->CreateTexture2D(desc, nullptr, 0, &texture) == S_OK) {
    s.m_pDevice->CreateRenderTargetView(texture, desc.format, &record.targetView);
    s.m_pDevice->CreateShaderResourceView(texture, desc.format, &record.shaderView);
  }
  record.format = format;
  // Covers the whole target with the full depth range. CreateDepthBuffer reads the size from here
  // to match a depth buffer to this target.
  record.viewport = Viewport(0, 0, client, 0.0f, 1.0f);
  HandOut(s.m_renderTargets, handle, RenderTarget, std::move(record));
}

void KivoDX11::CreateDepthBuffer(ResourceHandle& handle, const ResourceHandle& sizeSource, const int2* size) {
  DX11State& s = *m_state;
  // The fallback when nothing below replaces it. With a 1280 x 720 back buffer, a 512 x 512 render
  // target as source gives 512 x 512; a texture as source gives *size, or 1280 x 720 when size is
  // null.
  int2 dims = s.m_backBufferViewport.size;
  if (sizeSource.IsValid() && sizeSource.type != BackBuffer) {
    if (sizeSource.type == RenderTarget) {
      if (RenderTargetRecord* r = FindRecord(s.m_renderTargets, sizeSource, RenderTarget)) dims = r->viewport.size;
    } else if (size) {
      dims = *size;
    }
  }
  Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(std::max(0, dims.x));
  desc.height = static_cast<uint32_t>(std::max(0, dims.y));
  // Typeless, because two views read the same memory differently: one as depth and stencil, the
  // other as a 24-bit depth value for shaders. A depth-typed format would not allow the second
  // view.
  desc.format = Format::R24G8_TYPELESS;
  desc.bindFlags = BIND_DEPTH_STENCIL | BIND_SHADER_RESOURCE;
  TexturePtr texture;
  DepthBufferRecord record;
  if (s.m_pDevice->CreateTexture2D(desc, nullptr, 0, &texture) == S_OK) {
    // Binds a test-and-write state as a side effect; the next target bind
    // chooses the state from the flags again.
    s.m_pContext->OMSetDepthStencilState(s.m_depthStates[2], 1);
    s.m_pDevice->CreateDepthStencilView(texture, &record.depthView);
    s.m_pDevice->CreateShaderResourceView(texture, Format::R24_UNORM_X8_TYPELESS, &record.shaderView);
  }
  // Kept so that ResizeDepthBuffer can make the same choice again; an invalid source is stored as
  // the back buffer, which leads to the same size.
  record.sizeSource = sizeSource.IsValid() ? sizeSource : m_backBuffer;
  record.width = dims.x;
  record.height = dims.y;
  // Rebuilding the depth buffer chosen by SetDepthBuffer keeps it chosen:
  // the next target bind uses the new view, not the one just replaced.
  DepthBufferRecord* old = FindRecord(s.m_depthBuffers, handle, DepthBuffer);
  // Worked out before HandOut, which replaces the record behind old. The null test keeps an empty
  // record from matching when no depth view is chosen.
  bool wasCurrent = old && old->depthView && old->depthView == s.m_pCurrentDepthView;
  HandOut(s.m_depthBuffers, handle, DepthBuffer, std::move(record));
  // The index is read only now because HandOut may have just written the handle. If the creation
  // failed, the current view becomes null too.
  if (wasCurrent) s.m_pCurrentDepthView = s.m_depthBuffers[static_cast<size_t>(handle.index)].depthView;
}

void KivoDX11::ResizeDepthBuffer(const ResourceHandle& handle, const int2* size) {
  DepthBufferRecord* r = FindRecord(m_state->m_depthBuffers, handle, DepthBuffer);
  if (!r) return;
  // CreateDepthBuffer writes to its handle, and this one is const, so a copy is passed. The source
  // is copied as well: it lives in the record that is about to be replaced, and a reference to it
  // would change during the call.
  ResourceHandle h = handle;
  ResourceHandle source = r->sizeSource;
  CreateDepthBuffer(h, source, size);
}

// ---------------------------------------------------------------- buffers

static Usage LayerUsage(BufferUsage usage) {
  switch (usage) {
    case Immutable: return Usage::Immutable;
    case Dynamic: return Usage::Dynamic;
    case Staging: return Usage::Staging;
    default: return Usage::Default;
  }
}

// byteWidth is what gets allocated and bytes is what the caller asked for; they differ only for
// constant buffers. When the creation fails, the record carries a null buffer, which the update
// and map methods test for.
static BufferRecord MakeBuffer(Device& device, BufferUsage usage, uint32_t byteWidth, uint32_t bytes, uint32_t bind,
                               const void* initialData) {
  BufferDesc desc;
  desc.byteWidth = byteWidth;
  desc.usage = LayerUsage(usage);
  desc.bindFlags = bind;
  // CPU access has to agree with the usage: dynamic buffers are written, staging buffers are read
  // back, and the others are out of the CPU's reach.
  desc.cpuAccess = desc.usage == Usage::Dynamic   ? uint32_t{CPU_ACCESS_WRITE}
                   : desc.usage == Usage::Staging ? uint32_t{CPU_ACCESS_READ}
                                                  : 0u;
  BufferRecord record;
  device.CreateBuffer(desc, initialData, &record.buffer);
  record.usage = usage;
  record.bytes = bytes;
  return record;
}

void KivoDX11::CreateVertexBuffer(ResourceHandle& handle, BufferUsage usage, uint32_t bytes, const void* initialData) {
  HandOut(m_state->m_vertexBuffers, handle, VertexBuffer,
          MakeBuffer(*m_state->m_pDevice, usage, bytes, bytes, BIND_VERTEX_BUFFER, initialData));
}

void KivoDX11::CreateIndexBuffer(ResourceHandle& handle, BufferUsage usage, uint32_t bytes, const void* initialData) {
  HandOut(m_state->m_indexBuffers, handle, IndexBuffer,
          MakeBuffer(*m_state->m_pDevice, usage, bytes, bytes, BIND_INDEX_BUFFER, initialData));
}

void KivoDX11::CreateConstantBuffer(ResourceHandle& handle, uint32_t bytes) {
  // Constant buffers must be a multiple of 16 bytes, so the size is rounded up: 20 gives 35 & ~15
  // = 32, while 16 gives 31 & ~15 = 16 and stays as it is.
  uint32_t rounded = (bytes + 15u) & ~15u;
  HandOut(m_state->m_constantBuffers, handle, ConstantBuffer,
          MakeBuffer(*m_state->m_pDevice, Dynamic, rounded, bytes, BIND_CONSTANT_BUFFER, nullptr));
}

// Gives null for kinds that are not buffers, so callers can pass the type of whatever handle they
// got and test once.
static RecordTable<BufferRecord>* BufferTable(DX11State& s, int32_t type) {
  switch (type) {
    case VertexBuffer: return &s.m_vertexBuffers;
    case IndexBuffer: return &s.m_indexBuffers;
    case ConstantBuffer: return &s.m_constantBuffers;
    default: return nullptr;
  }
}

// ---------------------------------------------------------------- release

void KivoDX11::ReleaseResource(ResourceHandle& handle) {
  DX11State& s = *m_state;
  switch (handle.type) {
    case DepthBuffer:
      if (DepthBufferRecord* r = FindRecord(s.m_depthBuffers, handle, DepthBuffer)) {
        // The chosen depth view must go as well, or the next target bind would still use the view
        // of a released buffer.
        if (s.m_pCurrentDepthView && s.m_pCurrentDepthView == r->depthView) s.m_pCurrentDepthView.reset();
        r->depthView.reset();
        r->shaderView.reset();
        // The index is used only after FindRecord accepted the handle, and the views are dropped
        // first so that the freed slot does not keep them alive.
        s.m_depthBuffers.Free(static_cast<size_t>(handle.index));
      }
      break;
    case Texture:
      // The writable texture stays until the record is overwritten.
      if (TextureRecord* r = FindRecord(s.m_textures, handle, Texture)) {
        r->view.reset();
        s.m_textures.Free(static_cast<size_t>(handle.index));
      }
      break;
    case RenderTarget:
      if (RenderTargetRecord* r = FindRecord(s.m_renderTargets, handle, RenderTarget)) {
        r->targetView.reset();
        r->shaderView.reset();
        s.m_renderTargets.Free(static_cast<size_t>(handle.index));
      }
      break;
    case VertexShader:
      if (VertexShaderRecord* r = FindRecord(s.m_vertexShaders, handle, VertexShader)) {
        r->layout.reset();
        r->shader.reset();
        s.m_vertexShaders.Free(static_cast<size_t>(handle.index));
        // Forgets the handle, or SetVertexShader would take a new shader with an equal handle for
        // the one already bound and skip it.
        if (s.m_lastVertexShader == handle) s.m_lastVertexShader = ResourceHandle();
      }
      break;
    case PixelShader:
    case GeometryShader:
    case ComputeShader: {
      // The three tables hold the same record type and can share this code. Only the pixel stage
      // has a remembered handle to clear.
      auto& table = handle.type == PixelShader      ? s.m_pixelShaders
                    : handle.type == GeometryShader ? s.m_geometryShaders
                                                    : s.m_computeShaders;
      if (ShaderRecord* r = FindRecord(table, handle, handle.type)) {
        r->shader.reset();
        table.Free(static_cast<size_t>(handle.index));
        if (handle.type == PixelShader && s.m_lastPixelShader == handle) s.m_lastPixelShader = ResourceHandle();
      }
      break;
    }
    default:
      // Handles the three buffer kinds. A kind without a table, such as the back buffer, releases
      // nothing and only has its handle reset.
      if (auto* table = BufferTable(s, handle.type))
        if (BufferRecord* r = FindRecord(*table, handle, handle.type)) {
          r->buffer.reset();
          table->Free(static_cast<size_t>(handle.index));
        }
      break;
  }
  // Reached for every kind, even when no record was found, so a second release through the same
  // variable does nothing.
  handle = ResourceHandle();
}

// ---------------------------------------------------------------- binding

static SrvPtr ShaderView(DX11State& s, const ResourceHandle& handle) {
  // Tries each kind that shaders can sample. A handle found in none of them ends as null, and
  // binding that empties the slot where the previous texture would otherwise remain.
  if (TextureRecord* t = FindRecord(s.m_textures, handle, Texture)) return t->view;
  if (RenderTargetRecord* r = FindRecord(s.m_renderTargets, handle, RenderTarget)) return r->shaderView;
  if (DepthBufferRecord* d = FindRecord(s.m_depthBuffers, handle, DepthBuffer)) return d->shaderView;
  return nullptr;
}

void KivoDX11::SetTexture(uint32_t slot, const ResourceHandle& handle) {
  if (slot > 7) return;
  SrvPtr view = ShaderView(*m_state, handle);
  m_state->m_pContext->PSSetShaderResources(slot, 1, &view);
}

void KivoDX11::SetTextures(uint32_t count, const ResourceHandle* handles) {
  if (count == 0 || !handles) return;
  // The pixel stage has eight slots; the frame binds slots every pass, so
  // no list is allocated for them.
  constexpr uint32_t kSlots = 8;
  // Extra handles are dropped: 12 become 8. Slots above the count are not cleared, so 3 handles
  // fill slots 0 to 2 and leave 3 to 7 as they were.
  count = std::min(count, kSlots);
  SrvPtr views[kSlots];
  for (uint32_t i = 0; i < count; ++i) views[i] = ShaderView(*m_state, handles[i]);
  m_state->m_pContext->PSSetShaderResources(0, count, views);
}

void KivoDX11::SetVertexBuffer(const ResourceHandle& handle, uint32_t stride) {
  // An unknown handle leaves the previous buffer bound, unlike SetTexture, which clears its slot.
  if (BufferRecord* r = FindRecord(m_state->m_vertexBuffers, handle, VertexBuffer)) {
    uint32_t offset = 0;
    m_state->m_pContext->IASetVertexBuffers(0, 1, &r->buffer, &stride, &offset);
  }
}

void KivoDX11::SetIndexBuffer(const ResourceHandle& handle) {
  // The format is fixed at 32 bits, so a 300-byte buffer holds 75 indices.
  if (BufferRecord* r = FindRecord(m_state->m_indexBuffers, handle, IndexBuffer))
    m_state->m_pContext->IASetIndexBuffer(r->buffer, Format::R32_UINT, 0);
}

void KivoDX11::UnbindVertexBuffers() {
  // Vertex shaders drawn this way fetch nothing; slot 0 reads zeros.
  BufferPtr none;
  // Serves as both stride and offset, since the call wants the address of each.
  uint32_t zero = 0;
  m_state->m_pContext->IASetVertexBuffers(0, 1, &none, &zero, &zero);
}

void KivoDX11::SetConstantBuffer(uint32_t reg, const ResourceHandle& handle, ResourceType stage) {
  // A buffer is bound to one stage per call; to share it between the vertex and pixel stages, call
  // once for each. A stage that is not a shader type binds nothing.
  BufferRecord* r = FindRecord(m_state->m_constantBuffers, handle, ConstantBuffer);
  if (!r) return;
  DeviceContext& c = *m_state->m_pContext;
  switch (stage) {
    case VertexShader: c.VSSetConstantBuffers(reg, 1, &r->buffer); break;
    case PixelShader: c.PSSetConstantBuffers(reg, 1, &r->buffer); break;
    case GeometryShader: c.GSSetConstantBuffers(reg, 1, &r->buffer); break;
    case ComputeShader: c.CSSetConstantBuffers(reg, 1, &r->buffer); break;
    default: break;
  }
}

// --------------------------------------------------------- update and map

void KivoDX11::UpdateResource(const ResourceHandle& handle, const void* data, uint32_t bytes) {
  DX11State& s = *m_state;
  if (!data) return;
  if (TextureRecord* t = FindRecord(s.m_textures, handle, Texture)) {
    // Loaded images have no writable texture and are left unchanged.
    if (!t->texture) return;
    MappedSubresource mapped;
    // Discarding gives up the old contents, so a short update does not keep the rest of the
    // previous picture.
    if (s.m_pContext->Map(t->texture, 0, MapType::WriteDiscard, &mapped) != S_OK) return;
    // The byte count of the whole mapped image. The copy below is one block, so the caller's rows
    // must be spaced as the mapped rows are.
    uint32_t size = mapped.depthPitch;
    // Never write past the texture's memory.
    if (bytes > size) ReportError("UpdateResource: %u bytes clipped to the texture's %u\n", bytes, size);
    std::memcpy(mapped.data, data, std::min(bytes, size));
    s.m_pContext->Unmap(t->texture, 0);
    return;
  }
  auto* table = BufferTable(s, handle.type);
  BufferRecord* r = table ? FindRecord(*table, handle, handle.type) : nullptr;
  if (!r || !r->buffer) return;
  // The limit is the allocated width, not the requested one: a constant buffer created with 20
  // bytes accepts 32 without a report.
  uint32_t size = r->buffer->Desc().byteWidth;
  if (bytes > size) ReportError("UpdateResource: %u bytes clipped to the buffer's %u\n", bytes, size);
  uint32_t n = std::min(bytes, size);
  switch (r->usage) {
    // Neither usage can be written from here, so the call ends without changing the buffer.
    case Immutable:
    case Staging:
      break;
    case Dynamic: {
      MappedSubresource mapped;
      // As with textures, the old contents are discarded; pass the whole buffer whenever all of it
      // will be read.
      if (s.m_pContext->Map(r->buffer, 0, MapType::WriteDiscard, &mapped) != S_OK) return;
      std::memcpy(mapped.data, data, n);
      s.m_pContext->Unmap(r->buffer, 0);
      break;
    }
    default: {
      // Only the bytes given are read from the caller.
      Box box{0, 0, 0, n, 1, 1};
      // The box spans bytes 0 to n of a single row, so bytes after n keep their values, unlike in
      // the dynamic case. Constant buffers do not come this way because they are created dynamic.
      s.m_pContext->UpdateSubresource(r->buffer, 0, &box, data, bytes, 1);
      break;
    }
  }
}

void* KivoDX11::MapTexture(const ResourceHandle& texture, uint32_t* rowPitch) {
  TextureRecord* t = FindRecord(m_state->m_textures, texture, Texture);
  if (!t || !t->texture) return nullptr;
  MappedSubresource mapped;
  if (m_state->m_pContext->Map(t->texture, 0, MapType::WriteDiscard, &mapped) != S_OK) return nullptr;
  // The pitch may exceed the width times the pixel size, so step from row to row by this value.
  if (rowPitch) *rowPitch = mapped.rowPitch;
  return mapped.data;
}

// Write-discard is meant for dynamic buffers; with other usages the map is refused and the result
// is null. Unmap must follow before the buffer is used for drawing.
void* KivoDX11::MapBuffer(const ResourceHandle& buffer) {
  auto* table = BufferTable(*m_state, buffer.type);
  BufferRecord* r = table ? FindRecord(*table, buffer, buffer.type) : nullptr;
  if (!r || !r->buffer) return nullptr;
  MappedSubresource mapped;
  if (m_state->m_pContext->Map(r->buffer, 0, MapType::WriteDiscard, &mapped) != S_OK) return nullptr;
  return mapped.data;
}

void KivoDX11::Unmap(const ResourceHandle& handle) {
  if (TextureRecord* t = FindRecord(m_state->m_textures, handle, Texture)) {
    // Mirrors the test in MapTexture: without a writable texture nothing was mapped, so there is
    // nothing to unmap.
    if (t->texture) m_state->m_pContext->Unmap(t->texture, 0);
    return;
  }
  auto* table = BufferTable(*m_state, handle.type);
  if (BufferRecord* r = table ? FindRecord(*table, handle, handle.type) : nullptr)
    if (r->buffer) m_state->m_pContext->Unmap(r->buffer, 0);
}

// --------------------------------------------------------- copy and sizes

static TexturePtr ResourceOf(DX11State& s, const ResourceHandle& h) {
  // Reaches each texture through a view, because target and depth records hold no texture pointer
  // and neither do loaded images. An empty record gives null.
  switch (h.type) {
    case BackBuffer: return s.m_pBackBufferView ? s.m_pBackBufferView->texture : nullptr;
    case DepthBuffer: {
      DepthBufferRecord* r = FindRecord(s.m_depthBuffers, h, DepthBuffer);
      return r && r->shaderView ? r->shaderView->texture : nullptr;
    }
    case Texture: {
      TextureRecord* r = FindRecord(s.m_textures, h, Texture);
      return r && r->view ? r->view->texture : nullptr;
    }
    case RenderTarget: {
      RenderTargetRecord* r = FindRecord(s.m_renderTargets, h, RenderTarget);
      return r && r->targetView ? r->targetView->texture : nullptr;
    }
    default: return nullptr;
  }
}

void KivoDX11::CopyResource(const ResourceHandle& destination, const ResourceHandle& source) {
  // Kinds must match, so a render target cannot be copied into a plain texture here.
  if (destination.type != source.type) return;
  TexturePtr d = ResourceOf(*m_state, destination), s = ResourceOf(*m_state, source);
  // Skipped when either side has no texture. Equal dimensions and compatible formats, which the
  // copy needs, are up to the caller.
  if (d && s) m_state->m_pContext->CopyResource(d, s);
}

int2* KivoDX11::GetTextureSize(const ResourceHandle& texture) {
  if (TextureRecord* r = FindRecord(m_state->m_textures, texture, Texture)) return &r->size;
  // Any other handle reads a zero size instead of memory outside the table.
  static int2 none;
  // Set again on each call because the pointer is writable and an earlier caller may have changed
  // the shared value.
  none = int2(0, 0);
  return &none;
}

}  // namespace Kivo
