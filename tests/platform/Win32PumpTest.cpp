// The message queue over SDL's event queue: routing by window, the close
// sequence, dropped files, window placement and the cursor counter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "compat/win32/Win32Sdl.h"

namespace {

// Records each call of the window procedure, in order, so that tests can compare what went in as
// SDL events with what came out as window messages. A test pushes events, Drain takes them off the
// queue and dispatches them, and Record appends one entry per call before it acts. SetUp creates
// two windows and discards their creation messages, so entries come from the test's own events.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// Global because a window procedure is a plain function with no place for a test object; SetUp
// empties both lists.
std::vector<Seen> g_seen;
std::vector<std::string> g_dropped;

// Appending comes first, so messages caused while handling another one follow it in the list:
// WM_CLOSE, then the WM_DESTROY it leads to.
LRESULT Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, message, wParam, lParam});
  switch (message) {
    case WM_DESTROY:
      // Destroying either window posts quit, even while the other is still open.
      PostQuitMessage(0);
      return 0;
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      // Index 0xFFFFFFFF asks for the number of files instead of a name.
      const UINT n = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        char name[260];
        DragQueryFileA(drop, i, name, sizeof name);
        g_dropped.push_back(name);
      }
      // Releases the drop; its handle stays behind in g_seen, which the drop test uses to ask
      // again.
      if (n) DragFinish(drop);
      return 0;
    }
    default:
      // The default handling of WM_CLOSE is what destroys the window.
      return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

class Pump : public testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
  void SetUp() override {
    g_seen.clear();
    g_dropped.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_CLASSDC;
    wc.lpfnWndProc = Record;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PumpTest";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    // The popup has no frame, so its client area is the full 640 by 480 that the placement test
    // expects.
    a = CreateWindowExA(0, "PumpTest", "A", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480,
                        GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
    b = CreateWindowExA(0, "PumpTest", "B", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 100, 100, 320,
                        200, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(a, nullptr) << SDL_GetError();
    ASSERT_NE(b, nullptr) << SDL_GetError();
    // Creation may queue messages of its own; they are dispatched and then forgotten.
    Drain();
    g_seen.clear();
  }
  void TearDown() override { UnregisterClassA("PumpTest", GetModuleHandleA(nullptr)); }

  // Takes the event by value, so a test can change its own copy and push it again. SDL returns 1
  // only when the event was really queued, not filtered out.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // SDL events name a window by its numeric id, not by its HWND.
  static uint32_t Id(HWND w) { return SDL_GetWindowID(win32sdl::GetSdlWindow(w)); }

  // Dispatches until the queue is empty; true when WM_QUIT came out.
  static bool Drain() {
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // Quit does not stop the loop: PeekMessageA returns true for it as for other messages, so
      // whatever is queued behind it is still dispatched.
      if (msg.message == WM_QUIT) quit = true;
    }
    return quit;
  }

  HWND a = nullptr;
  HWND b = nullptr;
};

TEST_F(Pump, EventsReachTheWindowTheyName) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = Id(b);
  e.motion.x = 3;
  e.motion.y = 4;
  Push(e);
  // Pushed second although it was created first, so the expected order b, a follows the events and
  // not the windows.
  e.motion.windowID = Id(a);
  Push(e);
  e.motion.windowID = 999999;  // no such window: dropped
  Push(e);
  EXPECT_FALSE(Drain());
  std::vector<HWND> order;
  for (const Seen& s : g_seen)
    if (s.message == WM_MOUSEMOVE) order.push_back(s.hwnd);
  EXPECT_EQ(order, (std::vector<HWND>{b, a}));
}

TEST_F(Pump, ClosingAWindowDestroysItAndPostsQuit) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  e.window.windowID = Id(b);
  Push(e);
  // Only b is closed, yet quit comes out, because Record posts it on WM_DESTROY.
  EXPECT_TRUE(Drain());
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].message, WM_CLOSE);
  EXPECT_EQ(g_seen[1].message, WM_DESTROY);
  EXPECT_EQ(g_seen[1].hwnd, b);
  // A destroyed window gets nothing more.
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = Id(b);
  g_seen.clear();
  Push(e);
  Drain();
  EXPECT_TRUE(g_seen.empty());
}

// SIGTERM and SIGINT come as SDL's quit request: it closes the first
// window, and ends the pump even when no window is left to close.
TEST_F(Pump, AQuitRequestEndsThePumpWithOrWithoutAWindow) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  // Each request closes one window (this test's and any left by others).
  for (int windows = 0; windows < 100; ++windows) {
    g_seen.clear();
    Push(e);
    EXPECT_TRUE(Drain());
    if (g_seen.empty()) break;
    EXPECT_EQ(g_seen[0].message, WM_CLOSE);
  }
  // The last one found no window and ended the pump all the same.
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Pump, QuitComesFirstAndOnlyOnce) {
  PostQuitMessage(0);
  MSG msg;
  // Looking without removing must leave the quit in place for the next call.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  // Quit belongs to the thread, not to a window.
  EXPECT_EQ(msg.hwnd, nullptr);
  // Once removed, the quit must not come out again.
  EXPECT_FALSE(Drain());
}

TEST_F(Pump, DroppedFilesAreNamedAndReleased) {
  DragAcceptFiles(a, TRUE);
  SDL_Event e{};
  e.type = SDL_DROPFILE;
  e.drop.windowID = Id(a);
  // Allocated with SDL's own allocator, because the receiver of a drop event frees the name with
  // SDL_free.
  e.drop.file = SDL_strdup("/tmp/level.txt");
  Push(e);
  Drain();
  EXPECT_EQ(g_dropped, (std::vector<std::string>{"/tmp/level.txt"}));
  // A released drop answers nothing.
  ASSERT_FALSE(g_seen.empty());
  // Relies on WM_DROPFILES being the last message recorded, so its wParam is the released handle.
  EXPECT_EQ(DragQueryFileA(reinterpret_cast<HDROP>(g_seen.back().wParam), 0xFFFFFFFFu, nullptr, 0), 0u);
}

TEST_F(Pump, PlacementUsesClientSizes) {
  RECT r{};
  ASSERT_TRUE(GetClientRect(a, &r));
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  RECT outer{0, 0, 1366, 768};
  // Grows the wanted client area by the frame. Left and top can turn negative, which is why the
  // size below is taken as right minus left and bottom minus top.
  ASSERT_TRUE(AdjustWindowRect(&outer, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE));
  // The style must change before the resize, so that the outer size is reduced by the same frame
  // that was added above; SWP_FRAMECHANGED makes the new style take effect.
  SetWindowLongA(a, GWL_STYLE, static_cast<LONG>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  ASSERT_TRUE(SetWindowPos(a, HWND_NOTOPMOST, 10, 20, outer.right - outer.left, outer.bottom - outer.top,
                           SWP_SHOWWINDOW | SWP_FRAMECHANGED));
  ASSERT_TRUE(GetClientRect(a, &r));
  // A client rectangle starts at 0, 0, so right and bottom are its width and height.
  EXPECT_EQ(r.right, 1366);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_FALSE(GetClientRect(nullptr, &r));
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
}

TEST_F(Pump, CursorShowsWhileTheCounterIsNotNegative) {
  // ShowCursor returns the counter after the change: 0 to -1 hides the cursor, and back to 0 shows
  // it. The pair leaves the counter where it began.
  EXPECT_EQ(ShowCursor(FALSE), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(ShowCursor(TRUE), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
