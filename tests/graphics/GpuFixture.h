#pragma once
// A headless back end on 64 x 64 targets with a few small shaders written
// to a temporary run folder, and pixel readback helpers.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "compat/d3d11/Gl.h"
#include "graphics/dx11/DX11State.h"
#include "graphics/dx11/KivoDX11.h"

namespace gputest {

constexpr int kSide = 64;

using Rgba = std::array<int, 4>;

// Position (x, y, z) and colour (r, g, b, a).
struct Vertex {
  float x, y, z, r, g, b, a;
};

extern const char* kColourVS;
extern const char* kColourPS;

// The back end, created and initialised without a window.
std::unique_ptr<Kivo::KivoDX11> MakeRenderer(int side = kSide);

GLuint TextureName(Kivo::KivoDX11& r, const Kivo::ResourceHandle& h);
std::vector<uint8_t> ReadRgba8(GLuint texture, int w, int h);
Rgba PixelAt(const std::vector<uint8_t>& pixels, int w, int x, int y);
std::vector<float> ReadDepth(GLuint texture, int w, int h);

}  // namespace gputest
