// Shaders and input layouts: semantic matching, layout tables, failures
// and the error log, geometry expansion and several targets at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GpuFixture.h"
#include "TestSupport.h"

using namespace gputest;
using Kivo::ResourceHandle;

namespace {

// Each vertex takes 28 bytes: three floats of position, then four of colour. That is the order
// DrawFullScreen fills in, so a test that binds this layout can draw with that helper.
const std::vector<Kivo::InputElement> kColourLayout = {{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                                       {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};

// Runs each test with its own temporary folder and renderer. SetUp binds a pixel shader, a target
// and the draw state but no vertex shader, so each drawing test compiles and binds its own before
// it calls DrawFullScreen.
class ShaderTest : public ::testing::Test {
 protected:
  // The working directory moves to the temporary folder before the first compile, because shaders
  // are opened by the relative path "shaders/...". Culling is off, so the winding of the test
  // triangles does not matter. The target is cleared to opaque black, so a pixel that no draw
  // touched reads 0, 0, 0, 255.
  void SetUp() override {
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_dir.Path());
    r = MakeRenderer();
    Write("ColourPS.hlsl", kColourPS);
    r->CreatePixelShader(ps, "shaders/ColourPS.hlsl", false, "main");
    r->CreateRenderTarget(target, Kivo::R8G8B8A8_UNORM);
    r->SetPixelShader(ps);
    r->SetRasterState(Kivo::CullNone);
    r->SetPrimitiveTopology(Kivo::TriangleList);
    r->SetViewport(Kivo::Viewport(0, 0, int2(kSide, kSide), 0.0f, 1.0f));
    r->ClearRenderTarget(target, float4(0, 0, 0, 1));
    r->SetRenderTarget(target);
  }

  // Puts the source where the renderer will find it as "shaders/" plus the name. The file must be
  // written before the matching Create call.
  void Write(const std::string& name, const std::string& text) {
    TestSupport::WriteFile(m_dir.Path() / "shaders" / name, text);
  }

  // One oversized triangle covers the target: its long edge runs along x + y = 2 and touches the
  // corner (1, 1). All three corners carry the same colour, so interpolation leaves it unchanged
  // at every pixel. The caller must have bound a vertex shader that reads position and colour,
  // with a triangle list as the topology.
  void DrawFullScreen(float cr, float cg, float cb) {
    const Vertex v[] = {{-1, -1, 0.5f, cr, cg, cb, 1}, {-1, 3, 0.5f, cr, cg, cb, 1}, {3, -1, 0.5f, cr, cg, cb, 1}};
    ResourceHandle vb;
    r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof v, v);
    r->SetVertexBuffer(vb, sizeof(Vertex));
    r->Draw(3, 0);
    r->ReleaseResource(vb);
  }

  // Reads the whole texture back and picks one pixel. The size is taken to be kSide by kSide, so
  // this suits only targets of that size.
  Rgba TargetPixel(const ResourceHandle& t, int x, int y) {
    return PixelAt(ReadRgba8(TextureName(*r, t), kSide, kSide), kSide, x, y);
  }

  // Members are destroyed in reverse order: the renderer goes first, then the working directory
  // guard, then the folder itself. Keep this order, so that the folder outlives whatever uses it.
  TestSupport::TempDir m_dir;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<Kivo::KivoDX11> r;
  ResourceHandle ps, target;
};

TEST_F(ShaderTest, VertexInputsMatchTheLayoutBySemanticNotOrder) {
  // The shader declares colour before position, the reverse of the buffer. Matching by order would
  // feed the colour (0, 1, 0) to all three positions, which collapses the triangle to a point and
  // leaves the target black.
  Write("SwappedVS.hlsl", R"(
struct VSIn { float4 col : COLOR; float3 pos : POSITION; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0); o.col = i.col; return o; }
)");
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/SwappedVS.hlsl", kColourLayout, false, "main");
  // The layout is stored beside the shader and can be empty while the shader is not, so it is
  // checked on its own before drawing.
  ASSERT_TRUE(r->State().m_vertexShaders[vs.index].layout);
  r->SetVertexShader(vs);
  DrawFullScreen(0, 1, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 255, 0, 255}));
}

