// The sound layer on its own: bank reading, handles, and the offline mix.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "AudioFixtures.h"
#include "compat/fmod/Studio.h"
#include "../support/TestSupport.h"

using namespace FMOD;
using namespace AudioFixtures;

namespace {

// A system that mixes only when asked, with banks written to a temp folder.
class Layer : public ::testing::Test {
 protected:
  // Manual mixing means time moves only when a test calls mix, which makes every frame count below
  // exact. Both banks are loaded before each test, so tests that count banks start from two.
  void SetUp() override {
    ASSERT_EQ(Studio::System::create(&sys), FMOD_OK);
    ASSERT_EQ(sys.initialize(256, 0, FMOD_INIT_MANUAL_MIX, nullptr), FMOD_OK);
    WriteBytes(dir.Path() / "Master.bank", MasterBank());
    // The fourth value is the length in frames: 4800 frames last 100 ms at the mix rate. The
    // default amplitude is heard as 0.25, the same as the explicit 8192 out of 32768, and that is
    // the level the tests look for.
    WriteBytes(dir.Path() / "Test.bank",
               EventBank({{"event:/Once", "bus:/SFX", false, 4800},
                          {"event:/Loop", "bus:/Music", true, 4800},
                          {"event:/Stereo", "bus:/SFX", false, 4800, 8192, 2},
                          {"event:/Menu", "bus:/MenuSFX", false, 48000}}));
    ASSERT_EQ(Load("Master.bank"), FMOD_OK);
    ASSERT_EQ(Load("Test.bank"), FMOD_OK);
  }
  void TearDown() override { EXPECT_EQ(sys.release(), FMOD_OK); }

  // Returns the result instead of asserting it, so a test can also expect a refusal. Sample data
  // is requested only when the handle is valid.
  FMOD_RESULT Load(const std::string& name) {
    Studio::Bank bank;
    FMOD_RESULT r = sys.loadBankFile((dir.Path() / name).string().c_str(), 0, &bank);
    if (r == FMOD_OK) bank.loadSampleData();
    return r;
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. The instance is not
  // released here, so it stays allocated after it ends unless the test releases it.
  Studio::EventInstance Play(const char* path, float pitch = 1.0f) {
    Studio::EventDescription desc;
    EXPECT_EQ(sys.getEvent(path, &desc), FMOD_OK) << path;
    Studio::EventInstance inst;
    EXPECT_EQ(desc.createInstance(&inst), FMOD_OK);
    EXPECT_EQ(inst.setPitch(pitch), FMOD_OK);
    EXPECT_EQ(inst.start(), FMOD_OK);
    return inst;
  }

  // Mixes `frames` frames; returns the peak of the left channel.
  float Mix(int frames) {
    // The output is interleaved stereo: frame i has its left sample at 2 * i and its right one at
    // 2 * i + 1. Each call also advances every playing voice by that many frames.
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_EQ(sys.mix(out.data(), frames), FMOD_OK);
    float peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(out[2 * i]));
    return peak;
  }

  // False means either stopped or no longer a valid handle. Tests that need to tell these apart
  // also check for FMOD_ERR_INVALID_HANDLE. The && keeps state from being read when the call
  // failed.
  static bool Playing(Studio::EventInstance inst) {
    FMOD_STUDIO_PLAYBACK_STATE state;
    return inst.getPlaybackState(&state) == FMOD_OK && state == FMOD_STUDIO_PLAYBACK_PLAYING;
  }

  // In milliseconds, 48 mixed frames to each at normal pitch; -1 remains if the call writes
  // nothing.
  static int Position(Studio::EventInstance inst) {
    int ms = -1;
    inst.getTimelinePosition(&ms);
    return ms;
  }

  ChannelGroup Master() {
    FMOD::System core;
    EXPECT_EQ(sys.getLowLevelSystem(&core), FMOD_OK);
    ChannelGroup master;
    EXPECT_EQ(core.getMasterChannelGroup(&master), FMOD_OK);
    return master;
  }

  Studio::Bus GetBus(const char* path) {
    Studio::Bus bus;
    EXPECT_EQ(sys.getBus(path, &bus), FMOD_OK) << path;
    return bus;
  }

