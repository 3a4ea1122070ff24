// Input over whole engine frames: SDL events pumped by the window system
// become key and mouse states and broadcasts that every later system sees
// in the same frame.
#include <string>
#include <vector>

#include "PlatformFixture.h"
#include "compat/win32/Win32Sdl.h"

namespace platform_test {
namespace {

class InputFrames : public PlatformTest {
 protected:
  uint32_t WindowId() { return SDL_GetWindowID(win32sdl::GetSdlWindow(window->GetHandle())); }

  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  SDL_Event KeyEvent(Uint32 type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = WindowId();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    return e;
  }
  void Key(Uint32 type, SDL_Scancode sc) { Push(KeyEvent(type, sc)); }
  SDL_Event ButtonEvent(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = WindowId();
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
  }
  // A motion to (x, y) that moved by (dx, dy).
  void Move(int x, int y, int dx = 0, int dy = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
  }

  // One frame; what the probe read: each of W, A, S, the left and the right
  // button triggered (upper case) or released (lower case) this frame.
  std::string Taps() {
    std::string seen;
    probe->onUpdate = [&] {
      using Input::InputHandler;
      for (char k : std::string("WAS")) {
        if (InputHandler::IsKeyTriggered(k)) seen += k;
        if (InputHandler::IsKeyReleased(k)) seen += static_cast<char>(k - 'A' + 'a');
      }
      if (InputHandler::IsMouseLeftTriggered()) seen += 'L';
      if (InputHandler::IsMouseRightTriggered()) seen += 'R';
      if (!InputHandler::IsMouseLeftTriggered() && !InputHandler::IsMouseLeftHeld() && leftWasDown) seen += 'l';
      if (!InputHandler::IsMouseRightTriggered() && !InputHandler::IsMouseRightHeld() && rightWasDown) seen += 'r';
    };
    engine->Update();
    probe->onUpdate = nullptr;
    leftWasDown = Input::InputHandler::IsMouseLeftTriggered() || Input::InputHandler::IsMouseLeftHeld();
    rightWasDown = Input::InputHandler::IsMouseRightTriggered() || Input::InputHandler::IsMouseRightHeld();
    return seen;
  }
  bool leftWasDown = false;
  bool rightWasDown = false;
  void Focus(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = WindowId();
    e.window.event = event;
    Push(e);
  }

  // What the probe, after the window system, reads for key W this frame.
  std::string Frame() {
    std::string seen;
    probe->onUpdate = [&] {
      using Input::InputHandler;
      seen = std::string(InputHandler::IsKeyTriggered('W') ? "T" : "-") +
             (InputHandler::IsKeyHeld('W') ? "H" : "-") + (InputHandler::IsKeyReleased('W') ? "R" : "-");
    };
    engine->Update();
    probe->onUpdate = nullptr;
    return seen;
  }
};

// A key or button that changes a second time in one pump ends that pump:
// a press is seen for a frame, its release (and what came after it) in the
// next, however quick the tap.
TEST_F(InputFrames, TapsShorterThanAFrameAreSeenForOneFrame) {
  struct Case {
    const char* name;
    std::vector<SDL_Event> events;  // all in one pump
    std::vector<std::string> frames;
  };
  const auto key = [&](Uint32 type, SDL_Scancode sc) { return KeyEvent(type, sc); };
  const auto button = [&](Uint32 type, Uint8 which) { return ButtonEvent(type, which); };
  const Case cases[] = {
      {"a key", {key(SDL_KEYDOWN, SDL_SCANCODE_W), key(SDL_KEYUP, SDL_SCANCODE_W)}, {"W", "w", ""}},
      {"a click", {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)},
       {"L", "l", ""}},
      {"a right click", {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT)},
       {"R", "r", ""}},
      {"two taps", {key(SDL_KEYDOWN, SDL_SCANCODE_W), key(SDL_KEYUP, SDL_SCANCODE_W),
                    key(SDL_KEYDOWN, SDL_SCANCODE_W), key(SDL_KEYUP, SDL_SCANCODE_W)},
       {"W", "w", "W", "w", ""}},
      // Other keys keep their order: A's release (pressed in the pump
      // before) and S's press come in the frame after W's tap.
      {"taps among other keys", {key(SDL_KEYDOWN, SDL_SCANCODE_W), key(SDL_KEYDOWN, SDL_SCANCODE_A),
                                 key(SDL_KEYUP, SDL_SCANCODE_W), key(SDL_KEYUP, SDL_SCANCODE_A),
                                 key(SDL_KEYDOWN, SDL_SCANCODE_S)},
       {"WA", "waS", ""}},
      {"a key held across frames", {key(SDL_KEYDOWN, SDL_SCANCODE_W)}, {"W", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const SDL_Event& e : c.events) Push(e);
    std::vector<std::string> frames;
    for (size_t i = 0; i < c.frames.size(); ++i) frames.push_back(Taps());
    EXPECT_EQ(frames, c.frames);
    ResetInputState();
    DrainQueue();
    leftWasDown = rightWasDown = false;
  }
  // Held W, then its repeat and release in one pump: released at once.
  Key(SDL_KEYDOWN, SDL_SCANCODE_W);
  EXPECT_EQ(Taps(), "W");
  SDL_Event repeat = KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W);
  repeat.key.repeat = 1;
  Push(repeat);
  Key(SDL_KEYUP, SDL_SCANCODE_W);
  EXPECT_EQ(Taps(), "w");
  // The keyboard messages the later systems get, frame by frame.
  TheWorld().log.clear();
  Key(SDL_KEYDOWN, SDL_SCANCODE_W);
  Key(SDL_KEYUP, SDL_SCANCODE_W);
  Key(SDL_KEYDOWN, SDL_SCANCODE_S);
  engine->Update();
  TheWorld().log.push_back("|");
  engine->Update();
  EXPECT_EQ(TheWorld().log, (std::vector<std::string>{"Key 256 87", "|", "Key 256 83"}));
}

