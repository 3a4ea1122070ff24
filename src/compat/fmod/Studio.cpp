// The sound layer's objects, their handle table, and the SDL2 output.
//
// One mutex guards everything: every call takes it, and so does the audio
// callback while it mixes. File reading and opening or closing the device
// happen outside it (closing waits for the callback, which needs the lock).
//
// Contents:
//   - the objects: one record per handle of each kind, in one registry
//   - banks and mixing: instances, samples, unloading, the audio callback
//   - the device: quieting ALSA, opening SDL2 audio or running silent
//   - the core calls: DSP, ChannelGroup, System
//   - the studio calls: Bank, EventDescription, EventInstance, Bus, System
#include "compat/fmod/Studio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "compat/files/ContentFile.h"
#include "compat/fmod/BankFormat.h"
#include "compat/fmod/internal/Mixer.h"
#include "compat/report/Report.h"

namespace FMOD {
namespace detail {

// ---------------------------------------------------------------- objects

enum class Kind : uint8_t { None, Studio, Core, Group, Dsp, Bank, Desc, Inst, Bus };

struct StudioSys;

// Base of everything a handle can name. The destructor is virtual because Registry::Remove deletes
// through an Object pointer.
struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  // Registry::Find compares this before the typed Find casts, so it must match the derived type.
  Kind kind;
  uint32_t handle = 0;
  // The owning system, not owned from here; a StudioSys points to itself.
  StudioSys* sys = nullptr;
};

// Carries no state of its own: calls on the core handle work on the StudioSys reached through sys.
struct CoreObj : Object {
  CoreObj() : Object(Kind::Core) {}
};

// A record of settings. MixLocked does not consult DSPs, so neither field changes the sound.
struct DspObj : Object {
  DspObj() : Object(Kind::Dsp) {}
  int type = 0;
  bool active = false;
};

// The master group of one system. Its volume is applied once to the finished mix, and its pause
// stops mixing as a whole.
struct GroupObj : Object {
  GroupObj() : Object(Kind::Group) {}
  float volume = 1.0f;
  bool paused = false;
  // Order of the DSPs, not their owner; addDSP keeps each one from appearing twice.
  std::vector<DspObj*> chain;
};

struct BankObj;

// Holds its parent as a path, looked up during each mix, so the parent may come from another bank
// and may be loaded later or unloaded earlier.
struct BusObj : Object {
  BusObj() : Object(Kind::Bus) {}
  BankObj* bank = nullptr;
  std::string path;
  std::string parent;
  float fader = 1.0f;
  bool mute = false;
  bool paused = false;
};

struct InstObj;

// One event of a bank. Its float samples are shared by all its instances, which keep only a
// playback position and settings of their own.
struct DescObj : Object {
  DescObj() : Object(Kind::Desc) {}
  BankObj* bank = nullptr;
  BankFormat::EventInfo info;
  std::vector<float> samples;  // empty until the bank's sample data is loaded
  // Each instance listed here is also in the system's voices; createInstance adds to both and
  // DestroyInstance clears both.
  std::vector<InstObj*> instances;
};

struct InstObj : Object {
  InstObj() : Object(Kind::Inst) {}
  DescObj* desc = nullptr;
  Voice voice;
  // Set by release while the voice still plays; the record is then freed by Reap or by stop.
  bool released = false;
};

// Groups what one file brought in, so that UnloadBank can take down exactly those events and
// buses.
struct BankObj : Object {
  BankObj() : Object(Kind::Bank) {}
  std::string path;
  std::vector<uint8_t> pcm;  // the raw PCM block until loadSampleData
  bool sampleDataLoaded = false;
  std::vector<DescObj*> descs;
  std::vector<BusObj*> buses;
};

// The state of one sound system, shared by the studio and core calls and by the audio callback.
struct StudioSys : Object {
  StudioSys() : Object(Kind::Studio) {}
  bool initialized = false;
  // No device is opened and update leaves the voices alone; time passes only through mix.
  bool manual = false;
  int maxChannels = 0;
  int output = FMOD_OUTPUTTYPE_AUTODETECT;
  // 0 means no output, and outside manual mode it makes update advance the voices itself.
  SDL_AudioDeviceID device = 0;
  // True while this system holds an SDL audio subsystem start that release has to give back.
  bool sdlAudio = false;
  std::chrono::steady_clock::time_point lastTick;
  CoreObj* core = nullptr;
  GroupObj* master = nullptr;
  std::vector<DspObj*> dsps;
  std::vector<BankObj*> banks;
  // Lookup by path over all loaded banks. Entries must go before the record they point to is
  // removed.
  std::map<std::string, DescObj*> events;
  std::map<std::string, BusObj*> buses;
  // In creation order, which also decides who gets a channel when more voices play than
  // maxChannels allows.
  std::vector<InstObj*> voices;
  std::vector<float> scratch;
};

// The handle table. Slot 0 is never used and generations start at 1, so a
// live handle is never 0.
struct Registry {
  struct Slot {
    uint16_t gen = 1;
    Object* obj = nullptr;
  };
  std::mutex mu;
  // Begins with one entry, which takes up the reserved index 0.
  std::vector<Slot> slots = std::vector<Slot>(1);
  std::vector<uint16_t> freeSlots;