TEST(LayoutTable, OffsetsSlotsAndSemanticIndices) {
  // BuildLayoutDesc turns the renderer's elements into layer descriptions without a device, so
  // this test needs no fixture.
  auto mesh = Kivo::BuildLayoutDesc({{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                     {"NORMAL", Kivo::R32G32B32_FLOAT, false},
                                     {"TEXTURE", Kivo::R32G32_FLOAT, false}});
  ASSERT_EQ(mesh.size(), 3u);
  EXPECT_EQ(mesh[0].alignedByteOffset, 0u);
  for (const auto& e : mesh) {
    EXPECT_EQ(e.inputSlot, 0u);
    EXPECT_EQ(e.semanticIndex, 0u);
    EXPECT_EQ(e.inputSlotClass, d3d11::InputClass::PerVertex);
  }
  // Only the first element has a fixed offset. The rest are appended after the one before, so the
  // normal lands at byte 12, right after a position of three floats.
  EXPECT_EQ(mesh[1].alignedByteOffset, d3d11::APPEND_ALIGNED_ELEMENT);

  auto instanced = Kivo::BuildLayoutDesc({{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                          {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                                          {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                                          {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                                          {"CENTER", Kivo::R32G32B32_FLOAT, true},
                                          {"RANGE", Kivo::R32_FLOAT, true}});
  // The semantic index counts earlier elements of the same name: the three COLOR entries get 0, 1
  // and 2, while CENTER and RANGE start again at 0.
  const uint32_t indices[] = {0, 0, 1, 2, 0, 0};
  for (size_t i = 0; i < instanced.size(); ++i) {
    EXPECT_EQ(instanced[i].semanticIndex, indices[i]) << i;
    // The third field of an element marks it as per instance. That moves it to slot 1 and, as the
    // next check shows, makes it advance once per instance; the position stays in slot 0 with a
    // step rate of 0.
    EXPECT_EQ(instanced[i].inputSlot, i == 0 ? 0u : 1u) << i;
    EXPECT_EQ(instanced[i].instanceDataStepRate, i == 0 ? 0u : 1u) << i;
  }
}

TEST_F(ShaderTest, PerInstanceElementsReachTheShader) {
  // The layout's two COLOR elements receive indices 0 and 1 and so feed COLOR0 and COLOR1. The
  // shader adds them, so the result depends on both.
  Write("InstVS.hlsl", R"(
struct VSIn { float3 pos : POSITION; float4 a : COLOR0; float4 b : COLOR1; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0); o.col = i.a + i.b; return o; }
)");
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/InstVS.hlsl",
                        {{"POSITION", Kivo::R32G32B32_FLOAT, false},
                         {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                         {"COLOR", Kivo::R32G32B32A32_FLOAT, true}},
                        false, "main");
  ASSERT_TRUE(r->State().m_vertexShaders[vs.index].layout);
  r->SetVertexShader(vs);
  // Slot 0 holds positions only, 12 bytes a vertex, so the colour can come from nowhere but the
  // instance buffer.
  const float positions[] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
  // The first colour is (1, 0, 0, 0.5) and the second (0, 0, 1, 0.5). Their sum is (1, 0, 1, 1),
  // read back as 255, 0, 255, 255; if either were lost, its channel and half the alpha would go
  // missing.
  const float instance[] = {1, 0, 0, 0.5f, 0, 0, 1, 0.5f};
  ResourceHandle vb;
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof positions, positions);
  r->SetVertexBuffer(vb, 12);
  // Slot 1 is bound through the layer: the renderer interface has no call for it.
  d3d11::BufferDesc desc;
  desc.byteWidth = sizeof instance;
  desc.usage = d3d11::Usage::Immutable;
  desc.bindFlags = d3d11::BIND_VERTEX_BUFFER;
  d3d11::BufferPtr buffer;
  ASSERT_EQ(r->State().m_pDevice->CreateBuffer(desc, instance, &buffer), d3d11::S_OK);
  // One instance spans the whole array, two float4 values or 32 bytes, so the stride equals the
  // buffer size.
  uint32_t stride = sizeof instance, offset = 0;
  r->State().m_pContext->IASetVertexBuffers(1, 1, &buffer, &stride, &offset);
  r->DrawInstanced(3, 1, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 0, 255, 255}));
}

TEST_F(ShaderTest, UnknownFormatFailsTheLayoutAndSkipsTheDraw) {
  Write("ColourVS.hlsl", kColourVS);
  ResourceHandle vs;
  // The shader source is good. Only the format given for POSITION is one the layout builder does
  // not accept, which separates a layout failure from a compile failure.
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl",
                        {{"POSITION", Kivo::R8G8B8A8_UNORM, false}, {"COLOR", Kivo::R32G32B32A32_FLOAT, false}}, false,
                        "main");
  // Failure does not show in the handle: it is valid and its record holds a shader without a
  // layout. Callers have to look at the record to tell.
  ASSERT_TRUE(vs.IsValid());
  EXPECT_TRUE(r->State().m_vertexShaders[vs.index].shader);
  EXPECT_FALSE(r->State().m_vertexShaders[vs.index].layout);
  r->SetVertexShader(vs);
  // The context's own counter shows that the draw was dropped before it reached the layer, which a
  // black pixel alone would not prove.
  uint64_t before = r->State().m_pContext->DrawCalls();
  DrawFullScreen(1, 1, 1);
  EXPECT_EQ(r->State().m_pContext->DrawCalls(), before);
  // A white draw was asked for, so the clear colour here means nothing was rasterised.
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, ErrorLogHoldsOnlyTheLastFailingVertexOrPixelShader) {
  // Each source uses a different undeclared name. The compiler's message quotes it, so the log
  // tells which of the failures it came from.
  Write("BadA.hlsl", "float4 main() : SV_Position { return firstMistake; }\n");
  Write("BadB.hlsl", "float4 main() : SV_Position { return secondMistake; }\n");
  Write("BadGS.hlsl", "[maxvertexcount(1)] void main(point float4 p[1] : SV_Position) { geometryMistake; }\n");
  ResourceHandle a, b, gs, missing;
  r->CreateVertexShader(a, "shaders/BadA.hlsl", {}, false, "main");
  r->CreateVertexShader(b, "shaders/BadB.hlsl", {}, false, "main");
  // The log is written to the working directory, which the fixture has set to the temporary
  // folder.
  std::string log = TestSupport::ReadFile("shader-error.txt");
  // The second failure replaces the log rather than adding to it, so the first name must be gone.
  EXPECT_EQ(log.find("firstMistake"), std::string::npos);
  EXPECT_NE(log.find("secondMistake"), std::string::npos);
  EXPECT_TRUE(a.IsValid());
  EXPECT_FALSE(r->State().m_vertexShaders[b.index].shader);

  // A geometry shader that fails leaves an empty record like the others but does not touch the
  // log. The whole text is compared with the copy taken before, not just searched for a name.
  r->CreateGeometryShader(gs, "shaders/BadGS.hlsl", false, "main");
  EXPECT_TRUE(gs.IsValid());
  EXPECT_FALSE(r->State().m_geometryShaders[gs.index].shader);
  EXPECT_EQ(TestSupport::ReadFile("shader-error.txt"), log);

  // A file that cannot be found follows the same path as a compile error: valid handle, empty
  // record, and a log that now names the missing file.
  r->CreatePixelShader(missing, "shaders/NoSuchFile.hlsl", false, "main");
  EXPECT_TRUE(missing.IsValid());
  EXPECT_FALSE(r->State().m_pixelShaders[missing.index].shader);
  EXPECT_NE(TestSupport::ReadFile("shader-error.txt").find("NoSuchFile"), std::string::npos);

  // Precompiled code that is not there gives an empty record.
  ResourceHandle pre;
  r->CreatePixelShader(pre, "none.spv", true, "main");
  EXPECT_TRUE(pre.IsValid());
  EXPECT_FALSE(r->State().m_pixelShaders[pre.index].shader);
}

