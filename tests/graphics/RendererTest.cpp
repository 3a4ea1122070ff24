// Device half of the back end: blend, depth, cull and scissor states,
// targets, clears, viewports, text queue and resize, checked on pixels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "GpuFixture.h"
#include "TestSupport.h"
#include "VirtualScreen.h"
#include "compat/win32/Win32.h"

using namespace gputest;
using Kivo::ResourceHandle;

namespace {

// Gives each test a renderer with the colour shaders set, culling off and a viewport over the
// whole target. The target is created but not bound: tests bind it themselves, because some states
// are taken up only at a bind.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shader paths below are relative, so the working directory must be switched before the
    // first shader is created.
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_dir.Path());
    TestSupport::WriteFile(m_dir.Path() / "shaders/ColourVS.hlsl", kColourVS);
    TestSupport::WriteFile(m_dir.Path() / "shaders/ColourPS.hlsl", kColourPS);
    r = MakeRenderer();
    std::vector<Kivo::InputElement> layout = {{"POSITION", Kivo::R32G32B32_FLOAT, false},
                                              {"COLOR", Kivo::R32G32B32A32_FLOAT, false}};
    r->CreateVertexShader(vs, "shaders/ColourVS.hlsl", layout, false, "main");
    r->CreatePixelShader(ps, "shaders/ColourPS.hlsl", false, "main");
    r->CreateRenderTarget(target, Kivo::R8G8B8A8_UNORM);
    r->SetVertexShader(vs);
    r->SetPixelShader(ps);
    r->SetPrimitiveTopology(Kivo::TriangleList);
    r->SetRasterState(Kivo::CullNone);
    r->SetViewport(Kivo::Viewport(0, 0, int2(kSide, kSide), 0.0f, 1.0f));
    // Stops the test if set-up raised a GL error, so that the error checks in the tests speak only
    // of their own calls.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Draws triangles from the given vertices.
  void DrawTriangles(const std::vector<Vertex>& vertices) {
    // The buffer lives for a single draw. After the release no usable vertex buffer is left for
    // the next draw, so each call makes and binds its own.
    ResourceHandle vb;
    r->CreateVertexBuffer(vb, Kivo::Immutable, static_cast<uint32_t>(vertices.size() * sizeof(Vertex)), vertices.data());
    r->SetVertexBuffer(vb, sizeof(Vertex));
    r->Draw(static_cast<uint32_t>(vertices.size()), 0);
    r->ReleaseResource(vb);
  }

  // A triangle covering the whole target at depth z.
  void FullScreen(float z, float cr, float cg, float cb, float ca) {
    // The long edge runs along x + y = 2 and passes through the corner (1, 1), so one triangle
    // covers the square. With no inner diagonal, each pixel is drawn once, which the blend tests
    // need.
    DrawTriangles({{-1, -1, z, cr, cg, cb, ca}, {-1, 3, z, cr, cg, cb, ca}, {3, -1, z, cr, cg, cb, ca}});
  }

  // Reads the whole texture back for one pixel. A test that needs many pixels does better to read
  // once, as the text test does.
  Rgba TargetPixel(int x, int y) { return PixelAt(ReadRgba8(TextureName(*r, target), kSide, kSide), kSide, x, y); }

  // Members are destroyed in reverse order: the renderer goes first, then the working-directory
  // guard, and the directory itself last. Keep this order when adding members.
  TestSupport::TempDir m_dir;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<Kivo::KivoDX11> r;
  ResourceHandle vs, ps, target;
};

