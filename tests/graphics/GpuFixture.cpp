/*
 * Builds a renderer without a window and reads its textures back into CPU memory, so that a test
 * can draw and then compare pixels or depths. MakeRenderer returns a back end that is ready to
 * use, TextureName turns one of its handles into a GL name, and ReadRgba8 or ReadDepth copies mip
 * level 0 of that name into a vector.
 */
#include "GpuFixture.h"

#include <cstdlib>

namespace gputest {

const char* kColourVS = R"(
struct VSIn { float3 pos : POSITION; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0); o.col = i.col; return o; }
)";

const char* kColourPS = R"(
struct PSIn { float4 pos : SV_Position; float4 col : COLOR; };
float4 main(PSIn i) : SV_Target { return i.col; }
)";

// The variable is set before the back end is created; the final 0 keeps a value that the
// environment already has.
std::unique_ptr<Kivo::KivoDX11> MakeRenderer(int side) {
  // Mesa's software rasterizer: the same pixels on every machine.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  auto r = std::make_unique<Kivo::KivoDX11>();
  r->SetClientSizeWithoutWindow(int2(side, side));
  r->Initialize();
  return r;
}

// Returns 0 for a texture record without a view and for a handle type outside the switch. The
// index is used unchecked, so the handle must come from this renderer.
GLuint TextureName(Kivo::KivoDX11& r, const Kivo::ResourceHandle& h) {
  Kivo::DX11State& s = r.State();
  switch (h.type) {
    case Kivo::BackBuffer: return s.m_pBackBufferView->texture->Name();
    case Kivo::RenderTarget: return s.m_renderTargets[h.index].targetView->texture->Name();
    case Kivo::DepthBuffer: return s.m_depthBuffers[h.index].depthView->texture->Name();
    case Kivo::Texture: {
      const auto& rec = s.m_textures[h.index];
      return rec.view ? rec.view->texture->Name() : 0;
    }
    default: return 0;
  }
}

std::vector<uint8_t> ReadRgba8(GLuint texture, int w, int h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
  return pixels;
}

Rgba PixelAt(const std::vector<uint8_t>& pixels, int w, int x, int y) {
  // Rows are w pixels of four bytes: x 3, y 2 at width 64 starts at (2 * 64 + 3) * 4 = 524.
  const uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

std::vector<float> ReadDepth(GLuint texture, int w, int h) {
  std::vector<float> depth(static_cast<size_t>(w) * h);
  glGetTextureImage(texture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, static_cast<GLsizei>(depth.size() * 4), depth.data());
  return depth;
}

}  // namespace gputest
