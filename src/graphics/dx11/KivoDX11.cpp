// Device start-up, fixed state tables, target binding, clears, draws,
// presentation, resize, teardown and text.
#include "graphics/dx11/KivoDX11.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "Base/util/debug/ReportSink.h"
#include "compat/win32/Win32Sdl.h"
#include "graphics/dx11/DX11State.h"

namespace Kivo {

using namespace d3d11;

// Ends the process, so callers go on without a null check after their failure branch. An empty
// detail also drops the ": " before it.
void FailPointer(const char* what, const std::string& detail) {
  ReportError("Vantorel: %s failed: E_POINTER (0x80004003)%s%s\n", what, detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

// Only the state block exists after this. Initialize must run before any method that reaches the
// context or the swap chain; those that merely store a value, such as SetDepthTest, can come
// earlier.
KivoDX11::KivoDX11() : m_state(new DX11State) {}

// Leaves full-screen mode while the swap chain still exists, because a DXGI swap chain must not be
// released in full screen.
KivoDX11::~KivoDX11() {
  if (m_state->m_bInitialized && m_state->m_pSwapChain) m_state->m_pSwapChain->SetFullscreenState(false);
}

void KivoDX11::SetClientSizeWithoutWindow(const int2& size) { m_state->m_headlessSize = size; }

// Without a window the stored headless size stands in, 64x64 unless SetClientSizeWithoutWindow
// changed it, so Initialize can size a back buffer either way.
int2 KivoDX11::ClientSize() const {
  if (!m_hWnd) return m_state->m_headlessSize;
  RECT rect{0, 0, 0, 0};
  GetClientRect(m_hWnd, &rect);
  return int2(rect.right - rect.left, rect.bottom - rect.top);
}

// Builds all four rasterizer states anew, since the fill mode is part of each state object and
// cannot be changed afterwards. It ends with cull-back bound, whatever was bound before.
static void BuildRasterStates(DX11State& s) {
  RasterizerDesc common;
  common.fillMode = s.m_bWireframe ? FillMode::Wireframe : FillMode::Solid;
  common.frontCounterClockwise = false;
  common.depthBias = 0;
  common.depthBiasClamp = 1.0f;
  common.slopeScaledDepthBias = 1.0f;
  // With depth clipping off, Direct3D clamps depths outside the viewport's range instead of
  // cutting the triangles there.
  common.depthClipEnable = false;
  common.multisampleEnable = false;
  common.antialiasedLineEnable = false;
  s.m_pContext->RSSetState(nullptr);
  // Created in the order none with scissor, none, front, back.
  const struct {
    int slot;
    CullMode cull;
    bool scissor;
  } kStates[] = {{3, CullMode::None, true}, {0, CullMode::None, false}, {2, CullMode::Front, false}, {1, CullMode::Back, false}};
  for (const auto& k : kStates) {
    RasterizerDesc d = common;
    d.cullMode = k.cull;
    d.scissorEnable = k.scissor;
    s.m_pDevice->CreateRasterizerState(d, &s.m_rasterStates[k.slot]);
  }
  s.m_pContext->RSSetState(s.m_rasterStates[1]);
}

// Fills eight samplers and binds them to pixel-shader slots 0 to 7: the slot is the filter's
// index, plus 4 for wrapping. Slot 6, for example, takes filter 6 % 4 = 2, linear throughout, with
// wrap addressing.
static void BuildSamplers(DX11State& s) {
  static const uint32_t kAnisotropy[] = {1, 2, 4, 8, 16};
  // The level is an index and not a factor: level 3 means 8x, and a level outside 0 to 4 falls
  // back to 1x.
  uint32_t anisotropy = s.m_nAnisotropy >= 0 && s.m_nAnisotropy <= 4 ? kAnisotropy[s.m_nAnisotropy] : 1;
  const Filter kFilters[] = {Filter::MinMagMipPoint, Filter::MinMagLinearMipPoint, Filter::MinMagMipLinear,
                             Filter::Anisotropic};
  for (int i = 0; i < 8; ++i) {
    SamplerDesc d;
    d.filter = kFilters[i % 4];
    AddressMode mode = i < 4 ? AddressMode::Clamp : AddressMode::Wrap;
    d.addressU = d.addressV = d.addressW = mode;
    d.mipLODBias = 0.0f;
    d.maxAnisotropy = anisotropy;
    d.comparisonFunc = Comparison::Always;
    d.minLOD = 0.0f;
    // The largest finite float, so the sampler cuts off no mip level.
    d.maxLOD = 3.402823466e38f;
    s.m_pDevice->CreateSamplerState(d, &s.m_samplers[i]);
  }
  s.m_pContext->PSSetSamplers(0, 8, s.m_samplers);
}

// Builds everything the other methods rely on, in order of dependence: device and context, swap
// chain, back-buffer view, then the fixed state tables and the font factory. A failed device, swap
// chain or back-buffer view ends the program. A null window handle means running headless.
void KivoDX11::Initialize() {
  DX11State& s = *m_state;
  SDL_Window* window = nullptr;
  if (m_hWnd) {
    window = win32sdl::GetSdlWindow(m_hWnd);
    if (!window) FailPointer("device creation", "the window has no SDL window behind it");
  }
  std::string error;
  s.m_pContext.reset();
  s.m_pDevice.reset();
  if (CreateDevice(window, &s.m_pDevice, &s.m_pContext, &error) != S_OK) FailPointer("device creation", error);

  int2 client = ClientSize();
  if (s.m_pDevice->CreateSwapChain(static_cast<uint32_t>(client.x), static_cast<uint32_t>(client.y),
                                   &s.m_pSwapChain) != S_OK)
    FailPointer("swap chain creation", "back buffer of " + std::to_string(client.x) + "x" + std::to_string(client.y));
  // SDL's desktop full-screen flag contains this bit too, so both kinds of full screen are
  // recognised.
  if (window) s.m_bFullScreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;

  // Back buffer.
  s.m_backBufferViewport = Viewport(0, 0, client, 0.0f, 1.0f);
  TexturePtr buffer;
  s.m_pSwapChain->GetBuffer(&buffer);
  if (s.m_pDevice->CreateRenderTargetView(buffer, Format::R8G8B8A8_UNORM, &s.m_pBackBufferView) != S_OK)
    FailPointer("back-buffer view creation", "");
  s.m_pContext->OMSetRenderTargets(1, &s.m_pBackBufferView, nullptr);

  // Depth-stencil states: stencil off; the stencil operations are inert.
  DepthStencilDesc common;
  common.stencilEnable = false;
  common.frontFace = {StencilOp::Keep, StencilOp::Incr, StencilOp::Keep, Comparison::Always};
  common.backFace = {StencilOp::Keep, StencilOp::Decr, StencilOp::Keep, Comparison::Always};
  // The slot says where a state lands in m_depthStates, independent of the order here.
  // BindDepthState picks by the same numbers, so the two must change together.
  const struct {
    int slot;
    bool enable, write;
    Comparison func;
  } kDepth[] = {{2, true, true, Comparison::Less}, {0, true, false, Comparison::Less},
                {3, false, false, Comparison::Never}, {1, false, true, Comparison::Never}};
  for (const auto& k : kDepth) {
    DepthStencilDesc d = common;
    d.depthEnable = k.enable;
    d.depthWriteAll = k.write;
    d.depthFunc = k.func;
    s.m_pDevice->CreateDepthStencilState(d, &s.m_depthStates[k.slot]);
  }
  // Slot 3 matches the depth flags, which both start out false.
  s.m_pContext->OMSetDepthStencilState(s.m_depthStates[3], 1);

  BuildRasterStates(s);
  BuildSamplers(s);

  BlendDesc blend;
  blend.alphaToCoverageEnable = false;
  blend.independentBlendEnable = true;
  // Entry m serves blend mode m + 1. For source 0.8 with alpha 0.25 over 0.4, mode 1 gives 0.2 +
  // 0.3 = 0.5, mode 2 gives 0.2 + 0.4 = 0.6, and mode 3 gives 1.2, which an 8-bit normalised
  // target stores as 1.
  const Blend kSrc[] = {Blend::SrcAlpha, Blend::SrcAlpha, Blend::One};
  const Blend kDest[] = {Blend::InvSrcAlpha, Blend::One, Blend::One};
  for (int m = 0; m < 3; ++m) {
    BlendDesc d = blend;
    // Blending is on for target 0 alone; this needs independentBlendEnable, without which Direct3D
    // applies entry 0 to all targets.
    for (int i = 0; i < 8; ++i)
      d.renderTarget[i] = {i == 0, kSrc[m], kDest[m], BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0xF};
    s.m_pDevice->CreateBlendState(d, &s.m_blendStates[m]);
  }
  s.m_pContext->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);

  s.m_bInitialized = true;
  s.m_pSwapChain->SetFullscreenState(s.m_bFullScreen);
  // Repeated after the full-screen call, so that start-up ends with the back buffer bound and no
  // depth view, whatever the switch did to the bindings.
  s.m_pContext->OMSetRenderTargets(1, &s.m_pBackBufferView, nullptr);

  s.m_pFontFactory.reset();
  // The result is not checked: if the factory stays null, LoadFont stores an empty record and
  // DrawQueuedText draws nothing.
  CreateFontFactory(0x110F, &s.m_pFontFactory);
}

void KivoDX11::ClearBackBuffer() {
  const float colour[4] = {m_clearColor.x, m_clearColor.y, m_clearColor.z, m_clearColor.w};
  m_state->m_pContext->ClearRenderTargetView(m_state->m_pBackBufferView, colour);
}

// Interval 1 waits for the next vertical blank, 0 shows the frame at once.
void KivoDX11::Present() { m_state->m_pSwapChain->Present(m_state->m_bVSync ? 1 : 0, 0); }

void KivoDX11::Draw(uint32_t vertexCount, uint32_t startVertex) { m_state->m_pContext->Draw(vertexCount, startVertex); }

// baseVertex is added to each index after it is read: index 5 with baseVertex 100 fetches vertex
// 105.
void KivoDX11::DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) {
  m_state->m_pContext->DrawIndexed(indexCount, startIndex, baseVertex);
}

void KivoDX11::DrawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                             uint32_t startInstance) {
  m_state->m_pContext->DrawInstanced(vertexCountPerInstance, instanceCount, startVertex, startInstance);
}

