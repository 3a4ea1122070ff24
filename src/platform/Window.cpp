/*
 * Opens the game's window and turns what the system reports about it into engine messages and
 * input state. Update drains the message queue once per call; each message lands in WndProc, which
 * finds its object through g_pWindow, stores keys and mouse buttons in InputHandler and broadcasts
 * the rest through g_pEngine. Text commands come back the other way through ReceiveMessage, which
 * quits or changes the window mode. Losing focus and pressing Esc both pause by sending UI and
 * action texts and by pausing the audio directly.
 */
#include "platform/Window.h"

#include <cstdlib>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "platform/GameLinks.h"
#include "compat/win32/Win32Sdl.h"
#include "platform/InputHandler.h"

Window* g_pWindow = nullptr;
// Set once a focus loss has paused the audio and cleared when regaining focus resumes it. It stays
// set when the player returns to a game that is still paused.
bool g_bFocusPaused = false;

namespace {

// Kept at file scope because it serves as class name and title on creation, and the destructor
// needs the same name to unregister the class.
std::string g_className;
constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;  // 0x00CA0000
constexpr DWORD kFullScreenStyle = WS_POPUP;
// Bits 29 and 30 of a key message's lParam: Alt held, and key already down before this message.
constexpr LPARAM kAltDown = 1 << 29;
constexpr LPARAM kWasDown = 1 << 30;
constexpr int kTab = 9;
constexpr int kEscape = 27;
constexpr WPARAM kF4 = 0x73;

// The message is a local of the caller, so it is only valid until Broadcast returns. Without an
// engine it is dropped.
void Send(Core::Message& message) {
  if (g_pEngine) g_pEngine->Broadcast(&message);
}

void SendText(const char* text) {
  Core::MessageUI message(text);
  Send(message);
}

// The outer size of a window whose client area is width × height.
void OuterSize(int width, int height, int& outerWidth, int& outerHeight) {
  // AdjustWindowRect moves the edges outwards, so left and top turn negative and the size must be
  // taken as a difference. With a frame of 8 at each side, a width of 1280 gives left -8 and right
  // 1288, so 1296.
  RECT rect{0, 0, width, height};
  AdjustWindowRect(&rect, kWindowedStyle, FALSE);
  outerWidth = rect.right - rect.left;
  outerHeight = rect.bottom - rect.top;
}

}  // namespace

Window::Window(const char* title, int width, int height, bool fullScreen)
    : m_bFullScreen(fullScreen),
      m_nWidth(width),
      m_nHeight(height),
      m_nWindowedWidth(width),
      m_nWindowedHeight(height) {
  // Set before the window is created, so that WndProc can already find this object for messages
  // delivered while CreateWindowExA runs.
  g_pWindow = this;
  m_nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  m_nScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  g_className = title ? title : "";

  m_hInstance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_CLASSDC;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = m_hInstance;
  wc.hIcon = static_cast<HICON>(LoadImageA(nullptr, "Textures/Vantorel.ico", IMAGE_ICON, 256, 256, LR_LOADFROMFILE));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = g_className.c_str();
  RegisterClassExA(&wc);

  if (m_bFullScreen) {
    m_hWnd = CreateWindowExA(0, g_className.c_str(), g_className.c_str(), kFullScreenStyle, CW_USEDEFAULT,
                             CW_USEDEFAULT, m_nScreenWidth, m_nScreenHeight, GetDesktopWindow(), nullptr,
                             m_hInstance, nullptr);
  } else {
    // The requested size is that of the client area, so the frame is added first and the outer
    // size is centred: on a 1920 wide screen an outer width of 1296 starts at 960 - 648 = 312.
    int w = 0, h = 0;
    OuterSize(m_nWindowedWidth, m_nWindowedHeight, w, h);
    m_hWnd = CreateWindowExA(0, g_className.c_str(), g_className.c_str(), kWindowedStyle,
                             m_nScreenWidth / 2 - w / 2, m_nScreenHeight / 2 - h / 2, w, h,
                             GetDesktopWindow(), nullptr, m_hInstance, nullptr);
  }
  // A failed creation does not throw; the reason is left in m_openError for the caller to look at.
  if (!m_hWnd) m_openError = win32sdl::LastWindowError();
  DragAcceptFiles(m_hWnd, TRUE);
}

// Tests whether video can start without creating a window. `why` is written only on failure.
bool Window::CanOpen(std::string& why) {
  if (win32sdl::EnsureVideo()) return true;
  why = SDL_GetError();
  return false;
}

