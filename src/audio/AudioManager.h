#pragma once
// The audio system: starts the sound layer, loads the banks and events
// listed in "content/audio/SoundBanks/GUIDs.txt", finds the music, effects
// and menu-effects buses, and advances the layer once a frame. Other
// systems play events by short name through PlayEvent and control pausing,
// muting and volume directly or through the "Audio" text commands.
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/engine/System.h"
#include "audio/internal/FmodEvent.h"
#include "audio/SoundInstance.h"
#include "compat/fmod/Studio.h"

namespace Audio {

class AudioManager : public Core::ISystem {
 public:
  static const char* const kBankFolder;  // "content/audio/SoundBanks/"

  AudioManager();
  ~AudioManager() override;
  AudioManager(const AudioManager&) = delete;
  AudioManager& operator=(const AudioManager&) = delete;

  // Registers the SoundEmitter component's creator with the factory.
  void Initialize() override;
  // Starts the layer and loads everything. Throws std::invalid_argument
  // ("GUIDs.txt file cannot be open!") when the index is missing or is not
  // a readable regular file within the text cap (the latter reported).
  void PostInit() override;
  void Update(float dt) override;
  // The "Audio" text commands.
  void ReceiveMessage(Core::Message* message) override;
  std::string GetName() override { return "Audio"; }
  // Unloads the banks and deletes the events (their entries stay, null).
  void Shutdown() override;

  // Plays the event known by `name` into the record; prints "Error! Sound
  // not found" when there is none.
  void PlayEvent(const std::string& name, SoundInstance& record);
  // Told the name of every event played (tools that record a game).
  using PlayListener = std::function<void(const std::string& name)>;
  static void SetPlayListener(PlayListener listener);
  void StopAllSounds();
  void PauseAll();
  void ResumeAll();
  void MuteAll();
  void UnmuteAll();
  void SetVolumeAll(float volume);
  bool IsMuted() const { return m_bAllMuted; }
  void SetMuted(bool muted) { m_bAllMuted = muted; }
  bool IsMusicMuted();
  void MuteMusicAll();
  void UnmuteMusicAll();
  void ResumeMusic();
  void SetVolumeMusicAll(float volume);
  void PauseSound(SoundInstance& record);
  void ResumeSound(SoundInstance& record);
  void MuteSound(SoundInstance& record);
  void UnmuteSound(SoundInstance& record);
  void SetVolume(float volume, SoundInstance& record);

  // Read access for tools and tests.
  const std::unordered_map<std::string, FmodEvent*>& GetEvents() const { return m_events; }
  const std::vector<FMOD::Studio::Bank>& GetBanks() const { return m_banks; }
  const std::map<int, SoundInstance*>& GetSounds() const { return m_sounds; }
  FMOD::Studio::System GetStudioSystem() const { return m_pStudioSystem; }
  FMOD::ChannelGroup GetMasterGroup() const { return m_pMasterGroup; }
  FMOD::Studio::Bus GetMusicBus() const { return m_pMusicBus; }
  float GetMasterVolume() const { return m_fMasterVolume; }
  float GetSavedVolume() const { return m_fSavedVolume; }

 private:
  void CheckResult(FMOD::FMOD_RESULT result) { ReportResult(result); }
  void InitFmod();
  void LoadBanks(std::istream& file);
  void LoadBank(const std::string& name);
  void LoadEvents(std::istream& file);
  void AddEvent(const std::string& path);
  void InitDSP();
  void LoadBuses();
  // Forgets a numbered sound: a loop is stopped; the record is freed.
  void DropSound(int number);
  SoundInstance* FindSound(int number);

  FMOD::Studio::System m_pStudioSystem;
  FMOD::System m_pCoreSystem;
  FMOD::DSP m_pDSP;
  std::string m_fileName = "GUIDs.txt";
  std::unordered_map<std::string, FmodEvent*> m_events;
  std::vector<FMOD::Studio::Bank> m_banks;
  std::map<int, SoundInstance*> m_sounds;
  FMOD::ChannelGroup m_pMasterGroup;
  FMOD::Studio::Bus m_pMusicBus;
  FMOD::Studio::Bus m_pSFXBus;
  FMOD::Studio::Bus m_pMenuSFXBus;
  float m_fMasterVolume = 1.0f;
  float m_fSavedVolume = 0.0f;
  bool m_bMuteAll = false;
  bool m_bAllMuted = false;
};

}  // namespace Audio

extern Audio::AudioManager* g_pAudioManager;
