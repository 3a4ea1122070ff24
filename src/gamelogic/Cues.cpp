#include "gamelogic/Cues.h"

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "audio/AudioManager.h"
#include "audio/SoundInstance.h"
#include "menus/JSCall.h"
#include "menus/KivoAwesomium.h"

namespace GameLogic {

void PlayCue(const std::string& event) {
  if (!g_pAudioManager || g_pAudioManager->IsMuted()) return;
  // The record lets go of its instance when it goes; the sound plays on.
  Audio::SoundInstance sound;
  sound.SetVolume(1.0f);
  g_pAudioManager->PlayEvent(event, sound);
}

void SendText(const std::string& text) {
  if (!g_pEngine) return;
  Core::MessageUI message(text);
  g_pEngine->Broadcast(&message);
}

namespace {
PageCallObserver& Observer() {
  static PageCallObserver observer;
  return observer;
}
}  // namespace

void SetPageCallObserver(PageCallObserver observer) { Observer() = std::move(observer); }

void CallPage(const char* function, const std::vector<PageArg>& args) {
  if (Observer()) Observer()(function, args);
  // Without the menu system (the editor, tools, tests) no page listens.
  if (!g_pKivoAwesomium) return;
  JSCall call;
  call.SetObject(g_pKivoAwesomium->GetWindowObject());
  for (const PageArg& arg : args) {
    if (arg.isText)
      call.PushCString(arg.text.c_str());
    else
      call.PushInt(arg.number);
  }
  call.Invoke(function);
}

}  // namespace GameLogic
