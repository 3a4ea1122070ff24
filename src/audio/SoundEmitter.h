#pragma once
// A component that carries a song name, volume, pitch and play and loop
// flags for scripts to use. It does nothing by itself.
#include <string>

#include "Core/types/component/GameComponent.h"
#include "audio/SoundInstance.h"

namespace Audio {

class AudioManager;

class SoundEmitter : public Core::GameComponent {
 public:
  SoundEmitter();

  // Pushes the component for scripts as a reference resolved through its
  // space on every access.
  void PushToLua(lua_State* L) override;

  std::string m_currentSong;
  float m_volume = 0.0f;
  float m_pitch = 0.0f;
  bool m_isPlaying = false;
  bool m_isLoop = false;

  AudioManager* m_pAudioManager = nullptr;
  SoundInstance m_sound;
};

// The creator the audio system registers for the SoundEmitter kind.
void RegisterSoundEmitterCreator();

}  // namespace Audio
