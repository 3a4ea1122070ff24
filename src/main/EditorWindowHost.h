#pragma once
// The live editor without the graphics system, for work on the editor's
// window and for timing it: the editor build's systems in their order, with
// a plain screen in the graphics system's place — a renderer-layer device on
// the game window that clears it and presents every frame — and a level
// read through the factory. `vtool editor-window` and the tests run it under
// an X server.
//
// The one rule: the game's GL context (the plain screen's device) is the
// current one outside the editor's own frame; GameContextCurrent() says
// whether it still is.
#include <functional>
#include <memory>
#include <string>

#include "Base/math/Math.h"
#include "Core/engine/System.h"
#include "compat/d3d11/D3D11.h"
#include "compat/win32/Win32.h"

class Engine;

// Clears the game window to a colour and presents it, every frame.
class PlainScreen : public Core::ISystem {
 public:
  explicit PlainScreen(HWND window) : m_window(window) {}

  // Makes the device on the game window (its context becomes current).
  void PostInit() override;
  // Clear, the draw hook, present.
  void Update(float dt) override;
  std::string GetName() override { return "PlainScreen"; }

  bool Ok() const { return m_device != nullptr; }
  const std::string& Error() const { return m_error; }
  d3d11::Device* GetDevice() const { return m_device.get(); }
  d3d11::DeviceContext* GetContext() const { return m_context.get(); }
  // The back buffer the frame is drawn into (client size).
  const d3d11::TexturePtr& GetBackBuffer() const { return m_backBuffer; }
  void* NativeContext() const { return m_device ? m_device->NativeHandle() : nullptr; }
  void SetColour(const float4& colour) { m_colour = colour; }
  // Runs after the clear, before the present.
  std::function<void(PlainScreen&)> m_draw;

 private:
  HWND m_window;
  std::string m_error;
  d3d11::DevicePtr m_device;
  d3d11::ContextPtr m_context;
  d3d11::SwapChainPtr m_swapChain;
  d3d11::TexturePtr m_backBuffer;
  d3d11::RtvPtr m_target;
  float4 m_colour{0.1f, 0.1f, 0.1f, 1.0f};
};

class EditorWindowHost {
 public:
  EditorWindowHost() = default;
  // Shuts the engine down in order and deletes it (the editor last).
  ~EditorWindowHost();
  EditorWindowHost(const EditorWindowHost&) = delete;
  EditorWindowHost& operator=(const EditorWindowHost&) = delete;

  // Builds the engine (the game window windowed at 1366 x 768), starts it
  // and reads the level (none for an empty name); false with the reason.
  bool Start(const std::string& level, std::string* error);
  // One engine frame (no frame-rate wait); afterwards records whether the
  // game's context is current.
  void Frame();
  bool GameContextCurrent() const;
  // Every frame so far ended with the game's context current.
  bool GameContextAlwaysCurrent() const { return m_alwaysCurrent; }

  Engine* GetEngine() const { return m_engine; }
  PlainScreen* GetScreen() const { return m_screen; }

 private:
  Engine* m_engine = nullptr;
  PlainScreen* m_screen = nullptr;
  bool m_alwaysCurrent = true;
};
