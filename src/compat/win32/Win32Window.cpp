// Window classes, windows and the thread's message queue on SDL2. Every SDL
// event is turned into the window messages it stands for and handed out by
// PeekMessageA, addressed to the window whose SDL id the event names, so any
// number of windows share the one pump.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/win32/Win32Icon.h"
#include "compat/win32/Win32Sdl.h"

struct HWND__ {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  bool destroyed = false;
  win32sdl::RawEventHandler raw = nullptr;
};

struct HDROP__ {
  std::vector<std::string> files;
};

namespace {

struct ClassRec {
  WNDPROC proc = nullptr;
  HICON icon = nullptr;
};

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct Layer {
  std::map<std::string, ClassRec> classes;
  std::vector<std::unique_ptr<HWND__>> windows;
  std::vector<std::unique_ptr<HDROP__>> drops;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  win32sdl::TranslateState translate;
  std::vector<win32sdl::Msg> scratch;
  int cursorCount = 0;
  // The last frame sizes the window manager reported for a captioned
  // window; zero until one is known (and always zero without a manager).
  Borders borders;
  ATOM nextAtom = 1;
};

Layer& L() {
  static Layer layer;
  return layer;
}

char g_desktop;
char g_module;
char g_arrow;
char g_brush;

HWND__* Rec(HWND hwnd) {
  if (!hwnd) return nullptr;
  for (auto& w : L().windows)
    if (w.get() == hwnd) return w.get();
  return nullptr;
}

bool HasCaption(DWORD style) { return (style & WS_POPUP) == 0 && (style & WS_CAPTION) != 0; }

Borders KnownBorders(HWND__* rec) {
  Layer& l = L();
  if (rec && rec->sdl && HasCaption(rec->style)) {
    Borders b;
    if (SDL_GetWindowBordersSize(rec->sdl, &b.top, &b.left, &b.bottom, &b.right) == 0 &&
        (b.top || b.left || b.bottom || b.right))
      l.borders = b;
  }
  return l.borders;
}

void ApplyIcon(SDL_Window* window, HICON icon) {
  const win32sdl::Icon* image = win32sdl::GetIcon(icon);
  if (!window || !image) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(image->rgba.data()), image->width, image->height, 32, image->width * 4,
      SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = SDL_GetTicks();
  L().queue.push_back(m);
}

HWND FirstLiveWindow() {
  for (auto& w : L().windows)
    if (!w->destroyed) return w.get();
  return nullptr;
}

void HandleEvent(SDL_Event& e) {
  Layer& l = L();
  if (HWND target = win32sdl::FindBySdlId(win32sdl::EventWindowId(e)))
    if (target->raw) target->raw(e);
  switch (e.type) {
    case SDL_DROPFILE: {
      HWND hwnd = win32sdl::FindBySdlId(e.drop.windowID);
      if (hwnd && e.drop.file) {
        auto drop = std::make_unique<HDROP__>();
        drop->files.push_back(e.drop.file);
        Post(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop.get()), 0);
        l.drops.push_back(std::move(drop));
      }
      SDL_free(e.drop.file);
      return;
    }
    case SDL_DROPTEXT:
      SDL_free(e.drop.file);
      return;
    case SDL_QUIT:
      // A quit request from outside (the session, a signal) closes the
      // first window, as closing it by hand would.
      if (HWND hwnd = FirstLiveWindow()) Post(hwnd, WM_CLOSE, 0, 0);
      return;
    default:
      break;
  }
  l.scratch.clear();
  win32sdl::Translate(e, l.translate, l.scratch);
  for (const win32sdl::Msg& m : l.scratch)
    if (HWND hwnd = win32sdl::FindBySdlId(m.windowId)) Post(hwnd, m.message, m.wParam, m.lParam);
}

}  // namespace

