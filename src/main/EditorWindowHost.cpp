/*
 * Runs the editor on a bare screen that is only cleared and presented. Start assembles the
 * systems, which makes the screen, and then post-initialises them, which gives the screen its
 * device. Frame steps the engine and then checks that the screen's GL context is still current.
 * Start must come before Frame, which uses the engine pointer unchecked.
 */
#include "main/EditorWindowHost.h"

#include <SDL2/SDL.h>

#include <stdexcept>

#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "compat/win32/Win32Sdl.h"
#include "editor/InGameEditor.h"
#include "main/EngineAssembly.h"

// ---------------------------------------------------------------- screen

void PlainScreen::PostInit() {
  SDL_Window* window = win32sdl::GetSdlWindow(m_window);
  if (!window) {
    m_error = "no game window";
    return;
  }
  d3d11::DevicePtr device;
  d3d11::ContextPtr context;
  if (d3d11::CreateDevice(window, &device, &context, &m_error) != d3d11::S_OK) return;
  RECT client{};
  GetClientRect(m_window, &client);
  // An empty client area of 0 x 0 becomes 1 x 1, so no zero-sized buffer is requested.
  const uint32_t width = static_cast<uint32_t>(client.right > 0 ? client.right : 1);
  const uint32_t height = static_cast<uint32_t>(client.bottom > 0 ? client.bottom : 1);
  if (device->CreateSwapChain(width, height, &m_swapChain) != d3d11::S_OK ||
      m_swapChain->GetBuffer(&m_backBuffer) != d3d11::S_OK ||
      device->CreateRenderTargetView(m_backBuffer, d3d11::Format::Unknown, &m_target) != d3d11::S_OK) {
    m_error = "the back buffer could not be made: " + device->LastError();
    m_swapChain.reset();
    m_backBuffer.reset();
    return;
  }
  // Kept only once the swap chain, back buffer and target all exist: Ok() and Update() test
  // m_device alone.
  m_device = device;
  m_context = context;
}

void PlainScreen::Update(float) {
  if (!m_device) return;
  const float colour[4] = {m_colour.x, m_colour.y, m_colour.z, m_colour.w};
  m_context->ClearRenderTargetView(m_target, colour);
  if (m_draw) m_draw(*this);
  m_swapChain->Present(0, 0);
}

// ---------------------------------------------------------------- host

namespace {

// makeScreen is a plain function pointer and carries no state, so MakeScreen hands the screen back
// to Start through this.
PlainScreen* g_madeScreen = nullptr;

Core::ISystem* MakeScreen(HWND window) {
  g_madeScreen = new PlainScreen(window);
  return g_madeScreen;
}

}  // namespace

EditorWindowHost::~EditorWindowHost() {
  if (!m_engine) return;
  m_engine->Shutdown();
  delete m_engine;
}

bool EditorWindowHost::Start(const std::string& level, std::string* error) {
  RegisterAllTypes();
  m_engine = new Engine();
  AssemblyOptions options;
  options.gameMode = false;
  options.audioOptional = true;
  options.fullScreen = false;
  options.graphics = AssemblyOptions::Graphics::None;
  options.makeScreen = MakeScreen;
  g_madeScreen = nullptr;
  AddGameSystems(*m_engine, options);
  m_screen = g_madeScreen;
  try {
    StartGameEngine(*m_engine);
  } catch (const std::invalid_argument& e) {
    *error = e.what();
    return false;
  }
  if (!m_screen || !m_screen->Ok()) {
    *error = "no game device: " + (m_screen ? m_screen->Error() : std::string("no game window"));
    return false;
  }
  if (!level.empty()) {
    // With the name emptied first, the comparison below can match only if LoadLevel set the name.
    m_engine->SetCurrentLevelName("");
    m_engine->LoadLevel(level);
    if (m_engine->GetCurrentLevelName() != level) {
      *error = "the level " + level + " could not be read";
      return false;
    }
    Editor::SelectFirst();
  }
  return true;
}

void EditorWindowHost::Frame() {
  m_engine->Update();
  // One bad frame clears the flag for good; later good frames don't restore it.
  if (!GameContextCurrent()) m_alwaysCurrent = false;
}

bool EditorWindowHost::GameContextCurrent() const {
  // Without the NativeContext test, a missing device and no current context would compare equal as
  // two nulls.
  return m_screen && m_screen->NativeContext() && SDL_GL_GetCurrentContext() == m_screen->NativeContext();
}