TEST_F(ShaderTest, LastHandleCacheSkipsARebindOfTheSameHandle) {
  // The two pixel shaders can be told apart in one draw: the fixture's shader passes the vertex
  // colour through, while the other returns green whatever the vertices carry.
  Write("ColourVS.hlsl", kColourVS);
  Write("GreenPS.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\n");
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", kColourLayout, false, "main");
  r->SetVertexShader(vs);
  // Rebuilt in place under the bound handle: not bound again.
  ResourceHandle same = ps;
  // Passing a handle that is already valid rebuilds its record in place, so the handle keeps its
  // value.
  r->CreatePixelShader(same, "shaders/GreenPS.hlsl", false, "main");
  EXPECT_EQ(same, ps);
  // The renderer compares handles, not shader objects. This handle equals the last one bound, so
  // the call does nothing and the earlier shader goes on drawing: the red vertices come out red,
  // not green.
  r->SetPixelShader(ps);
  DrawFullScreen(1, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 0, 0, 255}));
  // Released and made again: bound at the next call.
  r->ReleaseResource(same);
  r->CreatePixelShader(same, "shaders/GreenPS.hlsl", false, "main");
  // The new shader is given the same handle as the released one. The green pixel below therefore
  // shows that releasing also made the renderer forget its last bound handle; otherwise the next
  // bind would be skipped as before.
  EXPECT_EQ(same, ps);
  r->SetPixelShader(same);
  DrawFullScreen(1, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 255, 0, 255}));
  // The invalid handle binds nothing.
  r->SetPixelShader(ResourceHandle::Invalid());
  EXPECT_EQ(r->State().m_lastPixelShader, ResourceHandle::Invalid());
}

