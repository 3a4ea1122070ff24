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
  void Key(Uint32 type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = WindowId();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    Push(e);
  }
  void Move(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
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

TEST_F(InputFrames, PressAndReleaseInOnePumpLeaveNoTrace) {
  Key(SDL_KEYDOWN, SDL_SCANCODE_W);
  Key(SDL_KEYUP, SDL_SCANCODE_W);
  EXPECT_EQ(Frame(), "---");
  EXPECT_EQ(Frame(), "---");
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

TEST_F(InputFrames, MouseDeltaIsTheLastMoveOfTheFrame) {
  Move(10, 10);
  engine->Update();
  Move(15, 12);
  Move(25, 20);
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().x, 10.0f);
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().y, 8.0f);
  EXPECT_EQ(Input::InputHandler::GetMousePosition().x, 25.0f);
  engine->Update();
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().x, 0.0f);
  EXPECT_EQ(Input::InputHandler::GetMouseDelta().y, 0.0f);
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
