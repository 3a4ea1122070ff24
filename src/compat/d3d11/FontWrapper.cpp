/*
 * Draws strings as textured quads, two triangles per character. The factory does the costly work
 * once: it finds a font file, bakes the printable ASCII glyphs into a one-channel atlas and
 * creates the shaders, layout and states for drawing. DrawString then lays the text out at the
 * baked size, scales it, maps pixels to clip space through the current viewport and streams the
 * vertices through a reused buffer. It binds its own pipeline state over the caller's, which comes
 * back only on request.
 */
#include "compat/d3d11/FontWrapper.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "compat/files/ContentFile.h"
#include "compat/report/Report.h"

namespace d3d11 {

namespace {

// Glyphs are baked once at this height and other sizes are scaled from it: size 24 draws at a
// scale of 0.5.
constexpr float kBakeSize = 48.0f;
constexpr int kAtlasSide = 512;
// Codes 32 to 126, space to tilde.
constexpr int kFirstChar = 32, kCharCount = 95;
// Font files are a few megabytes at most.
constexpr uint64_t kFontCap = 32 * ContentFile::kMiB;

// Positions arrive already in clip space. The atlas holds coverage in its red channel, which only
// scales the alpha. The semantics here must match the element list in CreateFontWrapper.
const char* kTextShader = R"(
Texture2D glyphs : register(t0);
SamplerState linearClamp : register(s0);
struct VSIn { float2 pos : POSITION; float2 uv : TEXCOORD; float4 colour : COLOR; };
struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD; float4 colour : COLOR; };
VSOut vsmain(VSIn i) { VSOut o; o.pos = float4(i.pos, 0.0, 1.0); o.uv = i.uv; o.colour = i.colour; return o; }
float4 psmain(VSOut i) : SV_Target0 { return float4(i.colour.rgb, i.colour.a * glyphs.Sample(linearClamp, i.uv).r); }
)";

// Tries each name in all directories before the next name, so a closer match in a later directory
// beats the fallback in an earlier one. Returns an empty string when nothing is found.
std::string FindFontFile(const std::string& family) {
  std::vector<std::string> names;
  if (family == "Arial") names = {"LiberationSans-Regular.ttf", "DejaVuSans.ttf"};
  names.push_back(family + "-Regular.ttf");
  names.push_back(family + ".ttf");
  names.push_back("DejaVuSans.ttf");
  std::string dirs = VANTOREL_FONT_DIRS;
  for (const std::string& name : names) {
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':')) {
      std::string path = dir + "/" + name;
      if (ContentFile::IsRegular(path.c_str())) return path;
    }
  }
  return {};
}

// Copied into the vertex buffer as is, so it must match the input layout: position at byte 0,
// texture coordinates at 8, colour at 16, 32 bytes in all.
struct Vertex {
  float x, y, u, v, r, g, b, a;
};

}  // namespace

struct FontWrapper::Impl {
  stbtt_bakedchar chars[kCharCount];
  SrvPtr atlas;
  ShaderPtr vs, ps;
  InputLayoutPtr layout;
  SamplerStatePtr sampler;
  BlendStatePtr blend;
  DepthStencilStatePtr depth;
  RasterizerStatePtr raster;
  BufferPtr vertices;
  // Size of the vertex buffer in bytes; it only grows.
  uint32_t capacity = 0;
  // Not owned. DrawString creates larger buffers through it, so the device must outlive the
  // wrapper.
  Device* device = nullptr;
};

// Defined here because the unique_ptr can only delete Impl where the type is complete.
FontWrapper::~FontWrapper() = default;

HRESULT CreateFontFactory(uint32_t, FontFactoryPtr* out) {
  *out = std::make_shared<FontFactory>();
  return S_OK;
}

