// Clearing a colour target covers all of it, whatever scissor rectangle is
// set, and leaves the scissor to the draws that follow.
#include <gtest/gtest.h>

#include "GpuFixture.h"
#include "TestSupport.h"

namespace {

using namespace gputest;

// Sets a small scissor rectangle, clears the target to blue, then draws red over it, reading
// pixels back after each step. The far corner shows both results: blue after the clear means the
// clear ignored the rectangle, and still blue after the draw means the rectangle stayed in force.
TEST(Clear, CoversTheWholeTargetAndKeepsTheScissorForDraws) {
  TestSupport::TempDir dir;
  TestSupport::ScopedCwd cwd(dir.Path());
  TestSupport::WriteFile(dir.Path() / "shaders/ColourVS.hlsl", kColourVS);
  TestSupport::WriteFile(dir.Path() / "shaders/ColourPS.hlsl", kColourPS);
  auto r = MakeRenderer();
  Kivo::ResourceHandle vs, ps, target, vb;
  const std::vector<Kivo::InputElement> layout = {{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                                  {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", layout, false, "main");
  r->CreatePixelShader(ps, "shaders/ColourPS.hlsl", false, "main");
  r->CreateRenderTarget(target, Kivo::R32G32B32A32_FLOAT);
  r->SetVertexShader(vs);
  r->SetPixelShader(ps);
  r->SetPrimitiveTopology(Kivo::TriangleList);
  r->SetViewport(Kivo::Viewport(0, 0, int2(kSide, kSide), 0.0f, 1.0f));
  const Kivo::ScissorRect corner{0, 0, 8, 8};
  r->SetScissorRects(1, &corner);
  // Scissoring has to be on before the clear, since OpenGL clips a clear only while its scissor
  // test is enabled.
  r->SetRasterState(Kivo::Scissor);
  r->SetRenderTarget(target);
  r->ClearRenderTarget(target, float4(0.0f, 0.0f, 1.0f, 1.0f));
  // Each call reads the texture again, so later checks see the draw.
  auto pixel = [&](int x, int y) { return PixelAt(ReadRgba8(TextureName(*r, target), kSide, kSide), kSide, x, y); };
  EXPECT_EQ(pixel(kSide - 1, kSide - 1), (Rgba{0, 0, 255, 255}));
  // A full-screen red triangle is cut to the corner.
  const Vertex red[3] = {{-1, -1, 0, 1, 0, 0, 1}, {-1, 3, 0, 1, 0, 0, 1}, {3, -1, 0, 1, 0, 0, 1}};
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof red, red);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  // Vertices reaching 3 in clip space cover the whole -1 to 1 square, so only the scissor can keep
  // a pixel blue.
  r->Draw(3, 0);
  // Pixel (2, 2) lies inside the 0 to 8 rectangle.
  EXPECT_EQ(pixel(2, 2), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(kSide - 1, kSide - 1), (Rgba{0, 0, 255, 255}));
}

}  // namespace
