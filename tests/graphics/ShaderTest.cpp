// Shaders and input layouts: semantic matching, layout tables, failures
// and the error log, geometry expansion and several targets at once.
#include <gtest/gtest.h>

#include "GpuFixture.h"
#include "TestSupport.h"

using namespace gputest;
using Kivo::ResourceHandle;

namespace {

const std::vector<Kivo::InputElement> kColourLayout = {{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                                       {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};

class ShaderTest : public ::testing::Test {
 protected:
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

  void Write(const std::string& name, const std::string& text) {
    TestSupport::WriteFile(m_dir.Path() / "shaders" / name, text);
  }

  void DrawFullScreen(float cr, float cg, float cb) {
    const Vertex v[] = {{-1, -1, 0.5f, cr, cg, cb, 1}, {-1, 3, 0.5f, cr, cg, cb, 1}, {3, -1, 0.5f, cr, cg, cb, 1}};
    ResourceHandle vb;
    r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof v, v);
    r->SetVertexBuffer(vb, sizeof(Vertex));
    r->Draw(3, 0);
    r->ReleaseResource(vb);
  }

  Rgba TargetPixel(const ResourceHandle& t, int x, int y) {
    return PixelAt(ReadRgba8(TextureName(*r, t), kSide, kSide), kSide, x, y);
  }

  TestSupport::TempDir m_dir;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<Kivo::KivoDX11> r;
  ResourceHandle ps, target;
};

TEST_F(ShaderTest, VertexInputsMatchTheLayoutBySemanticNotOrder) {
  Write("SwappedVS.hlsl", R"(
struct VSIn { float4 col : COLOR; float3 pos : POSITION; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0); o.col = i.col; return o; }
)");
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/SwappedVS.hlsl", kColourLayout, false, "main");
  ASSERT_TRUE(r->State().m_vertexShaders[vs.index].layout);
  r->SetVertexShader(vs);
  DrawFullScreen(0, 1, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 255, 0, 255}));
}

