/*
 * Builds a small engine for each test and gathers its effects in one shared World. SetUp resets
 * that World, points the game links at it, adds the systems and then empties the log, so a test
 * sees only what it causes itself. The link callbacks and the probe append to the same log, which
 * makes the order between messages and outgoing calls checkable. Tests steer the window by
 * changing the World's level and paused fields, which the links read at the moment they are
 * called. TearDown deletes the engine before it clears the links.
 */
#pragma once
// An engine with the input and window systems (on SDL's dummy video
// driver) and a probe system after them that logs, in order, every message
// it receives and every call the window makes into the later systems.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"
#include "platform/Window.h"

namespace platform_test {

struct World {
  int level = Platform::kNoLevel;
  bool paused = false;
  // Follows PauseAll and ResumeAll only; the paused flag above is separate and no link changes it.
  bool audioPaused = false;
  // When set, "Action Pause"/"Action unPause" flip the paused flag, as the
  // menus do.
  bool menusFollowPause = false;
  std::vector<std::string> log;
};

// The static inside an inline function gives every source file that includes this header the same
// World.
inline World& TheWorld() {
  static World world;
  return world;
}

// Whole numbers print without decimals, so 12.0f gives "12" while 0.5f gives "0.500000". The value
// must fit in an int.
inline std::string Fmt(float v) {
  const int i = static_cast<int>(v);
  return static_cast<float>(i) == v ? std::to_string(i) : std::to_string(v);
}

// Logs messages the way the tables spell them.
class Probe : public Core::ISystem {
 public:
  void Update(float) override {
    if (onUpdate) onUpdate();
  }
  // The id decides which type the message is cast to, so each case must name the type sent under
  // that id. Ids without a case are not logged but still reach onMessage.
  void ReceiveMessage(Core::Message* m) override {
    World& w = TheWorld();
    switch (m->m_id) {
      case Core::kResize: {
        auto* r = static_cast<Core::ResizeMessage*>(m);
        w.log.push_back("Resize " + std::to_string(r->m_nWidth) + " " + std::to_string(r->m_nHeight));
        break;
      }
      case Core::kKeyboardEvent: {
        auto* k = static_cast<Core::KeyboardEventMessage*>(m);
        w.log.push_back("Key " + std::to_string(k->m_nMessage) + " " + std::to_string(k->m_nWParam));
        break;
      }
      case Core::kMouseMove: {
        auto* mm = static_cast<Core::MouseMove*>(m);
        w.log.push_back("Move " + Fmt(mm->m_position.x) + " " + Fmt(mm->m_position.y));
        break;
      }
      case Core::kMouseButton: {
        auto* b = static_cast<Core::MouseButtonMessage*>(m);
        // Button number, 1 for pressed or 0 for released, then x and y: "Button 0 1 12 34".
        w.log.push_back("Button " + std::to_string(b->m_nButton) + " " + (b->m_bPressed ? "1" : "0") + " " +
                        Fmt(b->m_position.x) + " " + Fmt(b->m_position.y));
        break;
      }
      case Core::kMouseWheel:
        w.log.push_back("Wheel " + std::to_string(static_cast<Core::MessageMouseWheel*>(m)->m_nDelta));
        break;
      case Core::kHorizontalWheel:
        w.log.push_back("HWheel " + std::to_string(static_cast<Core::MessageHorizontalWheel*>(m)->m_nDelta));
        break;
      case Core::kText: {
        const std::string& text = static_cast<Core::MessageUI*>(m)->m_text;
        w.log.push_back("Text " + text);
        // The flag flips after the line is logged and before onMessage runs, so the hook already
        // sees the new state.
        if (w.menusFollowPause && text == "Action Pause") w.paused = true;
        if (w.menusFollowPause && text == "Action unPause") w.paused = false;
        break;
      }
      default:
        break;
    }
    if (onMessage) onMessage(m);
  }
  std::string GetName() override { return "Probe"; }

  // Both hooks are optional. Each test gets a new Probe, so a hook set in one test does not carry
  // over to the next.
  std::function<void()> onUpdate;
  std::function<void(Core::Message*)> onMessage;
};

// The setters are static, so this works on state shared by the class, not on one handler object.
// The two updates come last so that they run with everything already released.
inline void ResetInputState() {
  for (int k = 0; k < 256; ++k) Input::InputHandler::SetKey(k, false);
  Input::InputHandler::SetMouseLeft(false);
  Input::InputHandler::SetMouseMiddle(false);
  Input::InputHandler::SetMouseRight(false);
  Input::InputHandler::SetMousePosition(0, 0);
  Input::InputHandler::UpdateKeyboard();
  Input::InputHandler::UpdateMouse();
}

class PlatformTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  void SetUp() override {
    TheWorld() = World{};
    // A global outside World, so it needs its own reset.
    g_bFocusPaused = false;
    Platform::GameLinks& links = Platform::Links();
    links.GetCurrentLevel = [] { return TheWorld().level; };
    links.IsPaused = [] { return TheWorld().paused; };
    links.PauseAll = [] {
      TheWorld().log.push_back("PauseAll");
      TheWorld().audioPaused = true;
    };
    links.ResumeAll = [] {
      TheWorld().log.push_back("ResumeAll");
      TheWorld().audioPaused = false;
    };
    links.StopAllSounds = [] {
      // The text tells whether the engine was still running when the sounds were stopped, so a
      // test can check the order at shutdown.
      TheWorld().log.push_back(g_pEngine->IsRunning() ? "StopAllSounds" : "StopAllSounds after quit");
    };

    engine = new Engine();
    window = new Window("Vantorel", 1366, 768, true);
    input = new Input::InputHandler();
    // The order matters: the probe goes in last, behind input and window.
    engine->AddSystem(input);
    engine->AddSystem(window);
    probe = new Probe();
    engine->AddSystem(probe);
    ResetInputState();
    // Whatever the set-up queued or logged is thrown away, the log last, so that a test's log
    // starts empty.
    DrainQueue();
    TheWorld().log.clear();
  }

  void TearDown() override {
    // A quit left in the queue would otherwise meet the next test's engine.
    DrainQueue();
    delete engine;
    // Cleared only after the engine is gone, since its shutdown may still call the links.
    Platform::Links() = Platform::GameLinks{};
  }

  // Empties the thread's queue without dispatching (a posted quit too).
  static void DrainQueue() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  static bool QuitPosted() {
    MSG msg;
    // Looks at the head of the queue only, then empties it, so a second call answers false unless
    // quit was posted again.
    const bool quit = PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message == WM_QUIT;
    DrainQueue();
    return quit;
  }

  // The fixture deletes only the engine; the other three pointers are there for tests to reach the
  // systems added to it.
  Engine* engine = nullptr;
  Window* window = nullptr;
  Input::InputHandler* input = nullptr;
  Probe* probe = nullptr;
};

}  // namespace platform_test