TEST_F(RendererTest, EachBlendModeOverAKnownClear) {
  struct Case {
    Kivo::BlendMode mode;
    // Alpha gives red 1 * 0.5 + 0.2 * 0.5 = 0.6, or 153. AdditiveAlpha gives 1 * 0.5 + 0.2 = 0.7,
    // or 179. Additive gives 1 + 0.2, which clamps to 255. None stores the drawn colour itself,
    // alpha 0.5 included.
    Rgba expected;
  };
  // Clear (0.2, 0.4, 0.6, 1.0); draw (1, 0, 0, 0.5).
  const Case cases[] = {
      {Kivo::None, {255, 0, 0, 128}},
      {Kivo::Alpha, {153, 51, 77, 255}},
      {Kivo::AdditiveAlpha, {179, 102, 153, 255}},
      {Kivo::Additive, {255, 102, 153, 255}},
  };
  for (const Case& c : cases) {
    r->ClearRenderTarget(target, float4(0.2f, 0.4f, 0.6f, 1.0f));
    r->SetRenderTarget(target);
    r->SetBlendMode(c.mode);
    FullScreen(0.5f, 1, 0, 0, 0.5f);
    Rgba got = TargetPixel(10, 10);
    // One step of tolerance, since values such as 0.5 * 255 = 127.5 lie between two bytes and may
    // round either way.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1) << "mode " << c.mode << " channel " << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, DepthStatesTestAndWriteAsTheFlagsAskAtTheNextBind) {
  ResourceHandle depth;
  r->CreateDepthBuffer(depth, target, nullptr);
  r->SetDepthBuffer(depth);
  GLuint depthTex = TextureName(*r, depth);
  r->ClearDepthBuffer(depth);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The table below relies on a cleared depth of 1.0, so the test stops here if the clear did not
  // give it.
  ASSERT_NEAR(ReadDepth(depthTex, kSide, kSide)[0], 1.0f, 1e-6);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Case {
    bool test, write;
    Rgba expected;     // colour after a near red then a far green draw
    float depthAfter;  // depth value at the pixel
  };
  // With both flags on, red at 0.3 passes against 1.0 and is stored, and green at 0.6 then fails.
  // In the other rows the depth stays 1.0, so green, drawn last, wins. The third row holds the
  // rule that turning the test off also turns writing off.
  const Case cases[] = {
      {true, true, {255, 0, 0, 255}, 0.3f},
      {true, false, {0, 255, 0, 255}, 1.0f},  // tested against 1.0, never written
      {false, true, {0, 255, 0, 255}, 1.0f},
      {false, false, {0, 255, 0, 255}, 1.0f},
  };
  for (const Case& c : cases) {
    r->ClearRenderTarget(target, float4(0, 0, 0, 1));
    r->ClearDepthBuffer(depth);
    // Both flags must be set before SetRenderTarget, which is the bind that applies them.
    r->SetDepthTest(c.test);
    r->SetDepthWrite(c.write);
    r->SetRenderTarget(target);
    FullScreen(0.3f, 1, 0, 0, 1);
    FullScreen(0.6f, 0, 1, 0, 1);
    EXPECT_EQ(TargetPixel(20, 20), c.expected) << c.test << c.write;
    EXPECT_NEAR(ReadDepth(depthTex, kSide, kSide)[20 * kSide + 20], c.depthAfter, 1e-4) << c.test << c.write;
  }

  // Flags changed after the bind act only at the next bind.
  r->ClearRenderTarget(target, float4(0, 0, 0, 1));
  r->ClearDepthBuffer(depth);
  // Binds with both flags off and then turns them on. The two draws must still run untested, so
  // green wins and the depth keeps its cleared value.
  r->SetDepthTest(false);
  r->SetDepthWrite(false);
  r->SetRenderTarget(target);
  r->SetDepthTest(true);
  r->SetDepthWrite(true);
  FullScreen(0.3f, 1, 0, 0, 1);
  FullScreen(0.6f, 0, 1, 0, 1);
  EXPECT_EQ(TargetPixel(20, 20), (Rgba{0, 255, 0, 255}));
  EXPECT_NEAR(ReadDepth(depthTex, kSide, kSide)[20 * kSide + 20], 1.0f, 1e-4);
  // Nothing but the bind is repeated. The depth is still 1.0 from the clear above, so red at 0.3
  // passes and is written and green at 0.6 is now rejected.
  r->SetRenderTarget(target);
  FullScreen(0.3f, 1, 0, 0, 1);
  FullScreen(0.6f, 0, 1, 0, 1);
  EXPECT_EQ(TargetPixel(20, 20), (Rgba{255, 0, 0, 255}));
}

TEST_F(RendererTest, CullingFollowsScreenWindingAndScissorOnlyInItsState) {
  // Top-left, top-right, bottom-left: clockwise on screen (Direct3D front).
  const std::vector<Vertex> clockwise = {{-1, 1, 0.5f, 1, 1, 1, 1}, {1, 1, 0.5f, 1, 1, 1, 1}, {-1, -1, 0.5f, 1, 1, 1, 1}};
  // Swapping the last two vertices reverses the winding but covers the same half of the target, so
  // pixel (5, 5) lies inside both triangles.
  const std::vector<Vertex> mirrored = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    Kivo::RasterState state;
    bool keepsClockwise, keepsMirrored;
  };
  const Case cases[] = {{Kivo::CullBack, true, false}, {Kivo::CullFront, false, true}, {Kivo::CullNone, true, true}};
  for (const Case& c : cases) {
    r->SetRasterState(c.state);
    for (int mirror = 0; mirror < 2; ++mirror) {
      r->ClearRenderTarget(target, float4(0, 0, 0, 1));
      r->SetRenderTarget(target);
      DrawTriangles(mirror ? mirrored : clockwise);
      // The clear is black and the triangles are white, so the red channel alone tells whether the
      // triangle survived culling.
      bool kept = TargetPixel(5, 5)[0] == 255;
      EXPECT_EQ(kept, mirror ? c.keepsMirrored : c.keepsClockwise) << "state " << c.state << " mirror " << mirror;
    }
  }

  Kivo::ScissorRect rect{0, 0, 32, 32};
  r->SetScissorRects(1, &rect);
  // The null call must leave the rectangle set just before in force, otherwise the Scissor pass
  // below would not clip pixel (50, 50).
  r->SetScissorRects(1, nullptr);  // ignored
  // The same rectangle is set for both passes. Under CullNone it has no effect and both pixels
  // turn white; under Scissor (50, 50) lies outside 32 x 32 and stays black.
  for (Kivo::RasterState state : {Kivo::CullNone, Kivo::Scissor}) {
    r->SetRasterState(state);
    r->ClearRenderTarget(target, float4(0, 0, 0, 1));
    r->SetRenderTarget(target);
    FullScreen(0.5f, 1, 1, 1, 1);
    EXPECT_EQ(TargetPixel(10, 10)[0], 255);
    EXPECT_EQ(TargetPixel(50, 50)[0], state == Kivo::Scissor ? 0 : 255);
  }
  // Clears ignore the scissor rectangle.
  r->ClearRenderTarget(target, float4(0, 0, 1, 1));
  EXPECT_EQ(TargetPixel(50, 50), (Rgba{0, 0, 255, 255}));
}