  // Stores obj and gives it its handle. The caller holds mu. On false the object has no handle and
  // still belongs to the caller.
  bool Add(Object* obj) {
    uint16_t index;
    if (!freeSlots.empty()) {
      index = freeSlots.back();
      freeSlots.pop_back();
    } else {
      // The index has to fit 16 bits: the last slot handed out is 0xFFFF.
      if (slots.size() > 0xFFFF) return false;
      index = uint16_t(slots.size());
      slots.emplace_back();
    }
    slots[index].obj = obj;
    // Generation in the high half, index in the low: generation 2 in slot 5 is 0x00020005.
    obj->handle = uint32_t(slots[index].gen) << 16 | index;
    return true;
  }

  // Deletes obj, so the caller first takes it out of every list and map that points to it.
  void Remove(Object* obj) {
    const uint16_t index = uint16_t(obj->handle & 0xFFFF);
    Slot& slot = slots[index];
    slot.obj = nullptr;
    // The new generation makes old handles to this slot fail in Find. After 0xFFFF it returns to
    // 1, skipping 0.
    slot.gen = uint16_t(slot.gen + 1 == 0x10000 ? 1 : slot.gen + 1);
    freeSlots.push_back(index);
    delete obj;
  }

  // Null for a handle that is zero, out of range, stale or of another kind, so callers need a
  // single check.
  Object* Find(uint32_t handle, Kind kind) const {
    const uint32_t index = handle & 0xFFFF;
    if (handle == 0 || index >= slots.size()) return nullptr;
    const Slot& slot = slots[index];
    if (!slot.obj || slot.gen != handle >> 16 || slot.obj->kind != kind) return nullptr;
    return slot.obj;
  }
};

// Never destroyed: an audio thread may still run while the process exits.
Registry& R() {
  static Registry* registry = new Registry;
  return *registry;
}

// The cast is unchecked: T must be the type that belongs to kind. The caller holds the lock, and
// the pointer is good only while it does.
template <class T>
T* Find(uint32_t handle, Kind kind) {
  return static_cast<T*>(R().Find(handle, kind));
}

// Creates a record and registers it, or returns null when the table is full. Linking it into the
// system's lists is left to the caller.
template <class T>
T* Make(StudioSys* sys) {
  T* obj = new T;
  obj->sys = sys;
  if (!R().Add(obj)) {
    delete obj;
    return nullptr;
  }
  return obj;
}

// ------------------------------------------------------- banks and mixing

void DestroyInstance(InstObj* inst) {
  // Both lists drop the instance before Remove deletes it, so the mixer cannot meet a dangling
  // pointer. The caller's inst is gone afterwards.
  StudioSys* sys = inst->sys;
  auto& list = inst->desc->instances;
  list.erase(std::remove(list.begin(), list.end(), inst), list.end());
  sys->voices.erase(std::remove(sys->voices.begin(), sys->voices.end(), inst), sys->voices.end());
  R().Remove(inst);
}

// Frees released instances that have stopped (one-shots that ended).
void Reap(StudioSys* sys) {
  // Collected first and destroyed after, because DestroyInstance erases from the very list being
  // walked.
  std::vector<InstObj*> done;
  for (InstObj* inst : sys->voices)
    if (inst->released && !inst->voice.playing) done.push_back(inst);
  for (InstObj* inst : done) DestroyInstance(inst);
}

// Converts the samples of every event in the bank to floats, then drops the raw block. The flag
// makes a repeat call return early, which it must, since the bytes are gone by then.
void LoadSamples(BankObj* bank) {
  if (bank->sampleDataLoaded) return;
  for (DescObj* desc : bank->descs) {
    const auto& ev = desc->info;
    const size_t count = size_t(ev.frameCount) * ev.channels;
    desc->samples.resize(count);
    const uint8_t* p = bank->pcm.data() + ev.pcmOffset;
    for (size_t i = 0; i < count; ++i) {
      // Built from single bytes, so an odd pcmOffset or a big-endian host does no harm. Bytes 00
      // 80 give 0x8000, which is -32768.
      const int16_t s = int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
      // Maps to -1.0 up to just under 1.0; 16384 becomes 0.5.
      desc->samples[i] = float(s) / 32768.0f;
    }
  }
  bank->pcm.clear();
  // clear alone would keep the capacity, leaving the raw block in memory beside the floats.
  bank->pcm.shrink_to_fit();
  bank->sampleDataLoaded = true;
}

// Takes a bank down from the leaves up: instances need their description, and descriptions and
// buses need their path to leave the maps. It also serves loadBankFile as the way back from a
// half-built bank.
void UnloadBank(BankObj* bank) {
  StudioSys* sys = bank->sys;
  for (DescObj* desc : bank->descs) {
    while (!desc->instances.empty()) DestroyInstance(desc->instances.back());
    // The key lives inside desc, so the map entry goes before Remove frees it.
    sys->events.erase(desc->info.path);
    R().Remove(desc);
  }
  for (BusObj* bus : bank->buses) {
    sys->buses.erase(bus->path);
    R().Remove(bus);
  }
  sys->banks.erase(std::remove(sys->banks.begin(), sys->banks.end(), bank), sys->banks.end());
  R().Remove(bank);
}

// The bus an event plays through: its own path, else the master bus.
const BusObj* EventBus(StudioSys* sys, const DescObj* desc) {
  // Looked up for each mix, so the choice follows banks as they come and go. With no master bus
  // either, the voice plays at full bus gain.
  auto it = sys->buses.find(desc->info.bus);
  if (it == sys->buses.end()) it = sys->buses.find("bus:/");
  return it == sys->buses.end() ? nullptr : it->second;
}

// Mixes every running voice into out, which holds frames * kMixChannels floats. The caller holds
// the lock. Ended one-shots are only marked as not playing here; freeing them is left to Reap.
void MixLocked(StudioSys* sys, float* out, int frames) {
  std::fill(out, out + size_t(frames) * kMixChannels, 0.0f);
  // The buffer is already silent, and the voices keep their positions, so unpausing resumes where
  // they were.
  if (sys->master->paused) return;
  int mixed = 0;
  for (InstObj* inst : sys->voices) {
    Voice& v = inst->voice;
    // Skipped before the count below, so stopped and paused voices take no channel.
    if (!v.playing || v.paused) continue;
    float busGain = 1.0f;
    bool busPaused = false;
    // Walk the bus and its parents (bounded, in case of a cycle).
    const BusObj* bus = EventBus(sys, inst->desc);
    for (int depth = 0; bus && depth < 16; ++depth) {
      // Gains multiply up the chain: a fader of 0.5 under a parent at 0.5 gives 0.25. A mute does
      // not end the walk, since a pause further up still has to be found.
      busGain *= bus->mute ? 0.0f : std::max(0.0f, bus->fader);
      busPaused = busPaused || bus->paused;
      if (bus->parent.empty()) break;
      auto it = sys->buses.find(bus->parent);
      // A parent that is not loaded ends the walk, and the gain gathered so far stands.
      bus = it == sys->buses.end() ? nullptr : it->second;
    }
    // Unlike a muted voice, which runs on at gain 0, a paused one stands still and frees its
    // channel for the next.
    if (busPaused) continue;
    // Voices past the channel limit advance silently.
    const float gain = ++mixed <= sys->maxChannels ? busGain * inst->desc->info.volume : 0.0f;
    MixVoice(v, inst->desc->samples.data(), gain, out, frames);
  }
  FinishMix(out, frames, std::max(0.0f, sys->master->volume));
}

// Runs on SDL's audio thread. It is given a handle rather than a pointer, so a system that has
// been released is found missing instead of being read after its deletion.
void AudioCallback(void* user, Uint8* stream, int len) {
  const uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(user));
  std::lock_guard<std::mutex> lock(R().mu);
  StudioSys* sys = Find<StudioSys>(handle, Kind::Studio);
  float* out = reinterpret_cast<float*>(stream);
  // len is in bytes: with two float channels a frame is 8 bytes, so 8192 bytes are 1024 frames.
  const int frames = len / int(sizeof(float) * kMixChannels);
  // The buffer must be written even with nothing to play, so silence goes out.
  if (!sys || !sys->initialized) {
    std::memset(stream, 0, size_t(len));
    return;
  }
  MixLocked(sys, out, frames);
}

