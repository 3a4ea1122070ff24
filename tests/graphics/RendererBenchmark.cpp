// Frame budget on Mesa's software rasterizer: shader compilation through
// the whole path, and many small draws with state changes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "GpuFixture.h"

using namespace gputest;

namespace {

// A pixel shader of about a hundred lines.
std::string LongPixelShader() {
  // The text comes to 100 lines: six before the loop, 92 from it and two to close.
  std::ostringstream s;
  s << "Texture2D tex : register(t0);\nSamplerState samp : register(s2);\n"
       "cbuffer Light : register(b2) { float3 colour; float range; float4 position; float intensity; };\n"
       "struct PSIn { float4 pos : SV_Position; float4 col : COLOR; float2 uv : TEXTURE; };\n"
       "float4 main(PSIn i) : SV_Target {\n  float4 acc = tex.Sample(samp, i.uv) * i.col;\n";
  // Each line reads the acc written by the line before, so none of them is dead code. The factor
  // cycles from 0.125 (k = 0) to 0.875 (k = 6) and starts again at k = 7; the ".0" after k makes
  // it a float literal in the shader.
  for (int k = 0; k < 92; ++k)
    s << "  acc = acc * " << (k % 7 + 1) * 0.125f << " + float4(colour * range, intensity) * " << k << ".0 / (1.0 + dot(acc.xyz, position.xyz));\n";
  s << "  return acc;\n}\n";
  return s.str();
}

// Times the path from HLSL text to a shader object. The renderer and the source text are made
// before the loop, so they are not part of the measured time.
void BM_CompilePixelShader(benchmark::State& state) {
  auto r = MakeRenderer(8);  // a current GL context for the program link
  std::string source = LongPixelShader();
  for (auto _ : state) {
    // Declared inside the loop so that each pass starts with empty pointers and gives its objects
    // back before the next one.
    d3d11::BlobPtr code, errors;
    // SkipWithError does not leave a range-based benchmark loop by itself, so the break is needed.
    if (d3d11::CompileFromSource(source, "long", "main", "ps_5_0", &code, &errors) != d3d11::S_OK) {
      state.SkipWithError("compile failed");
      break;
    }
    d3d11::ShaderPtr shader;
    r->State().m_pDevice->CreatePixelShader(*code, &shader);
    benchmark::DoNotOptimize(shader);
  }
}
BENCHMARK(BM_CompilePixelShader)->Unit(benchmark::kMillisecond)->UseRealTime();  // the compile runs in a child

// A start-up's worth of shaders, the size of the game's set: eight
// vertex/pixel pipelines reading the camera and object buffers and up to
// eight textures, and one with a geometry shader; every shader compiled,
// then every pipeline drawn once (which links it).
void BM_StartUpShaderSet(benchmark::State& state) {
  auto r = MakeRenderer(64);
  namespace fs = std::filesystem;
  // The process id keeps two benchmark runs at the same time from writing to, or removing, each
  // other's files.
  fs::path dir = fs::temp_directory_path() / ("vt-bench-set-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The semantics match the members of VSIn below, 3 + 3 + 3 + 3 + 2 + 4 = 18 floats a vertex. A
  // change to one needs the same change in the other.
  const std::vector<Kivo::InputElement> mesh = {
      {"POSITION", Kivo::R32G32B32_FLOAT, false}, {"NORMAL", Kivo::R32G32B32_FLOAT, false},
      {"TANGENT", Kivo::R32G32B32_FLOAT, false},  {"BITANGENT", Kivo::R32G32B32_FLOAT, false},
      {"TEXTURE", Kivo::R32G32_FLOAT, false},     {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
  const char* buffers =
      "cbuffer Camera : register(b0) { matrix View; matrix View2; matrix Projection; matrix Projection2; matrix ViewProjection; };\n"
      "cbuffer Object : register(b1) { matrix World; };\n"
      "cbuffer Material : register(b2) { float3 Eye; float Sky; float4 Emissive; float Levitation; };\n";
  const char* io = "struct VSOut { float4 pos : SV_Position; float3 normal : NORMAL; float2 uv : TEXCOORD0;"
                   " float4 col : COLOR; float3 world : WORLD; };\n";
  // The stream is a temporary, so it is flushed and closed at the end of the statement; the file
  // is complete before a shader is created from it. The same holds for the two files below.
  std::ofstream(dir / "SetVS.hlsl")
      << buffers << io
      << "struct VSIn { float3 pos : POSITION; float3 n : NORMAL; float3 t : TANGENT; float3 b : BITANGENT;"
         " float2 uv : TEXTURE; float4 col : COLOR; };\n"
         "VSOut main(VSIn i) { VSOut o; float4 w = mul(float4(i.pos + float3(0, Levitation, 0), 1), World);"
         " o.world = w.xyz; o.pos = mul(mul(w, View), Projection); o.normal = mul(float4(i.n, 0), World).xyz;"
         " o.uv = i.uv; o.col = i.col; return o; }\n";
  std::ostringstream ps;
  ps << buffers << io << "Texture2D t0 : register(t0); Texture2D t1 : register(t1); Texture2D t2 : register(t2);\n"
     << "SamplerState s6 : register(s6);\n"
     << "float4 main(VSOut i) : SV_Target {\n  float4 c = t0.Sample(s6, i.uv) * i.col;\n";
  // The texture scale runs from 1.0 to 20.0, so the 20 lines sample t1 at different coordinates
  // and are not repeats of one expression.
  for (int k = 0; k < 20; ++k)
    ps << "  c.rgb += saturate(dot(normalize(i.normal), normalize(Eye - i.world))) * t1.Sample(s6, i.uv * " << k + 1
       << ".0).rgb * 0.05 + Emissive.rgb * t2.Sample(s6, i.uv).r * Sky;\n";
  ps << "  return c;\n}\n";
  std::ofstream(dir / "SetPS.hlsl") << ps.str();
  // Turns one point into a four-vertex strip with offsets (0, 0), (0.1, 0), (0, 0.1) and (0.1,
  // 0.1). maxvertexcount must be at least the number of vertices the loop appends.
  std::ofstream(dir / "SetGS.hlsl")
      << io << "[maxvertexcount(4)]\nvoid main(point VSOut p[1], inout TriangleStream<VSOut> s) {\n"
      << "  for (int k = 0; k < 4; ++k) { VSOut v = p[0]; v.pos.xy += float2(k & 1, k >> 1) * 0.1; s.Append(v); }\n}\n";
  Kivo::ResourceHandle target;
  r->CreateRenderTarget(target, Kivo::R8G8B8A8_UNORM);
  r->SetRenderTarget(target);
  r->SetViewport(Kivo::Viewport(0, 0, int2(64, 64), 0.0f, 1.0f));
  // The geometry shader takes a point as input, so the topology has to be a point list; Draw(1, 0)
  // then sends one point through each pipeline.
  r->SetPrimitiveTopology(Kivo::PointList);
  r->UnbindVertexBuffers();
  for (auto _ : state) {
    // New handles on every pass, so the create calls below ask for new shaders instead of
    // rebuilding the ones of the pass before.
    Kivo::ResourceHandle vs[8], ps[8], gs;
    for (int k = 0; k < 8; ++k) {
      r->CreateVertexShader(vs[k], (dir / "SetVS.hlsl").string(), mesh, false, "main");
      r->CreatePixelShader(ps[k], (dir / "SetPS.hlsl").string(), false, "main");
    }
    r->CreateGeometryShader(gs, (dir / "SetGS.hlsl").string(), false, "main");
    // Passes 0 to 7 draw the plain pairs. Pass 8 wraps round to pair 0 (8 % 8) and adds the
    // geometry shader. The invalid handle must be set each time, as gs is still bound from the
    // last draw when the next iteration begins.
    for (int k = 0; k < 9; ++k) {
      r->SetVertexShader(vs[k % 8]);
      r->SetPixelShader(ps[k % 8]);
      r->SetGeometryShader(k == 8 ? gs : Kivo::ResourceHandle::Invalid());
      r->Draw(1, 0);
    }
    // GL may return before the work is done. Waiting here puts the drawing inside the measured
    // time and before the releases.
    glFinish();
    for (int k = 0; k < 8; ++k) {
      r->ReleaseResource(vs[k]);
      r->ReleaseResource(ps[k]);
    }
    r->ReleaseResource(gs);
  }
  // Only after the loop, since every iteration creates its shaders from these files again.
  fs::remove_all(dir);
}
BENCHMARK(BM_StartUpShaderSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TenThousandSmallDraws(benchmark::State& state) {
  auto r = MakeRenderer(256);
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vt-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "ColourVS.hlsl") << kColourVS;
  std::ofstream(dir / "ColourPS.hlsl") << kColourPS;
  Kivo::ResourceHandle vs, ps, vb, cb;
  r->CreateVertexShader(vs, (dir / "ColourVS.hlsl").string(),
                        {{"POSITION", Kivo::R32G32B32_FLOAT, false}, {"COLOR", Kivo::R32G32B32A32_FLOAT, false}}, false,
                        "main");
  r->CreatePixelShader(ps, (dir / "ColourPS.hlsl").string(), false, "main");
  fs::remove_all(dir);
  // Both short sides are 0.02 in device coordinates, about 2.6 pixels on a 256-pixel viewport, so
  // the time goes to the calls and state changes and hardly to filling pixels.
  const Vertex tri[] = {{-0.01f, 0.01f, 0.5f, 1, 0, 0, 1}, {0.01f, 0.01f, 0.5f, 1, 0, 0, 1}, {-0.01f, -0.01f, 0.5f, 1, 0, 0, 1}};
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof tri, tri);
  r->CreateConstantBuffer(cb, 64);
  r->SetRenderTarget(r->GetBackBuffer());
  r->SetViewport(Kivo::Viewport(0, 0, int2(256, 256), 0.0f, 1.0f));
  r->SetVertexShader(vs);
  r->SetPixelShader(ps);
  r->SetPrimitiveTopology(Kivo::TriangleList);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  // 16 floats are 64 bytes, the size cb was created with. The two must stay equal, as each update
  // sends the whole array.
  float data[16] = {};
  // The context's counter is a running total, so the value before the loop is subtracted at the
  // end. The loop asks for 10000 draws a frame; a lower "draws" figure means that some were
  // skipped.
  uint64_t before = r->State().m_pContext->DrawCalls();
  for (auto _ : state) {
    r->ClearBackBuffer();
    for (int i = 0; i < 10000; ++i) {
      // i & 1 and i % 3 both change with every step, so no draw has the same blend and raster
      // state as the one before; the pairs repeat after six draws.
      r->SetBlendMode(static_cast<Kivo::BlendMode>(i & 1));
      r->SetRasterState(static_cast<Kivo::RasterState>(i % 3));
      // Makes the contents differ from the previous upload for every draw.
      data[0] = static_cast<float>(i);
      r->UpdateResource(cb, data, sizeof data);
      r->SetConstantBuffer(1, cb, Kivo::VertexShader);
      r->Draw(3, 0);
    }
    glFinish();
  }
  // Draws that reached GL per frame (a skipped draw would flatter the time).
  state.counters["draws"] = static_cast<double>(r->State().m_pContext->DrawCalls() - before) /
                            static_cast<double>(state.iterations());
}
BENCHMARK(BM_TenThousandSmallDraws)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
