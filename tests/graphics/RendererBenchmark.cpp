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
  std::ostringstream s;
  s << "Texture2D tex : register(t0);\nSamplerState samp : register(s2);\n"
       "cbuffer Light : register(b2) { float3 colour; float range; float4 position; float intensity; };\n"
       "struct PSIn { float4 pos : SV_Position; float4 col : COLOR; float2 uv : TEXTURE; };\n"
       "float4 main(PSIn i) : SV_Target {\n  float4 acc = tex.Sample(samp, i.uv) * i.col;\n";
  for (int k = 0; k < 92; ++k)
    s << "  acc = acc * " << (k % 7 + 1) * 0.125f << " + float4(colour * range, intensity) * " << k << ".0 / (1.0 + dot(acc.xyz, position.xyz));\n";
  s << "  return acc;\n}\n";
  return s.str();
}

void BM_CompilePixelShader(benchmark::State& state) {
  auto r = MakeRenderer(8);  // a current GL context for the program link
  std::string source = LongPixelShader();
  for (auto _ : state) {
    d3d11::BlobPtr code, errors;
    if (d3d11::CompileFromSource(source, "long", "main", "ps_5_0", &code, &errors) != d3d11::S_OK) {
      state.SkipWithError("compile failed");
      break;
    }
    d3d11::ShaderPtr shader;
    r->State().m_pDevice->CreatePixelShader(*code, &shader);
    benchmark::DoNotOptimize(shader);
  }
}
BENCHMARK(BM_CompilePixelShader)->Unit(benchmark::kMillisecond);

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
  const Vertex tri[] = {{-0.01f, 0.01f, 0.5f, 1, 0, 0, 1}, {0.01f, 0.01f, 0.5f, 1, 0, 0, 1}, {-0.01f, -0.01f, 0.5f, 1, 0, 0, 1}};
  r->CreateVertexBuffer(vb, Kivo::Immutable, sizeof tri, tri);
  r->CreateConstantBuffer(cb, 64);
  r->SetRenderTarget(r->GetBackBuffer());
  r->SetViewport(Kivo::Viewport(0, 0, int2(256, 256), 0.0f, 1.0f));
  r->SetVertexShader(vs);
  r->SetPixelShader(ps);
  r->SetPrimitiveTopology(Kivo::TriangleList);
  r->SetVertexBuffer(vb, sizeof(Vertex));
  float data[16] = {};
  uint64_t before = r->State().m_pContext->DrawCalls();
  for (auto _ : state) {
    r->ClearBackBuffer();
    for (int i = 0; i < 10000; ++i) {
      r->SetBlendMode(static_cast<Kivo::BlendMode>(i & 1));
      r->SetRasterState(static_cast<Kivo::RasterState>(i % 3));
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