namespace win32sdl {

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

SDL_Window* GetSdlWindow(HWND window) {
  HWND__* rec = Rec(window);
  return rec ? rec->sdl : nullptr;
}

HWND FindBySdlId(uint32_t sdlWindowId) {
  if (sdlWindowId == 0) return nullptr;
  for (auto& w : L().windows)
    if (w->id == sdlWindowId && !w->destroyed) return w.get();
  return nullptr;
}

void SetRawEventHandler(HWND window, RawEventHandler handler) {
  if (HWND__* rec = Rec(window)) rec->raw = handler;
}

uint32_t EventWindowId(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE: return e.drop.windowID;
    default: return 0;
  }
}

}  // namespace win32sdl

HMODULE GetModuleHandleA(const char*) { return reinterpret_cast<HMODULE>(&g_module); }

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  Layer& l = L();
  l.classes[wc->lpszClassName] = ClassRec{wc->lpfnWndProc, wc->hIcon};
  return l.nextAtom++;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  if (!className) return FALSE;
  return L().classes.erase(className) ? TRUE : FALSE;
}

HCURSOR LoadCursorA(HINSTANCE, const char*) { return reinterpret_cast<HCURSOR>(&g_arrow); }

HGDIOBJ GetStockObject(int) { return reinterpret_cast<HGDIOBJ>(&g_brush); }

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(&g_desktop); }