TEST(LayoutTable, OffsetsSlotsAndSemanticIndices) {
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
  EXPECT_EQ(mesh[1].alignedByteOffset, d3d11::APPEND_ALIGNED_ELEMENT);

  auto instanced = Kivo::BuildLayoutDesc({{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                          {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                                          {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                                          {"COLOR", Kivo::R32G32B32A32_FLOAT, true},
                                          {"CENTER", Kivo::R32G32B32_FLOAT, true},
                                          {"RANGE", Kivo::R32_FLOAT, true}});
  const uint32_t indices[] = {0, 0, 1, 2, 0, 0};
  for (size_t i = 0; i < instanced.size(); ++i) {
    EXPECT_EQ(instanced[i].semanticIndex, indices[i]) << i;
    EXPECT_EQ(instanced[i].inputSlot, i == 0 ? 0u : 1u) << i;
    EXPECT_EQ(instanced[i].instanceDataStepRate, i == 0 ? 0u : 1u) << i;
  }
}

TEST_F(ShaderTest, PerInstanceElementsReachTheShader) {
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
  const float positions[] = {-1, -1, 0.5f, -1, 3, 0.5f, 3, -1, 0.5f};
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
  uint32_t stride = sizeof instance, offset = 0;
  r->State().m_pContext->IASetVertexBuffers(1, 1, &buffer, &stride, &offset);
  r->DrawInstanced(3, 1, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 0, 255, 255}));
}

TEST_F(ShaderTest, UnknownFormatFailsTheLayoutAndSkipsTheDraw) {
  Write("ColourVS.hlsl", kColourVS);
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl",
                        {{"POSITION", Kivo::R8G8B8A8_UNORM, false}, {"COLOR", Kivo::R32G32B32A32_FLOAT, false}}, false,
                        "main");
  ASSERT_TRUE(vs.IsValid());
  EXPECT_TRUE(r->State().m_vertexShaders[vs.index].shader);
  EXPECT_FALSE(r->State().m_vertexShaders[vs.index].layout);
  r->SetVertexShader(vs);
  uint64_t before = r->State().m_pContext->DrawCalls();
  DrawFullScreen(1, 1, 1);
  EXPECT_EQ(r->State().m_pContext->DrawCalls(), before);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, ErrorLogHoldsOnlyTheLastFailingVertexOrPixelShader) {
  Write("BadA.hlsl", "float4 main() : SV_Position { return firstMistake; }\n");
  Write("BadB.hlsl", "float4 main() : SV_Position { return secondMistake; }\n");
  Write("BadGS.hlsl", "[maxvertexcount(1)] void main(point float4 p[1] : SV_Position) { geometryMistake; }\n");
  ResourceHandle a, b, gs, missing;
  r->CreateVertexShader(a, "shaders/BadA.hlsl", {}, false, "main");
  r->CreateVertexShader(b, "shaders/BadB.hlsl", {}, false, "main");
  std::string log = TestSupport::ReadFile("shader-error.txt");
  EXPECT_EQ(log.find("firstMistake"), std::string::npos);
  EXPECT_NE(log.find("secondMistake"), std::string::npos);
  EXPECT_TRUE(a.IsValid());
  EXPECT_FALSE(r->State().m_vertexShaders[b.index].shader);

  r->CreateGeometryShader(gs, "shaders/BadGS.hlsl", false, "main");
  EXPECT_TRUE(gs.IsValid());
  EXPECT_FALSE(r->State().m_geometryShaders[gs.index].shader);
  EXPECT_EQ(TestSupport::ReadFile("shader-error.txt"), log);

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
  Write("ColourVS.hlsl", kColourVS);
  Write("GreenPS.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\n");
  ResourceHandle vs;
  r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", kColourLayout, false, "main");
  r->SetVertexShader(vs);
  // Rebuilt in place under the bound handle: not bound again.
  ResourceHandle same = ps;
  r->CreatePixelShader(same, "shaders/GreenPS.hlsl", false, "main");
  EXPECT_EQ(same, ps);
  r->SetPixelShader(ps);
  DrawFullScreen(1, 0, 0);
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{255, 0, 0, 255}));
  // Released and made again: bound at the next call.
  r->ReleaseResource(same);
  r->CreatePixelShader(same, "shaders/GreenPS.hlsl", false, "main");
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
  r->SetPrimitiveTopology(Kivo::PointList);
  const Vertex point[] = {{-0.5f, 0.5f, 0.5f, 1, 1, 0, 1}};
  ResourceHandle vb;
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof point, point);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  r->Draw(1, 0);
  // The quad spans NDC x -0.75..-0.25, y 0.25..0.75: pixels 8..24 on both axes.
  EXPECT_EQ(TargetPixel(target, 16, 16), (Rgba{255, 255, 0, 255}));
  EXPECT_EQ(TargetPixel(target, 40, 40), (Rgba{0, 0, 0, 255}));
  r->SetGeometryShader(ResourceHandle::Invalid());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, PixelShaderFillsSixTargetsAtOnce) {
  Write("ColourVS.hlsl", kColourVS);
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
  for (auto& t : targets) {
    r->CreateRenderTarget(t, Kivo::R8G8B8A8_UNORM);
    r->ClearRenderTarget(t, float4(0, 0, 0, 0));
  }
  r->SetRenderTargets(6, targets);
  DrawFullScreen(0, 0, 0);
  const Rgba expected[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                            {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TargetPixel(targets[i], 7, 7), expected[i]) << i;
}

TEST_F(ShaderTest, TexturesAndConstantBuffersBindByRegister) {
  Write("ColourVS.hlsl", kColourVS);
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
  r->SetTexture(3, tex);
  DrawFullScreen(0, 0, 0);
  // No constant buffer bound: reads zero, so scale 0 and no tint.
  EXPECT_EQ(TargetPixel(target, 30, 30), (Rgba{0, 0, 0, 0}));
  r->CreateConstantBuffer(cb, 32);
  const float values[8] = {0, 0.5f, 0, 0, 1, 1, 1, 1};
  r->UpdateResource(cb, values, sizeof values);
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
  d3d11::BlobPtr code, errors;
  ASSERT_EQ(d3d11::CompileFromSource(kColourPS, "colour", "main", "ps_5_0", &code, &errors), d3d11::S_OK);
  TestSupport::WriteFile(m_dir.Path() / "Assets/Shaders/colour.spv", std::string(code->bytes.begin(), code->bytes.end()));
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
  world.m[0][3] = 1.0f;  // half the target to the right
  r->CreateConstantBuffer(cb, sizeof world);
  r->UpdateResource(cb, &world, sizeof world);
  r->SetConstantBuffer(1, cb, Kivo::VertexShader);
  // The left half of the target, moved onto the right half.
  const Vertex v[] = {{-1, 1, 0.5f, 1, 1, 1, 1}, {0, 1, 0.5f, 1, 1, 1, 1}, {-1, -1, 0.5f, 1, 1, 1, 1},
                      {0, 1, 0.5f, 1, 1, 1, 1}, {0, -1, 0.5f, 1, 1, 1, 1}, {-1, -1, 0.5f, 1, 1, 1, 1}};
  ResourceHandle vb;
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof v, v);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  r->Draw(6, 0);
  EXPECT_EQ(TargetPixel(target, 10, 30), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(TargetPixel(target, 50, 30), (Rgba{255, 255, 255, 255}));
}

TEST_F(ShaderTest, ArrayVaryingsKeepTheirOwnLocations) {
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

}  // namespace
