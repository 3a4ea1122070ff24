// Window classes, windows and the thread's message queue on SDL2. Every SDL
// event is turned into the window messages it stands for and handed out by
// PeekMessageA, addressed to the window whose SDL id the event names, so any
// number of windows share the one pump.
//
// A pump is the run of PeekMessageA calls up to the one that answers FALSE
// (once a frame, in the window system). Two rules shape what one pump hands
// out, so that a frame sees every input whatever its length:
//   - the mouse motion of a pump comes as one WM_MOUSEMOVE per window,
//     after the pump's other messages (or just before its first button
//     message, which carries the last move's position); motion arriving
//     after it waits for the next pump;
//   - a key or button that goes down or up a second time in one pump (the
//     release of a press, the press after a release) ends the pump: that
//     change and everything after it wait for the next pump, so a tap
//     shorter than a frame still reads as pressed for one frame and as
//     released in the next.
// While the cursor is hidden (the game's own view) the pointer is SDL's
// relative mouse and moves reported are a virtual position that follows
// every movement, unbounded by the window or the screen (it wraps at the
// 16 bits of the message's words); while it is shown, or the window has
// lost the focus, moves report the pointer's position in the window.
//
// Contents:
//   - records: windows, classes, the queue and what a pump has seen
//   - the mouse: relative mode, motion gathered into one move a pump
//   - taps: the changes that end a pump
//   - events: SDL events turned into window messages
//   - the SDL side: video start-up, windows by SDL id, raw event handlers
//   - the Win32 calls: classes, windows, metrics, the cursor, dropped files
//   - the pump: PeekMessageA and dispatch
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compat/win32/internal/QuitSignals.h"
#include "compat/win32/internal/Win32Icon.h"
#include "compat/win32/Win32Sdl.h"

// ---------------------------------------------------------------- records

struct HWND__ {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  bool destroyed = false;
  win32sdl::RawEventHandler raw = nullptr;
  // Until the window manager says otherwise.
  bool focused = true;
  // The position the last WM_MOUSEMOVE reported.
  int16_t mouseX = 0;
  int16_t mouseY = 0;
  // Motion not reported yet: an absolute position, or movement on top of
  // the last report (or of that position).
  bool motionPending = false;
  // When the pending motion began, against the other windows' motion.
  unsigned long long motionSince = 0;
  bool motionAbsolute = false;
  int absoluteX = 0;
  int absoluteY = 0;
  long long moveX = 0;
  long long moveY = 0;
  bool movedThisPump = false;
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
  std::string windowError;
  // SDL's relative mouse mode as last asked for.
  bool relativeMouse = false;
  unsigned long long motions = 0;
  // Keys (0-255) and buttons (256 + WM_xBUTTONDOWN) that went down or up
  // in this pump.
  std::vector<std::pair<HWND, int>> changedThisPump;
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

// ---------------------------------------------------------------- the mouse

bool CursorHidden() { return L().cursorCount < 0; }

// SDL's relative mode while the cursor is hidden over a window in front.
void ApplyRelativeMouse() {
  Layer& l = L();
  bool focused = false;
  for (auto& w : l.windows) focused = focused || (!w->destroyed && w->focused);
  const bool wanted = CursorHidden() && focused;
  if (wanted == l.relativeMouse) return;
  l.relativeMouse = wanted;
  // A driver without it still reports each motion's movement, which is
  // what is read below.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE);
}

// The largest movement one message can carry: its words are 16 bits.
constexpr long long kMaxMoveStep = 32767;

void AddMotion(HWND__* rec, const SDL_MouseMotionEvent& motion) {
  if (CursorHidden() && rec->focused) {
    rec->moveX += motion.xrel;
    rec->moveY += motion.yrel;
  } else {
    Layer& l = L();
    SDL_Event e{};
    e.motion = motion;
    l.scratch.clear();
    win32sdl::Translate(e, l.translate, l.scratch);
    if (l.scratch.empty()) return;
    rec->motionAbsolute = true;
    rec->absoluteX = GET_X_LPARAM(l.scratch.back().lParam);
    rec->absoluteY = GET_Y_LPARAM(l.scratch.back().lParam);
    rec->moveX = rec->moveY = 0;
  }
  if (!rec->motionPending) rec->motionSince = ++L().motions;
  rec->motionPending = true;
}

LPARAM TakeMotion(HWND__* rec) {
  const long long baseX = rec->motionAbsolute ? rec->absoluteX : rec->mouseX;
  const long long baseY = rec->motionAbsolute ? rec->absoluteY : rec->mouseY;
  const long long stepX = std::clamp(rec->moveX, -kMaxMoveStep, kMaxMoveStep);
  const long long stepY = std::clamp(rec->moveY, -kMaxMoveStep, kMaxMoveStep);
  // Wrapped to 16 bits: the input system reads the movement between two
  // reports the short way round.
  rec->mouseX = static_cast<int16_t>(static_cast<uint16_t>(baseX + stepX));
  rec->mouseY = static_cast<int16_t>(static_cast<uint16_t>(baseY + stepY));
  rec->motionPending = rec->motionAbsolute = false;
  rec->moveX = rec->moveY = 0;
  rec->movedThisPump = true;
  return MAKELPARAM(rec->mouseX, rec->mouseY);
}

MSG MotionMessage(HWND__* rec) {
  MSG m{};
  m.hwnd = rec;
  m.message = WM_MOUSEMOVE;
  m.lParam = TakeMotion(rec);
  m.time = SDL_GetTicks();
  return m;
}

bool MotionDue(const HWND__* rec) { return !rec->destroyed && rec->motionPending && !rec->movedThisPump; }

// Queues the motion of every window that has not reported a move in this
// pump yet, in the order the windows' motion began, at the back (the
// pump's end) or at the front (before the change that ends the pump).
void FlushMotion(bool atFront) {
  Layer& l = L();
  std::vector<HWND__*> due;
  for (auto& w : l.windows)
    if (MotionDue(w.get())) due.push_back(w.get());
  std::sort(due.begin(), due.end(), [](const HWND__* a, const HWND__* b) { return a->motionSince < b->motionSince; });
  if (atFront)
    for (auto it = due.rbegin(); it != due.rend(); ++it) l.queue.push_front(MotionMessage(*it));
  else
    for (HWND__* w : due) l.queue.push_back(MotionMessage(w));
}

// ---------------------------------------------------------------- taps

constexpr LPARAM kKeyWasDown = 1 << 30;

// The key or button a press or release message changes: 0-255 keys,
// 256 + the button's down message for buttons; -1 for other messages and
// for a held key's auto-repeat, which changes nothing.
int ChangedCode(const MSG& m) {
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (m.lParam & kKeyWasDown) return -1;
      return static_cast<int>(m.wParam & 0xFF);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return static_cast<int>(m.wParam & 0xFF);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      return 256 + static_cast<int>(m.message);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      return 256 + static_cast<int>(m.message) - 1;
    default:
      return -1;
  }
}