// The input state itself keeps its rule: a key set down and up between two
// latches leaves no trace.
TEST_F(InputFrames, DownAndUpBetweenTwoLatchesLeaveNoTrace) {
  engine->Update();
  Input::InputHandler::SetKey('W', true);
  Input::InputHandler::SetKey('W', false);
  EXPECT_FALSE(Input::InputHandler::IsKeyTriggered('W'));
  EXPECT_FALSE(Input::InputHandler::IsKeyReleased('W'));
  engine->Update();
  EXPECT_FALSE(Input::InputHandler::IsKeyReleased('W'));
}

TEST_F(InputFrames, HoldingAKey) {
  std::vector<std::string> frames;
  Key(SDL_KEYDOWN, SDL_SCANCODE_W);
  frames.push_back(Frame());
  frames.push_back(Frame());
  frames.push_back(Frame());
  Key(SDL_KEYUP, SDL_SCANCODE_W);
  frames.push_back(Frame());
  frames.push_back(Frame());
  EXPECT_EQ(frames, (std::vector<std::string>{"T--", "-H-", "-H-", "--R", "---"}));
}

TEST_F(InputFrames, TabNeverGoesDown) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_TAB);
  engine->Update();
  EXPECT_FALSE(Input::InputHandler::IsKeyTriggered(9));
  engine->Update();
  EXPECT_FALSE(Input::InputHandler::IsKeyHeld(9));
}

// The cursor shown (the editor): moves report where the pointer is, and
// the moves of one pump arrive as one.
TEST_F(InputFrames, MouseDeltaIsTheWholeMovementOfTheFrame) {
  Move(10, 10);
  engine->Update();
  TheWorld().log.clear();
  Move(15, 12);
  Move(25, 20);
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().x, 15.0f);
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().y, 10.0f);
  EXPECT_EQ(Input::InputHandler::GetMousePosition().x, 25.0f);
  EXPECT_EQ(TheWorld().log, std::vector<std::string>{"Move 25 20"});
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().x, 0.0f);
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().y, 0.0f);
  // A click carries the position the pointer had when it came.
  TheWorld().log.clear();
  Move(30, 30);
  Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
  Move(40, 40);
  engine->Update();
  engine->Update();
  EXPECT_EQ(TheWorld().log, (std::vector<std::string>{"Move 30 30", "Button 0 1 30 30", "Move 40 40"}));
}