Window::~Window() {
  // Cleared only if it still points here, so destroying an older window does not cut off a newer
  // one.
  if (g_pWindow == this) g_pWindow = nullptr;
  UnregisterClassA(g_className.c_str(), m_hInstance);
}

void Window::Initialize() {}

void Window::PostInit() {
  ShowWindow(m_hWnd, SW_SHOWDEFAULT);
  UpdateWindow(m_hWnd);
}

void Window::Update(float) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    // Closing the window ends the process here, without the ordered
    // shutdown; exit (not _exit) still flushes stdio and open streams.
    if (msg.message == WM_QUIT) std::exit(-1);
  }
}

void Window::ReceiveMessage(Core::Message* message) {
  // The id check is what makes the cast to MessageUI below valid.
  if (!message || message->m_id != Core::kText) return;
  const std::vector<std::string> words = Core::SplitWords(static_cast<Core::MessageUI*>(message)->m_text);
  if (words.size() < 2) return;
  if (words[0] == "Action" && words[1] == "Quit") {
    Platform::StopAllSounds();
    if (g_pEngine) g_pEngine->Quit();
  } else if (words[0] == "FullScreen") {
    if (words[1] == "true")
      SwitchToFullScreen();
    else if (words[1] == "false")
      SwitchToWindowed();
  }
}

void Window::Shutdown() {}

int Window::GetWidth() {
  RECT rect;
  // When the query fails, the last known width is returned; WM_SIZE relies on this fallback.
  if (GetClientRect(m_hWnd, &rect)) m_nWidth = rect.right - rect.left;
  return m_nWidth;
}

int Window::GetHeight() {
  RECT rect;
  if (GetClientRect(m_hWnd, &rect)) m_nHeight = rect.bottom - rect.top;
  return m_nHeight;
}

void Window::Minimize() {
  ShowWindow(m_hWnd, SW_MINIMIZE);
  UpdateWindow(m_hWnd);
}

void Window::SwitchToFullScreen() {
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(kFullScreenStyle));
  // SWP_FRAMECHANGED makes the system apply the style just set; without it the old frame could
  // remain.
  SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, m_nScreenWidth, m_nScreenHeight, SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void Window::SwitchToWindowed() {
  int w = 0, h = 0;
  // Goes back to the stored windowed size, not to m_nWidth and m_nHeight, which follow the current
  // client area.
  OuterSize(m_nWindowedWidth, m_nWindowedHeight, w, h);
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(kWindowedStyle));
  SetWindowPos(m_hWnd, HWND_NOTOPMOST, m_nScreenWidth / 2 - w / 2, m_nScreenHeight / 2 - h / 2, w, h,
               SWP_SHOWWINDOW | SWP_FRAMECHANGED);
}

void Window::OnEscape(LPARAM lParam) {
  Input::InputHandler::SetKey(kEscape, true);
  // A held Esc repeats its key-down; only the first one toggles the pause.
  if (lParam & kWasDown) return;
  if (!Platform::IsArena(Platform::CurrentLevel())) return;
  if (Platform::IsGamePaused()) {
    SendText("ChangeUI HUD");
    SendText("Action unPause");
    Platform::ResumeAllAudio();
  } else {
    SendText("ChangeUI PauseMenu");
    SendText("Action Pause");
    Platform::PauseAllAudio();
    // Stops a rumble in progress from running on through the pause menu.
    for (unsigned i = 0; i < 4; ++i) Input::InputHandler::GetGamePad(i)->StopVibration();
  }
}

LRESULT Window::OnActivate(HWND hWnd, WPARAM wParam, LPARAM lParam) {
  const int level = Platform::CurrentLevel();
  // With no level there is nothing to pause or resume, so only the default handling runs.
  if (level == Platform::kNoLevel) return DefWindowProcA(hWnd, WM_ACTIVATE, wParam, lParam);
  if (wParam == WA_INACTIVE) {
    m_bWindowActive = false;
    Minimize();
    // A game the player had already paused keeps its current page. The main menu is paused too,
    // but without the pause page over it.
    if (!Platform::IsGamePaused()) {
      if (level != Platform::kMainMenuLevel) SendText("ChangeUI PauseMenu");
      SendText("Action Pause");
      Platform::PauseAllAudio();
    }
    if (!g_bFocusPaused) {
      Platform::PauseAllAudio();
      g_bFocusPaused = true;
    }
  } else if (wParam == WA_ACTIVE || wParam == WA_CLICKACTIVE) {
    m_bWindowActive = true;
    PostInit();
    // A game still paused, such as an arena paused by the focus loss, stays so with its audio
    // until the player resumes it.
    if (!Platform::IsGamePaused()) {
      Platform::ResumeAllAudio();
      g_bFocusPaused = false;
    }
    if (level == Platform::kMainMenuLevel) {
      // The main menu was paused by the focus loss itself; it goes on as it
      // was, with its music. Its page stays as the player left it: showing
      // the main menu again, or rebuilding its page, would show another
      // page (or none while it loads) than the one left.
      SendText("Action unPause");
      Platform::ResumeAllAudio();
      g_bFocusPaused = false;
    }
  }
  return DefWindowProcA(hWnd, WM_ACTIVATE, wParam, lParam);
}

