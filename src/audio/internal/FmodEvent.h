#pragma once
// An event of the loaded banks, played by its short name.
#include <string>

#include "audio/internal/SoundType.h"
#include "compat/fmod/Studio.h"

namespace Audio {

class FmodEvent final : public SoundType {
 public:
  // Looks the description up by its "event:/" path; an event missing from
  // the banks keeps a null description, and playing it reports failures.
  FmodEvent(FMOD::Studio::System system, const std::string& path);

  // Creates an instance with the record's pitch and volume and starts it;
  // the record learns whether the event loops.
  void Play(SoundInstance& record) override;
  std::string GetName() override { return m_name; }
  void CheckResult(FMOD::FMOD_RESULT result) override { ReportResult(result); }

  FMOD::Studio::EventDescription m_description;
  std::string m_name;  // the path after its first "/"
};

}  // namespace Audio
