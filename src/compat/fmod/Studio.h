#pragma once
// Our sound layer: a small interface of systems, banks, event descriptions
// and instances, buses and a master channel group over our own bank format
// and mixer, with SDL2 audio for output.
//
// Every object is a value handle ({index:16, generation:16}; 0 is null)
// into one process-wide table. A call on a null, released or stale handle
// returns FMOD_ERR_INVALID_HANDLE and touches nothing, so handles kept past
// a stop-all or taken from a missing event are harmless.
#include <cstdint>

namespace FMOD {

enum FMOD_RESULT {
  FMOD_OK = 0,
  FMOD_ERR_INVALID_HANDLE,
  FMOD_ERR_INVALID_PARAM,
  FMOD_ERR_UNINITIALIZED,
  FMOD_ERR_INITIALIZED,
  FMOD_ERR_FILE_NOTFOUND,
  FMOD_ERR_FILE_BAD,
  FMOD_ERR_EVENT_NOTFOUND,
  FMOD_ERR_ALREADY_LOADED,
  FMOD_ERR_MEMORY,
  FMOD_ERR_OUTPUT_INIT,
};

// The version the layer reports: 1.06.08.
constexpr unsigned int FMOD_VERSION = 0x00010608;

// Output types accepted by System::setOutput.
enum FMOD_OUTPUTTYPE {
  FMOD_OUTPUTTYPE_AUTODETECT = 0,
  FMOD_OUTPUTTYPE_UNKNOWN = 1,
  FMOD_OUTPUTTYPE_NOSOUND = 2,
};

// Core initialisation flags. MANUAL_MIX opens no device and never advances
// by itself: sound moves only through Studio::System::mix (offline tests).
enum : unsigned int {
  FMOD_INIT_NORMAL = 0,
  FMOD_INIT_MANUAL_MIX = 0x80000000u,
};

enum FMOD_STUDIO_STOP_MODE {
  FMOD_STUDIO_STOP_ALLOWFADEOUT = 0,
  FMOD_STUDIO_STOP_IMMEDIATE = 1,
};

enum FMOD_STUDIO_PLAYBACK_STATE {
  FMOD_STUDIO_PLAYBACK_PLAYING = 0,
  FMOD_STUDIO_PLAYBACK_STOPPED = 2,
};

// The mixer's output rate and channel count (SDL converts for the device).
constexpr int kMixRate = 48000;
constexpr int kMixChannels = 2;

class ChannelGroup;

// An effect unit. It carries an active flag and sits in a group's chain;
// it does not change the sound.
class DSP {
 public:
  DSP() = default;
  explicit DSP(uint32_t h) : m_handle(h) {}
  FMOD_RESULT getActive(bool* active) const;
  FMOD_RESULT setActive(bool active);
  FMOD_RESULT release();
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

// The master channel group: stops, pauses and scales everything.
class ChannelGroup {
 public:
  ChannelGroup() = default;
  explicit ChannelGroup(uint32_t h) : m_handle(h) {}
  FMOD_RESULT stop();
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused) const;
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume) const;
  FMOD_RESULT addDSP(int index, DSP dsp);
  FMOD_RESULT getNumDSPs(int* count) const;
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

// The core system under a Studio system.
class System {
 public:
  System() = default;
  explicit System(uint32_t h) : m_handle(h) {}
  FMOD_RESULT getVersion(unsigned int* version) const;
  FMOD_RESULT getNumDrivers(int* count) const;
  FMOD_RESULT setOutput(int output);
  FMOD_RESULT getOutput(int* output) const;
  FMOD_RESULT createDSPByType(int type, DSP* dsp);
  FMOD_RESULT getMasterChannelGroup(ChannelGroup* group);
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

namespace Studio {

class EventInstance;

class Bank {
 public:
  Bank() = default;
  explicit Bank(uint32_t h) : m_handle(h) {}
  // Reads the bank's sample data into memory (done once; later calls are OK).
  FMOD_RESULT loadSampleData();
  FMOD_RESULT unload();
  FMOD_RESULT getEventCount(int* count) const;
  FMOD_RESULT getBusCount(int* count) const;
  // The file path the bank was loaded from (truncated to `size` - 1 bytes).
  FMOD_RESULT getPath(char* path, int size, int* retrieved) const;
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

class EventDescription {
 public:
  EventDescription() = default;
  explicit EventDescription(uint32_t h) : m_handle(h) {}
  FMOD_RESULT createInstance(EventInstance* instance);
  FMOD_RESULT isOneshot(bool* oneshot) const;
  // Stops every instance of this event at once and frees them; their
  // handles become stale.
  FMOD_RESULT releaseAllInstances();
  FMOD_RESULT getInstanceCount(int* count) const;
  // Length in milliseconds at pitch 1.
  FMOD_RESULT getLength(int* milliseconds) const;
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

class EventInstance {
 public:
  EventInstance() = default;
  explicit EventInstance(uint32_t h) : m_handle(h) {}
  FMOD_RESULT start();
  FMOD_RESULT stop(int mode);
  // Frees the instance now when it is not playing, else when it stops.
  FMOD_RESULT release();
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused) const;
  // A negative volume is kept as given and mixed as silence.
  FMOD_RESULT setVolume(float volume);
  FMOD_RESULT getVolume(float* volume) const;
  FMOD_RESULT setPitch(float pitch);
  FMOD_RESULT getPitch(float* pitch) const;
  FMOD_RESULT getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state) const;
  // Position in the sound, in milliseconds of source time.
  FMOD_RESULT getTimelinePosition(int* milliseconds) const;
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

class Bus {
 public:
  Bus() = default;
  explicit Bus(uint32_t h) : m_handle(h) {}
  FMOD_RESULT setPaused(bool paused);
  FMOD_RESULT getPaused(bool* paused) const;
  FMOD_RESULT setMute(bool mute);
  FMOD_RESULT getMute(bool* mute) const;
  FMOD_RESULT setFaderLevel(float level);
  FMOD_RESULT getFaderLevel(float* level) const;
  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

class System {
 public:
  System() = default;
  explicit System(uint32_t h) : m_handle(h) {}

  static FMOD_RESULT create(System* system, unsigned int headerVersion = FMOD_VERSION);
  FMOD_RESULT getLowLevelSystem(FMOD::System* core) const;
  FMOD_RESULT initialize(int maxChannels, unsigned int studioFlags, unsigned int flags,
                         void* extraDriverData);
  // Unloads everything, closes the device and frees the system.
  FMOD_RESULT release();

  // Loads a bank file. On failure *bank is null and nothing is kept.
  FMOD_RESULT loadBankFile(const char* path, unsigned int flags, Bank* bank);
  FMOD_RESULT getEvent(const char* path, EventDescription* description) const;
  FMOD_RESULT getBus(const char* path, Bus* bus) const;
  FMOD_RESULT getBankCount(int* count) const;
  FMOD_RESULT update();
  FMOD_RESULT unloadAll();

  // Mixes `frames` stereo frames into `out` (interleaved floats) and
  // advances every playing voice by that much. Tests and the benchmark use
  // this with FMOD_INIT_MANUAL_MIX.
  FMOD_RESULT mix(float* out, int frames);

  uint32_t handle() const { return m_handle; }
  explicit operator bool() const { return m_handle != 0; }

 private:
  uint32_t m_handle = 0;
};

}  // namespace Studio
}  // namespace FMOD
