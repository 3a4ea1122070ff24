// vtool gpu-smoke [--window]: compiles a few small shaders, draws a
// triangle into a render target and into the back buffer, reads the pixels
// back and prints them; with --window the frame is presented in a
// "Vantorel" window and the window's own pixels are printed too.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "Command.h"
#include "compat/d3d11/Gl.h"
#include "compat/win32/Win32.h"
#include "compat/win32/Win32Sdl.h"
#include "graphics/dx11/DX11State.h"
#include "graphics/dx11/KivoDX11.h"

namespace {

// Positions are taken as clip-space coordinates already, with w set to 1, and only the constant
// offset is added. The buffer at b0 is a single float4, which is why GpuSmoke creates it with 16
// bytes.
const char* kVS = R"(
cbuffer Offset : register(b0) { float4 offset; };
struct VSIn { float3 pos : POSITION; float4 col : COLOR; };
struct VSOut { float4 pos : SV_Position; float4 col : COLOR; };
VSOut main(VSIn i) { VSOut o; o.pos = float4(i.pos, 1.0) + offset; o.col = i.col; return o; }
)";

const char* kPS = R"(
struct PSIn { float4 pos : SV_Position; float4 col : COLOR; };
float4 main(PSIn i) : SV_Target { return i.col; }
)";

// Samples the centre of the texture whatever the pixel's position. GpuSmoke binds a 1x1 white
// texture, so the product is the plain vertex colour and the same red threshold can judge both
// draws.
const char* kTexturedPS = R"(
Texture2D picture : register(t0);
SamplerState pointClamp : register(s0);
struct PSIn { float4 pos : SV_Position; float4 col : COLOR; };
float4 main(PSIn i) : SV_Target { return picture.Sample(pointClamp, float2(0.5, 0.5)) * i.col; }
)";

// Seven packed floats, 28 bytes: position at offset 0, colour at offset 12. The order must stay in
// step with the input layout given to CreateVertexShader, and sizeof(Vertex) is the stride passed
// to SetVertexBuffer.
struct Vertex {
  float x, y, z, r, g, b, a;
};

LRESULT SmokeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void PrintPixel(const char* label, const uint8_t* p) {
  std::printf("  %-22s %3d %3d %3d %3d\n", label, p[0], p[1], p[2], p[3]);
}

