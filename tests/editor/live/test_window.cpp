// The editor's window in this process, on a private X server: the host runs
// the editor build's systems with a plain screen in the graphics system's
// place (vtool editor-window's host), and xdotool clicks and types as a
// user would. What is checked: which GL context is current when, where the
// events of each window go, the window's size and minimised state, and a
// window that cannot be made.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/types/object/Object.h"
#include "Core/types/space/Space.h"
#include "Core/types/transform/Transform.h"
#include "LiveSupport.h"
#include "RecordingRenderer.h"
#include "VirtualScreen.h"
#include "XTools.h"
#include "compat/d3d11/Gl.h"
#include "compat/win32/Win32Sdl.h"
#include "editor/EditorDevice.h"
#include "editor/GraphicsLinks.h"
#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"
#include "graphics/DebugLineBatch.h"
#include "graphics/ViewManager.h"
#include "main/EditorWindowHost.h"
#include "main/EngineAssembly.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"

namespace {

using livetest::RunFolder;

// The colour the test texture carries (sRGB bytes, as the back buffer).
constexpr uint8_t kTextureColour[4] = {200, 40, 90, 255};

PlainScreen* g_screen = nullptr;
d3d11::TexturePtr g_made;

// Stands for a component whose start-up makes a GPU resource (as a painted
// surface does): a texture the size of the game window's back buffer.
class TextureMaker : public Core::GameComponent {
 public:
  void Initialize() override {
    if (!g_screen || !g_screen->GetDevice()) return;
    const d3d11::Texture2DDesc& back = g_screen->GetBackBuffer()->Desc();
    d3d11::Texture2DDesc desc;
    desc.width = back.width;
    desc.height = back.height;
    desc.format = back.format;
    desc.bindFlags = d3d11::BIND_SHADER_RESOURCE;
    std::vector<uint8_t> pixels(static_cast<size_t>(desc.width) * desc.height * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = kTextureColour[i % 4];
    g_screen->GetDevice()->CreateTexture2D(desc, pixels.data(), desc.width * 4, &g_made);
  }
};

void RegisterTextureMaker(Engine& engine) {
  static bool registered = false;
  if (!registered) {
    REGISTER_TYPE_NAMED(TextureMaker, "TextureMaker", false);
    registered = true;
  }
  static Core::ComponentCreatorType<TextureMaker> creator(static_cast<int>(EComponent::Flicker));
  engine.RegisterComponentType(&creator, GET_TYPE(TextureMaker));
}

// Cameras and lines of the test's own, where the graphics system would
// keep them.
struct Scene {
  gputest::RecordingRenderer renderer;
  ViewManager views;
  DebugLineBatch lines{1000};
};
Scene* g_scene = nullptr;

void LinkScene(Scene* scene) {
  g_scene = scene;
  Editor::Graphics() = Editor::GraphicsLinks();
  if (!scene) return;
  scene->views.SetupViewports(int2(1366, 768));
  scene->views.UpdateCameras(scene->renderer, &scene->lines, 1.0471976f, false);
  Editor::Graphics().ActiveCamera = [] { return g_scene->views.GetActiveCamera(); };
  Editor::Graphics().ViewportSize = [] { return g_scene->views.GetCurrentViewport().size; };
  Editor::Graphics().DebugLines = [] { return &g_scene->lines; };
}

std::string Slurp(TestSupport::CaptureFd& capture) { return capture.Stop(); }

class LiveEditorTest : public testing::Test {
 protected:
  void SetUp() override {
    if (m_screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    setenv("DISPLAY", m_screen.Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_run.Path());
    m_x = std::make_unique<xtest::XConnection>(m_screen.Display());
    Editor::InGameEditor::ResetForTests();
    Editor::InstallProbe(&m_probe);
    m_host = std::make_unique<EditorWindowHost>();
    std::string error;
    ASSERT_TRUE(m_host->Start("EditorDemo", &error)) << error;
    g_screen = m_host->GetScreen();
    ASSERT_TRUE(Editor::Device().Ready()) << Editor::Device().m_error;
    Frames(3);
    m_editorWindow = m_x->FindWindow("Kivo Editor");
    m_gameWindow = m_x->FindWindow("Vantorel");
    ASSERT_NE(m_editorWindow, 0u);
    ASSERT_NE(m_gameWindow, 0u);
  }

  void TearDown() override {
    m_host.reset();
    g_screen = nullptr;
    g_made.reset();
    LinkScene(nullptr);
    Editor::InstallProbe(nullptr);
    Editor::InGameEditor::ResetForTests();
    m_cwd.reset();
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) m_host->Frame();
  }
  bool FramesUntil(int most, const std::function<bool()>& test) {
    for (int i = 0; i < most; ++i) {
      if (test()) return true;
      m_host->Frame();
    }
    return test();
  }

