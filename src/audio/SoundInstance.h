#pragma once
// One playback that somebody may want to control later: its volume and
// pitch for the next Play, whether it loops and is muted, and the sound
// layer's instance.
#include <string>

#include "compat/fmod/Studio.h"

namespace Audio {

class SoundInstance {
 public:
  SoundInstance() = default;
  // A record owns its instance: when the record goes, the instance is
  // released and plays on to its end (a loop until stopped or until all
  // sounds stop). Copies carry the settings, never the instance.
  ~SoundInstance() { m_pInstance.release(); }
  SoundInstance(const SoundInstance& other) { CopySettings(other); }
  SoundInstance& operator=(const SoundInstance& other) {
    if (this != &other) CopySettings(other);
    return *this;
  }
  SoundInstance(SoundInstance&& other) noexcept {
    CopySettings(other);
    m_pInstance = other.m_pInstance;
    other.m_pInstance = FMOD::Studio::EventInstance();
  }
  SoundInstance& operator=(SoundInstance&& other) noexcept {
    if (this != &other) {
      m_pInstance.release();
      CopySettings(other);
      m_pInstance = other.m_pInstance;
      other.m_pInstance = FMOD::Studio::EventInstance();
    }
    return *this;
  }

  // Stores the volume only; it takes effect at the next Play.
  void SetVolume(float volume) { m_fVolume = volume; }

  bool m_bLooping = false;
  bool m_bMuted = false;
  float m_fVolume = 1.0f;
  float m_fPitch = 1.0f;
  std::string m_eventName;
  FMOD::Studio::EventInstance m_pInstance;  // null until played

 private:
  void CopySettings(const SoundInstance& other) {
    m_bLooping = other.m_bLooping;
    m_bMuted = other.m_bMuted;
    m_fVolume = other.m_fVolume;
    m_fPitch = other.m_fPitch;
    m_eventName = other.m_eventName;
  }
};

}  // namespace Audio