LRESULT WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = g_pWindow;
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      if (window) {
        // The screen size is only a fallback: GetHeight and GetWidth replace it with the client
        // size if that can be read.
        window->m_nWidth = GetSystemMetrics(SM_CXSCREEN);
        window->m_nHeight = GetSystemMetrics(SM_CYSCREEN);
        const int height = window->GetHeight();
        const int width = window->GetWidth();
        Core::ResizeMessage resize(width, height);
        Send(resize);
      }
      break;
    case WM_ACTIVATE:
      if (window) return window->OnActivate(hWnd, wParam, lParam);
      break;
    case WM_KEYDOWN: {
      const int key = static_cast<int>(wParam);
      // Tab is neither stored as a key nor broadcast. Esc is stored by OnEscape but not broadcast
      // either.
      if (key == kTab) break;
      if (key == kEscape) {
        if (window) window->OnEscape(lParam);
        break;
      }
      Input::InputHandler::SetKey(key, true);
      Core::KeyboardEventMessage event(WM_KEYDOWN, static_cast<int>(lParam), key);
      Send(event);
      break;
    }
    case WM_KEYUP:
    // A key let go while Alt is held comes as a system key-up.
    case WM_SYSKEYUP:
      Input::InputHandler::SetKey(static_cast<int>(wParam), false);
      break;
    case WM_CHAR: {
      Core::KeyboardEventMessage event(WM_CHAR, static_cast<int>(lParam), static_cast<int>(wParam));
      Send(event);
      break;
    }
    case WM_SYSKEYDOWN:
      // Posts the quit message that makes Update end the process. Returning 0 for every system
      // key-down keeps the default handling, such as opening the window menu, from running.
      if (wParam == kF4 && (lParam & kAltDown)) PostQuitMessage(0);
      return 0;
    case WM_HSCROLL:
    case WM_MOUSEHWHEEL: {
      // Flips the direction by negating all 32 bits, unsigned so that it wraps: 0x00780000 (120)
      // becomes 0xFF880000, whose high word read as signed is -120.
      const uint32_t negated = 0u - static_cast<uint32_t>(wParam);
      Core::MessageHorizontalWheel wheel(static_cast<int16_t>(HIWORD(negated)));
      Send(wheel);
      break;
    }
    case WM_MOUSEMOVE: {
      // These macros keep the sign, so positions left of or above the client area come out
      // negative.
      const int x = GET_X_LPARAM(lParam);
      const int y = GET_Y_LPARAM(lParam);
      Input::InputHandler::SetMousePosition(x, y);
      if (window) window->m_MousePosition = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
      Core::MouseMove move(float2(static_cast<float>(x), static_cast<float>(y)));
      Send(move);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      const bool left = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP;
      const bool pressed = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
      if (left)
        Input::InputHandler::SetMouseLeft(pressed);
      else
        Input::InputHandler::SetMouseRight(pressed);
      // Buttons report where the mouse last moved, not their own position.
      const float2 at = window ? float2(window->m_MousePosition.x, window->m_MousePosition.y) : float2();
      Core::MouseButtonMessage button(left ? 0 : 1, pressed, at);
      Send(button);
      break;
    }
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      Input::InputHandler::SetMouseMiddle(message == WM_MBUTTONDOWN);
      break;
    case WM_MOUSEWHEEL: {
      Core::MessageMouseWheel wheel(GET_WHEEL_DELTA_WPARAM(wParam));
      Send(wheel);
      break;
    }
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      // Index 0xFFFFFFFF asks for the number of files. The names are not read; DragFinish just
      // frees the drop's memory.
      if (DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0) >= 1) DragFinish(drop);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}