void KivoDX11::DrawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                                    int32_t baseVertex, uint32_t startInstance) {
  m_state->m_pContext->DrawIndexedInstanced(indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance);
}

// Keeps a copy for GetViewport and recomputes its matrix, so a matrix in the argument is ignored.
// Sizes must not be negative, as the cast through uint32_t would wrap them to huge values.
void KivoDX11::SetViewport(const Viewport& viewport) {
  m_viewport = viewport;
  m_viewport.matrix = ViewportMatrix(viewport);
  ViewportDesc d;
  d.topLeftX = static_cast<float>(viewport.x);
  d.topLeftY = static_cast<float>(viewport.y);
  d.width = static_cast<float>(static_cast<uint32_t>(viewport.size.x));
  d.height = static_cast<float>(static_cast<uint32_t>(viewport.size.y));
  d.minDepth = viewport.minDepth;
  d.maxDepth = viewport.maxDepth;
  m_state->m_pContext->RSSetViewports(1, &d);
}

// An invalid handle means the viewport set last, and an unknown one gives null. The pointer leads
// into stored state: a change made through it reaches the context only by way of SetViewport.
Viewport* KivoDX11::GetViewport(const ResourceHandle& handle) {
  if (!handle.IsValid()) return &m_viewport;
  if (handle.type == BackBuffer) return &m_state->m_backBufferViewport;
  if (RenderTargetRecord* r = FindRecord(m_state->m_renderTargets, handle, RenderTarget)) return &r->viewport;
  return nullptr;
}