// While the game hides the cursor the mouse turns the view however far it
// goes: 5,000 pixels to the right, at the screen's edge (where the pointer
// stands still and only its movement is reported) as away from it, at 60
// and at 5 frames a second (twelve motions a frame), reach the game whole.
TEST_F(InputFrames, WhileTheCursorIsHiddenEveryMovementArrives) {
  struct Case {
    const char* name;
    bool atTheEdge;
    int motionsPerFrame;
  };
  const Case cases[] = {{"away from the edges, 60 a second", false, 1},
                        {"at the right edge, 60 a second", true, 1},
                        {"away from the edges, 5 a second", false, 12},
                        {"at the right edge, 5 a second", true, 12}};
  ShowCursor(FALSE);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int step = 5000 / 60;
    int x = 400, sent = 0;
    float turned = 0.0f;
    int framesWithout = 0;
    for (int motion = 0; motion < 60; ++motion) {
      const int dx = motion == 59 ? 5000 - sent : step;
      x = c.atTheEdge ? 1365 : x + dx;
      Move(x, 300, dx, 0);
      sent += dx;
      if ((motion + 1) % c.motionsPerFrame != 0) continue;
      engine->Update();
      const float2 delta = Input::InputHandler::GetMouseDelta();
      turned += delta.x;
      framesWithout += delta.x == 0.0f;
      EXPECT_EQ(delta.y, 0.0f);
    }
    EXPECT_EQ(turned, 5000.0f);
    EXPECT_EQ(framesWithout, 0);
  }
  // Past the 16 bits a move's position has: still every step.
  float turned = 0.0f;
  for (int frame = 0; frame < 100; ++frame) {
    Move(1365, 300, 700, -300);
    engine->Update();
    turned += Input::InputHandler::GetMouseDelta().x;
    EXPECT_EQ(Input::InputHandler::GetMouseDelta().y, -300.0f);
  }
  EXPECT_EQ(turned, 70000.0f);
  // The window in the back: the pointer's own position again.
  TheWorld().level = 3;
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  engine->Update();
  Move(200, 100, 5, 5);
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMousePosition().x, 200.0f);
  Focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  engine->Update();
  // In front again: on from there.
  Move(1365, 700, 30, 0);
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMousePosition().x, 230.0f);
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().x, 30.0f);
  // The cursor shown: where the pointer is.
  ShowCursor(TRUE);
  Move(640, 360, 100, 100);
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMousePosition().x, 640.0f);
  EXPECT_EQ(Input::InputHandler::GetMousePosition().y, 360.0f);
}

TEST_F(InputFrames, AnInactiveWindowFreezesTheFrameState) {
  TheWorld().level = 3;
  Key(SDL_KEYDOWN, SDL_SCANCODE_W);
  Focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(Frame(), "T--");
  EXPECT_FALSE(window->IsActive());
  // Nothing is latched while inactive: the last answer repeats.
  EXPECT_EQ(Frame(), "T--");
  EXPECT_EQ(Frame(), "T--");
  Focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(Frame(), "T--");  // the frame began inactive
  EXPECT_TRUE(window->IsActive());
  EXPECT_EQ(Frame(), "-H-");
}

TEST_F(InputFrames, EventsOfAFrameReachEveryLaterSystemInThatFrame) {
  // Which frame each broadcast arrived in, and what the state read then.
  int frame = 0;
  std::vector<std::string> seen;
  probe->onMessage = [&](Core::Message* m) { seen.push_back(std::to_string(frame) + ":" + std::to_string(m->m_id)); };
  probe->onUpdate = [&] {
    if (Input::InputHandler::IsKeyTriggered('W')) seen.push_back(std::to_string(frame) + ":W");
    if (Input::InputHandler::IsMouseLeftTriggered()) seen.push_back(std::to_string(frame) + ":L");
    ++frame;
  };
  engine->Update();  // frame 0: nothing
  Key(SDL_KEYDOWN, SDL_SCANCODE_W);
  Move(4, 5);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = WindowId();
  b.button.button = SDL_BUTTON_LEFT;
  Push(b);
  engine->Update();  // frame 1
  engine->Update();  // frame 2
  EXPECT_EQ(seen, (std::vector<std::string>{"1:10", "1:11", "1:12", "1:W", "1:L"}));
}

}  // namespace
}  // namespace platform_test
