/*
 * Turns the text index of the bank folder into playable events, then serves play, pause, mute and
 * volume requests made by direct calls or text messages. PostInit must run before playing: it
 * starts FMOD, loads the banks, files an FmodEvent for each event line, and fetches the master
 * group and buses that the later controls act on. PlayEvent finds an event by short name and
 * starts it into a caller's SoundInstance; sounds started by the PlaySound command are instead
 * owned by m_sounds under a number, which later commands use to reach them.
 */
#include "audio/AudioManager.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/Message.h"
#include "Core/engine/factory/Factory.h"
#include "audio/SoundEmitter.h"
#include "compat/files/ContentFile.h"
#include "platform/GameLinks.h"

Audio::AudioManager* g_pAudioManager = nullptr;

namespace Audio {

const char* const AudioManager::kBankFolder = "content/audio/SoundBanks/";

namespace {

constexpr unsigned int kRequiredVersion = 0x10608;
constexpr int kEffectUnitType = 29;

// Reads one line without its line feed and, for files written with CRLF
// line ends, without the carriage return (blanks stay: names have them).
bool ReadLine(std::istream& file, std::string& line) {
  if (!std::getline(file, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Reading to the end leaves the stream's fail state set, and a seek on a failed stream does
// nothing; clearing first lets LoadEvents read the text LoadBanks has used up.
void Rewind(std::istream& file) {
  file.clear();
  file.seekg(0, std::ios::beg);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

AudioManager::AudioManager() {
  g_pAudioManager = this;
  // The window procedure pauses, resumes and stops all sound through these.
  Platform::GameLinks& links = Platform::Links();
  links.PauseAll = [] { if (g_pAudioManager) g_pAudioManager->PauseAll(); };
  links.ResumeAll = [] { if (g_pAudioManager) g_pAudioManager->ResumeAll(); };
  links.StopAllSounds = [] { if (g_pAudioManager) g_pAudioManager->StopAllSounds(); };
}

AudioManager::~AudioManager() {
  // A manager built later has taken over the global and the links; destroying an older one must
  // leave them alone.
  if (g_pAudioManager == this) {
    g_pAudioManager = nullptr;
    Platform::GameLinks& links = Platform::Links();
    links.PauseAll = nullptr;
    links.ResumeAll = nullptr;
    links.StopAllSounds = nullptr;
  }
  // Deleting a record releases its FMOD instance, so the records go while the studio system still
  // exists.
  for (auto& entry : m_sounds) delete entry.second;
  m_sounds.clear();
  for (auto& entry : m_events) delete entry.second;
  m_events.clear();
  // Closes the output before the process goes on without us.
  m_pStudioSystem.release();
}

// Registration goes through g_pFactory and is skipped while that is null, so the factory has to
// exist first.
void AudioManager::Initialize() { RegisterSoundEmitterCreator(); }

void AudioManager::PostInit() {
  InitFmod();
  // The index is read whole, through the content opener: a FIFO, a device
  // or a huge file in its place is refused (and named) instead of hanging
  // or filling memory. The game cannot start without it either way.
  const std::string path = std::string(kBankFolder) + m_fileName;
  std::string text, why;
  if (!ContentFile::Read(path.c_str(), ContentFile::kTextCap, text, &why)) {
    if (why != "no such file") REPORT("Sound index %s not read: %s", path.c_str(), why.c_str());
    throw std::invalid_argument("GUIDs.txt file cannot be open!");
  }
  std::istringstream file(text);
  // Banks come first because FMOD finds events and buses only in loaded banks.
  LoadBanks(file);
  LoadEvents(file);
  InitDSP();
  LoadBuses();
}

void AudioManager::InitFmod() {
  CheckResult(FMOD::Studio::System::create(&m_pStudioSystem, kRequiredVersion));
  CheckResult(m_pStudioSystem.getLowLevelSystem(&m_pCoreSystem));
  CheckResult(m_pStudioSystem.initialize(256, 0, 0, nullptr));
  unsigned int version = 0;
  CheckResult(m_pCoreSystem.getVersion(&version));
  if (version < kRequiredVersion)
    std::printf("Error! You are using an old version of FMOD %08x. This program requires %08x\n",
                version, kRequiredVersion);
  int drivers = 0;
  CheckResult(m_pCoreSystem.getNumDrivers(&drivers));
  if (drivers == 0) CheckResult(m_pCoreSystem.setOutput(FMOD::FMOD_OUTPUTTYPE_NOSOUND));
}

void AudioManager::LoadBanks(std::istream& file) {
  Rewind(file);
  std::string line;
  while (ReadLine(file, line)) {
    // Whatever precedes the marker is ignored and its six characters are skipped: a line ending in
    // "bank:/Music" gives the name "Music" and the file Music.bank.
    const size_t at = line.find("bank:/");
    if (at == std::string::npos) continue;
    // The name becomes part of a path: a name that could leave the bank
    // folder ("../", a slash, control characters) is refused.
    const std::string name = line.substr(at + 6);
    if (!Factory::IsPlainName(name)) {
      REPORT("Invalid bank name in %s%s: \"%.128s\"", kBankFolder, m_fileName.c_str(),
             name.c_str());
      continue;
    }
    LoadBank(name + ".bank");
  }
  // This bank maps paths to ids. Without it FMOD cannot resolve the "event:/" and "bus:/" paths
  // looked up next.
  LoadBank("Master Bank.strings.bank");
}

void AudioManager::LoadBank(const std::string& name) {
  FMOD::Studio::Bank bank;
  const FMOD::FMOD_RESULT loaded =
      m_pStudioSystem.loadBankFile((std::string(kBankFolder) + name).c_str(), 0, &bank);
  // A bank that failed to load is null here: this reports it, once.
  CheckResult(bank.loadSampleData());
  // A bank is filed once its file has loaded, even if its sample data failed; a failure does not
  // stop the remaining banks.
  if (loaded == FMOD::FMOD_OK && bank) m_banks.push_back(bank);
}

void AudioManager::LoadEvents(std::istream& file) {
  Rewind(file);
  std::string line;
  while (ReadLine(file, line)) {
    const size_t at = line.find("event:/");
    if (at != std::string::npos) AddEvent(line.substr(at));
  }
}

void AudioManager::AddEvent(const std::string& path) {
  FmodEvent* event = new FmodEvent(m_pStudioSystem, path);
  // The key is the path after its first slash: "event:/SFX/Hit" is filed as "SFX/Hit". A new slot
  // starts null, which makes the delete below harmless.
  FmodEvent*& entry = m_events[event->m_name];
  delete entry;  // a later line with the same short name replaces it
  entry = event;
}

void AudioManager::InitDSP() {
  CheckResult(m_pCoreSystem.createDSPByType(kEffectUnitType, &m_pDSP));
  bool active = false;
  CheckResult(m_pDSP.getActive(&active));
  // Needed beyond the effect: pausing, stopping, muting and volume for all sound act on this
  // group.
  CheckResult(m_pCoreSystem.getMasterChannelGroup(&m_pMasterGroup));
  if (!active) {
    CheckResult(m_pMasterGroup.addDSP(0, m_pDSP));
    CheckResult(m_pDSP.setActive(true));
  }
}

void AudioManager::LoadBuses() {
  CheckResult(m_pStudioSystem.getBus("bus:/Music", &m_pMusicBus));
  CheckResult(m_pStudioSystem.getBus("bus:/SFX", &m_pSFXBus));
  CheckResult(m_pStudioSystem.getBus("bus:/MenuSFX", &m_pMenuSFXBus));
}

// FMOD Studio queues its calls and carries them out on update, so this has to run every frame.
void AudioManager::Update(float dt) { CheckResult(m_pStudioSystem.update()); }

void AudioManager::Shutdown() {
  CheckResult(m_pStudioSystem.unloadAll());
  // Null entries are kept so that PlayEvent and StopAllSounds can skip them and the destructor can
  // delete them again without effect.
  for (auto& entry : m_events) {
    delete entry.second;
    entry.second = nullptr;
  }
}

namespace {
// A function-local static exists from first use, so a listener can be set before a manager is
// built; all managers share it.
AudioManager::PlayListener& PlayListenerSlot() {
  static AudioManager::PlayListener listener;
  return listener;
}
}  // namespace

void AudioManager::PlayEvent(const std::string& name, SoundInstance& record) {
  auto it = m_events.find(name);
  // Entries are null after Shutdown: the same as absent.
  if (it == m_events.end() || !it->second) {
    ReportOutput("Error! Sound not found");
    return;
  }
  it->second->Play(record);
  // Play returns no result, so the name is stored and the listener told even if FMOD reported an
  // error; an unknown name returns earlier and leaves the record as it was.
  record.m_eventName = name;
  if (PlayListenerSlot()) PlayListenerSlot()(name);
}

void AudioManager::SetPlayListener(PlayListener listener) { PlayListenerSlot() = std::move(listener); }

// Records in m_sounds stay filed after this, until DropSound or the destructor removes them.
void AudioManager::StopAllSounds() {
  m_pMasterGroup.stop();
  for (auto& entry : m_events)
    if (entry.second) entry.second->m_description.releaseAllInstances();
}

void AudioManager::PauseAll() { m_pMasterGroup.setPaused(true); }

void AudioManager::ResumeAll() { m_pMasterGroup.setPaused(false); }

void AudioManager::MuteAll() {
  // A second call would save the volume 0 as the one to restore: at 0.8, the first call saves 0.8,
  // and the next would replace it with 0.
  if (m_bMuteAll) return;
  CheckResult(m_pMasterGroup.getVolume(&m_fSavedVolume));
  CheckResult(m_pMasterGroup.setVolume(0.0f));
  m_bMuteAll = true;
}

void AudioManager::UnmuteAll() {
  if (!m_bMuteAll) return;
  CheckResult(m_pMasterGroup.setVolume(m_fSavedVolume));
  m_bMuteAll = false;
}

void AudioManager::SetVolumeAll(float volume) {
  m_fMasterVolume = volume;
  m_pMasterGroup.setVolume(volume);
}

bool AudioManager::IsMusicMuted() {
  bool muted = false;
  CheckResult(m_pMusicBus.getMute(&muted));
  return muted;
}

void AudioManager::MuteMusicAll() { CheckResult(m_pMusicBus.setMute(true)); }

void AudioManager::UnmuteMusicAll() { CheckResult(m_pMusicBus.setMute(false)); }

// Lifts only the bus's own pause: after PauseAll the music stays silent until the master group is
// resumed too, as the ResumeMusicAll command does.
void AudioManager::ResumeMusic() { CheckResult(m_pMusicBus.setPaused(false)); }

void AudioManager::SetVolumeMusicAll(float volume) {
  CheckResult(m_pMusicBus.setFaderLevel(volume));
}

void AudioManager::PauseSound(SoundInstance& record) {
  CheckResult(record.m_pInstance.setPaused(true));
}

void AudioManager::ResumeSound(SoundInstance& record) {
  CheckResult(record.m_pInstance.setPaused(false));
}

void AudioManager::MuteSound(SoundInstance& record) {
  if (record.m_bMuted) return;
  CheckResult(record.m_pInstance.getVolume(&m_fSavedVolume));
  CheckResult(record.m_pInstance.setVolume(0.0f));
  record.m_bMuted = true;
}

void AudioManager::UnmuteSound(SoundInstance& record) {
  if (!record.m_bMuted) return;
  CheckResult(record.m_pInstance.setVolume(m_fSavedVolume));
  record.m_bMuted = false;
}

void AudioManager::SetVolume(float volume, SoundInstance& record) {
  record.m_fVolume = volume;
  CheckResult(record.m_pInstance.setVolume(volume));
  record.m_bMuted = volume < 0.0f;
}

SoundInstance* AudioManager::FindSound(int number) {
  auto it = m_sounds.find(number);
  return it == m_sounds.end() ? nullptr : it->second;
}

void AudioManager::DropSound(int number) {
  auto it = m_sounds.find(number);
  if (it == m_sounds.end()) return;
  SoundInstance* record = it->second;
  // m_bLooping was set by FmodEvent::Play. A loop that was only released would play on with no
  // record left to stop it.
  if (record->m_bLooping) {
    CheckResult(record->m_pInstance.stop(FMOD::FMOD_STUDIO_STOP_IMMEDIATE));
    CheckResult(record->m_pInstance.release());
  }
  // Freeing the record releases a one-shot's instance; it plays to its end.
  delete record;
  m_sounds.erase(it);
}

void AudioManager::ReceiveMessage(Core::Message* message) {
  if (!message || message->m_id != Core::kText) return;
  const std::vector<std::string> w = Words(static_cast<Core::MessageUI*>(message)->m_text);
  if (w.size() < 2 || w[0] != "Audio") return;
  const std::string& command = w[1];
  // Commands with too few words are ignored. atoi and atof give 0 for text that is not a number,
  // so a mistyped sound number addresses sound 0.
  const size_t n = w.size();

  if (command == "PauseAll") m_pMasterGroup.setPaused(true);
  if (command == "ResumeAll") m_pMasterGroup.setPaused(false);
  if (command == "MuteAll") MuteAll();
  if (command == "UnmuteAll") UnmuteAll();
  if (command == "SetVolumeAll" && n >= 3) {
    m_fMasterVolume = float(std::atof(w[2].c_str()));
    m_pMasterGroup.setVolume(m_fMasterVolume);
  }
  if (command == "PauseMusicAll") CheckResult(m_pMusicBus.setPaused(true));
  if (command == "ResumeMusicAll") {
    CheckResult(m_pMusicBus.setPaused(false));
    m_pMasterGroup.setPaused(false);
  }
  if (command == "MuteMusicAll") MuteMusicAll();
  if (command == "UnmuteMusicAll") UnmuteMusicAll();
  if (command == "SetVolumeMusicAll" && n >= 3) SetVolumeMusicAll(float(std::atof(w[2].c_str())));
  if (command == "PlayMenuSFX" && n >= 3) {
    SoundInstance record;  // released when it goes: the effect plays out
    PlayEvent(w[2], record);
  }
  // "Audio PlaySound SFX/Hit 7" splits into four words, the event in w[2] and the number in w[3].
  // An unknown event still files its record, unplayed, until the number is dropped or reused.
  if (command == "PlaySound" && n >= 4) {
    const int number = std::atoi(w[3].c_str());
    DropSound(number);  // the sound filed before under this number
    SoundInstance* record = new SoundInstance;
    PlayEvent(w[2], *record);
    m_sounds[number] = record;
  }
  if (command == "StopSound" && n >= 3) DropSound(std::atoi(w[2].c_str()));
  if (command == "PauseSound" && n >= 3)
    if (SoundInstance* r = FindSound(std::atoi(w[2].c_str()))) PauseSound(*r);
  if (command == "ResumeSound" && n >= 3)
    if (SoundInstance* r = FindSound(std::atoi(w[2].c_str()))) ResumeSound(*r);
  if (command == "MuteSound" && n >= 3)
    if (SoundInstance* r = FindSound(std::atoi(w[2].c_str()))) MuteSound(*r);
  if (command == "UnmuteSound" && n >= 3)
    if (SoundInstance* r = FindSound(std::atoi(w[2].c_str()))) UnmuteSound(*r);
  // The number comes before the value here: "Audio SetVolume 7 0.5".
  if (command == "SetVolume" && n >= 4)
    if (SoundInstance* r = FindSound(std::atoi(w[2].c_str()))) SetVolume(float(std::atof(w[3].c_str())), *r);
}

}  // namespace Audio