HWND CreateWindowExA(DWORD, const char* className, const char* windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE, void*) {
  Layer& l = L();
  if (!className) return nullptr;
  auto cls = l.classes.find(className);
  if (cls == l.classes.end() || !win32sdl::EnsureVideo()) return nullptr;

  const bool caption = HasCaption(style);
  const Borders b = caption ? l.borders : Borders{};
  const int cw = std::max(1, width - b.left - b.right);
  const int ch = std::max(1, height - b.top - b.bottom);
  int cx, cy;
  if (x == CW_USEDEFAULT) {
    // A pop-up placed by default sits at the screen's corner.
    cx = caption ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : 0;
    cy = caption ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : 0;
  } else {
    cx = x + b.left;
    cy = y + b.top;
  }
  Uint32 flags = SDL_WINDOW_HIDDEN | (caption ? 0u : static_cast<Uint32>(SDL_WINDOW_BORDERLESS));
  const char* title = windowName ? windowName : "";
  SDL_Window* sdl = SDL_CreateWindow(title, cx, cy, cw, ch, flags | SDL_WINDOW_OPENGL);
  // Drivers without GL (the dummy driver) still give a window for input.
  if (!sdl) sdl = SDL_CreateWindow(title, cx, cy, cw, ch, flags);
  if (!sdl) return nullptr;

  auto rec = std::make_unique<HWND__>();
  rec->sdl = sdl;
  rec->id = SDL_GetWindowID(sdl);
  rec->proc = cls->second.proc;
  rec->style = style;
  ApplyIcon(sdl, cls->second.icon);
  HWND hwnd = rec.get();
  l.windows.push_back(std::move(rec));
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  HWND__* rec = Rec(hwnd);
  if (!rec || rec->destroyed) return FALSE;
  if (rec->proc) rec->proc(hwnd, WM_DESTROY, 0, 0);
  rec->destroyed = true;
  rec->raw = nullptr;
  // The record stays (handles are never reused); the SDL window goes.
  SDL_DestroyWindow(rec->sdl);
  rec->sdl = nullptr;
  return TRUE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  HWND__* rec = Rec(hwnd);
  if (!rec || rec->destroyed) return FALSE;
  const Uint32 flags = SDL_GetWindowFlags(rec->sdl);
  const BOOL wasVisible = (flags & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
  if (command == SW_MINIMIZE) {
    SDL_MinimizeWindow(rec->sdl);
  } else {
    SDL_ShowWindow(rec->sdl);
    if (flags & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(rec->sdl);
  }
  return wasVisible;
}

BOOL UpdateWindow(HWND hwnd) { return Rec(hwnd) ? TRUE : FALSE; }

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  HWND__* rec = Rec(hwnd);
  if (!rec || index != GWL_STYLE) return 0;
  const LONG old = static_cast<LONG>(rec->style);
  rec->style = static_cast<DWORD>(value);
  if (!rec->destroyed) SDL_SetWindowBordered(rec->sdl, HasCaption(rec->style) ? SDL_TRUE : SDL_FALSE);
  return old;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  HWND__* rec = Rec(hwnd);
  if (!rec || rec->destroyed) return FALSE;
  // Win32 places and sizes the outer window; SDL the client area.
  const Borders b = HasCaption(rec->style) ? KnownBorders(rec) : Borders{};
  SDL_SetWindowSize(rec->sdl, std::max(1, cx - b.left - b.right), std::max(1, cy - b.top - b.bottom));
  SDL_SetWindowPosition(rec->sdl, x + b.left, y + b.top);
  if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(rec->sdl);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  HWND__* rec = Rec(hwnd);
  if (!rec || rec->destroyed || !rect) return FALSE;
  int w = 0, h = 0;
  SDL_GetWindowSize(rec->sdl, &w, &h);
  *rect = RECT{0, 0, w, h};
  return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
  if (!rect) return FALSE;
  if (HasCaption(style)) {
    const Borders b = L().borders;
    rect->left -= b.left;
    rect->top -= b.top;
    rect->right += b.right;
    rect->bottom += b.bottom;
  }
  return TRUE;
}

int GetSystemMetrics(int index) {
  if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
  if (!win32sdl::EnsureVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  return index == SM_CXSCREEN ? mode.w : mode.h;
}

int ShowCursor(BOOL show) {
  Layer& l = L();
  l.cursorCount += show ? 1 : -1;
  if (win32sdl::EnsureVideo()) SDL_ShowCursor(l.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return l.cursorCount;
}

void DragAcceptFiles(HWND, BOOL accept) {
  if (win32sdl::EnsureVideo()) SDL_EventState(SDL_DROPFILE, accept ? SDL_ENABLE : SDL_DISABLE);
}

UINT DragQueryFileA(HDROP drop, UINT index, char* file, UINT size) {
  Layer& l = L();
  auto it = std::find_if(l.drops.begin(), l.drops.end(), [&](const auto& d) { return d.get() == drop; });
  if (it == l.drops.end()) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const std::string& name = drop->files[index];
  if (!file || size == 0) return static_cast<UINT>(name.size());
  const size_t n = std::min<size_t>(name.size(), size - 1);
  std::memcpy(file, name.data(), n);
  file[n] = '\0';
  return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) {
  Layer& l = L();
  l.drops.erase(std::remove_if(l.drops.begin(), l.drops.end(), [&](const auto& d) { return d.get() == drop; }),
                l.drops.end());
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT removeFlags) {
  Layer& l = L();
  if (!msg) return FALSE;
  if (l.quitPending) {
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->wParam = static_cast<WPARAM>(l.quitCode);
    msg->time = SDL_GetTicks();
    if (removeFlags & PM_REMOVE) l.quitPending = false;
    return TRUE;
  }
  if (l.queue.empty() && SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e;
    while (l.queue.empty() && SDL_PollEvent(&e)) HandleEvent(e);
  }
  if (l.queue.empty()) return FALSE;
  *msg = l.queue.front();
  if (removeFlags & PM_REMOVE) l.queue.pop_front();
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  // Characters are produced with their key messages already.
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  HWND__* rec = Rec(msg->hwnd);
  if (!rec || rec->destroyed || !rec->proc) return 0;
  return rec->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  Layer& l = L();
  l.quitPending = true;
  l.quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) {
    HWND__* rec = Rec(hwnd);
    if (rec && !rec->destroyed) {
      if (rec->proc) rec->proc(hwnd, WM_DESTROY, 0, 0);
      SDL_HideWindow(rec->sdl);
      rec->destroyed = true;
    }
  }
  return 0;
}