TEST_F(ShaderTest, GeometryShaderExpandsPointsIntoQuads) {
  Write("ColourVS.hlsl", kColourVS);
  // The corners follow triangle strip order, top left, top right, bottom left, bottom right, so
  // four appended vertices make two triangles that fill the quad.
  Write("QuadGS.hlsl", R"(
struct GSIn { float4 pos : SV_Position; float4 col : COLOR; };
struct GSOut { float4 pos : SV_Position; float4 col : COLOR; };
[maxvertexcount(4)]
void main(point GSIn p[1], inout TriangleStream<GSOut> s) {
  const float2 corners[4] = { float2(-0.25, 0.25), float2(0.25, 0.25), float2(-0.25, -0.25), float2(0.25, -0.25) };
  for (int i = 0; i < 4; ++i) { GSOut v; v.pos = p[0].pos + float4(corners[i], 0, 0); v.col = p[0].col; s.Append(v); }
}
)");
  ResourceHandle vs, gs;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", kColourLayout, false, "main");
  r->CreateGeometryShader(gs, "shaders/QuadGS.hlsl", false, "main");
  ASSERT_TRUE(r->State().m_geometryShaders[gs.index].shader);
  r->SetVertexShader(vs);
  r->SetGeometryShader(gs);
  // The topology must agree with the "point" input of the geometry shader; the fixture set a
  // triangle list.
  r->SetPrimitiveTopology(Kivo::PointList);
  const Vertex point[] = {{-0.5f, 0.5f, 0.5f, 1, 1, 0, 1}};
  ResourceHandle vb;
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof point, point);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  r->Draw(1, 0);
  // The quad spans NDC x -0.75..-0.25, y 0.25..0.75: pixels 8..24 on both axes.
  EXPECT_EQ(TargetPixel(target, 16, 16), (Rgba{255, 255, 0, 255}));
  // Pixel (40, 40) lies outside the quad and must keep the clear colour, which shows that the
  // expansion is bounded.
  EXPECT_EQ(TargetPixel(target, 40, 40), (Rgba{0, 0, 0, 255}));
  // Unbinding comes before the error check, so the check covers the way back to a pipeline without
  // a geometry shader too.
  r->SetGeometryShader(ResourceHandle::Invalid());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, PixelShaderFillsSixTargetsAtOnce) {
  Write("ColourVS.hlsl", kColourVS);
  // Each output has its own colour, so a target that received its neighbour's output would show up
  // as well as one that received none.
  Write("SixPS.hlsl", R"(
struct PSOut { float4 a : SV_Target0; float4 b : SV_Target1; float4 c : SV_Target2;
               float4 d : SV_Target3; float4 e : SV_Target4; float4 f : SV_Target5; };
PSOut main(float4 pos : SV_Position) {
  PSOut o;
  o.a = float4(1, 0, 0, 1); o.b = float4(0, 1, 0, 1); o.c = float4(0, 0, 1, 1);
  o.d = float4(1, 1, 0, 1); o.e = float4(0, 1, 1, 1); o.f = float4(1, 0, 1, 1);
  return o;
}
)");
  ResourceHandle vs, six;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", kColourLayout, false, "main");
  r->CreatePixelShader(six, "shaders/SixPS.hlsl", false, "main");
  r->SetVertexShader(vs);
  r->SetPixelShader(six);
  ResourceHandle targets[6];
  // The targets are cleared to zero alpha, while every expected colour has full alpha. A target
  // that was not written cannot pass.
  for (auto& t : targets) {
    r->CreateRenderTarget(t, Kivo::R8G8B8A8_UNORM);
    r->ClearRenderTarget(t, float4(0, 0, 0, 0));
  }
  // This replaces the single target bound in SetUp, which plays no further part in the test.
  r->SetRenderTargets(6, targets);
  DrawFullScreen(0, 0, 0);
  const Rgba expected[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                            {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TargetPixel(targets[i], 7, 7), expected[i]) << i;
}

TEST_F(ShaderTest, TexturesAndConstantBuffersBindByRegister) {
  Write("ColourVS.hlsl", kColourVS);
  // The registers have gaps on purpose: t3, s4 and b2 must be honoured as numbers, not packed in
  // order of declaration. Nothing is ever bound to t0, so its Load adds zero. In the constant
  // buffer, pad fills the first 16 bytes after the float3, and scale starts at byte 16.
  Write("TexPS.hlsl", R"(
Texture2D unused : register(t0);
Texture2D picture : register(t3);
SamplerState pointWrap : register(s4);
cbuffer Tint : register(b2) { float3 tint; float pad; float4 scale; };
float4 main(float4 pos : SV_Position) : SV_Target {
  return picture.Sample(pointWrap, float2(0.25, 0.25)) * scale + float4(tint, 0) + unused.Load(int3(0, 0, 0));
}
)");
  ResourceHandle vs, tex, cb, texPs;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", kColourLayout, false, "main");
  r->CreatePixelShader(texPs, "shaders/TexPS.hlsl", false, "main");
  ASSERT_TRUE(r->State().m_pixelShaders[texPs.index].shader);
  r->SetVertexShader(vs);
  r->SetPixelShader(texPs);
  // 2x2: top-left texel red, others blue; uv (0.25, 0.25) is the top-left.
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  r->CreateTexture(tex, pixels, int2(2, 2), Kivo::R8G8B8A8_UNORM);
  // The slot number is the t register of the shader, so 3 reaches "picture".
  r->SetTexture(3, tex);
  DrawFullScreen(0, 0, 0);
  // No constant buffer bound: reads zero, so scale 0 and no tint.
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 0, 0, 0}));
  r->CreateConstantBuffer(cb, 32);
  // Laid out as the shader's buffer: tint (0, 0.5, 0), one float of padding, scale (1, 1, 1, 1).
  // The red texel times 1 plus the tint gives (1, 0.5, 0, 1), read back as 255, 128, 0, 255.
  const float values[8] = {0, 0.5f, 0, 0, 1, 1, 1, 1};
  r->UpdateResource(cb, values, sizeof values);
  // Constant buffers are bound per stage, so the stage has to be named along with register 2.
  r->SetConstantBuffer(2, cb, Kivo::PixelShader);
  DrawFullScreen(0, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 128, 0, 255}));
  // A target bound for drawing is unbound from the texture slots.
  r->SetTexture(3, target);
  DrawFullScreen(0, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 128, 0, 0}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, PrecompiledCodeIsReadWholeFromTheAssetsFolder) {
  // The layer's own compiler makes the bytes, so the file holds just what the renderer would get
  // from compiling the source.
  d3d11::BlobPtr code, errors;
  ASSERT_EQ(d3d11::CompileFromSource(kColourPS, "colour", "main", "ps_5_0", &code, &errors), d3d11::S_OK);
  // The string is built from a pair of iterators because the code contains zero bytes, where a C
  // string would end.
  TestSupport::WriteFile(m_dir.Path() / "Assets/Shaders/colour.spv", std::string(code->bytes.begin(), code->bytes.end()));
  // An empty file must end like a missing one: a valid handle whose record has no shader.
  TestSupport::WriteFile(m_dir.Path() / "Assets/Shaders/empty.spv", "");
  ResourceHandle good, empty;
  r->CreatePixelShader(good, "colour.spv", true, "main");
  r->CreatePixelShader(empty, "empty.spv", true, "main");
  EXPECT_TRUE(r->State().m_pixelShaders[good.index].shader);
  EXPECT_TRUE(empty.IsValid());
  EXPECT_FALSE(r->State().m_pixelShaders[empty.index].shader);
}

