// The menu input poll: once a frame the keyboard and the four pads move
// through the shown page ("OnTickUp", "OnTickDown", "OnTickLeft",
// "OnTickRight", "OnSelect"), and Start on a pad pauses and resumes a
// running level.
//
// The rule for Start in a running level: it answers either the pause or the
// page, never both. Over the HUD and on the pause menu it pauses and
// resumes; on any other page (the arena list or "Leave the match?" of the
// pause menu) it only goes back ("OnBack"), so the pause stays as it is and
// the page's highlighted choice is never taken by it.
#include <string>

#include "menus/JSCall.h"
#include "menus/KivoAwesomium.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"

namespace {

constexpr int kKeyW = 0x57;
constexpr int kKeyUp = 0x26;
constexpr int kKeyS = 0x53;
constexpr int kKeyDown = 0x28;
constexpr int kKeySpace = 0x20;
constexpr int kKeyReturn = 0x0D;
constexpr int kKeyEscape = 0x1B;

// A stick moves the selection when it crosses this far out, once per
// crossing: far outside the dead zones, so a resting stick never does.
constexpr float kStickThreshold = 0.9f;
constexpr float kAxisScale = 32767.0f;

constexpr unsigned kPadCount = 4;

// The pages over which Start is the pause key.
const char* const kHudPage = "HUD";
const char* const kPausePage = "PauseMenu";

// -1 down, 1 up, 0 no crossing, from the stick's Y before and now.
int StickCrossing(float before, float now) {
  if (before <= kStickThreshold && now > kStickThreshold) return 1;
  if (before >= -kStickThreshold && now < -kStickThreshold) return -1;
  return 0;
}

}  // namespace

void KivoAwesomium::PollMenuInput() {
  using Input::InputHandler;
  if (!m_pWebCore || m_bUnavailable) return;
  // While the game is in the background the input state stands still: a
  // key that read "pressed this frame" would read so every frame.
  if (!m_host->IsWindowActive()) return;

  JSCall call;
  call.SetObject(GetWindowObject());
  const int level = m_host->GetCurrentLevel();
  const bool inLevel = Platform::IsArena(level);

  if (InputHandler::IsKeyTriggered(kKeyW) || InputHandler::IsKeyTriggered(kKeyUp)) call.Invoke("OnTickUp");
  if (InputHandler::IsKeyTriggered(kKeyS) || InputHandler::IsKeyTriggered(kKeyDown)) call.Invoke("OnTickDown");
  if (InputHandler::IsKeyTriggered(kKeySpace) || InputHandler::IsKeyTriggered(kKeyReturn) ||
      (InputHandler::IsKeyTriggered(kKeyEscape) && level == Platform::kNoLevel))
    call.Invoke("OnSelect");

  for (unsigned index = 0; index < kPadCount; ++index) {
    GamePad* pad = InputHandler::GetGamePad(index);
    if (!pad || !pad->IsConnected()) continue;
    const XINPUT_GAMEPAD& before = pad->m_PreviousState.Gamepad;
    const int left = StickCrossing(before.sThumbLY / kAxisScale, pad->GetLeftStick().y);
    if (left > 0) call.Invoke("OnTickUp");
    if (left < 0) call.Invoke("OnTickDown");
    const int right = StickCrossing(before.sThumbRY / kAxisScale, pad->GetRightStick().y);
    if (right > 0) call.Invoke("OnTickUp");
    if (right < 0) call.Invoke("OnTickDown");
    if (pad->IsButtonTriggered(XINPUT_GAMEPAD_DPAD_UP)) call.Invoke("OnTickUp");
    if (pad->IsButtonTriggered(XINPUT_GAMEPAD_DPAD_DOWN)) call.Invoke("OnTickDown");
    if (pad->IsButtonTriggered(XINPUT_GAMEPAD_DPAD_LEFT)) call.Invoke("OnTickLeft");
    if (pad->IsButtonTriggered(XINPUT_GAMEPAD_DPAD_RIGHT)) call.Invoke("OnTickRight");
    const bool start = pad->IsButtonTriggered(XINPUT_GAMEPAD_START);
    if (pad->IsButtonTriggered(XINPUT_GAMEPAD_A) || (start && !inLevel)) call.Invoke("OnSelect");
    if (!start || !inLevel) continue;
    // Read for each pad: an earlier pad's Start may have switched the page.
    const std::string page = GetCurrentPageName();
    if (page != kHudPage && page != kPausePage) {
      call.Invoke("OnBack");
    } else if (!m_host->IsPaused()) {
      Broadcast("ChangeUI PauseMenu");
      Broadcast("Action Pause");
      m_host->PauseAll();
      for (unsigned other = 0; other < kPadCount; ++other)
        if (GamePad* p = InputHandler::GetGamePad(other)) p->StopVibration();
    } else {
      Broadcast("ChangeUI HUD");
      Broadcast("Action unPause");
      m_host->ResumeAll();
    }
  }
}