void KivoDX11::SetPrimitiveTopology(PrimitiveTopology topology) {
  // The enum values are passed on unchanged; one outside 1 to 5 leaves the bound topology as it
  // is.
  if (topology >= 1 && topology <= 5) m_state->m_pContext->IASetPrimitiveTopology(static_cast<Topology>(topology));
}

void KivoDX11::SetBlendMode(BlendMode mode) {
  DX11State& s = *m_state;
  // Skips the redundant bind, which is right only while nothing else changes the blend state
  // behind m_nBlendMode; DrawQueuedText therefore asks for the state to be restored.
  if (mode == s.m_nBlendMode) return;
  s.m_nBlendMode = mode;
  if (mode == None) {
    s.m_pContext->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  } else if (mode >= 1 && mode <= 3) {
    // None of the three blend states uses the constant factor, so these ones do not affect the
    // result.
    const float factor[4] = {1, 1, 1, 1};
    s.m_pContext->OMSetBlendState(s.m_blendStates[mode - 1], factor, 0xFFFFFFFFu);
  } else {
    // Direct3D binds the default (no blending) for a null state.
    s.m_pContext->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  }
}

void KivoDX11::SetWireframe(bool wireframe) {
  // The frame sets this every frame; the states are rebuilt only when the
  // fill mode changes.
  const int32_t fill = wireframe ? 1 : 0;
  if (fill == m_state->m_bWireframe && m_state->m_rasterStates[0]) return;
  m_state->m_bWireframe = fill;
  // The rebuild binds cull-back, so a state chosen earlier through SetRasterState has to be set
  // again.
  BuildRasterStates(*m_state);
}