// Everything is built in local owners and handed over at the end, so an early return frees what
// was made and leaves *out empty.
HRESULT FontFactory::CreateFontWrapper(Device& device, const std::wstring& family, FontWrapperPtr* out) {
  out->reset();
  std::string narrow;
  // Each character is cut to one byte, so the family name is expected in ASCII.
  for (wchar_t c : family) narrow += static_cast<char>(c);
  std::string file = FindFontFile(narrow);
  std::string bytes, why;
  if (file.empty()) return E_FAIL;
  if (!ContentFile::Read(file.c_str(), kFontCap, bytes, &why)) {
    compat::Report("Font %s not read: %s\n", file.c_str(), why.c_str());
    return E_FAIL;
  }
  std::vector<unsigned char> ttf(bytes.begin(), bytes.end());

  auto impl = std::make_unique<FontWrapper::Impl>();
  impl->device = &device;
  // One coverage byte per texel, which is why the texture is R8_UNORM and its row pitch equals the
  // side.
  std::vector<unsigned char> bitmap(static_cast<size_t>(kAtlasSide) * kAtlasSide);
  if (stbtt_BakeFontBitmap(ttf.data(), 0, kBakeSize, bitmap.data(), kAtlasSide, kAtlasSide, kFirstChar, kCharCount,
                           impl->chars) == 0)
    return E_FAIL;
  Texture2DDesc desc;
  desc.width = desc.height = kAtlasSide;
  desc.format = Format::R8_UNORM;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  TexturePtr texture;
  if (device.CreateTexture2D(desc, bitmap.data(), kAtlasSide, &texture) != S_OK ||
      device.CreateShaderResourceView(texture, Format::R8_UNORM, &impl->atlas) != S_OK)
    return E_FAIL;

  BlobPtr vsCode, psCode, errors;
  // The chain stops at the first failure, so the code blobs are dereferenced only after both
  // compiles succeeded.
  if (CompileFromSource(kTextShader, "text", "vsmain", "vs_5_0", &vsCode, &errors) != S_OK ||
      CompileFromSource(kTextShader, "text", "psmain", "ps_5_0", &psCode, &errors) != S_OK ||
      device.CreateVertexShader(*vsCode, &impl->vs) != S_OK || device.CreatePixelShader(*psCode, &impl->ps) != S_OK)
    return E_FAIL;
  const InputElementDesc elements[] = {
      {"POSITION", 0, Format::R32G32_FLOAT, 0, 0, InputClass::PerVertex, 0},
      {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, APPEND_ALIGNED_ELEMENT, InputClass::PerVertex, 0},
      {"COLOR", 0, Format::R32G32B32A32_FLOAT, 0, APPEND_ALIGNED_ELEMENT, InputClass::PerVertex, 0},
  };
  if (device.CreateInputLayout(elements, 3, *vsCode, &impl->layout) != S_OK) return E_FAIL;
  SamplerDesc sampler;
  sampler.filter = Filter::MinMagLinearMipPoint;
  device.CreateSamplerState(sampler, &impl->sampler);
  BlendDesc blend;
  // Ordinary alpha blending: white text with coverage 0.5 over black gives 0.5. The target's alpha
  // is added to rather than blended.
  blend.renderTarget[0] = {true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0xF};
  device.CreateBlendState(blend, &impl->blend);
  DepthStencilDesc depth;
  depth.depthEnable = false;
  depth.depthWriteAll = false;
  device.CreateDepthStencilState(depth, &impl->depth);
  RasterizerDesc raster;
  raster.cullMode = CullMode::None;
  device.CreateRasterizerState(raster, &impl->raster);

  auto wrapper = std::make_shared<FontWrapper>();
  wrapper->m_impl = std::move(impl);
  wrapper->m_file = file;
  *out = std::move(wrapper);
  return S_OK;
}

