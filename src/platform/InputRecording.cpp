// The per-frame gamepad step of the input system.
#include "platform/InputHandler.h"

namespace Input {

void InputHandler::UpdateRecording() {
  for (int k = 0; k < 4; ++k) {
    GamePad* pad = GetGamePad(static_cast<unsigned>(k));
    pad->m_nIndex = static_cast<int8_t>(k);
    pad->Update();
  }
}

}  // namespace Input