// ------------------------------------------------------------- the device

// alsa-lib prints its own errors ("ALSA lib confmisc.c:855:(parse_card)
// cannot find card '0'" and more) on the terminal while SDL looks for a
// device, on every start of a machine without a sound card. The game says
// in its own words that it has no sound (NoSoundDevice); the library's lines
// are dropped. SDL loads the same libasound, so the handler set here is the
// one its calls use; the library stays loaded for the process.
void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Has to run before SDL looks for a device, which is when the messages appear.
void QuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;  // no ALSA: nothing will print
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // A library without this symbol is left as it is.
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler"))) set(&DropAlsaError);
  });
}

// Says once a process that the game has no sound, and why.
void NoSoundDevice(const char* reason) {
  static std::once_flag once;
  std::call_once(once, [reason] {
    compat::Report("No sound device (%s): the game runs silent\n",
                   reason && *reason ? reason : "none found");
  });
}

// Opens the output device; called without the lock. Returns 0 on failure.
SDL_AudioDeviceID OpenDevice(uint32_t handle, bool* sdlAudio) {
  // Comes before SDL_InitSubSystem, which may already search for devices.
  QuietAlsa();
  // *sdlAudio goes in and out: it tells whether the subsystem is already started, and stays true
  // when only the device fails to open. The caller stores it so that release can balance the
  // start.
  if (!*sdlAudio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      NoSoundDevice(SDL_GetError());
      return 0;
    }
    *sdlAudio = true;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kMixRate;
  // Floats in the host's byte order, as the mixer writes them, so the callback can mix straight
  // into SDL's buffer.
  want.format = AUDIO_F32SYS;
  want.channels = kMixChannels;
  want.samples = 1024;
  want.callback = AudioCallback;
  // The handle travels in the pointer value itself; nothing is allocated for it.
  want.userdata = reinterpret_cast<void*>(uintptr_t(handle));
  SDL_AudioSpec have;
  // The first argument asks for the default device and the last 0 allows no format changes, so SDL
  // converts if needed and the callback gets exactly what was asked for.
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // SDL opens devices paused; this starts the callbacks.
  if (dev != 0) SDL_PauseAudioDevice(dev, 0);
  else NoSoundDevice(SDL_GetError());
  return dev;
}

}  // namespace detail

using namespace detail;

// Holds the lock to the end of the enclosing scope. The mutex is not recursive, so code under LOCK
// must not call another method that takes it.
#define LOCK std::lock_guard<std::mutex> lock_(R().mu)

// ---------------------------------------------------------------- DSP

FMOD_RESULT DSP::getActive(bool* active) const {
  LOCK;
  // The handle is checked before the argument, so a stale handle with a null pointer reports the
  // handle. The other getters follow the same order.
  DspObj* d = Find<DspObj>(m_handle, Kind::Dsp);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  if (!active) return FMOD_ERR_INVALID_PARAM;
  *active = d->active;
  return FMOD_OK;
}

FMOD_RESULT DSP::setActive(bool active) {
  LOCK;
  DspObj* d = Find<DspObj>(m_handle, Kind::Dsp);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  d->active = active;
  return FMOD_OK;
}