TEST_F(ShaderTest, MatricesArriveAsDirect3DReadsTheirBytes) {
  // A matrix4 with its translation in the last column, uploaded as stored,
  // moves points with mul(float4(p, 1), World) as the world matrix does.
  Write("WorldVS.hlsl", R"(
cbuffer Object : register(b1) { matrix World; };
struct VSIn { float3 pos : POSITION; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = mul(float4(i.pos, 1.0), World); o.col = i.col; return o; }
)");
  ResourceHandle vs, cb;
  r->CreateVertexShader(vs, "shaders/WorldVS.hlsl", kColourLayout, false, "main");
  r->SetVertexShader(vs);
  matrix4 world;
  world.SetIdentity();
  // This is the fourth float in memory. HLSL packs matrices by column unless told otherwise, so
  // the first four floats, 1 0 0 1, become column 0, and the row vector product gives x * 1 + 1 *
  // 1 = x + 1. No transpose is needed before the upload.
  world.m[0][3] = 1.0f;  // half the target to the right
  r->CreateConstantBuffer(cb, sizeof world);
  r->UpdateResource(cb, &world, sizeof world);
  // Slot 1 matches register b1, and the buffer goes to the vertex stage because the matrix is read
  // there.
  r->SetConstantBuffer(1, cb, Kivo::VertexShader);
  // The left half of the target, moved onto the right half.
  const Vertex v[] = {{-1, 1, 0.5f, 1, 1, 1, 1}, {0, 1, 0.5f, 1, 1, 1, 1}, {-1, -1, 0.5f, 1, 1, 1, 1},
                      {0, 1, 0.5f, 1, 1, 1, 1}, {0, -1, 0.5f, 1, 1, 1, 1}, {-1, -1, 0.5f, 1, 1, 1, 1}};
  ResourceHandle vb;
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof v, v);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  r->Draw(6, 0);
  // The two samples lie on either side of the middle. Without the translation the left one would
  // be white and the right one black; with it, x from -1..0 lands on 0..1.
  EXPECT_EQ(TargetPixel(target, 10, 30), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(TargetPixel(target, 50, 30), (Rgba{255, 255, 255, 255}));
}

TEST_F(ShaderTest, ArrayVaryingsKeepTheirOwnLocations) {
  // The array takes two locations, so "extra" has to start after both. Each value drives a channel
  // of its own: pair[0] gives red from the vertex colour, pair[1] gives alpha and extra.y gives
  // blue. An overlap would disturb one of them, and the expected sum is (1, 0, 1, 1).
  Write("ArrayVS.hlsl", R"(
struct VSIn { float3 pos : POSITION; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 pair[2] : PAIR0; float2 extra : EXTRA; };
VSOut main(VSIn i) {
  VSOut o; o.pos = float4(i.pos, 1.0); o.pair[0] = float4(i.col.r, 0, 0, 0); o.pair[1] = float4(0, 0, 0, 1);
  o.extra = float2(0, 1); return o;
}
)");
  Write("ArrayPS.hlsl", R"(
struct PSIn { float4 pos : SV_Position; float4 pair[2] : PAIR0; float2 extra : EXTRA; };
float4 main(PSIn i) : SV_Target { return i.pair[0] + i.pair[1] + float4(0, 0, i.extra.y, 0); }
)");
  ResourceHandle vs, arrayPs;
  r->CreateVertexShader(vs, "shaders/ArrayVS.hlsl", kColourLayout, false, "main");
  r->CreatePixelShader(arrayPs, "shaders/ArrayPS.hlsl", false, "main");
  ASSERT_TRUE(r->State().m_vertexShaders[vs.index].shader);
  ASSERT_TRUE(r->State().m_pixelShaders[arrayPs.index].shader);
  r->SetVertexShader(vs);
  r->SetPixelShader(arrayPs);
  DrawFullScreen(1, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 0, 255, 255}));
}

// Sources that make the compiler library crash (found by fuzzing) take the
// ordinary error path: the log names the file, the shader stays empty, and
// the game goes on compiling and drawing.
TEST_F(ShaderTest, SourcesThatCrashTheCompilerTakeTheErrorPath) {
  // The working directory is the temporary folder, so the fixtures are reached through the source
  // directory and then copied to where the renderer looks.
  const std::filesystem::path fixtures = TestSupport::SourceDir() / "tests/graphics/fixtures/hlsl-compiler-crashes";
  // Pairs a source with the stage it is compiled for, which decides the Create call and the table
  // in which the record is found.
  struct Case {
    const char* file;
    Kivo::ResourceType stage;
  };
  const Case cases[] = {{"BrokenAPS.hlsl", Kivo::PixelShader},
                        {"BrokenBVS.hlsl", Kivo::VertexShader},
                        {"BrokenCPS.hlsl", Kivo::PixelShader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file, TestSupport::ReadFile(fixtures / c.file));
    const std::string path = std::string("shaders/") + c.file;
    ResourceHandle h;
    if (c.stage == Kivo::VertexShader) {
      r->CreateVertexShader(h, path, kColourLayout, false, "main");
      ASSERT_TRUE(h.IsValid());
      EXPECT_FALSE(r->State().m_vertexShaders[h.index].shader);
    } else {
      r->CreatePixelShader(h, path, false, "main");
      ASSERT_TRUE(h.IsValid());
      EXPECT_FALSE(r->State().m_pixelShaders[h.index].shader);
    }
    // The whole log is compared, not searched. Each case therefore also shows that the text of the
    // case before it was replaced.
    EXPECT_EQ(TestSupport::ReadFile("shader-error.txt"), "the shader compiler failed on " + path + "\n");
  }
  // A good shader compiled after the crashes shows that the compiler is still usable. The pixel
  // shader bound in SetUp is still in place, since the failed creations above bound nothing.
  Write("ColourVS.hlsl", kColourVS);
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", kColourLayout, false, "main");
  r->SetVertexShader(vs);
  DrawFullScreen(0, 0, 1);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 0, 255, 255}));
}

