#include "editor/EditorDevice.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cfloat>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "compat/d3d11/Gl.h"
#include "compat/win32/Win32Sdl.h"
#include "editor/InGameEditor.h"
#include "editor/UiProbe.h"

namespace Editor {

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

constexpr uint64_t kProbeIntervalMs = 100;

// What the editor window's events do: they feed ImGui, with the editor's
// ImGui context current for the call.
void OnEditorEvent(const SDL_Event& event) {
  EditorDevice& d = Device();
  if (!d.m_ui) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(d.m_ui);
  ImGui_ImplSDL2_ProcessEvent(&event);
  ImGui::SetCurrentContext(previous);
}

// Tabs and line ends inside a field would break the line format.
std::string Field(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
  return out;
}

UiProbe& RecordingProbe() {
  static UiProbe probe;
  return probe;
}

void WriteProbeFile(EditorDevice& d) {
  const uint64_t now = SDL_GetTicks64();
  if (d.m_lastProbeWrite != 0 && now - d.m_lastProbeWrite < kProbeIntervalMs) return;
  d.m_lastProbeWrite = now;
  const std::string temp = d.m_probeFile + ".part";
  std::FILE* file = std::fopen(temp.c_str(), "w");
  if (!file) return;
  bool ok = std::fprintf(file, "frame\t%d\n", d.m_probeFrame) > 0;
  for (const ProbeItem& item : RecordingProbe().Items()) {
    ok = ok && std::fprintf(file, "%s\t%s\t%s\t%s\t%.0f\t%.0f\t%.0f\t%.0f\t%d\n", Field(item.window).c_str(),
                            Field(item.kind).c_str(), Field(item.label).c_str(), Field(item.value).c_str(),
                            item.min.x, item.min.y, item.max.x, item.max.y, item.visible ? 1 : 0) > 0;
  }
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), d.m_probeFile.c_str()) != 0) std::remove(temp.c_str());
}

}  // namespace

EditorDevice& Device() {
  static EditorDevice device;
  return device;
}

// ---------------------------------------------------------------- contexts

EditorContextScope::EditorContextScope()
    : m_window(SDL_GL_GetCurrentWindow()), m_context(SDL_GL_GetCurrentContext()) {}

EditorContextScope::~EditorContextScope() {
  if (SDL_GL_GetCurrentContext() != m_context || SDL_GL_GetCurrentWindow() != m_window)
    SDL_GL_MakeCurrent(m_window, m_context);
}

bool EditorContextScope::MakeEditorCurrent() {
  EditorDevice& d = Device();
  return d.m_window && d.m_context && SDL_GL_MakeCurrent(d.m_window, d.m_context) == 0;
}

// ---------------------------------------------------------------- window

LRESULT EditorWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // Closing the editor window ends the process from the game's pump, as
      // closing the game window does. The editor's own teardown destroys
      // the window too, and that is no request to quit.
      if (!Device().m_tearingDown) PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      // The default framebuffer follows the window, and the back ends read
      // its size every frame: nothing to rebuild.
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

void InitEditorUi() {
  EditorDevice& d = Device();
  if (!d.m_window || !d.m_context || d.m_ui) return;
  EditorContextScope scope;
  if (!scope.MakeEditorCurrent()) return;
  d.m_ui = ImGui::CreateContext();
  ImGui::SetCurrentContext(d.m_ui);
  ImGuiIO& io = ImGui::GetIO();
  // ImGui keeps its window places in the working folder. Gamepad navigation
  // stays off: the SDL back end would open game controller 0 behind the
  // game's own pad layer.
  io.IniFilename = "imgui.ini";
  ImGui::StyleColorsClassic();
  ImGui_ImplSDL2_InitForOpenGL(d.m_window, d.m_context);
  ImGui_ImplOpenGL3_Init("#version 410 core");
  win32sdl::SetRawEventHandler(d.g_hEditorWnd, OnEditorEvent);
}

void CloseEditorDevice() {
  EditorDevice& d = Device();
  {
    EditorContextScope scope;
    if (d.m_ui) {
      scope.MakeEditorCurrent();
      ImGui::SetCurrentContext(d.m_ui);
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext(d.m_ui);  // writes imgui.ini
      d.m_ui = nullptr;
    }
    if (d.m_context) {
      if (SDL_GL_GetCurrentContext() == d.m_context) SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(d.m_context);
      d.m_context = nullptr;
    }
  }
  // The scope may have put the editor's context back; it is gone now.
  if (d.m_window && SDL_GL_GetCurrentWindow() == d.m_window) SDL_GL_MakeCurrent(nullptr, nullptr);
  if (d.g_hEditorWnd && d.m_window) {
    win32sdl::SetRawEventHandler(d.g_hEditorWnd, nullptr);
    d.m_tearingDown = true;
    DestroyWindow(d.g_hEditorWnd);
    d.m_tearingDown = false;
    d.g_hEditorWnd = nullptr;
  }
  d.m_window = nullptr;
  if (d.m_classRegistered) {
    UnregisterClassA(kEditorClassName, d.m_class.hInstance);
    d.m_classRegistered = false;
  }
}

