/*
 * Runs frames of the editor's interface away from its own window and turns them into pictures.
 * Both hosts share CreateUiContext for setup and DrawFrame for drawing, and both close a frame
 * with EndEngineFrame. OffscreenGl holds the hidden SDL window and GL context: NullUiHost makes
 * one on its first Shot, OffscreenGlHost in its constructor. Frames, shots and destructors set the
 * host's ImGui context current first, because ImGui and its back ends work on the current one.
 */
#include "editor/UiHosts.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb/stb_image_write.h>

#include <vector>

#include "Core/engine/Engine.h"
#include "Core/types/space/Space.h"
#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"

namespace Editor {

void EndEngineFrame() {
  if (!g_pEngine) return;
  std::vector<GameSpace*>& spaces = g_pEngine->GetGameSpaces();
  for (size_t i = 0; i < spaces.size(); ++i) spaces[i]->DestroyDeadObjects();
  g_pEngine->RemoveQueuedSpaces();
}

namespace {

ImGuiContext* CreateUiContext() {
  ImGuiContext* context = ImGui::CreateContext();
  // CreateContext makes the new context current only when there was none before.
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // positions come from the code, never from a file
  io.DisplaySize = ImVec2(static_cast<float>(kUiWidth), static_cast<float>(kUiHeight));
  // A fixed step makes ImGui's timing independent of real time; the SDL back end replaces it in
  // its own frames.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui::StyleColorsClassic();
  return context;
}

void DrawFrame() {
  // Cleared before drawing, so that the probe holds the widgets of this frame alone.
  if (UiProbe* probe = InstalledProbe()) probe->Clear();
  ImGui::NewFrame();
  InGameEditor::DrawUi();
  ImGui::Render();
}

}  // namespace

// ---------------------------------------------------------------- GL

// A hidden window with a GL 4.5 core context under SDL's offscreen driver.
class OffscreenGl {
 public:
  static std::unique_ptr<OffscreenGl> Create(std::string* error) {
    // The video driver and the GL library, once up, stay up for the rest
    // of the process, as our other GL contexts do: unloading the GL driver
    // drops what it allocated, and the next host would load it again.
    static bool s_videoUp = false;
    if (!s_videoUp) {
      // The override priority beats an SDL_VIDEODRIVER set in the environment; the reset below
      // runs on failure too.
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
      const bool up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
      SDL_ResetHint(SDL_HINT_VIDEODRIVER);
      if (!up) {
        *error = SDL_GetError();
        return nullptr;
      }
      s_videoUp = true;
    }
    // SDL reads these attributes when it makes the window and context, so they come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    std::unique_ptr<OffscreenGl> gl(new OffscreenGl());
    gl->m_window = SDL_CreateWindow("Editor", 0, 0, kUiWidth, kUiHeight,
                                    SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (gl->m_window) gl->m_context = SDL_GL_CreateContext(gl->m_window);
    // A failed window leaves the context null too, so one test covers both; gl's destructor frees
    // what was made.
    if (!gl->m_context || SDL_GL_MakeCurrent(gl->m_window, gl->m_context) != 0) {
      *error = SDL_GetError();
      return nullptr;
    }
    return gl;
  }

  ~OffscreenGl() {
    // The context goes before the window it was made for.
    if (m_context) SDL_GL_DeleteContext(m_context);
    if (m_window) SDL_DestroyWindow(m_window);
  }

  SDL_Window* Window() const { return m_window; }
  SDL_GLContext Context() const { return m_context; }

  // Clears to the editor's background and draws ImGui's lists.
  void Render() {
    glViewport(0, 0, kUiWidth, kUiHeight);
    const float4& c = Globals().g_EditorClearColor;
    glClearColor(c.x, c.y, c.z, c.w);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }

  bool WritePng(const std::string& path, std::string* error) {
    std::vector<unsigned char> pixels(static_cast<size_t>(kUiWidth) * kUiHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kUiWidth, kUiHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom up.
    const int stride = kUiWidth * 4;
    // Starts at the last row and steps upwards: with a stride of 5120 bytes, the first row written
    // begins at 5120 * 799 = 4090880.
    if (!stbi_write_png(path.c_str(), kUiWidth, kUiHeight, 4,
                        pixels.data() + static_cast<size_t>(stride) * (kUiHeight - 1), -stride)) {
      *error = "cannot write " + path;
      return false;
    }
    return true;
  }

 private:
  OffscreenGl() = default;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
};

// ---------------------------------------------------------------- null host

NullUiHost::NullUiHost() : m_context(CreateUiContext()) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // This call builds the font atlas, which NewFrame needs and no back end here supplies; the
  // pixels themselves are not used.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  // Key slots of our own: the caller presses io.KeysDown[io.KeyMap[key]].
  for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

NullUiHost::~NullUiHost() {
  ImGui::SetCurrentContext(m_context);
  // The back end frees GL objects and reads ImGui's state, so it shuts down before both contexts
  // go.
  if (m_gl) ImGui_ImplOpenGL3_Shutdown();
  m_gl.reset();
  ImGui::DestroyContext(m_context);
}

ImGuiIO& NullUiHost::Io() {
  ImGui::SetCurrentContext(m_context);
  return ImGui::GetIO();
}

void NullUiHost::Frame() {
  ImGui::SetCurrentContext(m_context);
  DrawFrame();
  EndEngineFrame();
}

bool NullUiHost::Shot(const std::string& path, std::string* error) {
  ImGui::SetCurrentContext(m_context);
  if (!m_gl) {
    m_gl = OffscreenGl::Create(error);
    // m_gl stays empty after a failure, so the next Shot tries again.
    if (!m_gl) return false;
    ImGui_ImplOpenGL3_Init("#version 410 core");
  }
  SDL_GL_MakeCurrent(m_gl->Window(), m_gl->Context());
  ImGui_ImplOpenGL3_NewFrame();
  // A shot is a full frame: it takes in pending input and refills the probe.
  DrawFrame();
  m_gl->Render();
  EndEngineFrame();
  return m_gl->WritePng(path, error);
}

// ---------------------------------------------------------------- GL host

OffscreenGlHost::OffscreenGlHost() {
  m_gl = OffscreenGl::Create(&m_error);
  // m_context stays null here, which makes the destructor return early.
  if (!m_gl) return;
  m_context = CreateUiContext();
  ImGui_ImplSDL2_InitForOpenGL(m_gl->Window(), m_gl->Context());
  ImGui_ImplOpenGL3_Init("#version 410 core");
}

OffscreenGlHost::~OffscreenGlHost() {
  if (!m_context) return;
  ImGui::SetCurrentContext(m_context);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(m_context);
  m_gl.reset();
}

void OffscreenGlHost::Frame() {
  if (!m_gl) return;
  ImGui::SetCurrentContext(m_context);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  DrawFrame();
  m_gl->Render();
  EndEngineFrame();
}

bool OffscreenGlHost::WritePng(const std::string& path, std::string* error) {
  if (!m_gl) {
    *error = m_error;
    return false;
  }
  return m_gl->WritePng(path, error);
}

}  // namespace Editor
