#pragma once
// Two ways to run the editor's interface without the editor's own window,
// both drawing the same InGameEditor::DrawUi():
//  - NullUiHost: an ImGui context with no back end (1280 x 800, 1/60 s
//    frames, the font atlas built on the CPU); the caller writes mouse,
//    keyboard and text input into ImGuiIO. Tests and `vtool editor-drive`
//    use it; a picture can still be taken through the OpenGL back end.
//  - OffscreenGlHost: a 1280 x 800 window with a GL 4.5 core context under
//    SDL's offscreen video driver (no display needed), drawn with ImGui's
//    SDL2 and OpenGL3 back ends and read back as a PNG.
// One host exists at a time: each owns the current ImGui context.
//
// A host frame is what an engine frame does around the editor: NewFrame,
// DrawUi, Render, then the end-of-frame sweep of dead objects in every
// space and the removal of queued spaces.
#include <memory>
#include <string>

struct ImGuiContext;
struct ImGuiIO;

namespace Editor {

constexpr int kUiWidth = 1280;
constexpr int kUiHeight = 800;

// The engine's end of a frame: dead objects swept, queued spaces removed.
void EndEngineFrame();

class OffscreenGl;

class NullUiHost {
 public:
  NullUiHost();
  ~NullUiHost();
  NullUiHost(const NullUiHost&) = delete;
  NullUiHost& operator=(const NullUiHost&) = delete;

  void Frame();
  ImGuiIO& Io();
  // Draws one more frame through the OpenGL3 back end (made on first use)
  // and writes it as a PNG; false, with the reason, when that fails.
  bool Shot(const std::string& path, std::string* error);

 private:
  ImGuiContext* m_context;
  std::unique_ptr<OffscreenGl> m_gl;
};

class OffscreenGlHost {
 public:
  OffscreenGlHost();
  ~OffscreenGlHost();
  OffscreenGlHost(const OffscreenGlHost&) = delete;
  OffscreenGlHost& operator=(const OffscreenGlHost&) = delete;

  // False when no GL 4.5 context could be made; Error() says why.
  bool Ok() const { return m_gl != nullptr; }
  const std::string& Error() const { return m_error; }
  void Frame();
  // The last frame's picture as a PNG.
  bool WritePng(const std::string& path, std::string* error);

 private:
  ImGuiContext* m_context = nullptr;
  std::unique_ptr<OffscreenGl> m_gl;
  std::string m_error;
};

}  // namespace Editor