  // A click at the centre of what the editor drew under that label.
  void Click(const std::string& window, const std::string& label) {
    const Editor::ProbeItem* item = nullptr;
    FramesUntil(30, [&] { return (item = m_probe.Find(window, label)) != nullptr; });
    ASSERT_NE(item, nullptr) << window << " / " << label << "\n" << m_probe.Describe(window);
    ClickEditorAt(item->Centre().x, item->Centre().y);
  }
  void ClickMenu(const std::string& menu, const std::string& entry) {
    Click("##MainMenuBar", menu);
    const Editor::ProbeItem* item = nullptr;
    FramesUntil(30, [&] { return (item = m_probe.FindInMenus(entry)) != nullptr; });
    ASSERT_NE(item, nullptr) << entry;
    ClickEditorAt(item->Centre().x, item->Centre().y);
  }
  void ClickEditorAt(float x, float y) {
    MoveTo(m_editorWindow, x, y);
    ASSERT_EQ(xtest::Xdo(m_screen.Display(), "click 1"), 0);
    Frames(3);
  }
  void MoveTo(unsigned long window, float x, float y) {
    ASSERT_EQ(xtest::Xdo(m_screen.Display(), xtest::MoveCommand(*m_x, window, x, y)), 0);
    Frames(2);
  }

  // The game window's pixel at (x, y) of its client area, as the X server
  // shows it (a part the editor window does not cover).
  uint32_t GamePixel(int x, int y) {
    xtest::Image image;
    if (!m_x->Read(m_gameWindow, &image)) return 0xFFFFFFFFu;
    return image.At(x, y);
  }

  bool AnyKeyDown() {
    for (int key = 0; key < 256; ++key)
      if (Input::InputHandler::IsKeyHeld(key) || Input::InputHandler::IsKeyTriggered(key)) return true;
    return false;
  }

