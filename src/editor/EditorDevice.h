#pragma once
// The editor's own window, "Kivo Editor", and what draws into it: a
// captioned window made through the game's Win32 layer (so that its close
// box, size and quit messages take the game's paths), a GL 4.5 core context
// of its own on that window, never shared with the game's, and ImGui with
// its SDL2 and OpenGL3 back ends. The SDL events addressed to this window go
// to ImGui and to nothing else of the game; the game window's never reach
// ImGui.
//
// The one rule: engine code, editor actions included, runs with the game's
// GL context current. The renderer layer keeps framebuffers, a vertex array
// and a program pipeline that exist only in that context, and actions such
// as Add Component or Open Level create textures and buffers through it.
// The editor's context is current only inside an EditorContextScope (the
// back end's frame start, the clear, the draw and the swap, and the set-up
// and teardown), which puts back whatever was current on every way out.
#include <SDL2/SDL.h>

#include <cstdint>
#include <string>

#include "compat/win32/Win32.h"

struct ImGuiContext;

namespace Editor {

constexpr const char* kEditorClassName = "ImGui Example";
constexpr const char* kEditorTitle = "Kivo Editor";
// Outer place and size, as Win32 takes them (equal to the client area where
// no window manager draws a frame).
constexpr int kEditorX = 100;
constexpr int kEditorY = 100;
constexpr int kEditorWidth = 1280;
constexpr int kEditorHeight = 800;
// A caption, a close box and a minimise box; no thick frame, so the user
// cannot resize it.
constexpr DWORD kEditorStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000

// Time spent in the editor's part of the frames since its window opened.
struct EditorFrameTimes {
  double uiMs = 0.0;       // the ImGui frame and the interface (game context)
  double drawMs = 0.0;     // back end frame start, clear and draw lists, with their switches
  double presentMs = 0.0;  // the swap and the switch back
  int frames = 0;
  // Frames whose lists reached the window (a minimised window gets none).
  int drawn = 0;
};

// The process-wide state of the editor's window.
struct EditorDevice {
  // The game window's handle until the editor window exists, then its own.
  HWND g_hEditorWnd = nullptr;
  WNDCLASSEXA m_class{};
  bool m_classRegistered = false;
  SDL_Window* m_window = nullptr;
  SDL_GLContext m_context = nullptr;
  ImGuiContext* m_ui = nullptr;
  // Why the window or its context could not be made.
  std::string m_error;
  // Set while the editor destroys its own window (no request to quit).
  bool m_tearingDown = false;
  EditorFrameTimes m_times;
  // Where the probe's list goes after each frame (empty: nowhere).
  std::string m_probeFile;
  uint64_t m_lastProbeWrite = 0;
  int m_probeFrame = 0;

  // The window, its context and ImGui are up.
  bool Ready() const { return m_ui != nullptr; }
};

EditorDevice& Device();

// Saves the current GL window and context, and puts them back when it ends.
class EditorContextScope {
 public:
  EditorContextScope();
  ~EditorContextScope();
  EditorContextScope(const EditorContextScope&) = delete;
  EditorContextScope& operator=(const EditorContextScope&) = delete;

  // Makes the editor's context current on its window; false when it fails.
  bool MakeEditorCurrent();

 private:
  SDL_Window* m_window;
  SDL_GLContext m_context;
};

// The editor window's procedure: WM_DESTROY asks the process to quit (the
// game's pump then ends it), WM_SIZE needs no work, Alt does not open the
// system menu, everything else takes the default path.
LRESULT EditorWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Sets up ImGui over the editor window: its context, the working folder's
// "imgui.ini", the classic colours, the SDL2 and OpenGL3 back ends, and the
// raw event handler that feeds it the window's events.
void InitEditorUi();
// Ends ImGui and its back ends, deletes the editor's context and destroys
// the window; no GL context of the editor's is current afterwards.
void CloseEditorDevice();

// The two halves of the editor's frame around the interface: the back ends'
// frame start and ImGui::NewFrame; then ImGui::Render, the clear, the draw
// and the swap. The game's context is current between and after them.
void BeginEditorFrame();
void EndEditorFrame();

// From now on, writes what the editor drew to path after each frame (at
// most ten times a second; see UiProbe.h): "frame N" on the first line,
// then one item a line, its fields separated by tabs:
//   window, kind, label, value, min x, min y, max x, max y, visible (0/1)
// in editor-window pixels. Written whole through a temporary and a rename.
void RecordProbeTo(const std::string& path);

}  // namespace Editor