  // Declared before sys, so the folder outlives the system; TearDown releases the system before
  // either member is destroyed.
  TestSupport::TempDir dir;
  Studio::System sys;
};

TEST_F(Layer, DamagedBanksAreRefusedAndNothingIsKept) {
  for (const BadBank& bad : BadBanks()) {
    SCOPED_TRACE(bad.name);
    WriteBytes(dir.Path() / "Bad.bank", bad.bytes);
    // Starts from a nonzero junk handle, so the check below proves that a failed load clears it
    // rather than leaving it alone.
    Studio::Bank bank(12345);
    EXPECT_EQ(sys.loadBankFile((dir.Path() / "Bad.bank").string().c_str(), 0, &bank),
              FMOD_ERR_FILE_BAD);
    EXPECT_FALSE(bank);
    EXPECT_EQ(bank.loadSampleData(), FMOD_ERR_INVALID_HANDLE);
    int banks = 0;
    sys.getBankCount(&banks);
    // Only the two banks from SetUp may remain; a refused bank must not be counted.
    EXPECT_EQ(banks, 2);
    Studio::EventDescription desc;
    EXPECT_EQ(sys.getEvent("event:/A", &desc), FMOD_ERR_EVENT_NOTFOUND);
  }
  // The layer still plays after all that.
  Play("event:/Once");
  // The tone peaks at 0.25, so 0.2 is enough to tell sound from silence.
  EXPECT_GT(Mix(100), 0.2f);
}

TEST_F(Layer, BankLoadingErrors) {
  Studio::Bank bank;
  // A missing file has its own error, distinct from the FMOD_ERR_FILE_BAD given for a damaged one.
  EXPECT_EQ(sys.loadBankFile((dir.Path() / "Missing.bank").string().c_str(), 0, &bank),
            FMOD_ERR_FILE_NOTFOUND);
  EXPECT_FALSE(bank);
  // SetUp has already loaded this bank, and a second load is refused instead of replacing it.
  EXPECT_EQ(Load("Test.bank"), FMOD_ERR_ALREADY_LOADED);
  WriteBytes(dir.Path() / "Strings.bank", StringsBank({"bus:/", "event:/Once"}));
  EXPECT_EQ(Load("Strings.bank"), FMOD_OK);
}

TEST_F(Layer, NullAndStaleHandlesReturnErrors) {
  Studio::EventDescription none;
  Studio::EventInstance inst;
  EXPECT_EQ(none.createInstance(&inst), FMOD_ERR_INVALID_HANDLE);
  // The failed createInstance leaves inst null, which the instance calls below rely on.
  EXPECT_FALSE(inst);
  bool oneshot = false;
  EXPECT_EQ(none.isOneshot(&oneshot), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(none.releaseAllInstances(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(inst.start(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(inst.setVolume(1), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(Studio::Bus().setMute(true), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(ChannelGroup().setPaused(true), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(Studio::System().update(), FMOD_ERR_INVALID_HANDLE);

  // A handle of one kind is not accepted as another.
  Studio::EventInstance played = Play("event:/Loop");
  // The instance is alive here, so the refusal can only come from the check of the handle's kind.
  EXPECT_EQ(Studio::Bus(played.handle()).setMute(true), FMOD_ERR_INVALID_HANDLE);

  // After releaseAllInstances the old handle is stale, and stays so even
  // when its slot is reused.
  Studio::EventDescription loop;
  ASSERT_EQ(sys.getEvent("event:/Loop", &loop), FMOD_OK);
  // Frees instances even while they play, unlike release on a single one, which lets it finish.
  EXPECT_EQ(loop.releaseAllInstances(), FMOD_OK);
  EXPECT_EQ(played.setPaused(true), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(played.stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(played.release(), FMOD_ERR_INVALID_HANDLE);
  Studio::EventInstance again = Play("event:/Loop");
  EXPECT_NE(again.handle(), played.handle());
  // Used purely as a probe of the handle. If the old handle resolved to a reused slot, it would
  // reach the new instance instead of failing.
  EXPECT_EQ(played.getVolume(nullptr), FMOD_ERR_INVALID_HANDLE);
  EXPECT_TRUE(Playing(again));

  // Unloading invalidates descriptions, buses and instances.
  Studio::Bus music = GetBus("bus:/Music");
  EXPECT_EQ(sys.unloadAll(), FMOD_OK);
  EXPECT_EQ(loop.createInstance(&inst), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(music.setMute(true), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(again.setPaused(true), FMOD_ERR_INVALID_HANDLE);
  // The system itself survives unloadAll: mixing still succeeds and yields silence.
  EXPECT_EQ(Mix(64), 0.0f);
}

TEST_F(Layer, OneShotEndsByItselfAndIsFreedOnceReleased) {
  Studio::EventInstance inst = Play("event:/Once");
  EXPECT_NEAR(Mix(4000), 0.25f, 1e-3);
  EXPECT_TRUE(Playing(inst));
  // 800 frames of tone are left, then 200 of silence, so the peak is still 0.25 although the sound
  // ends within this block.
  EXPECT_NEAR(Mix(1000), 0.25f, 1e-3);  // crosses the end at 4800
  EXPECT_FALSE(Playing(inst));
  EXPECT_EQ(Mix(100), 0.0f);

  // A released instance plays to its end, then goes away.
  Studio::EventInstance fire = Play("event:/Once");
  // Release only marks a playing instance to be freed at its end, so the handle remains usable for
  // now.
  EXPECT_EQ(fire.release(), FMOD_OK);
  EXPECT_TRUE(Playing(fire));
  EXPECT_NEAR(Mix(100), 0.25f, 1e-3);
  // 4700 frames remain after the previous mix, so 5000 run past the end.
  Mix(5000);
  EXPECT_EQ(sys.update(), FMOD_OK);
  EXPECT_FALSE(Playing(fire));
  // Playing alone would also be false for a stopped instance; the handle error is what shows that
  // it was freed.
  EXPECT_EQ(fire.getPaused(nullptr), FMOD_ERR_INVALID_HANDLE);
  Studio::EventDescription desc;
  sys.getEvent("event:/Once", &desc);
  int count = -1;
  desc.getInstanceCount(&count);
  EXPECT_EQ(count, 1);  // `inst` was never released
}

TEST_F(Layer, LoopWrapsToItsStart) {
  Studio::EventInstance inst = Play("event:/Loop");
  // 7200 frames are one full pass of 4800 plus 2400 into the second, which is 50 ms.
  EXPECT_NEAR(Mix(4800 + 2400), 0.25f, 1e-3);
  EXPECT_TRUE(Playing(inst));
  EXPECT_EQ(Position(inst), 50);  // 2400 frames past the wrap
  // Ten blocks of exactly one pass each must bring the position back to 50 ms; any drift at the
  // wrap would add up here.
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(Mix(4800), 0.25f, 1e-3);
  EXPECT_EQ(Position(inst), 50);
  EXPECT_EQ(inst.stop(FMOD_STUDIO_STOP_IMMEDIATE), FMOD_OK);
  EXPECT_EQ(Mix(100), 0.0f);
}

TEST_F(Layer, PitchTwoPlaysInHalfTheTime) {
  Studio::EventInstance slow = Play("event:/Once", 1.0f);
  Studio::EventInstance fast = Play("event:/Once", 2.0f);
  // At pitch 2 the 4800 source frames last 2400 mixed ones: after 2399 the fast voice has used
  // 4798 and still plays, and two more frames take it past the end.
  Mix(2399);
  EXPECT_TRUE(Playing(fast));
  Mix(2);
  EXPECT_FALSE(Playing(fast));
  EXPECT_TRUE(Playing(slow));
  // 2399 + 2 + 2398 = 4799 frames, one short of the slow voice's end; the next two cross it.
  Mix(2398);
  EXPECT_TRUE(Playing(slow));
  Mix(2);
  EXPECT_FALSE(Playing(slow));
}

TEST_F(Layer, BusMuteSilencesOnlyItsBus) {
  Studio::EventInstance music = Play("event:/Loop");
  EXPECT_NEAR(Mix(100), 0.25f, 1e-3);
  // Each GetBus call makes a new handle, yet the setting persists, because mute belongs to the bus
  // and not to the handle.
  ASSERT_EQ(GetBus("bus:/Music").setMute(true), FMOD_OK);
  EXPECT_EQ(Mix(100), 0.0f);
  EXPECT_TRUE(Playing(music));  // muted, not stopped: it goes on advancing
  // This tone is 48000 frames long, so it outlasts the remaining mixes and stays available for the
  // sums below.
  Play("event:/Menu");
  EXPECT_NEAR(Mix(100), 0.25f, 1e-3);
  bool mute = false;
  GetBus("bus:/Music").getMute(&mute);
  EXPECT_TRUE(mute);
  GetBus("bus:/Music").setMute(false);
  // Voices add up: 0.25 from each of the two buses gives 0.5.
  EXPECT_NEAR(Mix(100), 0.5f, 1e-3);
  // The master bus mutes its children too; faders scale.
  GetBus("bus:/").setMute(true);
  EXPECT_EQ(Mix(100), 0.0f);
  GetBus("bus:/").setMute(false);
  GetBus("bus:/Music").setFaderLevel(0.0f);
  GetBus("bus:/MenuSFX").setFaderLevel(0.5f);
  // Music contributes 0.25 * 0 and the menu sound 0.25 * 0.5, hence 0.125.
  EXPECT_NEAR(Mix(100), 0.125f, 1e-3);
}

TEST_F(Layer, PausesFreezePosition) {
  Studio::EventInstance inst = Play("event:/Loop");
  Mix(960);
  // 960 frames are 20 ms. The test then pauses the master group, the bus and the instance in turn,
  // undoing each pause before the next so that each is tested alone.
  ASSERT_EQ(Position(inst), 20);
  ChannelGroup master = Master();
  ASSERT_EQ(master.setPaused(true), FMOD_OK);
  EXPECT_EQ(Mix(1000), 0.0f);
  EXPECT_EQ(Position(inst), 20);
  master.setPaused(false);
  GetBus("bus:/Music").setPaused(true);
  EXPECT_EQ(Mix(1000), 0.0f);
  EXPECT_EQ(Position(inst), 20);
  GetBus("bus:/Music").setPaused(false);
  inst.setPaused(true);
  EXPECT_EQ(Mix(1000), 0.0f);
  EXPECT_EQ(Position(inst), 20);
  inst.setPaused(false);
  EXPECT_NEAR(Mix(960), 0.25f, 1e-3);
  // 20 ms before and 20 ms after: none of the 3000 frames mixed while paused moved the position.
  EXPECT_EQ(Position(inst), 40);
}

TEST_F(Layer, VolumesScaleAndOutputIsClamped) {
  Studio::EventInstance a = Play("event:/Loop");
  a.setVolume(-1.0f);
  float kept = 0;
  a.getVolume(&kept);
  EXPECT_EQ(kept, -1.0f);  // kept as given
  EXPECT_EQ(Mix(100), 0.0f);  // mixed as silence
  // 0.25 * 8 is 2.0, which is outside the output range of 1.
  a.setVolume(8.0f);
  EXPECT_EQ(Mix(100), 1.0f);  // 2.0 clamped
  a.setVolume(1.0f);
  ChannelGroup master = Master();
  master.setVolume(0.5f);
  float v = 0;
  master.getVolume(&v);
  EXPECT_EQ(v, 0.5f);
  // The instance and master volumes multiply: 0.25 * 1 * 0.5 = 0.125.
  EXPECT_NEAR(Mix(100), 0.125f, 1e-3);
  master.setVolume(0.0f);
  EXPECT_EQ(Mix(100), 0.0f);
}

TEST_F(Layer, StereoEventsKeepBothChannels) {
  Play("event:/Stereo");
  // Reads the buffer directly, since the Mix helper looks at the left channel only; 200 floats
  // hold 100 stereo frames.
  std::vector<float> out(200);
  ASSERT_EQ(sys.mix(out.data(), 100), FMOD_OK);
  EXPECT_NEAR(out[0], 0.25f, 1e-3);
  EXPECT_NEAR(out[1], 0.25f, 1e-3);
}

TEST_F(Layer, MasterStopEndsEverything) {
  Studio::EventInstance loop = Play("event:/Loop");
  Studio::EventInstance once = Play("event:/Once");
  // Releasing before the stop matters: the stop then ends the instance and frees it at once, with
  // no update needed.
  once.release();
  ASSERT_EQ(Master().stop(), FMOD_OK);
  EXPECT_FALSE(Playing(loop));
  EXPECT_EQ(once.start(), FMOD_ERR_INVALID_HANDLE);  // released and stopped: freed
  EXPECT_EQ(Mix(100), 0.0f);
  EXPECT_EQ(loop.start(), FMOD_OK);  // kept: it can start again
  EXPECT_NEAR(Mix(100), 0.25f, 1e-3);
}

TEST_F(Layer, CoreSystemReportsVersionAndKeepsAnInertEffectUnit) {
  FMOD::System core;
  ASSERT_EQ(sys.getLowLevelSystem(&core), FMOD_OK);
  unsigned version = 0;
  EXPECT_EQ(core.getVersion(&version), FMOD_OK);
  EXPECT_EQ(version, 0x00010608u);
  int drivers = -1;
  EXPECT_EQ(core.getNumDrivers(&drivers), FMOD_OK);
  EXPECT_EQ(drivers, 0);  // the manual mode opens no device
  EXPECT_EQ(core.setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);

  DSP dsp;
  ASSERT_EQ(core.createDSPByType(29, &dsp), FMOD_OK);
  // Starts as true, so the check below proves that the call wrote false: a new unit is inactive
  // until setActive.
  bool active = true;
  EXPECT_EQ(dsp.getActive(&active), FMOD_OK);
  EXPECT_FALSE(active);
  ChannelGroup master = Master();
  EXPECT_EQ(master.addDSP(0, dsp), FMOD_OK);
  EXPECT_EQ(dsp.setActive(true), FMOD_OK);
  int count = 0;
  master.getNumDSPs(&count);
  // A fresh master group counts no units of its own, only the one added.
  EXPECT_EQ(count, 1);
  Play("event:/Loop");
  EXPECT_NEAR(Mix(100), 0.25f, 1e-3);  // the unit changes nothing
}

TEST(SoundLayer, CallsBeforeInitializeAreRefused) {
  Studio::System sys;
  ASSERT_EQ(Studio::System::create(&sys, 0x10608), FMOD_OK);
  Studio::Bank bank;
  EXPECT_EQ(sys.loadBankFile("x.bank", 0, &bank), FMOD_ERR_UNINITIALIZED);
  // The handle is valid but not yet initialized, so the error differs from the
  // FMOD_ERR_INVALID_HANDLE that the same call gives after release.
  EXPECT_EQ(sys.update(), FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(sys.initialize(256, 0, FMOD_INIT_MANUAL_MIX, nullptr), FMOD_OK);
  EXPECT_EQ(sys.initialize(256, 0, FMOD_INIT_MANUAL_MIX, nullptr), FMOD_ERR_INITIALIZED);
  EXPECT_EQ(sys.release(), FMOD_OK);
  EXPECT_EQ(sys.update(), FMOD_ERR_INVALID_HANDLE);
}

TEST(SoundLayer, WithoutADeviceTimeStillPasses) {
  // No device: the system opens none when told there is no output.
  Studio::System sys;
  ASSERT_EQ(Studio::System::create(&sys), FMOD_OK);
  FMOD::System core;
  sys.getLowLevelSystem(&core);
  // The output is chosen between create and initialize, so that initialize already knows to open
  // no device.
  ASSERT_EQ(core.setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
  // Without the manual flag nobody calls mix in this test, so the system has to advance playing
  // sounds by itself.
  ASSERT_EQ(sys.initialize(256, 0, 0, nullptr), FMOD_OK);
  int drivers = -1;
  core.getNumDrivers(&drivers);
  EXPECT_EQ(drivers, 0);
  TestSupport::TempDir dir;
  // No master bank is loaded here; the event goes straight to the root bus. Its 480 frames last 10
  // ms.
  WriteBytes(dir.Path() / "T.bank", EventBank({{"event:/Short", "bus:/", false, 480}}));
  Studio::Bank bank;
  ASSERT_EQ(sys.loadBankFile((dir.Path() / "T.bank").string().c_str(), 0, &bank), FMOD_OK);
  Studio::EventDescription desc;
  sys.getEvent("event:/Short", &desc);
  Studio::EventInstance inst;
  desc.createInstance(&inst);
  inst.start();
  // Released while playing, so the handle turning invalid is the sign that the sound reached its
  // end.
  inst.release();
  // 10 ms of sound: gone once some real time has passed.
  for (int i = 0; i < 200 && inst.getPaused(nullptr) != FMOD_ERR_INVALID_HANDLE; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sys.update();
  }
  EXPECT_EQ(inst.getPaused(nullptr), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(sys.release(), FMOD_OK);
}

}  // namespace
