#pragma once
// A kind of playable sound.
#include <string>

#include "compat/fmod/Studio.h"

namespace Audio {

class SoundInstance;

class SoundType {
 public:
  virtual void Play(SoundInstance& record) = 0;
  virtual std::string GetName() = 0;
  // Prints the sound system's error text when the result is a failure.
  virtual void CheckResult(FMOD::FMOD_RESULT result) = 0;

 protected:
  ~SoundType() = default;  // never deleted through this base
};

// Prints "ERROR! IN SOUND SYSTEM" (no line feed) on standard output when
// the result is a failure; true when it succeeded.
bool ReportResult(FMOD::FMOD_RESULT result);

}  // namespace Audio