void KivoDX11::SetRasterState(RasterState state) {
  // Translates the enum's order to the slots of BuildRasterStates, where back and front are the
  // other way round: CullFront, 1, goes to slot 2.
  static const int kSlot[] = {0, 2, 1, 3};  // CullNone, CullFront, CullBack, Scissor
  if (state >= 0 && state <= 3) m_state->m_pContext->RSSetState(m_state->m_rasterStates[kSlot[state]]);
}

void KivoDX11::SetAnisotropy(int32_t level) {
  if (level == m_state->m_nAnisotropy) return;
  m_state->m_nAnisotropy = level;
  // Sampler states cannot be altered once made, so a new level replaces and rebinds all eight.
  BuildSamplers(*m_state);
}

// The depth setters only record what is wanted. It takes effect at the next SetRenderTarget with a
// valid handle or SetRenderTargets with targets, so they must be called before it.
void KivoDX11::SetDepthTest(bool enabled) { m_state->m_bDepthTest = enabled; }
void KivoDX11::SetDepthWrite(bool enabled) { m_state->m_bDepthWrite = enabled; }

void KivoDX11::SetDepthBuffer(const ResourceHandle& handle) {
  // An unknown handle keeps the previous depth view.
  if (DepthBufferRecord* r = FindRecord(m_state->m_depthBuffers, handle, DepthBuffer))
    m_state->m_pCurrentDepthView = r->depthView;
}

// The depth state and view the stored flags ask for.
static DsvPtr BindDepthState(DX11State& s) {
  int slot = s.m_bDepthTest ? (s.m_bDepthWrite ? 2 : 0) : (s.m_bDepthWrite ? 1 : 3);
  s.m_pContext->OMSetDepthStencilState(s.m_depthStates[slot], 1);
  // With neither test nor write no depth view is bound, so the target need not match the depth
  // buffer's size.
  return slot == 3 ? nullptr : s.m_pCurrentDepthView;
}

void KivoDX11::SetRenderTarget(const ResourceHandle& handle) {
  DX11State& s = *m_state;
  // An invalid handle unbinds the targets and the depth view but leaves the depth state alone.
  if (!handle.IsValid()) {
    s.m_pContext->OMSetRenderTargets(0, nullptr, nullptr);
    return;
  }
  DsvPtr depth = BindDepthState(s);
  RtvPtr view;
  if (handle.type == BackBuffer) view = s.m_pBackBufferView;
  else if (RenderTargetRecord* r = FindRecord(s.m_renderTargets, handle, RenderTarget)) view = r->targetView;
  s.m_pContext->OMSetRenderTargets(1, &view, depth);
}

void KivoDX11::SetRenderTargets(uint32_t count, const ResourceHandle* handles) {
  DX11State& s = *m_state;
  // Unlike an invalid handle in SetRenderTarget, an empty list changes nothing.
  if (count == 0 || !handles) return;
  count = std::min<uint32_t>(count, kMaxRenderTargets);  // the layer binds at most eight
  DsvPtr depth = BindDepthState(s);
  // Views start out null, so a handle that names no render-target record leaves a gap and the
  // later targets keep their slots. The back buffer is not looked up here.
  RtvPtr views[kMaxRenderTargets];
  for (uint32_t i = 0; i < count; ++i)
    if (RenderTargetRecord* r = FindRecord(s.m_renderTargets, handles[i], RenderTarget)) views[i] = r->targetView;
  s.m_pContext->OMSetRenderTargets(count, views, depth);
}

// Works on the record's own view, so the target need not be bound. A back-buffer handle finds no
// record; ClearBackBuffer serves that one.
void KivoDX11::ClearRenderTarget(const ResourceHandle& target, const float4& colour) {
  if (RenderTargetRecord* r = FindRecord(m_state->m_renderTargets, target, RenderTarget)) {
    const float c[4] = {colour.x, colour.y, colour.z, colour.w};
    m_state->m_pContext->ClearRenderTargetView(r->targetView, c);
  }
}

void KivoDX11::ClearRenderTargets(uint32_t count, const ResourceHandle* handles, const float4& colour) {
  for (uint32_t i = 0; handles && i < count; ++i) ClearRenderTarget(handles[i], colour);
}