  TestSupport::VirtualScreen m_screen{"1920x1080x24"};
  RunFolder m_run;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<xtest::XConnection> m_x;
  Editor::UiProbe m_probe;
  std::unique_ptr<EditorWindowHost> m_host;
  unsigned long m_editorWindow = 0;
  unsigned long m_gameWindow = 0;
};

// The game window (1366 x 768) is centred on the 1920 x 1080 screen at
// (277, 156); the editor window covers (100, 100)-(1380, 900) above it. The
// game's client pixel (1250, 400) is at screen (1527, 556), outside it.
constexpr int kUncoveredX = 1250;
constexpr int kUncoveredY = 400;

TEST_F(LiveEditorTest, EveryEditorFrameLeavesTheGameContextCurrentAndItsPicture) {
  g_screen->SetColour(float4(0.0f, 1.0f, 0.0f, 1.0f));
  Frames(20);
  Editor::InGameEditor::SetEditorOn(true);
  Frames(20);
  EXPECT_TRUE(m_host->GameContextAlwaysCurrent());
  EXPECT_EQ(Editor::Device().m_times.drawn, Editor::Device().m_times.frames);
  EXPECT_EQ(GamePixel(kUncoveredX, kUncoveredY), 0x00FF00u);
  // The editor's own picture: its background below the menu bar.
  xtest::Image editor;
  ASSERT_TRUE(m_x->Read(m_editorWindow, &editor));
  EXPECT_EQ(editor.width, 1280);
  EXPECT_EQ(editor.height, 800);
  EXPECT_EQ(editor.At(640, 790), 0x3A95A1u);
  xtest::WritePng(editor, xtest::ArtifactDir() + "/window-editor-on.png");
}

TEST_F(LiveEditorTest, ATextureMadeByAnEditorActionBelongsToTheGameContext) {
  RegisterTextureMaker(*m_host->GetEngine());
  g_screen->SetColour(float4(0.0f, 0.0f, 1.0f, 1.0f));
  // The game draws the texture as soon as there is one.
  g_screen->m_draw = [](PlainScreen& screen) {
    if (g_made) screen.GetContext()->CopyResource(screen.GetBackBuffer(), g_made);
  };
  ClickMenu("Editor", "Editor ON");
  ASSERT_TRUE(Editor::InGameEditor::IsEditorOn());
  ASSERT_NE(Editor::SelectedObject(), nullptr);
  Click("Inspector", " Add Component ");
  Click(" Add Component ", "Components");
  Click("##Combo_00", "Flicker");
  Click(" Add Component ", " Add ");
  ASSERT_TRUE(FramesUntil(30, [] { return g_made != nullptr; })) << m_probe.Describe(" Add Component ");
  Frames(5);
  EXPECT_TRUE(m_host->GameContextAlwaysCurrent());
  const uint32_t expected = (kTextureColour[0] << 16) | (kTextureColour[1] << 8) | kTextureColour[2];
  EXPECT_EQ(GamePixel(kUncoveredX, kUncoveredY), expected);
  xtest::Image screen;
  if (m_x->Read(0, &screen)) xtest::WritePng(screen, xtest::ArtifactDir() + "/window-texture.png");
}

TEST_F(LiveEditorTest, KeysTypedIntoTheEditorNeverReachTheGame) {
  ClickMenu("Editor", "Editor ON");
  ClickMenu("File", "Save As..");
  Click("Level Name", "##SaveAsName");
  // A click focuses the window under a window manager; here there is none.
  xtest::Xdo(m_screen.Display(), "windowfocus --sync " + std::to_string(m_editorWindow));
  Frames(3);
  bool gameSawAKey = false;
  ASSERT_EQ(xtest::Xdo(m_screen.Display(), "type --delay 30 WASD"), 0);
  for (int i = 0; i < 30; ++i) {
    m_host->Frame();
    gameSawAKey = gameSawAKey || AnyKeyDown();
  }
  const Editor::ProbeItem* field = m_probe.Find("Level Name", "##SaveAsName");
  ASSERT_NE(field, nullptr) << m_probe.Describe("Level Name");
  EXPECT_EQ(field->value, "WASD");
  EXPECT_FALSE(gameSawAKey);
}

TEST_F(LiveEditorTest, TheMouseOverTheGameWindowTurnsTheCameraAndNeverReachesImGui) {
  Scene scene;
  LinkScene(&scene);
  const Camera before = *scene.views.GetActiveCamera();
  auto turned = [&] {
    const Camera& now = *scene.views.GetActiveCamera();
    return now.GetRow(2).x != before.GetRow(2).x || now.GetRow(2).y != before.GetRow(2).y;
  };
  struct Drag {
    bool imguiSawAButton = false;
    bool gameHeldTheButton = false;
    bool gameSawTheRelease = false;
  };
  auto drag = [&] {
    Drag seen;
    MoveTo(m_gameWindow, kUncoveredX, kUncoveredY);
    xtest::Xdo(m_screen.Display(), "mousedown 1");
    for (int step = 1; step <= 5; ++step) {
      xtest::Xdo(m_screen.Display(), xtest::MoveCommand(*m_x, m_gameWindow, kUncoveredX + 10.0f * step,
                                                        kUncoveredY + 4.0f * step));
      for (int i = 0; i < 2; ++i) {
        m_host->Frame();
        ImGui::SetCurrentContext(Editor::Device().m_ui);
        seen.imguiSawAButton = seen.imguiSawAButton || ImGui::IsAnyMouseDown();
        seen.gameHeldTheButton = seen.gameHeldTheButton || Input::InputHandler::IsMouseLeftHeld();
      }
    }
    xtest::Xdo(m_screen.Display(), "mouseup 1");
    Frames(3);
    seen.gameSawTheRelease = !Input::InputHandler::IsMouseLeftHeld();
    return seen;
  };
  // Off: the drag reaches the game's input, and moves nothing.
  Drag off = drag();
  EXPECT_FALSE(off.imguiSawAButton);
  EXPECT_TRUE(off.gameHeldTheButton);
  EXPECT_TRUE(off.gameSawTheRelease);
  EXPECT_FALSE(turned());
  // On: it turns the camera; ImGui never sees a button down.
  Editor::InGameEditor::SetEditorOn(true);
  Frames(2);
  Drag on = drag();
  EXPECT_FALSE(on.imguiSawAButton);
  EXPECT_TRUE(on.gameHeldTheButton);
  EXPECT_TRUE(on.gameSawTheRelease);
  EXPECT_TRUE(turned());
}

TEST_F(LiveEditorTest, TheMenuSwitchStopsPhysicsWhileOn) {
  GameSpace* space = m_host->GetEngine()->GetGameSpace("EditorDemo");
  ASSERT_NE(space, nullptr);
  auto ballY = [&] {
    Core::GameObject* ball = space->FindObjectByName("Ball");
    return ball->GetComponent<Core::Transform>(EComponent::Transform)->GetTranslation()->y;
  };
  ClickMenu("Editor", "Editor ON");
  ASSERT_TRUE(Platform::IsEditorOn());
  const float on = ballY();
  Frames(30);
  EXPECT_EQ(ballY(), on);
  ClickMenu("Editor", "Editor OFF");
  ASSERT_FALSE(Platform::IsEditorOn());
  Frames(30);
  EXPECT_LT(ballY(), on);
}

TEST_F(LiveEditorTest, ResizedTheInterfaceFollowsMinimisedNothingIsDrawn) {
  SDL_Window* window = Editor::Device().m_window;
  SDL_SetWindowSize(window, 1000, 700);
  ASSERT_TRUE(FramesUntil(30, [] {
    ImGui::SetCurrentContext(Editor::Device().m_ui);
    return ImGui::GetIO().DisplaySize.x == 1000.0f && ImGui::GetIO().DisplaySize.y == 700.0f;
  }));
  xtest::Image picture;
  ASSERT_TRUE(m_x->Read(m_editorWindow, &picture));
  EXPECT_EQ(picture.width, 1000);
  EXPECT_EQ(picture.At(500, 690), 0x3A95A1u);

  // Minimised, as a window manager does it: unmapped.
  m_x->Unmap(m_editorWindow);
  ASSERT_TRUE(FramesUntil(60, [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0; }));
  const int drawn = Editor::Device().m_times.drawn;
  Frames(20);
  EXPECT_EQ(Editor::Device().m_times.drawn, drawn);
  {
    Editor::EditorContextScope scope;
    ASSERT_TRUE(scope.MakeEditorCurrent());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_TRUE(m_host->GameContextAlwaysCurrent());
  // Shown again, it draws again.
  ShowWindow(Editor::Device().g_hEditorWnd, SW_SHOWDEFAULT);
  EXPECT_TRUE(FramesUntil(60, [&] { return Editor::Device().m_times.drawn > drawn; }));
}

// Without an X server: SDL's dummy video driver has windows but no GL.
TEST(LiveEditorUnavailable, AWindowWithoutGlIsReportedOnceAndTheGameRunsOn) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RunFolder run;
  TestSupport::ScopedCwd cwd(run.Path());
  RegisterAllTypes();
  Editor::InGameEditor::ResetForTests();
  Engine* engine = new Engine();
  AssemblyOptions options;
  options.gameMode = false;
  options.audioOptional = true;
  options.fullScreen = false;
  // The game's own device needs GL as much as the editor's; only the
  // editor's is under test here.
  options.graphics = AssemblyOptions::Graphics::None;
  AddGameSystems(*engine, options);
  TestSupport::CaptureFd err(2);
  StartGameEngine(*engine);
  const std::string reports = Slurp(err);
  size_t count = 0;
  for (size_t at = reports.find("Kivo Editor unavailable: "); at != std::string::npos;
       at = reports.find("Kivo Editor unavailable: ", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << reports;
  EXPECT_FALSE(Editor::Device().Ready());
  engine->LoadLevel("EditorDemo");
  GameSpace* space = engine->GetGameSpace("EditorDemo");
  ASSERT_NE(space, nullptr);
  auto ballY = [&] {
    return space->FindObjectByName("Ball")->GetComponent<Core::Transform>(EComponent::Transform)->GetTranslation()->y;
  };
  const float start = ballY();
  for (int i = 0; i < 30; ++i) engine->Update();
  EXPECT_FALSE(Editor::InGameEditor::IsEditorOn());
  EXPECT_LT(ballY(), start);
  engine->Shutdown();
  delete engine;
  Editor::InGameEditor::ResetForTests();
}

}  // namespace