// Operations that use the device for their own work (clearing a depth
// buffer, drawing queued text; presenting below) leave the state the frame set:
// after each, a draw still clips to the scissor rectangle, blends and
// writes where it did before.
TEST_F(RendererTest, InternalOperationsLeaveTheFramesStateAsItWas) {
  ResourceHandle depth;
  r->CreateDepthBuffer(depth, target, nullptr);
  // Text needs a loaded font, and an invalid handle is what asks LoadFont to add one.
  r->LoadFont(ResourceHandle::Invalid(), "Arial");
  struct Case {
    const char* name;
    std::function<void()> operation;
  };
  const Case cases[] = {
      {"clear depth", [&] { r->ClearDepthBuffer(depth); }},
      {"text", [&] {
         r->QueueText("state", 16, 10, 10);
         r->DrawQueuedText();
       }},
  };
  // The left 32 columns: the checked pixel (10, 40) lies inside and (50, 40) outside.
  Kivo::ScissorRect left{0, 0, 32, 64};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r->SetScissorRects(1, &left);
    r->SetRasterState(Kivo::Scissor);
    r->SetBlendMode(Kivo::Additive);
    r->ClearRenderTarget(target, float4(0, 0, 0.5f, 1));
    r->SetRenderTarget(target);
    // Runs between setting the state and drawing. The clear after it wipes whatever the operation
    // drew, and no state is set again before the draw, so the two pixels show only whether the
    // state survived.
    c.operation();
    r->ClearRenderTarget(target, float4(0, 0, 0.5f, 1));
    FullScreen(0.5f, 1, 0, 0, 1);
    // Blue is 0.5 * 255, rounded to 128, and stays because red is added to it. With blending lost
    // it would be 0; with the scissor lost the pixel at (50, 40) would turn red too.
    EXPECT_EQ(TargetPixel(10, 40), (Rgba{255, 0, 128, 255}));  // inside the scissor, added to the clear
    EXPECT_EQ(TargetPixel(50, 40), (Rgba{0, 0, 128, 255}));    // outside: untouched
    r->SetBlendMode(Kivo::None);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, DrawWithoutTargetChangesNothingAndRaisesNoError) {
  r->ClearRenderTarget(target, float4(0, 0, 1, 1));
  // An invalid handle unbinds the target. The red draw must not land on the target used before,
  // which keeps its blue clear.
  r->SetRenderTarget(ResourceHandle::Invalid());
  FullScreen(0.5f, 1, 0, 0, 1);
  EXPECT_EQ(TargetPixel(10, 10), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, MoreThanEightTargetsBindTheFirstEight) {
  // The fixture's target takes slot 0, so TargetPixel can read the result.
  ResourceHandle targets[9];
  targets[0] = target;
  for (int i = 1; i < 9; ++i) r->CreateRenderTarget(targets[i], Kivo::R8G8B8A8_UNORM);
  r->ClearRenderTarget(target, float4(0, 0, 0, 1));
  // Direct3D 11 has eight target slots. The ninth handle must be dropped without the whole call
  // being refused, which the green pixel shows.
  r->SetRenderTargets(9, targets);
  FullScreen(0.5f, 0, 1, 0, 1);
  EXPECT_EQ(TargetPixel(10, 10), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // A count of zero keeps the earlier binding, so the red draw still reaches the target.
  r->SetRenderTargets(0, targets);  // nothing
  FullScreen(0.5f, 1, 0, 0, 1);
  EXPECT_EQ(TargetPixel(10, 10), (Rgba{255, 0, 0, 255}));
}

TEST_F(RendererTest, TopOfTheBackBufferIsRowZero) {
  r->ClearBackBuffer();
  r->SetRenderTarget(r->GetBackBuffer());
  // A band over the top quarter of the picture (NDC y from 1 to 0.5).
  DrawTriangles({{-1, 1, 0.5f, 1, 0, 0, 1}, {3, 1, 0.5f, 1, 0, 0, 1}, {-1, 0.5f, 0.5f, 1, 0, 0, 1},
                 {3, 1, 0.5f, 1, 0, 0, 1}, {3, 0.5f, 0.5f, 1, 0, 0, 1}, {-1, 0.5f, 0.5f, 1, 0, 0, 1}});
  // Row 0 of the data read back must be the top of the picture: the band fills the first quarter
  // of the rows, so the first is red and the last is not. A flipped image would swap the two
  // results.
  auto pixels = ReadRgba8(TextureName(*r, r->GetBackBuffer()), kSide, kSide);
  EXPECT_EQ(PixelAt(pixels, kSide, 5, 0)[0], 255);
  EXPECT_EQ(PixelAt(pixels, kSide, 5, kSide - 1)[0], 0);
}

TEST_F(RendererTest, ViewportMatrixMapsDeviceCornersToPixels) {
  r->SetViewport(Kivo::Viewport(100, 50, int2(200, 100), 0.0f, 1.0f));
  const matrix4& m = r->GetViewport(ResourceHandle::Invalid())->matrix;
  // Half the size scales and the centre shifts: x * 100 + 200 and y * -50 + 100. Y is negated
  // because device y points up and pixel rows run down. The corner (-1, 1) thus lands on (100,
  // 50), the viewport's origin.
  const float expected[4][4] = {{100, 0, 0, 200}, {0, -50, 0, 100}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], expected[i][j]);
  float4 topLeft = m * float4(-1, 1, 0, 1), bottomRight = m * float4(1, -1, 0, 1);
  EXPECT_FLOAT_EQ(topLeft.x, 100);
  EXPECT_FLOAT_EQ(topLeft.y, 50);
  EXPECT_FLOAT_EQ(bottomRight.x, 300);
  EXPECT_FLOAT_EQ(bottomRight.y, 150);
  // An invalid handle returns the viewport set last; the back buffer and a render target each
  // return their own. A shader handle has none and gives null.
  EXPECT_EQ(r->GetViewport(r->GetBackBuffer())->size.x, kSide);
  EXPECT_EQ(r->GetViewport(target)->size.y, kSide);
  EXPECT_EQ(r->GetViewport(vs), nullptr);
}

TEST_F(RendererTest, ResizeReadsPackedSizes) {
  // The height is read from the upper 16 bits of the first argument. 1366 fits in the lower 16, so
  // the height comes out as 0 and the back buffer must keep its size.
  r->Resize(1366, 768);  // as the graphics system sends it: nothing happens
  EXPECT_EQ(r->State().m_pSwapChain->Window(), nullptr);
  {
    // The inner scope drops this reference before the real resize, as DXGI requires of references
    // to the back buffer.
    d3d11::TexturePtr buffer;
    r->State().m_pSwapChain->GetBuffer(&buffer);
    EXPECT_EQ(buffer->Desc().width, static_cast<uint32_t>(kSide));
  }
  r->Resize(720u << 16, 1280u);
  d3d11::TexturePtr buffer;
  r->State().m_pSwapChain->GetBuffer(&buffer);
  EXPECT_EQ(buffer->Desc().width, 1280u);
  EXPECT_EQ(buffer->Desc().height, 720u);
  // The view must have been made again for the new buffer; otherwise drawing would go on into the
  // old one.
  EXPECT_EQ(r->State().m_pBackBufferView->texture, buffer);
}

TEST_F(RendererTest, TextQueueDrawsWithTheFirstFontAndEmpties) {
  // A handle that is already valid makes LoadFont do nothing, so the font list stays empty.
  ResourceHandle valid(Kivo::Texture, 0);
  r->LoadFont(valid, "Arial");
  EXPECT_TRUE(r->State().m_fonts.empty());
  r->LoadFont(ResourceHandle::Invalid(), "Arial");
  // The same family loaded twice gives two entries, as fonts are not shared by name.
  r->LoadFont(ResourceHandle::Invalid(), "Arial");
  ASSERT_EQ(r->State().m_fonts.size(), 2u);
  ASSERT_TRUE(r->State().m_fonts[0].wrapper);

  uint64_t before = r->State().m_pContext->DrawCalls();
  // An empty queue must not cost a draw call.
  r->DrawQueuedText();
  EXPECT_EQ(r->State().m_pContext->DrawCalls(), before);

  r->QueueText("Hi", 16, 10, 20);
  ASSERT_EQ(r->State().m_textQueue.size(), 1u);
  // QueueText takes no colour, so this is the default it stores. The text is held as wide
  // characters.
  EXPECT_EQ(r->State().m_textQueue[0].colour, 0xFF0099FFu);
  EXPECT_EQ(r->State().m_textQueue[0].text, L"Hi");

  r->ClearRenderTarget(target, float4(0, 0, 0, 1));
  r->SetRenderTarget(target);
  r->QueueTextColored("HHHH", 24, 32, 32, 0xFF00FF00u);
  r->DrawQueuedText();
  EXPECT_TRUE(r->State().m_textQueue.empty());
  // Two entries were waiting, "Hi" from above and "HHHH", and each takes one draw call.
  EXPECT_EQ(r->State().m_pContext->DrawCalls(), before + 2);
  auto pixels = ReadRgba8(TextureName(*r, target), kSide, kSide);
  int green = 0;
  // Adds one for each pixel whose green byte is above 128. The target was cleared to black, so
  // these pixels come from the text.
  for (int i = 0; i < kSide * kSide; ++i) green += pixels[i * 4 + 1] > 128;
  EXPECT_GT(green, 10);
  // The state is restored: the colour shader draws again.
  FullScreen(0.5f, 1, 0, 0, 1);
  EXPECT_EQ(TargetPixel(1, 1), (Rgba{255, 0, 0, 255}));
}

// EXPECT_EXIT runs the block in a child process, so the exit does not end the test program, and
// matches the message against the child's stderr. The brackets are escaped because the pattern is
// a regular expression.
TEST(RendererStartTest, MissingSwapChainEndsTheProgramNamingEPointer) {
  // A back buffer of no size cannot be made: the program ends, reporting why.
  EXPECT_EXIT(
      {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        Kivo::KivoDX11 r;
        r.SetClientSizeWithoutWindow(int2(0, 0));
        r.Initialize();
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "swap chain creation failed: E_POINTER \\(0x80004003\\)");
}

// The destructor must cope with a device that was never made and with text still in the queue.
TEST(RendererStartTest, NeverInitialisedRendererDestroysQuietly) {
  auto r = std::make_unique<Kivo::KivoDX11>();
  r->QueueText("ignored", 10, 0, 0);
  r.reset();
  SUCCEED();
}

// Presenting into a window lifts the scissor test for its copy to the
// window and puts it back: the next frame's scissored draws still clip.
// Needs a display: the test runs itself again under a private Xvfb server.
LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(PresentStateTest, PresentKeepsTheScissorTheFrameSet) {
  // The variable marks the child run. Without it the test would start itself again without end.
  if (!std::getenv("VANTOREL_IN_XVFB")) {
    TestSupport::VirtualScreen screen("640x480x24");
    if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
    // The parent's process id is written into the path because /proc/self/exe, opened by a shell,
    // would name the shell and not this test program.
    const std::string command = "DISPLAY=" + screen.Display() + " VANTOREL_IN_XVFB=1 LIBGL_ALWAYS_SOFTWARE=1 /proc/" +
                                std::to_string(getpid()) + "/exe --gtest_filter=PresentStateTest.*";
    int status = -1;
    const std::string text = TestSupport::RunCommand(command, &status);
    EXPECT_EQ(status, 0) << text;
    // A status of 0 is not enough: a run that skipped the test or matched none also exits with 0,
    // but does not report one test passed.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    return;
  }
  TestSupport::TempDir dir;
  TestSupport::ScopedCwd cwd(dir.Path());
  TestSupport::WriteFile(dir.Path() / "ColourVS.hlsl", kColourVS);
  TestSupport::WriteFile(dir.Path() / "ColourPS.hlsl", kColourPS);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = "VantorelPresentState";
  ASSERT_TRUE(RegisterClassExA(&wc));
  HWND window = CreateWindowExA(0, "VantorelPresentState", "Vantorel", WS_CAPTION | WS_SYSMENU, 0, 0, kSide, kSide,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(window);
  {
    // The renderer is given the address of the window variable, so the block ends its life before
    // that variable goes out of scope.
    Kivo::KivoDX11 r;
    r.SetWindow(&window);
    r.Initialize();
    ResourceHandle vs, ps, target, vb;
    r.CreateVertexShader(vs, "ColourVS.hlsl",
                         {{"POSITION", Kivo::R32G32B32_FLOAT, false}, {"COLOR", Kivo::R32G32B32A32_FLOAT, false}}, false,
                         "main");
    r.CreatePixelShader(ps, "ColourPS.hlsl", false, "main");
    r.CreateRenderTarget(target, Kivo::R8G8B8A8_UNORM);
    // The size passed to CreateWindowExA includes the caption and border, so the drawing area can
    // be smaller than kSide. The size is therefore asked for, and the scissor and the checked
    // pixels follow from it.
    int2 size = r.GetViewport(target)->size;
    r.SetVertexShader(vs);
    r.SetPixelShader(ps);
    r.SetPrimitiveTopology(Kivo::TriangleList);
    r.SetViewport(Kivo::Viewport(0, 0, size, 0.0f, 1.0f));
    Kivo::ScissorRect left{0, 0, size.x / 2, size.y};
    r.SetScissorRects(1, &left);
    r.SetRasterState(Kivo::Scissor);
    // Presents after the scissor is set, and neither the rectangle nor the raster state is set
    // again below. The draw therefore clips only if Present put the scissor test back.
    r.Present();
    r.ClearRenderTarget(target, float4(0, 0, 0, 1));
    r.SetRenderTarget(target);
    const Vertex v[] = {{-1, -1, 0.5f, 1, 0, 0, 1}, {-1, 3, 0.5f, 1, 0, 0, 1}, {3, -1, 0.5f, 1, 0, 0, 1}};
    r.CreateVertexBuffer(vb, Kivo::Immutable, sizeof v, v);
    r.SetVertexBuffer(vb, sizeof(Vertex));
    r.Draw(3, 0);
    auto pixels = ReadRgba8(TextureName(r, target), size.x, size.y);
    EXPECT_EQ(PixelAt(pixels, size.x, 2, size.y / 2), (Rgba{255, 0, 0, 255}));
    // Three columns from the right edge, outside the left half: it stays black only while the
    // scissor still clips.
    EXPECT_EQ(PixelAt(pixels, size.x, size.x - 3, size.y / 2), (Rgba{0, 0, 0, 255}));
  }
}

}  // namespace