void FontWrapper::DrawString(DeviceContext& context, const std::wstring& text, float size, float x, float y,
                             uint32_t colour, uint32_t flags) {
  Impl& m = *m_impl;
  if (text.empty() || size <= 0.0f) return;
  // Saved even when no restore is asked for, because the viewport is read from it.
  auto saved = context.SaveState();
  const ViewportDesc& vp = saved->viewport;
  if (vp.width <= 0.0f || vp.height <= 0.0f) return;

  // Lay the glyphs out at the baked size, then scale to the asked size.
  float scale = size / kBakeSize;
  std::vector<stbtt_aligned_quad> quads;
  float penX = 0.0f, penY = 0.0f, minX = 1e30f, maxX = -1e30f;
  for (wchar_t c : text) {
    int index = static_cast<int>(c) - kFirstChar;
    // Characters outside the baked range are drawn as a question mark.
    if (index < 0 || index >= kCharCount) index = '?' - kFirstChar;
    stbtt_aligned_quad q;
    // Advances the pen and returns a quad relative to the baseline, with y growing downwards.
    stbtt_GetBakedQuad(m.chars, kAtlasSide, kAtlasSide, index, &penX, &penY, &q, 1);
    minX = std::min(minX, q.x0);
    maxX = std::max(maxX, q.x1);
    quads.push_back(q);
  }
  // The test keeps text with no visible width, such as a lone space, at width 0.
  float width = (maxX > minX ? maxX - minX : 0.0f) * scale;
  // Taking off minX puts the leftmost glyph edge, not the pen start, at the origin. Text 100
  // pixels wide centred on x = 400 thus begins at 350.
  float originX = x - ((flags & TEXT_CENTER) ? width * 0.5f : 0.0f) - minX * scale;
  // Baseline so that the line box (ascent ~0.8 of the size) is centred.
  float originY = y + ((flags & TEXT_VCENTER) ? size * 0.3f : size * 0.8f);
  // Red sits in the lowest byte, so 0xFF0000FF is opaque red.
  float r = static_cast<float>(colour & 0xFF) / 255.0f, g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
  float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f, a = static_cast<float>(colour >> 24) / 255.0f;
  std::vector<Vertex> vertices;
  // Pixels count down from the top while clip space counts up, hence the flipped y. In an 800x600
  // viewport at the origin, (400, 150) becomes (0, 0.5).
  auto ndc = [&](float px, float py, float u, float v) {
    vertices.push_back({(px - vp.topLeftX) / vp.width * 2.0f - 1.0f, 1.0f - (py - vp.topLeftY) / vp.height * 2.0f, u, v,
                        r, g, b, a});
  };
  for (const stbtt_aligned_quad& q : quads) {
    float x0 = originX + q.x0 * scale, x1 = originX + q.x1 * scale;
    float y0 = originY + q.y0 * scale, y1 = originY + q.y1 * scale;
    ndc(x0, y0, q.s0, q.t0); ndc(x1, y0, q.s1, q.t0); ndc(x1, y1, q.s1, q.t1);
    ndc(x0, y0, q.s0, q.t0); ndc(x1, y1, q.s1, q.t1); ndc(x0, y1, q.s0, q.t1);
  }
  uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
  // Six vertices of 32 bytes make 192 bytes per character. A shorter text reuses the existing
  // buffer.
  if (bytes > m.capacity) {
    BufferDesc desc;
    desc.byteWidth = bytes;
    desc.usage = Usage::Dynamic;
    desc.bindFlags = BIND_VERTEX_BUFFER;
    desc.cpuAccess = CPU_ACCESS_WRITE;
    if (m.device->CreateBuffer(desc, nullptr, &m.vertices) != S_OK) return;
    m.capacity = bytes;
  }
  MappedSubresource mapped;
  // Each draw rewrites its vertices from the start, so the old contents can be discarded.
  if (context.Map(m.vertices, 0, MapType::WriteDiscard, &mapped) != S_OK) return;
  std::memcpy(mapped.data, vertices.data(), bytes);
  // Has to come before the draw, since GL refuses to draw from a buffer that is mapped in the
  // ordinary way.
  context.Unmap(m.vertices, 0);

  const float one[4] = {1, 1, 1, 1};
  context.OMSetBlendState(m.blend, one, 0xFFFFFFFFu);
  context.OMSetDepthStencilState(m.depth, 0);
  context.RSSetState(m.raster);
  context.VSSetShader(m.vs);
  context.PSSetShader(m.ps);
  // A geometry shader left bound by the caller would otherwise process the glyph triangles.
  context.GSSetShader(nullptr);
  context.IASetInputLayout(m.layout);
  uint32_t stride = sizeof(Vertex), offset = 0;
  context.IASetVertexBuffers(0, 1, &m.vertices, &stride, &offset);
  context.IASetPrimitiveTopology(Topology::TriangleList);
  context.PSSetShaderResources(0, 1, &m.atlas);
  context.PSSetSamplers(0, 1, &m.sampler);
  context.Draw(static_cast<uint32_t>(vertices.size()), 0);
  // The early returns above come before the first state change, so they have nothing to put back.
  if (flags & TEXT_RESTORESTATE) context.RestoreState(*saved);
}

}  // namespace d3d11