// Shader files are read only when they are regular files no larger than a
// shader may be: a FIFO, a device or a folder is refused at once, and the
// log names the file and says why.
TEST_F(ShaderTest, ShaderFilesThatAreNotPlainFilesAreRefused) {
  namespace fs = std::filesystem;
  fs::create_directories(m_dir.Path() / "shaders" / "FolderPS.hlsl");
  // No process writes to this FIFO, so an ordinary blocking open for reading would wait forever.
  // The type must be found out without such an open.
  ASSERT_EQ(mkfifo((m_dir.Path() / "shaders" / "FifoPS.hlsl").c_str(), 0600), 0);
  // The link leads to a device that never reports an end of file. The check has to judge what the
  // link points to, and the size limit could not help, as a device has no length to compare.
  fs::create_symlink("/dev/zero", m_dir.Path() / "shaders" / "ZeroPS.hlsl");
  {
    // A sparse file a little larger than a shader may be.
    std::ofstream big(m_dir.Path() / "shaders" / "HugePS.hlsl");
    // Seeking past the end and writing one byte gives a length of 5 MB plus one without storing
    // the gap. The stream is closed at the end of this block, so the file has its full size before
    // the renderer looks at it.
    big.seekp(5 * 1024 * 1024);
    big << "x";
  }
  // The folder must exist before mkfifo can make an entry in it.
  fs::create_directories(m_dir.Path() / "Assets" / "Shaders");
  ASSERT_EQ(mkfifo((m_dir.Path() / "Assets" / "Shaders" / "fifo.spv").c_str(), 0600), 0);
  const struct {
    const char* file;
    const char* why;
  } cases[] = {{"FolderPS.hlsl", "a folder, not a file"},
               {"FifoPS.hlsl", "not a regular file"},
               {"ZeroPS.hlsl", "not a regular file"},
               {"HugePS.hlsl", "larger than 4 MB"}};
  // Each refusal must leave a valid handle with an empty record and a log that gives both the path
  // and the reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ResourceHandle h;
    const std::string path = std::string("shaders/") + c.file;
    r->CreatePixelShader(h, path, false, "main");
    ASSERT_TRUE(h.IsValid());
    EXPECT_FALSE(r->State().m_pixelShaders[h.index].shader);
    std::string log = TestSupport::ReadFile("shader-error.txt");
    EXPECT_NE(log.find(path), std::string::npos) << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << log;
  }
  // For precompiled code the refusal is looked for on standard error, not in the log file. The
  // capture starts only now, so the report cannot contain output from the cases above.
  TestSupport::CaptureFd err(2);
  ResourceHandle precompiled;
  r->CreatePixelShader(precompiled, "fifo.spv", true, "main");
  // The capture ends before the checks, so that their own failure messages are not swallowed.
  std::string report = err.Stop();
  EXPECT_FALSE(r->State().m_pixelShaders[precompiled.index].shader);
  EXPECT_NE(report.find("Assets/Shaders/fifo.spv"), std::string::npos) << report;
  EXPECT_NE(report.find("not a regular file"), std::string::npos) << report;
}

// Varying locations belong to one pipeline, not to the process: forty
// shader pairs with forty distinct semantics all link and draw.
TEST_F(ShaderTest, FortyPipelinesWithDistinctSemanticsCoexist) {
  constexpr int kPairs = 40;
  // These vectors belong to the test; the local ps hides the fixture's single pixel shader.
  std::vector<ResourceHandle> vs(kPairs), ps(kPairs);
  for (int k = 0; k < kPairs; ++k) {
    // HLSL takes trailing digits of a semantic as its index, so "PAIR7" would be PAIR with index
    // 7. The underscore keeps the number inside the name and makes forty different names.
    const std::string semantic = "PAIR" + std::to_string(k) + "_";
    Write("Pair" + std::to_string(k) + "VS.hlsl",
          "struct VSIn { float3 pos : POSITION; float4 col : COLOR; };\n"
          "struct VSOut { float4 pos : SV_Position; float4 value : " + semantic + "; };\n"
          "VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0); o.value = float4(" + std::to_string(k) +
              " / 255.0, i.col.g, 0, 1); return o; }\n");
    Write("Pair" + std::to_string(k) + "PS.hlsl",
          "float4 main(float4 pos : SV_Position, float4 value : " + semantic + ") : SV_Target { return value; }\n");
    // All pairs are created before any is drawn, so they exist side by side when the second loop
    // links them.
    r->CreateVertexShader(vs[k], "shaders/Pair" + std::to_string(k) + "VS.hlsl", kColourLayout, false, "main");
    r->CreatePixelShader(ps[k], "shaders/Pair" + std::to_string(k) + "PS.hlsl", false, "main");
  }
  for (int k = 0; k < kPairs; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(r->State().m_vertexShaders[vs[k].index].shader);
    ASSERT_TRUE(r->State().m_pixelShaders[ps[k].index].shader);
    r->SetVertexShader(vs[k]);
    r->SetPixelShader(ps[k]);
    DrawFullScreen(0, 1, 0);
    // Red carries the pair's number and green comes from the vertices: pair 7 must give 7, 255, 0,
    // 255. A pipeline left over from another pair would show the wrong red.
    EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{k, 255, 0, 255}));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One pipeline may pass as many varyings as the driver takes.
