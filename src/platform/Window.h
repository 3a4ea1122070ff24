#pragma once
// The game's one top-level window and the procedure through which every
// operating-system event enters the engine: key and mouse state, window
// and input messages broadcast to all systems, the pause on Esc and on
// focus changes, and the immediate exit when the window is closed.
#include <cstdint>
#include <string>

#include "Core/engine/System.h"
#include "compat/win32/Win32.h"

LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class Window : public Core::ISystem {
 public:
  // Creates the window, hidden. Full screen: a borderless window covering
  // the screen; windowed: a captioned window with a width×height client
  // area centred on the screen.
  Window(const char* title, int width, int height, bool fullScreen);
  ~Window() override;

  void Initialize() override;
  // Shows the window (also used to restore it when the focus comes back).
  void PostInit() override;
  // Dispatches every pending message of the thread's queue.
  void Update(float dt) override;
  // "Action Quit" and "FullScreen true|false".
  void ReceiveMessage(Core::Message* message) override;
  std::string GetName() override { return "Window"; }
  void Shutdown() override;

  // Client-area size; the cached value when it cannot be read.
  int GetWidth();
  int GetHeight();
  bool IsActive() const { return m_bWindowActive; }
  // Why the window could not be made (null handle); empty when it was.
  const std::string& GetOpenError() const { return m_openError; }
  // Whether a window can be made here at all (a display to show it on);
  // false with the reason.
  static bool CanOpen(std::string& why);
  // The flag given at construction; the switches below don't change it.
  bool IsFullScreen() const { return m_bFullScreen; }
  HWND GetHandle() const { return m_hWnd; }
  void Minimize();
  void SwitchToFullScreen();
  void SwitchToWindowed();

 private:
  friend LRESULT WndProc(HWND, UINT, WPARAM, LPARAM);
  void OnEscape(LPARAM lParam);
  LRESULT OnActivate(HWND hWnd, WPARAM wParam, LPARAM lParam);

  struct MousePoint {
    int16_t x;
    int16_t y;
  };

  HWND m_hWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  std::string m_openError;
  MousePoint m_MousePosition{0, 0};  // of the last mouse move
  bool m_bFullScreen;
  bool m_bWindowActive = true;
  int m_nWidth;
  int m_nHeight;
  int m_nWindowedWidth;
  int m_nWindowedHeight;
  int m_nScreenWidth = 0;
  int m_nScreenHeight = 0;
};

extern Window* g_pWindow;
// The audio was paused because the window lost the focus.
extern bool g_bFocusPaused;
