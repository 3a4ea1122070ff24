#pragma once
// The back end's private state: the layer's objects, the fixed state
// tables and one table of records per resource type.
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "compat/d3d11/D3D11.h"
#include "compat/d3d11/FontWrapper.h"
#include "graphics/dx11/KivoDX11.h"

namespace Kivo {

struct TextureRecord {
  bool free = false;
  d3d11::TexturePtr texture;  // writable texture of CreateTexture; none for images
  d3d11::SrvPtr view;
  int2 size;
};

struct RenderTargetRecord {
  bool free = false;
  d3d11::RtvPtr targetView;
  d3d11::SrvPtr shaderView;
  DataFormat format = R8G8B8A8_UNORM;
  Viewport viewport;
};

struct DepthBufferRecord {
  bool free = false;
  d3d11::SrvPtr shaderView;
  d3d11::DsvPtr depthView;
  ResourceHandle sizeSource;
  int32_t width = 0, height = 0;
};

struct BufferRecord {
  bool free = false;
  d3d11::BufferPtr buffer;
  BufferUsage usage = Default;
  uint32_t bytes = 0;
};

struct VertexShaderRecord {
  bool free = false;
  d3d11::ShaderPtr shader;
  d3d11::InputLayoutPtr layout;
};

struct ShaderRecord {
  bool free = false;
  d3d11::ShaderPtr shader;
};

struct FontRecord {
  bool free = false;
  d3d11::FontWrapperPtr wrapper;
};

struct TextRecord {
  std::wstring text;
  float size, x, y;
  uint32_t colour;
};

// The records of one resource type, a handle's index being its place in the
// table. Freed records are reused lowest index first; the free ones are kept
// apart, so that handing a record out never walks the table (a model of many
// sub-meshes makes thousands of buffers at start-up).
template <class Record>
struct RecordTable : std::deque<Record> {
  std::set<size_t> freeSlots;

  // Frees record i (which exists) for reuse.
  void Free(size_t i) {
    (*this)[i].free = true;
    freeSlots.insert(i);
  }
};

struct DX11State {
  // The device and its context come first so that they are destroyed last,
  // after every object made on them.
  d3d11::DevicePtr m_pDevice;
  d3d11::ContextPtr m_pContext;

  bool m_bInitialized = false;
  bool m_bFullScreen = false;
  bool m_bVSync = true;
  int32_t m_nFeatureLevel = 5;
  d3d11::SwapChainPtr m_pSwapChain;

  d3d11::DepthStencilStatePtr m_depthStates[4];  // test-only, write-only, test-and-write, neither
  bool m_bDepthTest = false, m_bDepthWrite = false;
  d3d11::RasterizerStatePtr m_rasterStates[4];  // cull none, cull back, cull front, none with scissor
  int32_t m_bWireframe = 0;
  d3d11::BlendStatePtr m_blendStates[3];
  d3d11::SamplerStatePtr m_samplers[8];
  int32_t m_nAnisotropy = 0;

  RecordTable<TextureRecord> m_textures;
  RecordTable<RenderTargetRecord> m_renderTargets;
  RecordTable<VertexShaderRecord> m_vertexShaders;
  RecordTable<ShaderRecord> m_pixelShaders;
  RecordTable<ShaderRecord> m_geometryShaders;
  RecordTable<ShaderRecord> m_computeShaders;
  RecordTable<BufferRecord> m_vertexBuffers;
  RecordTable<BufferRecord> m_indexBuffers;
  RecordTable<BufferRecord> m_constantBuffers;
  RecordTable<DepthBufferRecord> m_depthBuffers;

  d3d11::DsvPtr m_pCurrentDepthView;
  d3d11::RtvPtr m_pBackBufferView;
  Viewport m_backBufferViewport;
  std::string m_infoText;
  ResourceHandle m_lastVertexShader, m_lastPixelShader;
  int32_t m_nBlendMode = 0;

  d3d11::FontFactoryPtr m_pFontFactory;
  std::vector<FontRecord> m_fonts;
  std::vector<TextRecord> m_textQueue;

  int2 m_headlessSize{64, 64};
};

// Finds the record a handle names: valid, of the type, inside the table
// and not free; null otherwise.
template <class Record>
Record* FindRecord(RecordTable<Record>& table, const ResourceHandle& handle, int32_t type) {
  if (!handle.IsValid() || handle.type != type || handle.index < 0 ||
      static_cast<size_t>(handle.index) >= table.size())
    return nullptr;
  Record& r = table[static_cast<size_t>(handle.index)];
  return r.free ? nullptr : &r;
}

// Hands a freshly built record out: a valid handle of the type is rebuilt
// in place; otherwise the lowest free record is reused or one is appended.
template <class Record>
void HandOut(RecordTable<Record>& table, ResourceHandle& handle, int32_t type, Record record) {
  record.free = false;
  if (handle.IsValid() && handle.type == type && handle.index >= 0 &&
      static_cast<size_t>(handle.index) < table.size()) {
    table.freeSlots.erase(static_cast<size_t>(handle.index));
    table[static_cast<size_t>(handle.index)] = std::move(record);
    return;
  }
  if (!table.freeSlots.empty()) {
    const size_t i = *table.freeSlots.begin();
    table.freeSlots.erase(table.freeSlots.begin());
    table[i] = std::move(record);
    handle = ResourceHandle(type, static_cast<int32_t>(i));
    return;
  }
  table.push_back(std::move(record));
  handle = ResourceHandle(type, static_cast<int32_t>(table.size() - 1));
}

// The layer's layout description of an InputElement list.
std::vector<d3d11::InputElementDesc> BuildLayoutDesc(const std::vector<InputElement>& layout);

// A required object is missing: report E_POINTER with the cause and end
// the program.
[[noreturn]] void FailPointer(const char* what, const std::string& detail);

}  // namespace Kivo