TEST_F(ShaderTest, OnePipelineCarriesTheDriversMostVaryings) {
  GLint components = 0, vertexOut = 0, pixelIn = 0;
  glGetIntegerv(GL_MAX_VARYING_COMPONENTS, &components);
  glGetIntegerv(GL_MAX_VERTEX_OUTPUT_COMPONENTS, &vertexOut);
  glGetIntegerv(GL_MAX_FRAGMENT_INPUT_COMPONENTS, &pixelIn);
  // The limits count single components, and a float4 uses four. The smallest of the three governs:
  // with 128, 64 and 128 the count is 64 / 4 = 16.
  const int count = std::min({components, vertexOut, pixelIn}) / 4;
  ASSERT_GE(count, 16);
  std::string outputs, writes, sum;
  int expected[4] = {0, 0, 0, 0};
  for (int k = 0; k < count; ++k) {
    // Varying k sets one bit of one channel: the sum shows every varying
    // that arrived, and only those.
    const int channel = (k / 8) % 4, bit = 1 << (k % 8);
    expected[channel] += bit;
    std::string value[4] = {"0", "0", "0", "0"};
    value[channel] = std::to_string(bit);
    // The same member list goes into the output struct of the vertex shader and the input struct
    // of the pixel shader, so both sides agree on names and indices.
    outputs += " float4 v" + std::to_string(k) + " : VARYING" + std::to_string(k) + ";";
    writes += " o.v" + std::to_string(k) + " = float4(" + value[0] + ", " + value[1] + ", " + value[2] + ", " +
              value[3] + ") / 255.0;";
    // Every term begins with a plus sign, so the list can follow the zero vector that starts the
    // sum in the pixel shader.
    sum += " + i.v" + std::to_string(k);
  }
  Write("ManyVS.hlsl", "struct VSIn { float3 pos : POSITION; float4 col : COLOR; };\n"
                       "struct VSOut { float4 pos : SV_Position;" + outputs + " };\n"
                       "VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0);" + writes + " return o; }\n");
  Write("ManyPS.hlsl", "struct PSIn { float4 pos : SV_Position;" + outputs + " };\n"
                       "float4 main(PSIn i) : SV_Target { float4 s = float4(0, 0, 0, 0)" + sum + "; return s; }\n");
  ResourceHandle vs, many;
  r->CreateVertexShader(vs, "shaders/ManyVS.hlsl", kColourLayout, false, "main");
  r->CreatePixelShader(many, "shaders/ManyPS.hlsl", false, "main");
  ASSERT_TRUE(r->State().m_vertexShaders[vs.index].shader) << TestSupport::ReadFile("shader-error.txt");
  ASSERT_TRUE(r->State().m_pixelShaders[many.index].shader) << TestSupport::ReadFile("shader-error.txt");
  r->SetVertexShader(vs);
  r->SetPixelShader(many);
  DrawFullScreen(0, 0, 0);
  Rgba want;
  // The target holds at most 255 a channel, so sums beyond that are clamped here too. With 16
  // varyings red and green each reach 1 + 2 + ... + 128 = 255, and blue and alpha stay 0.
  for (int c = 0; c < 4; ++c) want[c] = std::min(expected[c], 255);
  EXPECT_EQ(TargetPixel(target, 30, 30), want) << count << " varyings";
}