// A message handed out: the key or button it changes is remembered.
void NoteChange(const MSG& m) {
  const int code = ChangedCode(m);
  if (code >= 0) L().changedThisPump.emplace_back(m.hwnd, code);
}

// The second change of a key or button in this pump.
bool EndsThePump(const MSG& m) {
  const int code = ChangedCode(m);
  if (code < 0) return false;
  const auto& changed = L().changedThisPump;
  return std::find(changed.begin(), changed.end(), std::make_pair(m.hwnd, code)) != changed.end();
}

void EndPump() {
  Layer& l = L();
  l.changedThisPump.clear();
  for (auto& w : l.windows) w->movedThisPump = false;
}

// ---------------------------------------------------------------- events

void HandleEvent(SDL_Event& e) {
  Layer& l = L();
  if (HWND target = win32sdl::FindBySdlId(win32sdl::EventWindowId(e)))
    if (target->raw) target->raw(e);
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (HWND hwnd = win32sdl::FindBySdlId(e.motion.windowID)) AddMotion(hwnd, e.motion);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // A button carries the position of the last move: the motion before
      // it goes first.
      if (HWND hwnd = win32sdl::FindBySdlId(e.button.windowID))
        if (MotionDue(hwnd)) l.queue.push_back(MotionMessage(hwnd));
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        if (HWND hwnd = win32sdl::FindBySdlId(e.window.windowID)) {
          hwnd->focused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          ApplyRelativeMouse();
        }
      }
      break;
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
      // A quit request from outside (the session, SIGTERM, SIGINT) closes
      // the first window, as closing it by hand would; without a window it
      // ends the pump's process all the same.
      win32sdl::QuitRequestHeard();
      if (HWND hwnd = FirstLiveWindow())
        Post(hwnd, WM_CLOSE, 0, 0);
      else
        PostQuitMessage(0);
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

// ----------------------------------------------------------- the SDL side

namespace win32sdl {

// SDL's drivers that show nothing: it falls back to them when no display
// answers, and then a window would be made that nobody can see.
bool ShowsNothing(const char* driver) {
  return driver && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
                    SDL_strcmp(driver, "evdev") == 0);
}

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if ((asked && *asked) || !ShowsNothing(SDL_GetCurrentVideoDriver())) {
    // SDL's quit-signal handlers are in place now: the watch goes behind them.
    WatchQuitSignals();
    return true;
  }
  // Chosen by SDL itself for want of a display: SDL's reasons why each
  // driver that shows windows could not start.
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  std::string why;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (ShowsNothing(driver)) continue;
    if (SDL_VideoInit(driver) == 0) {
      SDL_VideoQuit();
      continue;
    }
    why += (why.empty() ? "" : ", ") + std::string(SDL_GetError());
  }
  SDL_SetError("%s", why.empty() ? "no display" : why.c_str());
  return false;
}

const std::string& LastWindowError() { return L().windowError; }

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

// -------------------------------------------------------- the Win32 calls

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
  if (cls == l.classes.end()) {
    l.windowError = std::string("no window class ") + className;
    return nullptr;
  }
  if (!win32sdl::EnsureVideo()) {
    l.windowError = SDL_GetError();
    return nullptr;
  }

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
  if (!sdl) {
    l.windowError = SDL_GetError();
    return nullptr;
  }
  l.windowError.clear();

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
  ApplyRelativeMouse();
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

// --------------------------------------------------------------- the pump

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
    while (l.queue.empty() && !l.quitPending && SDL_PollEvent(&e)) HandleEvent(e);
    // A quit request without a window to close.
    if (l.quitPending) return PeekMessageA(msg, nullptr, 0, 0, removeFlags);
  }
  if (l.queue.empty()) FlushMotion(false);
  if (!l.queue.empty() && EndsThePump(l.queue.front())) FlushMotion(true);
  if (l.queue.empty() || EndsThePump(l.queue.front())) {
    EndPump();
    return FALSE;
  }
  *msg = l.queue.front();
  if (removeFlags & PM_REMOVE) {
    l.queue.pop_front();
    NoteChange(*msg);
  }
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