// Returns 0 when the checks pass and 1 otherwise. Once rendering has begun, a failed check only
// sets the status, so the remaining pixels are still printed for diagnosis.
int GpuSmoke(const vtool::Args& args) {
  const bool windowed = vtool::HasFlag(args, "--window");
  const int width = 320, height = 240;
  namespace fs = std::filesystem;
  // The process id keeps two runs at the same time from writing to one folder.
  fs::path dir = fs::temp_directory_path() / ("vtool-gpu-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Each stream is a temporary that closes at the end of its statement, so the text is on file
  // before the renderer opens it by path.
  std::ofstream(dir / "SmokeVS.hlsl") << kVS;
  std::ofstream(dir / "SmokePS.hlsl") << kPS;
  std::ofstream(dir / "SmokeTexturedPS.hlsl") << kTexturedPS;

  HWND window = nullptr;
  if (windowed) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = SmokeProc;
    wc.lpszClassName = "VantorelSmoke";
    if (!RegisterClassExA(&wc)) return 1;
    window = CreateWindowExA(0, "VantorelSmoke", "Vantorel", WS_CAPTION | WS_SYSMENU, 0, 0, width, height, nullptr,
                             nullptr, nullptr, nullptr);
    if (!window) {
      std::fprintf(stderr, "gpu-smoke: no window: %s\n", SDL_GetError());
      return 1;
    }
    ShowWindow(window, SW_SHOWDEFAULT);
  }

  int status = 0;
  {
    // The enclosing block destroys the renderer before the folder holding its shader sources is
    // removed.
    Kivo::KivoDX11 renderer;
    // The renderer is given the address of the handle, and the variable lives outside the block,
    // so it outlasts the renderer.
    if (window) renderer.SetWindow(&window);
    else renderer.SetClientSizeWithoutWindow(int2(width, height));
    renderer.Initialize();
    // The pixel checks use the size the renderer reports, not the requested 320x240, because a
    // window's client area may differ from the size asked for.
    int2 client = renderer.GetViewport(renderer.GetBackBuffer())->size;
    std::printf("gpu-smoke: %s, back buffer %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                client.x, client.y);

    Kivo::ResourceHandle vs, ps, texturedPs, target, vb, cb, white;
    std::vector<Kivo::InputElement> layout = {{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                              {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
    renderer.CreateVertexShader(vs, (dir / "SmokeVS.hlsl").string(), layout, false, "main");
    renderer.CreatePixelShader(ps, (dir / "SmokePS.hlsl").string(), false, "main");
    renderer.CreatePixelShader(texturedPs, (dir / "SmokeTexturedPS.hlsl").string(), false, "main");
    Kivo::DX11State& s = renderer.State();
    // The input layout is checked together with the vertex shader, since the draws need both.
    bool compiled = s.m_vertexShaders[vs.index].shader && s.m_vertexShaders[vs.index].layout &&
                    s.m_pixelShaders[ps.index].shader && s.m_pixelShaders[texturedPs.index].shader;
    std::printf("  shaders compiled:      %s\n", compiled ? "yes" : "NO");
    if (!compiled) status = 1;

    // Upper-left half of the picture: clockwise on screen, red at the
    // top-left corner, green at the top-right, blue at the bottom-left.
    const Vertex triangle[] = {{-1, 1, 0.5f, 1, 0, 0, 1}, {1, 1, 0.5f, 0, 1, 0, 1}, {-1, -1, 0.5f, 0, 0, 1, 1}};
    renderer.CreateVertexBuffer(vb, Kivo::Immutable, sizeof triangle, triangle);
    renderer.CreateConstantBuffer(cb, 16);
    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    renderer.CreateTexture(white, whitePixel, int2(1, 1), Kivo::R8G8B8A8_UNORM);
    renderer.CreateRenderTarget(target, Kivo::R8G8B8A8_UNORM);

    renderer.SetViewport(Kivo::Viewport(0, 0, client, 0.0f, 1.0f));
    renderer.SetVertexShader(vs);
    renderer.SetPixelShader(texturedPs);
    renderer.SetTexture(0, white);
    renderer.SetConstantBuffer(0, cb, Kivo::VertexShader);
    renderer.SetVertexBuffer(vb, sizeof(Vertex));
    renderer.SetPrimitiveTopology(Kivo::TriangleList);
    // With back faces culled, the vertex order matters: a triangle taken for a back face would
    // leave only the clear colour and fail the red test.
    renderer.SetRasterState(Kivo::CullBack);

    renderer.ClearRenderTarget(target, float4(0.1f, 0.1f, 0.2f, 1.0f));
    renderer.SetRenderTarget(target);
    renderer.Draw(3, 0);

    // Only the pixel shader changes for the second draw; vertex buffer, constants, topology and
    // viewport stay bound from the first.
    renderer.SetPixelShader(ps);
    renderer.SetClearColor(float4(0.1f, 0.1f, 0.2f, 1.0f));
    renderer.ClearBackBuffer();
    renderer.SetRenderTarget(renderer.GetBackBuffer());
    renderer.Draw(3, 0);

    // Copies mip level 0 as four bytes per pixel with no row padding. The buffer is sized from
    // client, so the texture must have that size.
    auto read = [&](GLuint texture) {
      std::vector<uint8_t> pixels(static_cast<size_t>(client.x) * client.y * 4);
      glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
      return pixels;
    };
    // Returns a pointer into the vector, so the vector must outlive its use. At width 320, pixel
    // (1, 1) starts at byte (320 + 1) * 4 = 1284.
    auto at = [&](const std::vector<uint8_t>& p, int x, int y) { return &p[(static_cast<size_t>(y) * client.x + x) * 4]; };
    std::vector<uint8_t> rt = read(s.m_renderTargets[target.index].targetView->texture->Name());
    std::vector<uint8_t> back = read(s.m_pBackBufferView->texture->Name());
    std::printf("render target (row 0 = top):\n");
    PrintPixel("top-left", at(rt, 1, 1));
    // Near the midpoint between the red and green corners; at 320x240 both channels come out near
    // 127, which shows that colours are interpolated.
    PrintPixel("top-middle", at(rt, client.x / 2 - 2, 1));
    PrintPixel("bottom-left", at(rt, 1, client.y - 2));
    PrintPixel("bottom-right (clear)", at(rt, client.x - 2, client.y - 2));
    std::printf("back buffer (row 0 = top):\n");
    PrintPixel("top-left", at(back, 1, 1));
    PrintPixel("bottom-right (clear)", at(back, client.x - 2, client.y - 2));
    // At 320x240 the top-left red should be about 252, and the clear colour's 0.1 gives about 26.
    // An upside-down picture would put the blue corner at the top left, with red near 0, and fail.
    if (at(rt, 1, 1)[0] < 200 || at(rt, client.x - 2, client.y - 2)[0] > 60 || at(back, 1, 1)[0] < 200) status = 1;

    if (window) {
      renderer.Present();
      int w = 0, h = 0;
      // The drawable size is in pixels and is asked for separately, as it need not equal the back
      // buffer's size.
      SDL_GL_GetDrawableSize(win32sdl::GetSdlWindow(window), &w, &h);
      // GL's window rows count from the bottom: row h - 1 is the top. Mesa's
      // software path keeps the presented picture in the back buffer after
      // the swap, so it is read from there.
      std::vector<uint8_t> shown(static_cast<size_t>(w) * h * 4);
      // Framebuffer 0 is the window's own, so this tests what Present put there and not the
      // renderer's texture.
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
      // Turns a row counted from the top into GL's order: with h = 240, row 1 from the top is
      // stored row 238.
      auto windowAt = [&](int x, int yFromTop) { return &shown[(static_cast<size_t>(h - 1 - yFromTop) * w + x) * 4]; };
      std::printf("window %dx%d \"%s\" (presented):\n", w, h, SDL_GetWindowTitle(win32sdl::GetSdlWindow(window)));
      PrintPixel("top-left", windowAt(1, 1));
      PrintPixel("bottom-right (clear)", windowAt(w - 2, h - 2));
      bool topAtTop = windowAt(1, 1)[0] > 200 && windowAt(w - 2, h - 2)[0] < 60;
      std::printf("  top row at the top:    %s\n", topAtTop ? "yes" : "NO");
      if (!topAtTop) status = 1;
      // Keeps the window up for a person to look at; the default of 0 does not hold it.
      SDL_Delay(static_cast<Uint32>(std::atoi(vtool::Option(args, "--hold-ms", "0").c_str())));
    }
    // GL keeps an error flag until it is read, so asking once at the end can also catch errors
    // from earlier calls.
    GLenum error = glGetError();
    std::printf("  GL error:              0x%04X\n", error);
    if (error != GL_NO_ERROR) status = 1;
  }
  fs::remove_all(dir);
  std::printf("gpu-smoke: %s\n", status == 0 ? "ok" : "FAILED");
  return status;
}

vtool::Register r{"gpu-smoke", "gpu-smoke [--window] [--hold-ms N]   draw a triangle, read it back (and present it)",
                  GpuSmoke};

}  // namespace