// As in Direct3D, a stage may read fewer components of a semantic than the
// stage before it writes: a float3 of a float4, a float of a float2, with
// or without a geometry shader between them.
TEST_F(ShaderTest, AStageMayReadFewerComponentsThanTheOneBeforeWrites) {
  // The second components, 9 and 7, are never meant to be read. They differ from the first ones so
  // that a wrong component would change the pixel.
  Write("WideVS.hlsl", R"(
struct VSIn { float3 pos : POSITION; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; float2 extra : EXTRA; nointerpolation int2 id : ID; };
VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0); o.col = i.col; o.extra = float2(0.5, 9); o.id = int2(1, 7);
                     return o; }
)");
  // Reads three of four colour components, one of two floats and one of two integers. The integer
  // is turned into alpha: full if it arrived as 1, otherwise zero.
  Write("NarrowPS.hlsl", R"(
struct PSIn { float4 pos : SV_Position; float3 col : COLOR; float extra : EXTRA; nointerpolation int id : ID; };
float4 main(PSIn i) : SV_Target { return float4(i.col.rg, i.extra, i.id == 1 ? 1.0 : 0.0); }
)");
  // Reads only part of the colour and leaves EXTRA and ID of the vertex shader unread, then writes
  // its own. It shifts green and blue into red and green, so its result differs from the draw
  // without it.
  Write("NarrowGS.hlsl", R"(
struct GSIn { float4 pos : SV_Position; float3 col : COLOR; };
struct GSOut { float4 pos : SV_Position; float4 col : COLOR; float2 extra : EXTRA; nointerpolation int2 id : ID; };
[maxvertexcount(3)]
void main(triangle GSIn v[3], inout TriangleStream<GSOut> s) {
  for (int k = 0; k < 3; ++k) { GSOut o; o.pos = v[k].pos; o.col = float4(v[k].col.gb, 0, 1); o.extra = float2(1, 3);
                                o.id = int2(1, 0); s.Append(o); }
}
)");
  ResourceHandle vs, narrowPs, gs;
  r->CreateVertexShader(vs, "shaders/WideVS.hlsl", kColourLayout, false, "main");
  r->CreatePixelShader(narrowPs, "shaders/NarrowPS.hlsl", false, "main");
  r->CreateGeometryShader(gs, "shaders/NarrowGS.hlsl", false, "main");
  ASSERT_TRUE(r->State().m_pixelShaders[narrowPs.index].shader);
  ASSERT_TRUE(r->State().m_geometryShaders[gs.index].shader);
  r->SetVertexShader(vs);
  r->SetPixelShader(narrowPs);
  DrawFullScreen(1, 0.5f, 0);
  // Red 1 and green 0.5 come from the vertices, blue is extra.x = 0.5, and alpha is full because
  // id.x is 1.
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 128, 128, 255}));
  r->SetGeometryShader(gs);
  DrawFullScreen(1, 0.5f, 0);
  // The same vertices now give red 0.5 from the old green, green 0 from the old blue, and blue 1
  // from the geometry shader's own extra.x.
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{128, 0, 255, 255}));
  r->SetGeometryShader(ResourceHandle::Invalid());
}

// A vertex slot with no buffer reads zeros for every byte of the widest
// layout, the game's 72-byte mesh vertex included.
TEST_F(ShaderTest, AnEmptyVertexSlotReadsZerosForTheWholeMeshVertex) {
  // The corners come from the vertex number: (-1, 1), (3, 1) and (-1, -3), a triangle that covers
  // the target with no buffer at all. Every attribute is added to the position or the colour, so
  // stray data in the slot could move the triangle or tint the green.
  Write("MeshVS.hlsl", R"(
struct VSIn { float3 pos : POSITION; float3 n : NORMAL; float3 t : TANGENT; float3 b : BITANGENT;
              float2 uv : TEXTURE; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i, uint id : SV_VertexID) {
  VSOut o;
  o.pos = float4(id == 1 ? 3.0 : -1.0, id == 2 ? -3.0 : 1.0, 0.5, 1.0) + float4(i.pos, 0);
  o.col = float4(0, 1, 0, 1) + i.col + float4(i.n + i.t + i.b, 0) + float4(i.uv, 0, 0);
  return o;
}
)");
  // Four float3 elements, a float2 and a float4 make 48 + 8 + 16 = 72 bytes, the size checked at
  // the end.
  const std::vector<Kivo::InputElement> mesh = {
      {"POSITION", Kivo::R32G32B32_FLOAT, false}, {"NORMAL", Kivo::R32G32B32_FLOAT, false},
      {"TANGENT", Kivo::R32G32B32_FLOAT, false},  {"BITANGENT", Kivo::R32G32B32_FLOAT, false},
      {"TEXTURE", Kivo::R32G32_FLOAT, false},     {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/MeshVS.hlsl", mesh, false, "main");
  ASSERT_TRUE(r->State().m_vertexShaders[vs.index].layout);
  r->SetVertexShader(vs);
  r->UnbindVertexBuffers();
  r->Draw(3, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 255, 0, 255}));
  // What slot 0 reads from holds the whole vertex.
  GLint vao = 0, buffer = 0;
  // The buffer behind binding 0 is looked up through GL itself, as the draw left it. A shorter one
  // could still happen to read as zeros, so its size is checked as well as the pixel.
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  glGetVertexArrayIndexediv(static_cast<GLuint>(vao), 0, GL_VERTEX_BINDING_BUFFER, &buffer);
  GLint64 bytes = 0;
  glGetNamedBufferParameteri64v(static_cast<GLuint>(buffer), GL_BUFFER_SIZE, &bytes);
  EXPECT_GE(bytes, 72);
}

// The compiler runs in a child process of the program's. A process forked
// from the program that compiles and then ends normally (a death test, say)
// leaves the program's compiler running: the program's next compile works.
TEST(ShaderCompilerTest, AForkedProcessThatCompilesAndEndsLeavesTheCompilerOfItsParent) {
  // Keeps the blobs local, so each call is a complete compile whose results are gone when it
  // returns.
  auto compile = [] {
    d3d11::BlobPtr code, errors;
    return d3d11::CompileFromSource(kColourPS, "ColourPS.hlsl", "main", "ps_5_0", &code, &errors);
  };
  // The parent compiles first, so its compiler is already running when the process is forked.
  ASSERT_EQ(compile(), d3d11::S_OK);
  // The statement runs in a forked child. std::exit, unlike _exit, runs exit handlers and static
  // destructors, and it is this normal ending that must not stop the parent's compiler.
  EXPECT_EXIT(std::exit(compile() == d3d11::S_OK ? 0 : 1), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(compile(), d3d11::S_OK);
}

}  // namespace
