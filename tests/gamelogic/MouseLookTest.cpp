// The mouse as the game window reads it, in a match: a player turns as far
// with the pointer at the screen's edge as away from it. Duel: blue is
// played with the keyboard and mouse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "MatchFixture.h"
#include "compat/win32/Win32Sdl.h"

namespace matchtest {
namespace {

class MouseLook : public MatchTest {};

std::vector<LPARAM> g_moves;
LRESULT RecordMoves(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE) g_moves.push_back(lParam);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The mouse as the game window reads it while the cursor is hidden: 5,000
// pixels to the right in steps of 100, one a frame, with the pointer
// pinned at the screen's right edge (only its movement is reported) and
// away from any edge, turn the player alike: a unit of look a frame.
TEST_F(MouseLook, TurnsAsFarAtTheScreenEdgeAsAwayFromIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = RecordMoves;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "TurnTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND window = CreateWindowExA(0, "TurnTest", "TurnTest", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, 1366, 768,
                                GetDesktopWindow(), nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  const uint32_t id = SDL_GetWindowID(win32sdl::GetSdlWindow(window));
  ShowCursor(FALSE);

  auto turn = [&](bool atTheEdge) {
    Play("Duel");
    SkipCountdown();
    Frames(10);
    // One frame a motion, pumped as the window pumps them.
    auto move = [&](int x, int dx) {
      SDL_Event e{};
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = x;
      e.motion.y = 400;
      e.motion.xrel = dx;
      EXPECT_EQ(SDL_PushEvent(&e), 1);
      g_moves.clear();
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      for (LPARAM l : g_moves) match->QueueMousePosition(GET_X_LPARAM(l), GET_Y_LPARAM(l));
      Frames();
    };
    move(300, 0);  // where the mouse is, whatever moved it before
    const float yaw = Controller(1)->m_fYaw;
    int x = 300;
    for (int step = 0; step < 50; ++step) {
      x = atTheEdge ? 1365 : x + 100;
      move(x, 100);
    }
    const float turned = Controller(1)->m_fYaw - yaw;
    match.reset();
    return turned;
  };
  const float away = turn(false);
  const float edge = turn(true);
  EXPECT_NEAR(away, 50 * 2.0f * 0.0174533f, 1e-4f);
  EXPECT_NEAR(edge, away, 1e-4f);
  ShowCursor(TRUE);
  DestroyWindow(window);
}

}  // namespace
}  // namespace matchtest
