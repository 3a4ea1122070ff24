#include "audio/internal/FmodEvent.h"

#include <cstdio>

#include "Base/util/debug/ReportSink.h"
#include "audio/SoundInstance.h"

namespace Audio {

bool ReportResult(FMOD::FMOD_RESULT result) {
  if (result == FMOD::FMOD_OK) return true;
  ReportOutput("ERROR! IN SOUND SYSTEM");
  return false;
}

FmodEvent::FmodEvent(FMOD::Studio::System system, const std::string& path) {
  system.getEvent(path.c_str(), &m_description);
  const size_t slash = path.find('/');
  m_name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void FmodEvent::Play(SoundInstance& record) {
  // A record played again lets its earlier instance play out.
  record.m_pInstance.release();
  CheckResult(m_description.createInstance(&record.m_pInstance));
  CheckResult(record.m_pInstance.setPitch(record.m_fPitch));
  CheckResult(record.m_pInstance.setVolume(record.m_fVolume));
  CheckResult(record.m_pInstance.start());
  // A failed query counts as one-shot: nothing is left looping for it.
  bool oneshot = true;
  if (m_description.isOneshot(&oneshot) != FMOD::FMOD_OK) oneshot = true;
  if (!oneshot) record.m_bLooping = true;
}

}  // namespace Audio