// 1.0 is the farthest depth, so with the Less comparison the first surface nearer than that
// passes.
void KivoDX11::ClearDepthBuffer(const ResourceHandle& handle) {
  if (DepthBufferRecord* r = FindRecord(m_state->m_depthBuffers, handle, DepthBuffer))
    m_state->m_pContext->ClearDepthStencilView(r->depthView, CLEAR_DEPTH | CLEAR_STENCIL, 1.0f, 0);
}

// The rectangles clip only while the Scissor raster state is bound, as the other three have the
// scissor test off.
void KivoDX11::SetScissorRects(uint32_t count, const ScissorRect* rects) {
  if (count == 0 || !rects) return;  // a missing array is ignored
  std::vector<Rect> list(count);
  for (uint32_t i = 0; i < count; ++i) list[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
  m_state->m_pContext->RSSetScissorRects(count, list.data());
}

void KivoDX11::Resize(uint32_t first, uint32_t second) {
  DX11State& s = *m_state;
  // The width is the low half of second and the height the high half of first. Passing 0x02D00500
  // for both gives 0x0500 = 1280 by 0x02D0 = 720.
  uint32_t width = second & 0xFFFFu;
  uint32_t height = first >> 16;
  // A zero side, as from a minimised window, keeps the existing buffers.
  if (width == 0 || height == 0) return;
  // DXGI refuses to resize while references to the back buffer remain, so it is unbound and its
  // view dropped first.
  s.m_pContext->OMSetRenderTargets(0, nullptr, nullptr);
  s.m_pBackBufferView.reset();
  if (s.m_pSwapChain->ResizeBuffers(width, height) != S_OK) FailPointer("swap chain resize", "");
  s.m_backBufferViewport = Viewport(0, 0, ClientSize(), 0.0f, 1.0f);
  TexturePtr buffer;
  s.m_pSwapChain->GetBuffer(&buffer);
  if (s.m_pDevice->CreateRenderTargetView(buffer, Format::R8G8B8A8_UNORM, &s.m_pBackBufferView) != S_OK)
    FailPointer("back-buffer view creation", "");
  s.m_pContext->OMSetRenderTargets(1, &s.m_pBackBufferView, nullptr);
}

void* KivoDX11::GetDevice() { return m_state->m_pDevice ? m_state->m_pDevice->NativeHandle() : nullptr; }
const std::string& KivoDX11::GetInfoText() { return m_state->m_infoText; }
void KivoDX11::Reserved(uint32_t, uint32_t) {}

// ------------------------------------------------------------------- text

void KivoDX11::LoadFont(const ResourceHandle& handle, const std::string& family) {
  DX11State& s = *m_state;
  // A valid handle counts as already loaded. Otherwise a record is appended even if no wrapper was
  // made, and since drawing uses only m_fonts[0], the first call decides the font.
  if (handle.IsValid()) return;
  std::wstring wide(family.begin(), family.end());
  FontRecord record;
  if (s.m_pFontFactory && s.m_pDevice) s.m_pFontFactory->CreateFontWrapper(*s.m_pDevice, wide, &record.wrapper);
  s.m_fonts.push_back(record);
}

void KivoDX11::QueueText(std::string text, float size, float x, float y) {
  QueueTextColored(std::move(text), size, x, y, 0xFF0099FFu);
}

void KivoDX11::QueueTextColored(std::string text, float size, float x, float y, uint32_t colour) {
  std::wstring wide;
  wide.reserve(text.size());
  // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
  // character 233. Each byte is one character, so multi-byte UTF-8 is not combined.
  for (char c : text) wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  m_state->m_textQueue.push_back({std::move(wide), size, x, y, colour});
}

void KivoDX11::DrawQueuedText() {
  DX11State& s = *m_state;
  // Draws into whatever target is bound now, with x and y as the centre of each string. Restoring
  // the state afterwards keeps the bindings in step with the cached blend mode.
  if (!s.m_fonts.empty() && s.m_fonts[0].wrapper)
    for (const TextRecord& t : s.m_textQueue)
      s.m_fonts[0].wrapper->DrawString(*s.m_pContext, t.text, t.size, t.x, t.y, t.colour,
                                       TEXT_CENTER | TEXT_VCENTER | TEXT_RESTORESTATE);
  // Emptied even when no font could draw it, so the queue does not grow from frame to frame.
  s.m_textQueue.clear();
}

}  // namespace Kivo