// Leaves the chain and the system's list before being deleted; otherwise System::release would
// remove it a second time.
FMOD_RESULT DSP::release() {
  LOCK;
  DspObj* d = Find<DspObj>(m_handle, Kind::Dsp);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  auto& chain = d->sys->master->chain;
  chain.erase(std::remove(chain.begin(), chain.end(), d), chain.end());
  auto& all = d->sys->dsps;
  all.erase(std::remove(all.begin(), all.end(), d), all.end());
  R().Remove(d);
  return FMOD_OK;
}

// ------------------------------------------------------- ChannelGroup

FMOD_RESULT ChannelGroup::stop() {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  if (!g) return FMOD_ERR_INVALID_HANDLE;
  // Reaches every voice of the system. Released instances are freed at once by Reap; the others
  // stay and can be started again.
  for (InstObj* inst : g->sys->voices) inst->voice.playing = false;
  Reap(g->sys);
  return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setPaused(bool paused) {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  if (!g) return FMOD_ERR_INVALID_HANDLE;
  g->paused = paused;
  return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getPaused(bool* paused) const {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  if (!g) return FMOD_ERR_INVALID_HANDLE;
  if (!paused) return FMOD_ERR_INVALID_PARAM;
  *paused = g->paused;
  return FMOD_OK;
}

FMOD_RESULT ChannelGroup::setVolume(float volume) {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  if (!g) return FMOD_ERR_INVALID_HANDLE;
  // Negative values pass and are returned by getVolume as given; MixLocked treats them as 0.
  if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
  g->volume = volume;
  return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getVolume(float* volume) const {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  if (!g) return FMOD_ERR_INVALID_HANDLE;
  if (!volume) return FMOD_ERR_INVALID_PARAM;
  *volume = g->volume;
  return FMOD_OK;
}

// Both handles must belong to the same system, and a DSP already in the chain is refused rather
// than moved.
FMOD_RESULT ChannelGroup::addDSP(int index, DSP dsp) {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  DspObj* d = Find<DspObj>(dsp.handle(), Kind::Dsp);
  if (!g || !d || d->sys != g->sys) return FMOD_ERR_INVALID_HANDLE;
  if (std::find(g->chain.begin(), g->chain.end(), d) != g->chain.end())
    return FMOD_ERR_INVALID_PARAM;
  // The index is clamped: -1 inserts at the front, and 10 in a chain of 3 appends at 3.
  const size_t at = std::min(size_t(std::max(index, 0)), g->chain.size());
  g->chain.insert(g->chain.begin() + long(at), d);
  return FMOD_OK;
}

FMOD_RESULT ChannelGroup::getNumDSPs(int* count) const {
  LOCK;
  GroupObj* g = Find<GroupObj>(m_handle, Kind::Group);
  if (!g) return FMOD_ERR_INVALID_HANDLE;
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = int(g->chain.size());
  return FMOD_OK;
}

// ------------------------------------------------------------- System

FMOD_RESULT System::getVersion(unsigned int* version) const {
  LOCK;
  if (!Find<CoreObj>(m_handle, Kind::Core)) return FMOD_ERR_INVALID_HANDLE;
  if (!version) return FMOD_ERR_INVALID_PARAM;
  *version = FMOD_VERSION;
  return FMOD_OK;
}

// Reports 0 while running without a device, whatever the machine has. With one open it reports at
// least 1, because SDL may return -1 when it cannot list devices.
FMOD_RESULT System::getNumDrivers(int* count) const {
  bool open = false;
  {
    LOCK;
    CoreObj* c = Find<CoreObj>(m_handle, Kind::Core);
    if (!c) return FMOD_ERR_INVALID_HANDLE;
    if (!count) return FMOD_ERR_INVALID_PARAM;
    open = c->sys->device != 0;
  }
  // Asked outside the lock: SDL takes its own locks here.
  *count = open ? std::max(1, SDL_GetNumAudioDevices(0)) : 0;
  return FMOD_OK;
}

// Decides under the lock, opens or closes the device outside it, then takes the lock again to
// store the result.
FMOD_RESULT System::setOutput(int output) {
  SDL_AudioDeviceID closing = 0;
  uint32_t studio = 0;
  bool sdlAudio = false;
  {
    LOCK;
    CoreObj* c = Find<CoreObj>(m_handle, Kind::Core);
    if (!c) return FMOD_ERR_INVALID_HANDLE;
    StudioSys* sys = c->sys;
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_NOSOUND)
      return FMOD_ERR_INVALID_PARAM;
    // Kept even before initialize, which reads it to decide whether to open a device.
    sys->output = output;
    if (!sys->initialized || sys->manual) return FMOD_OK;
    if (output == FMOD_OUTPUTTYPE_NOSOUND) {
      // Clearing the field under the lock hands the device to this call alone, so no other call
      // closes it too.
      closing = sys->device;
      sys->device = 0;
      // From here update advances the voices, and it must not count the time the device was
      // playing.
      sys->lastTick = std::chrono::steady_clock::now();
    } else if (sys->device == 0) {
      // The callback looks up a studio handle, so the core handle in m_handle would not do.
      studio = sys->handle;
      sdlAudio = sys->sdlAudio;
    }
  }
  if (closing) SDL_CloseAudioDevice(closing);
  if (studio) {
    SDL_AudioDeviceID dev = OpenDevice(studio, &sdlAudio);
    LOCK;
    // Looked up again, as the system may have been released while the lock was free; the new
    // device then has no owner and is closed here.
    StudioSys* sys = Find<StudioSys>(studio, Kind::Studio);
    if (!sys) {
      if (dev) SDL_CloseAudioDevice(dev);
      return FMOD_ERR_INVALID_HANDLE;
    }
    sys->sdlAudio = sdlAudio;
    // May be 0: the call still succeeds and the system runs silent.
    sys->device = dev;
  }
  return FMOD_OK;
}

FMOD_RESULT System::getOutput(int* output) const {
  LOCK;
  CoreObj* c = Find<CoreObj>(m_handle, Kind::Core);
  if (!c) return FMOD_ERR_INVALID_HANDLE;
  if (!output) return FMOD_ERR_INVALID_PARAM;
  *output = c->sys->output;
  return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(int type, DSP* dsp) {
  LOCK;
  // Cleared first, so after an error the caller holds an empty handle and not an old one.
  if (dsp) *dsp = DSP();
  CoreObj* c = Find<CoreObj>(m_handle, Kind::Core);
  if (!c) return FMOD_ERR_INVALID_HANDLE;
  if (!dsp || type < 0 || type >= 64) return FMOD_ERR_INVALID_PARAM;
  DspObj* d = Make<DspObj>(c->sys);
  if (!d) return FMOD_ERR_MEMORY;
  d->type = type;
  // This list is what System::release frees. The DSP joins no chain until addDSP.
  c->sys->dsps.push_back(d);
  *dsp = DSP(d->handle);
  return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup* group) {
  LOCK;
  if (group) *group = ChannelGroup();
  CoreObj* c = Find<CoreObj>(m_handle, Kind::Core);
  if (!c) return FMOD_ERR_INVALID_HANDLE;
  if (!group) return FMOD_ERR_INVALID_PARAM;
  *group = ChannelGroup(c->sys->master->handle);
  return FMOD_OK;
}

namespace Studio {

// --------------------------------------------------------------- Bank

FMOD_RESULT Bank::loadSampleData() {
  LOCK;
  BankObj* b = Find<BankObj>(m_handle, Kind::Bank);
  if (!b) return FMOD_ERR_INVALID_HANDLE;
  // Converts the whole bank under the lock. Calling this ahead of time spares the first start that
  // work.
  LoadSamples(b);
  return FMOD_OK;
}

// Also ends the bank's playing instances; handles to its events, instances and buses stop
// resolving.
FMOD_RESULT Bank::unload() {
  LOCK;
  BankObj* b = Find<BankObj>(m_handle, Kind::Bank);
  if (!b) return FMOD_ERR_INVALID_HANDLE;
  UnloadBank(b);
  return FMOD_OK;
}

FMOD_RESULT Bank::getEventCount(int* count) const {
  LOCK;
  BankObj* b = Find<BankObj>(m_handle, Kind::Bank);
  if (!b) return FMOD_ERR_INVALID_HANDLE;
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = int(b->descs.size());
  return FMOD_OK;
}

FMOD_RESULT Bank::getBusCount(int* count) const {
  LOCK;
  BankObj* b = Find<BankObj>(m_handle, Kind::Bank);
  if (!b) return FMOD_ERR_INVALID_HANDLE;
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = int(b->buses.size());
  return FMOD_OK;
}

// Copies as much as fits and always reports the full length with its NUL. A 10-character path with
// size 4 gives 3 characters and a NUL, and *retrieved is 11. A null path just asks for the length.
FMOD_RESULT Bank::getPath(char* path, int size, int* retrieved) const {
  LOCK;
  BankObj* b = Find<BankObj>(m_handle, Kind::Bank);
  if (!b) return FMOD_ERR_INVALID_HANDLE;
  if (retrieved) *retrieved = int(b->path.size()) + 1;
  if (path && size > 0) {
    const size_t n = std::min(b->path.size(), size_t(size - 1));
    std::memcpy(path, b->path.data(), n);
    path[n] = 0;
  }
  return FMOD_OK;
}

// --------------------------------------------------- EventDescription

FMOD_RESULT EventDescription::createInstance(EventInstance* instance) {
  LOCK;
  if (instance) *instance = EventInstance();
  DescObj* d = Find<DescObj>(m_handle, Kind::Desc);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  if (!instance) return FMOD_ERR_INVALID_PARAM;
  InstObj* inst = Make<InstObj>(d->sys);
  if (!inst) return FMOD_ERR_MEMORY;
  // The voice gets its own copy of the playback figures. Samples are not needed yet; start loads
  // them.
  inst->desc = d;
  inst->voice.looping = d->info.looping;
  inst->voice.frameCount = d->info.frameCount;
  inst->voice.loopStart = d->info.loopStart;
  inst->voice.channels = d->info.channels;
  inst->voice.rate = d->info.sampleRate;
  d->instances.push_back(inst);
  // Last place in the list means last claim to a channel under the limit.
  d->sys->voices.push_back(inst);
  *instance = EventInstance(inst->handle);
  return FMOD_OK;
}

FMOD_RESULT EventDescription::isOneshot(bool* oneshot) const {
  LOCK;
  DescObj* d = Find<DescObj>(m_handle, Kind::Desc);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  if (!oneshot) return FMOD_ERR_INVALID_PARAM;
  *oneshot = !d->info.looping;
  return FMOD_OK;
}

// Ends playing instances too, without waiting for them as EventInstance::release does.
FMOD_RESULT EventDescription::releaseAllInstances() {
  LOCK;
  DescObj* d = Find<DescObj>(m_handle, Kind::Desc);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  while (!d->instances.empty()) DestroyInstance(d->instances.back());
  return FMOD_OK;
}

FMOD_RESULT EventDescription::getInstanceCount(int* count) const {
  LOCK;
  DescObj* d = Find<DescObj>(m_handle, Kind::Desc);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = int(d->instances.size());
  return FMOD_OK;
}

// Multiplies in 64 bits: 5000000 frames times 1000 would overflow 32. At 48000 Hz they last 104166
// ms, rounded down. ParseBank has ruled out a rate of 0.
FMOD_RESULT EventDescription::getLength(int* milliseconds) const {
  LOCK;
  DescObj* d = Find<DescObj>(m_handle, Kind::Desc);
  if (!d) return FMOD_ERR_INVALID_HANDLE;
  if (!milliseconds) return FMOD_ERR_INVALID_PARAM;
  *milliseconds = int(uint64_t(d->info.frameCount) * 1000 / d->info.sampleRate);
  return FMOD_OK;
}

// ------------------------------------------------------ EventInstance

#define INSTANCE                                         \
  InstObj* inst = Find<InstObj>(m_handle, Kind::Inst);   \
  if (!inst) return FMOD_ERR_INVALID_HANDLE

// Also restarts a voice that is already playing. The paused flag is left alone, so a paused
// instance stays silent until unpaused.
FMOD_RESULT EventInstance::start() {
  LOCK;
  INSTANCE;
  // Sample data not loaded beforehand is loaded on first use.
  LoadSamples(inst->desc->bank);
  inst->voice.position = 0;
  inst->voice.playing = true;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::stop(int mode) {
  LOCK;
  INSTANCE;
  inst->voice.playing = false;
  // Nothing else would need the record now, so it goes at once instead of waiting for Reap; the
  // handle is dead afterwards.
  if (inst->released) DestroyInstance(inst);
  return FMOD_OK;
}

// A playing voice is left to finish, and its handle keeps working until then. A released loop does
// not end by itself and needs a stop.
FMOD_RESULT EventInstance::release() {
  LOCK;
  INSTANCE;
  if (inst->voice.playing)
    inst->released = true;
  else
    DestroyInstance(inst);
  return FMOD_OK;
}

// A paused voice still counts as playing, so Reap leaves it alone even after release.
FMOD_RESULT EventInstance::setPaused(bool paused) {
  LOCK;
  INSTANCE;
  inst->voice.paused = paused;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getPaused(bool* paused) const {
  LOCK;
  INSTANCE;
  if (!paused) return FMOD_ERR_INVALID_PARAM;
  *paused = inst->voice.paused;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setVolume(float volume) {
  LOCK;
  INSTANCE;
  // Negative volumes are stored, and MixVoice treats them as 0.
  if (!std::isfinite(volume)) return FMOD_ERR_INVALID_PARAM;
  inst->voice.volume = volume;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getVolume(float* volume) const {
  LOCK;
  INSTANCE;
  if (!volume) return FMOD_ERR_INVALID_PARAM;
  *volume = inst->voice.volume;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::setPitch(float pitch) {
  LOCK;
  INSTANCE;
  // Negative pitch is refused because MixVoice only steps forward. Pitch 0 is allowed and holds
  // the voice at its position.
  if (!std::isfinite(pitch) || pitch < 0) return FMOD_ERR_INVALID_PARAM;
  inst->voice.pitch = pitch;
  return FMOD_OK;
}

FMOD_RESULT EventInstance::getPitch(float* pitch) const {
  LOCK;
  INSTANCE;
  if (!pitch) return FMOD_ERR_INVALID_PARAM;
  *pitch = inst->voice.pitch;
  return FMOD_OK;
}

// Knows two states only; a paused instance reports playing.
FMOD_RESULT EventInstance::getPlaybackState(FMOD_STUDIO_PLAYBACK_STATE* state) const {
  LOCK;
  INSTANCE;
  if (!state) return FMOD_ERR_INVALID_PARAM;
  *state = inst->voice.playing ? FMOD_STUDIO_PLAYBACK_PLAYING : FMOD_STUDIO_PLAYBACK_STOPPED;
  return FMOD_OK;
}

// The position counts source frames, so 24000 at 48000 Hz is 500 ms at any pitch. A loop jumps
// back with each round.
FMOD_RESULT EventInstance::getTimelinePosition(int* milliseconds) const {
  LOCK;
  INSTANCE;
  if (!milliseconds) return FMOD_ERR_INVALID_PARAM;
  *milliseconds = int(inst->voice.position * 1000.0 / inst->voice.rate);
  return FMOD_OK;
}

#undef INSTANCE

// ---------------------------------------------------------------- Bus

#define BUS                                      \
  BusObj* bus = Find<BusObj>(m_handle, Kind::Bus); \
  if (!bus) return FMOD_ERR_INVALID_HANDLE

FMOD_RESULT Bus::setPaused(bool paused) {
  LOCK;
  BUS;
  // Takes effect at the next mix, for this bus and, through the parent walk in MixLocked, for the
  // buses below it.
  bus->paused = paused;
  return FMOD_OK;
}

FMOD_RESULT Bus::getPaused(bool* paused) const {
  LOCK;
  BUS;
  if (!paused) return FMOD_ERR_INVALID_PARAM;
  *paused = bus->paused;
  return FMOD_OK;
}

// Silences voices while they keep advancing, unlike setPaused, which holds them in place.
FMOD_RESULT Bus::setMute(bool mute) {
  LOCK;
  BUS;
  bus->mute = mute;
  return FMOD_OK;
}

FMOD_RESULT Bus::getMute(bool* mute) const {
  LOCK;
  BUS;
  if (!mute) return FMOD_ERR_INVALID_PARAM;
  *mute = bus->mute;
  return FMOD_OK;
}

FMOD_RESULT Bus::setFaderLevel(float level) {
  LOCK;
  BUS;
  // Negative levels are stored and mixed as 0. ParseBank is stricter and refuses them in a file.
  if (!std::isfinite(level)) return FMOD_ERR_INVALID_PARAM;
  bus->fader = level;
  return FMOD_OK;
}

FMOD_RESULT Bus::getFaderLevel(float* level) const {
  LOCK;
  BUS;
  if (!level) return FMOD_ERR_INVALID_PARAM;
  *level = bus->fader;
  return FMOD_OK;
}

#undef BUS

// ------------------------------------------------------------- System

FMOD_RESULT System::create(System* system, unsigned int headerVersion) {
  LOCK;
  if (!system) return FMOD_ERR_INVALID_PARAM;
  *system = System();
  // The system cannot name itself before it exists, so it is made with null and pointed at itself
  // next.
  StudioSys* sys = Make<StudioSys>(nullptr);
  if (!sys) return FMOD_ERR_MEMORY;
  sys->sys = sys;
  sys->core = Make<CoreObj>(sys);
  sys->master = Make<GroupObj>(sys);
  // Either record may be missing when the handle table is full. What was made is removed, so a
  // failed create leaves nothing behind.
  if (!sys->core || !sys->master) {
    if (sys->core) R().Remove(sys->core);
    if (sys->master) R().Remove(sys->master);
    R().Remove(sys);
    return FMOD_ERR_MEMORY;
  }
  *system = System(sys->handle);
  return FMOD_OK;
}

FMOD_RESULT System::getLowLevelSystem(FMOD::System* core) const {
  LOCK;
  if (core) *core = FMOD::System();
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!core) return FMOD_ERR_INVALID_PARAM;
  *core = FMOD::System(sys->core->handle);
  return FMOD_OK;
}

// Marks the system ready under the lock and then opens the device outside it. Running without
// sound is a success, not an error.
FMOD_RESULT System::initialize(int maxChannels, unsigned int studioFlags, unsigned int flags,
                               void* extraDriverData) {
  bool sdlAudio = false;
  {
    LOCK;
    StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
    if (!sys) return FMOD_ERR_INVALID_HANDLE;
    if (sys->initialized) return FMOD_ERR_INITIALIZED;
    if (maxChannels <= 0 || maxChannels > 4096) return FMOD_ERR_INVALID_PARAM;
    sys->maxChannels = maxChannels;
    sys->manual = (flags & FMOD_INIT_MANUAL_MIX) != 0;
    // Set before the device opens, since the callback may run before this call takes the lock
    // again and would give silence otherwise.
    sys->initialized = true;
    sys->lastTick = std::chrono::steady_clock::now();
    // Neither case uses a device; sys->device stays 0.
    if (sys->manual || sys->output == FMOD_OUTPUTTYPE_NOSOUND) return FMOD_OK;
    sdlAudio = sys->sdlAudio;
  }
  // Without a device the system still runs: no output, time still passes.
  SDL_AudioDeviceID dev = OpenDevice(m_handle, &sdlAudio);
  LOCK;
  // The lock was free while the device opened, so the earlier pointer cannot be reused and the
  // handle is resolved again.
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) {
    if (dev) SDL_CloseAudioDevice(dev);
    return FMOD_ERR_INVALID_HANDLE;
  }
  sys->sdlAudio = sdlAudio;
  sys->device = dev;
  return FMOD_OK;
}

// Works in two stages: the device is taken and closed first, and only then are the objects freed.
FMOD_RESULT System::release() {
  SDL_AudioDeviceID dev = 0;
  bool sdlAudio = false;
  {
    LOCK;
    StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
    if (!sys) return FMOD_ERR_INVALID_HANDLE;
    dev = sys->device;
    sys->device = 0;
    sdlAudio = sys->sdlAudio;
    sys->sdlAudio = false;
  }
  // Must happen without the lock: closing waits for a running callback, which may itself be
  // waiting for the lock.
  if (dev) SDL_CloseAudioDevice(dev);
  // Gives back the start made in OpenDevice, after the device that depends on it is closed.
  if (sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  LOCK;
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  while (!sys->banks.empty()) UnloadBank(sys->banks.back());
  // The list can be walked while removing, because Remove does not touch dsps.
  for (DspObj* d : sys->dsps) R().Remove(d);
  R().Remove(sys->master);
  R().Remove(sys->core);
  // Goes last: UnloadBank and the lines above still read from sys.
  R().Remove(sys);
  return FMOD_OK;
}

// Checks the arguments under the lock, reads and parses without it so the audio can go on, then
// locks again to add the bank.
FMOD_RESULT System::loadBankFile(const char* path, unsigned int flags, Bank* bank) {
  if (bank) *bank = Bank();
  {
    LOCK;
    StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
    if (!sys) return FMOD_ERR_INVALID_HANDLE;
    if (!sys->initialized) return FMOD_ERR_UNINITIALIZED;
    if (!path || !bank) return FMOD_ERR_INVALID_PARAM;
  }

  // Read and check the whole file before touching the system. Only a
  // regular file within the bank cap is read: a FIFO, a device or a folder
  // in a bank's place is refused at once and named on the error stream.
  std::string bytes, refused;
  if (!ContentFile::Read(path, ContentFile::kBankCap, bytes, &refused)) {
    // This depends on the exact wording ContentFile::Read uses; a change there would turn a
    // missing file into FMOD_ERR_FILE_BAD.
    if (refused == "no such file") return FMOD_ERR_FILE_NOTFOUND;
    compat::Report("Sound bank %s not read: %s\n", path, refused.c_str());
    return FMOD_ERR_FILE_BAD;
  }
  BankFormat::BankInfo info;
  std::string why;
  if (!BankFormat::ParseBank(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &info,
                             &why))
    return FMOD_ERR_FILE_BAD;

  LOCK;
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  // All clashes are found before anything is created, so a refusal leaves the system unchanged.
  // Paths are compared as text, so two spellings of one file differ here.
  for (BankObj* b : sys->banks)
    if (b->path == path) return FMOD_ERR_ALREADY_LOADED;
  for (const auto& ev : info.events)
    if (sys->events.count(ev.path)) return FMOD_ERR_ALREADY_LOADED;
  for (const auto& bus : info.buses)
    if (sys->buses.count(bus.path)) return FMOD_ERR_ALREADY_LOADED;

  BankObj* b = Make<BankObj>(sys);
  if (!b) return FMOD_ERR_MEMORY;
  b->path = path;
  // ParseBank has checked that this range lies inside bytes. The copy lets the rest of the file be
  // freed.
  b->pcm.assign(bytes.begin() + long(info.dataOffset),
                bytes.begin() + long(info.dataOffset + info.dataSize));
  // Entered before its events and buses, so that UnloadBank can undo a partial load at any point
  // below.
  sys->banks.push_back(b);
  for (auto& ev : info.events) {
    DescObj* d = Make<DescObj>(sys);
    if (!d) {
      UnloadBank(b);
      return FMOD_ERR_MEMORY;
    }
    d->bank = b;
    d->info = std::move(ev);
    b->descs.push_back(d);
    // Reads the path from d->info, because ev was moved from two lines above.
    sys->events[d->info.path] = d;
  }
  for (auto& info_bus : info.buses) {
    BusObj* bus = Make<BusObj>(sys);
    if (!bus) {
      UnloadBank(b);
      return FMOD_ERR_MEMORY;
    }
    bus->bank = b;
    bus->path = info_bus.path;
    bus->parent = info_bus.parent;
    bus->fader = info_bus.fader;
    b->buses.push_back(bus);
    sys->buses[bus->path] = bus;
  }
  *bank = Bank(b->handle);
  return FMOD_OK;
}

FMOD_RESULT System::getEvent(const char* path, EventDescription* description) const {
  LOCK;
  if (description) *description = EventDescription();
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!path || !description) return FMOD_ERR_INVALID_PARAM;
  // Handles to one event are equal, as each lookup returns the same description.
  auto it = sys->events.find(path);
  if (it == sys->events.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *description = EventDescription(it->second->handle);
  return FMOD_OK;
}

FMOD_RESULT System::getBus(const char* path, Bus* bus) const {
  LOCK;
  if (bus) *bus = Bus();
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!path || !bus) return FMOD_ERR_INVALID_PARAM;
  auto it = sys->buses.find(path);
  // A missing bus shares the error code of a missing event.
  if (it == sys->buses.end()) return FMOD_ERR_EVENT_NOTFOUND;
  *bus = Bus(it->second->handle);
  return FMOD_OK;
}

FMOD_RESULT System::getBankCount(int* count) const {
  LOCK;
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!count) return FMOD_ERR_INVALID_PARAM;
  *count = int(sys->banks.size());
  return FMOD_OK;
}

// Called regularly, it advances the voices when there is no device and, in every mode, frees
// released instances that have ended.
FMOD_RESULT System::update() {
  LOCK;
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!sys->initialized) return FMOD_ERR_UNINITIALIZED;
  if (!sys->manual && sys->device == 0) {
    // No output: voices still advance with wall-clock time.
    const auto now = std::chrono::steady_clock::now();
    double seconds = std::chrono::duration<double>(now - sys->lastTick).count();
    sys->lastTick = now;
    // Caps the catch-up at two seconds: after a stall of ten, the other eight are dropped rather
    // than mixed.
    long frames = std::lround(std::min(seconds, 2.0) * kMixRate);
    sys->scratch.resize(size_t(1024) * kMixChannels);
    while (frames > 0) {
      // Mixed in pieces that fit scratch: 2500 frames go as 1024, 1024 and 452. The samples are
      // discarded; only the voice positions matter.
      const int n = int(std::min<long>(frames, 1024));
      MixLocked(sys, sys->scratch.data(), n);
      frames -= n;
    }
  }
  // Done here because the callback and mix only mark voices as ended.
  Reap(sys);
  return FMOD_OK;
}

// The system stays initialized and can load banks again.
FMOD_RESULT System::unloadAll() {
  LOCK;
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!sys->initialized) return FMOD_ERR_UNINITIALIZED;
  while (!sys->banks.empty()) UnloadBank(sys->banks.back());
  return FMOD_OK;
}

// Writes the next frames into the caller's buffer and advances the voices by as much. Ended
// instances wait for update to be freed, so a manual mixer still has to call it.
FMOD_RESULT System::mix(float* out, int frames) {
  LOCK;
  StudioSys* sys = Find<StudioSys>(m_handle, Kind::Studio);
  if (!sys) return FMOD_ERR_INVALID_HANDLE;
  if (!sys->initialized) return FMOD_ERR_UNINITIALIZED;
  if (!out || frames < 0) return FMOD_ERR_INVALID_PARAM;
  MixLocked(sys, out, frames);
  return FMOD_OK;
}

}  // namespace Studio
}  // namespace FMOD
