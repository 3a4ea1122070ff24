// vtool input-echo: opens the game window and prints, once a frame, what
// the input system reads: keys triggered / held / released (virtual-key
// codes in hex), mouse buttons, position and delta, and every connected
// pad's buttons, sticks and right trigger. Closing the window ends it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "platform/InputHandler.h"
#include "platform/Window.h"

namespace {

using Input::InputHandler;

// Prints one line per Update and counts the frames itself, so it can end the run without help from
// the main loop.
class Echo : public Core::ISystem {
 public:
  // A count of zero or less means no limit.
  explicit Echo(int frames) : m_frames(frames) {}
  void Update(float) override {
    // Counted before printing, so the first line is frame 1; with a limit of 3, frames 1, 2 and 3
    // are printed and the third asks to quit.
    ++m_frame;
    std::string triggered, held, released;
    for (int k = 0; k < 256; ++k) {
      char code[8];
      // A space, two hex digits and the terminator, four bytes at most for codes up to FF. The
      // leading space separates the entries when they are joined.
      std::snprintf(code, sizeof code, " %02X", k);
      if (InputHandler::IsKeyTriggered(k)) triggered += code;
      if (InputHandler::IsKeyHeld(k)) held += code;
      if (InputHandler::IsKeyReleased(k)) released += code;
    }
    const float2 pos = InputHandler::GetMousePosition();
    const float2 delta = InputHandler::GetMouseDelta();
    // A dash stands for a state that is not set: L-H is a left button held but not triggered in
    // this frame. The middle button reports its trigger only.
    std::printf("frame %d keys T[%s ] H[%s ] R[%s ] mouse L%c%c M%c R%c%c at (%.0f, %.0f) delta (%.0f, %.0f)",
                m_frame, triggered.c_str(), held.c_str(), released.c_str(),
                InputHandler::IsMouseLeftTriggered() ? 'T' : '-', InputHandler::IsMouseLeftHeld() ? 'H' : '-',
                InputHandler::IsMouseMiddleTriggered() ? 'T' : '-',
                InputHandler::IsMouseRightTriggered() ? 'T' : '-', InputHandler::IsMouseRightHeld() ? 'H' : '-',
                pos.x, pos.y, delta.x, delta.y);
    for (unsigned i = 0; i < 4; ++i) {
      const GamePad* pad = InputHandler::GetGamePad(i);
      // Absent pads are skipped without renumbering, so pad2 remains pad2 when pad1 is unplugged.
      if (!pad->IsConnected()) continue;
      const float2 l = pad->GetLeftStick();
      const float2 r = pad->GetRightStick();
      std::printf(" | pad%u buttons %04X left (%.3f, %.3f) right (%.3f, %.3f) trigger %.3f", i,
                  pad->m_CurrentState.Gamepad.wButtons, l.x, l.y, r.x, r.y, pad->GetRightTrigger());
    }
    std::printf("\n");
    // Output to a pipe or file is normally held in a buffer; flushing lets a reader follow frame
    // by frame.
    std::fflush(stdout);
    if (m_frames > 0 && m_frame >= m_frames) g_pEngine->Quit();
  }
  std::string GetName() override { return "Echo"; }

 private:
  int m_frames;
  int m_frame = 0;
};

int InputEcho(const vtool::Args& args) {
  // Text that is not a number becomes 0, which runs without a limit.
  const int frames = std::atoi(vtool::Option(args, "--frames", "0").c_str());
  const bool windowed = vtool::HasFlag(args, "--windowed");
  Engine* engine = new Engine();
  FrameRateController frc;
  auto* window = new Window("Vantorel", 1366, 768, !windowed);
  auto* input = new Input::InputHandler();
  engine->AddSystem(input);
  engine->AddSystem(window);
  engine->AddSystem(new Echo(frames));
  // Called once, after the last system is added and before the first Update.
  engine->PostInit();
  while (engine->IsRunning()) engine->Update();
  // Shutdown comes before the delete, while the engine object still exists. The systems made with
  // new are not deleted here.
  engine->Shutdown();
  delete engine;
  return 0;
}

vtool::Register reg{"input-echo",
                    "input-echo [--frames N] [--windowed]  open the window, print the input read each frame",
                    InputEcho};

}  // namespace