// ---------------------------------------------------------------- frame

namespace {

// The back end's frame without the mouse: the window's size, and the mouse
// nowhere over it.
void FrameWithoutMouse(EditorDevice& d) {
  ImGuiIO& io = ImGui::GetIO();
  int width = 0, height = 0, drawableWidth = 0, drawableHeight = 0;
  SDL_GetWindowSize(d.m_window, &width, &height);
  if (SDL_GetWindowFlags(d.m_window) & SDL_WINDOW_MINIMIZED) width = height = 0;
  SDL_GL_GetDrawableSize(d.m_window, &drawableWidth, &drawableHeight);
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  if (width > 0 && height > 0)
    io.DisplayFramebufferScale = ImVec2(static_cast<float>(drawableWidth) / static_cast<float>(width),
                                        static_cast<float>(drawableHeight) / static_cast<float>(height));
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

Clock::time_point g_frameStart;
Clock::time_point g_uiStart;
double g_startDrawMs = 0.0;
}  // namespace

void BeginEditorFrame() {
  EditorDevice& d = Device();
  ImGui::SetCurrentContext(d.m_ui);
  g_frameStart = Clock::now();
  {
    EditorContextScope scope;
    if (scope.MakeEditorCurrent()) ImGui_ImplOpenGL3_NewFrame();
  }
  g_uiStart = Clock::now();
  g_startDrawMs = Ms(g_frameStart, g_uiStart);
  // The SDL back end takes the buttons from SDL's global state, so a drag
  // over the game window (which turns the camera) would read as held here
  // too, and while any button is held it captures the mouse for the window
  // with the keyboard focus, which may be this one: the rest of the drag
  // and the button's release would then leave the game window. ImGui sees
  // the buttons only while the mouse is over its own window, and the back
  // end's frame waits while a button is held elsewhere.
  const bool overEditor = SDL_GetMouseFocus() == d.m_window;
  if (overEditor || SDL_GetMouseState(nullptr, nullptr) == 0)
    ImGui_ImplSDL2_NewFrame();
  else
    FrameWithoutMouse(d);
  ImGuiIO& io = ImGui::GetIO();
  if (overEditor) {
    // The back end asks X for the pointer, and SDL answers from a cache
    // that only the input extension's motion refreshes (a warped pointer
    // never does); SDL's own events know where it is.
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    io.MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
  } else {
    for (bool& down : io.MouseDown) down = false;
  }
  if (UiProbe* probe = InstalledProbe()) probe->Clear();
  ImGui::NewFrame();
}

void EndEditorFrame() {
  EditorDevice& d = Device();
  ImGui::Render();
  const Clock::time_point drawStart = Clock::now();
  Clock::time_point swapStart = drawStart;
  bool drawn = false;
  {
    EditorContextScope scope;
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(d.m_window, &width, &height);
    const bool minimised = (SDL_GetWindowFlags(d.m_window) & SDL_WINDOW_MINIMIZED) != 0;
    if (!minimised && width > 0 && height > 0 && scope.MakeEditorCurrent()) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
      glDisable(GL_SCISSOR_TEST);
      const float4& c = Globals().g_EditorClearColor;
      glClearColor(c.x, c.y, c.z, c.w);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      swapStart = Clock::now();
      // Swap interval 0 was set with the context: no vertical sync.
      SDL_GL_SwapWindow(d.m_window);
      drawn = true;
    } else {
      swapStart = Clock::now();
    }
  }
  const Clock::time_point end = Clock::now();
  EditorFrameTimes& t = d.m_times;
  t.uiMs += Ms(g_uiStart, drawStart);
  t.drawMs += g_startDrawMs + Ms(drawStart, swapStart);
  t.presentMs += Ms(swapStart, end);
  ++t.frames;
  if (drawn) ++t.drawn;
  ++d.m_probeFrame;
  if (!d.m_probeFile.empty()) WriteProbeFile(d);
}

void RecordProbeTo(const std::string& path) {
  EditorDevice& d = Device();
  d.m_probeFile = path;
  d.m_lastProbeWrite = 0;
  InstallProbe(path.empty() ? nullptr : &RecordingProbe());
}

}  // namespace Editor
