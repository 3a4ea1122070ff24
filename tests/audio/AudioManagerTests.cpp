// The audio system over the real sound layer, with banks and indexes
// written into a temporary content folder. Output goes to SDL's dummy
// driver, so no sound card is needed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <lua.hpp>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "../support/TestSupport.h"
#include "AudioFixtures.h"
#include "Base/reflection/Enum.h"
#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/engine/factory/ComponentCreator.h"
#include "Core/engine/factory/Factory.h"
#include "Core/types/space/Space.h"
#include "audio/AudioManager.h"
#include "audio/SoundEmitter.h"
#include "compat/files/ContentFile.h"
#include "platform/GameLinks.h"
#include "scripting/LuaApi.h"

using namespace AudioFixtures;
using Audio::AudioManager;
using Audio::SoundInstance;
namespace fs = std::filesystem;

namespace {

// Lists two of the three events in SFX.bank. UI/Click is left out, so a manager started on this
// index has no entry for it even though the bank holds it.
const char* const kIndexExample =
    "{6f1c0d2a-9b3e-4c51-8a77-0e2d4b6a9c13} bank:/Master Bank\n"
    "{0b7e55c1-2f34-4d6a-9e01-3c5a7b9d1e22} bank:/SFX\n"
    "{1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d} event:/Shoot1\n"
    "{9f8e7d6c-5b4a-4f3e-8d2c-1b0a9f8e7d6c} event:/MenuTrackLoopV1\n";

// Puts a carriage return before each newline, so the same index can be tried with both kinds of
// line ending.
std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Gives each test a temporary content folder with three good banks. A test calls Start to write
// the index and bring up a manager, then Send to give it commands; both return what was printed to
// standard output, so an empty string means no error was reported. The manager is null until
// Start, and the helpers that read from it must not be called before then.
class AudioSystem : public ::testing::Test {
 protected:
  // The driver variable is set before any manager exists. The working directory moves last, to the
  // folder that holds content/audio/SoundBanks, the relative path that the manager's reports name.
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    banks = dir.Path() / "content/audio/SoundBanks";
    fs::create_directories(banks);
    WriteBytes(banks / "Master Bank.bank", MasterBank());
    WriteBytes(banks / "SFX.bank",
               EventBank({{"event:/Shoot1", "bus:/SFX", false, 4800},
                          {"event:/MenuTrackLoopV1", "bus:/Music", true, 4800},
                          {"event:/UI/Click", "bus:/MenuSFX", false, 480}}));
    // No index line names this bank, yet it is expected at the end of the bank list after every
    // successful start. It also omits MenuTrackLoopV1, which must still resolve to a description.
    WriteBytes(banks / "Master Bank.strings.bank",
               StringsBank({"bank:/Master Bank", "bank:/SFX", "event:/Shoot1"}));
    cwd = std::make_unique<TestSupport::ScopedCwd>(dir.Path());
  }

  // The manager goes first, while the working directory is still the temporary folder. The folder
  // itself outlives both, because dir is the first member declared and so the last destroyed.
  void TearDown() override {
    manager.reset();
    cwd.reset();
  }

  // Starts a manager over the given index; returns what it printed.
  std::string Start(const std::string& index) {
    TestSupport::WriteFile(banks / "GUIDs.txt", index);
    TestSupport::CaptureFd out(1);
    // When a test calls Start again, the new manager is constructed before the assignment destroys
    // the old one, so two exist for a moment. PostInit runs once the old one is gone. Anything
    // printed during the handover is captured too.
    manager = std::make_unique<AudioManager>();
    manager->PostInit();
    return out.Stop();
  }

  // The message lives on this stack frame, so it is valid only until ReceiveMessage returns.
  std::string Send(const std::string& text) {
    TestSupport::CaptureFd out(1);
    Core::MessageUI message(text);
    manager->ReceiveMessage(&message);
    return out.Stop();
  }

  // Keeps the manager's own order, which the tests compare as load order, and cuts each path to
  // its file name so the temporary folder's name does not matter.
  std::vector<std::string> BankFiles() const {
    std::vector<std::string> names;
    for (const auto& bank : manager->GetBanks()) {
      char path[512] = {};
      bank.getPath(path, sizeof path, nullptr);
      names.push_back(fs::path(path).filename().string());
    }
    return names;
  }

  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& entry : manager->GetEvents()) names.push_back(entry.first);
    // Sorted so that the expected lists do not depend on the order in which the manager's
    // container yields its entries.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Throws if the name has no entry. The entry must also be non-null, so this cannot be used after
  // Shutdown, which leaves null entries behind.
  int Instances(const std::string& name) const {
    int count = -1;
    manager->GetEvents().at(name)->m_description.getInstanceCount(&count);
    return count;
  }

  TestSupport::TempDir dir;
  fs::path banks;
  std::unique_ptr<TestSupport::ScopedCwd> cwd;
  std::unique_ptr<AudioManager> manager;
};

// ------------------------------------------------------- start-up

TEST_F(AudioSystem, LoadsTheIndexExampleInOrder) {
  // The second pass starts a new manager over the old one, so it also shows that a restart in the
  // same process loads everything again.
  for (const std::string& index : {std::string(kIndexExample), WithCrlf(kIndexExample)}) {
    SCOPED_TRACE(index.find('\r') == std::string::npos ? "LF" : "CRLF");
    EXPECT_EQ(Start(index), "");
    EXPECT_EQ(BankFiles(), (std::vector<std::string>{"Master Bank.bank", "SFX.bank",
                                                      "Master Bank.strings.bank"}));
    EXPECT_EQ(EventNames(), (std::vector<std::string>{"MenuTrackLoopV1", "Shoot1"}));
    for (const auto& entry : manager->GetEvents()) EXPECT_TRUE(entry.second->m_description);
    EXPECT_TRUE(manager->GetMusicBus());
    EXPECT_TRUE(manager->GetMasterGroup());
    int units = 0;
    manager->GetMasterGroup().getNumDSPs(&units);
    EXPECT_EQ(units, 1);
    SoundInstance record;
    EXPECT_EQ(Send("Audio PlayMenuSFX Shoot1"), "");
    manager->PlayEvent("MenuTrackLoopV1", record);
    EXPECT_TRUE(record.m_bLooping);
    EXPECT_EQ(record.m_eventName, "MenuTrackLoopV1");
  }
}

TEST_F(AudioSystem, IndexLines) {
  struct Case {
    const char* name;
    std::string index;
    std::vector<std::string> banks;
    std::vector<std::string> events;
    int errors;  // without the master bank the three bus lookups fail
  };
  // The ids in braces are not checked against the banks: {x} is used for several lines, and a line
  // with no id at all, such as bank:/SFX, still loads its bank. Two lines for one event leave a
  // single entry.
  const std::vector<Case> cases = {
      {"no bank lines", "{x} event:/Shoot1\n", {"Master Bank.strings.bank"}, {"Shoot1"}, 3},
      {"empty", "", {"Master Bank.strings.bank"}, {}, 3},
      {"event in a folder", "{x} bank:/Master Bank\n{x} bank:/SFX\n{y} event:/UI/Click\n",
       {"Master Bank.bank", "SFX.bank", "Master Bank.strings.bank"}, {"UI/Click"}, 0},
      {"duplicate: the later entry", "bank:/SFX\n{a} event:/Shoot1\n{b} event:/Shoot1\n",
       {"SFX.bank", "Master Bank.strings.bank"}, {"Shoot1"}, 3},
      {"other lines ignored", "# a comment\n\nbus:/Music\n{x} bank:/Master Bank\n",
       {"Master Bank.bank", "Master Bank.strings.bank"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string errors;
    // The report has no newline, so three failed lookups appear as the same text three times in a
    // row.
    for (int i = 0; i < c.errors; ++i) errors += "ERROR! IN SOUND SYSTEM";
    EXPECT_EQ(Start(c.index), errors);
    EXPECT_EQ(BankFiles(), c.banks);
    EXPECT_EQ(EventNames(), c.events);
  }
}

TEST_F(AudioSystem, EmptyIndexPlaysNothing) {
  Start("");
  SoundInstance record;
  TestSupport::CaptureFd out(1);
  manager->PlayEvent("Shoot1", record);
  // A failed lookup prints its own message, different from the sound layer's error text, and
  // leaves the record's event name and instance empty.
  EXPECT_EQ(out.Stop(), "Error! Sound not found");
  EXPECT_FALSE(record.m_pInstance);
  EXPECT_EQ(record.m_eventName, "");
}

TEST_F(AudioSystem, MissingIndexStopsStartUp) {
  // Start is not used here because it would write the index, and it needs the folder that is
  // removed.
  fs::remove_all(banks);
  manager = std::make_unique<AudioManager>();
  try {
    manager->PostInit();
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "GUIDs.txt file cannot be open!");
  }
}

// One error for the missing file, and loading carries on: the SFX bank listed after it is there
// and its event plays.
TEST_F(AudioSystem, MissingBankIsReportedOnceAndNotKept) {
  const std::string out = Start("bank:/Master Bank\nbank:/Gone\nbank:/SFX\nevent:/Shoot1\n");
  EXPECT_EQ(out, "ERROR! IN SOUND SYSTEM");
  EXPECT_EQ(BankFiles(), (std::vector<std::string>{"Master Bank.bank", "SFX.bank",
                                                    "Master Bank.strings.bank"}));
  EXPECT_EQ(Send("Audio PlayMenuSFX Shoot1"), "");
}

// What a player or modder can leave where a content file belongs.
struct HostileFile {
  const char* name;
  const char* why;  // the reason the report gives
  // Creates the hostile entry at the given path. The path must be free, so callers remove whatever
  // stands there first.
  std::function<void(const fs::path&)> make;
};

// The cap sets both the size of the oversized file, one byte over the limit, and the limit the
// report is expected to name: 256 MB for banks, 64 MB for the index.
std::vector<HostileFile> HostileFiles(std::uint64_t cap) {
  return {
      {"FIFO", "not a regular file",
       [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"link to /dev/zero", "not a regular file",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"folder", "a folder, not a file", [](const fs::path& p) { fs::create_directory(p); }},
      {"too big", cap == ContentFile::kBankCap ? "larger than 256 MB" : "larger than 64 MB",
       [cap](const fs::path& p) {
         // resize_file needs an existing file, so an empty one is written first and then
         // stretched.
         TestSupport::WriteFile(p, "");
         fs::resize_file(p, cap + 1);  // sparse: no disk is used
       }},
  };
}

TEST_F(AudioSystem, HostileIndexFilesStopStartUpWithAReport) {
  const fs::path index = banks / "GUIDs.txt";
  for (const HostileFile& hostile : HostileFiles(ContentFile::kTextCap)) {
    SCOPED_TRACE(hostile.name);
    // Clears what the previous round left, whether file, folder, pipe or link. A link is removed
    // itself; its target is not touched.
    fs::remove_all(index);
    hostile.make(index);
    manager = std::make_unique<AudioManager>();
    TestSupport::CaptureFd err(2);
    bool thrown = false;
    try {
      manager->PostInit();
    } catch (const std::invalid_argument& e) {
      thrown = true;
      EXPECT_STREQ(e.what(), "GUIDs.txt file cannot be open!");
    }
    // The exception text is the same for each cause, so the path and the actual reason are looked
    // for on standard error.
    const std::string report = err.Stop();
    EXPECT_TRUE(thrown);
    EXPECT_NE(report.find("content/audio/SoundBanks/GUIDs.txt"), std::string::npos) << report;
    EXPECT_NE(report.find(hostile.why), std::string::npos) << report;
    manager.reset();
  }
}

TEST_F(AudioSystem, HostileBankFilesAreRefusedWithAReport) {
  const fs::path sfx = banks / "SFX.bank";
  for (const HostileFile& hostile : HostileFiles(ContentFile::kBankCap)) {
    SCOPED_TRACE(hostile.name);
    fs::remove_all(sfx);
    hostile.make(sfx);
    // Start captures standard output while this captures standard error: the short error text goes
    // to the first and the detailed report to the second.
    TestSupport::CaptureFd err(2);
    EXPECT_EQ(Start("bank:/Master Bank\nbank:/SFX\nevent:/Shoot1\n"), "ERROR! IN SOUND SYSTEM");
    const std::string report = err.Stop();
    EXPECT_NE(report.find("content/audio/SoundBanks/SFX.bank"), std::string::npos) << report;
    EXPECT_NE(report.find(hostile.why), std::string::npos) << report;
    // The other banks load and the game goes on.
    EXPECT_EQ(BankFiles(),
              (std::vector<std::string>{"Master Bank.bank", "Master Bank.strings.bank"}));
    EXPECT_TRUE(manager->GetMusicBus());
    manager.reset();
  }
}

// A bank name becomes part of a path below the bank folder; a name that
// could reach any other file is refused before anything is opened, even
// when a readable bank waits where it points.
TEST_F(AudioSystem, BankNamesThatLeaveTheBankFolderAreRefused) {
  const fs::path root = dir.Path();
  const std::vector<uint8_t> stolen = EventBank({{"event:/Stolen", "bus:/SFX", false, 480}});
  struct Case {
    std::string name;
    fs::path bait;  // a valid bank where the name would lead
  };
  // Each bait is where the name would lead if joined to the bank folder. For the name "..", adding
  // .bank gives "...bank". In "/tmp/Stolen" the right side is absolute, so the path join drops the
  // bank folder and yields /tmp/Stolen.bank. A backslash is an ordinary file name character on
  // this platform, so that bait sits inside the bank folder.
  const std::vector<Case> cases = {
      {"../Stolen", root / "content/audio/Stolen.bank"},
      {"../../Stolen", root / "content/Stolen.bank"},
      {"../../../Stolen", root / "Stolen.bank"},
      {"sub/Stolen", banks / "sub/Stolen.bank"},
      {"..", banks / "...bank"},
      {"..\\Stolen", banks / "..\\Stolen.bank"},
      {"/tmp/Stolen", banks / "/tmp/Stolen.bank"},
      {"Sto\x01len", banks / "Sto\x01len.bank"},
      {"", banks / ".bank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The absolute case gets no bait, so the test writes nothing to the shared /tmp folder. That
    // row rests on the report and the bank list alone.
    if (c.bait.parent_path() != "/tmp") {
      fs::create_directories(c.bait.parent_path());
      WriteBytes(c.bait, stolen);
    }
    TestSupport::CaptureFd err(2);
    // A refused name prints nothing to standard output, unlike a bank that fails to load, and the
    // SFX line after it is still handled.
    EXPECT_EQ(Start("bank:/Master Bank\nbank:/" + c.name + "\nbank:/SFX\n"), "");
    const std::string report = err.Stop();
    EXPECT_NE(report.find("Invalid bank name in content/audio/SoundBanks/GUIDs.txt: \"" + c.name),
              std::string::npos)
        << report;
    EXPECT_EQ(BankFiles(), (std::vector<std::string>{"Master Bank.bank", "SFX.bank",
                                                      "Master Bank.strings.bank"}));
    FMOD::Studio::EventDescription description;
    // Asks the sound layer directly, so a stolen bank that was loaded but left out of the
    // manager's list would still be noticed.
    EXPECT_NE(manager->GetStudioSystem().getEvent("event:/Stolen", &description), FMOD::FMOD_OK);
    manager.reset();
    if (c.bait.parent_path() != "/tmp") fs::remove(c.bait);
  }
}

TEST_F(AudioSystem, DamagedBanksAreRefused) {
  for (const BadBank& bad : BadBanks()) {
    SCOPED_TRACE(bad.name);
    // The same file name is overwritten for each damaged bank, and Start then loads it with a new
    // manager.
    WriteBytes(banks / "Bad.bank", bad.bytes);
    EXPECT_EQ(Start("bank:/Master Bank\nbank:/Bad\nevent:/A\n"), "ERROR! IN SOUND SYSTEM");
    EXPECT_EQ(BankFiles(),
              (std::vector<std::string>{"Master Bank.bank", "Master Bank.strings.bank"}));
    // The event's entry exists; playing it reports failures and nothing crashes.
    SoundInstance record;
    TestSupport::CaptureFd out(1);
    manager->PlayEvent("A", record);
    // Only the presence of an error is checked, not how many times it is printed, since several
    // calls can fail on an event without a description.
    EXPECT_NE(out.Stop().find("ERROR! IN SOUND SYSTEM"), std::string::npos);
    EXPECT_FALSE(record.m_pInstance);
    EXPECT_FALSE(record.m_bLooping);  // a failed one-shot query counts as one-shot
  }
}

TEST_F(AudioSystem, ShutdownLeavesNothingToPlay) {
  Start(kIndexExample);
  EXPECT_EQ(Send("Audio PlaySound MenuTrackLoopV1 7"), "");
  TestSupport::CaptureFd out(1);
  manager->Shutdown();
  EXPECT_EQ(out.Stop(), "");
  // Shutdown keeps the names in the table but empties their entries. Code that looks up an event
  // must therefore check the pointer as well as the name.
  for (const auto& entry : manager->GetEvents()) EXPECT_EQ(entry.second, nullptr);
  EXPECT_EQ(Send("Audio PlayMenuSFX Shoot1"), "Error! Sound not found");
  SoundInstance record;
  TestSupport::CaptureFd again(1);
  manager->PlayEvent("MenuTrackLoopV1", record);
  // Must be silent after Shutdown: the single message expected below comes from PlayEvent.
  manager->StopAllSounds();
  EXPECT_EQ(again.Stop(), "Error! Sound not found");
}

TEST_F(AudioSystem, NameAndProcessWidePointer) {
  Start(kIndexExample);
  EXPECT_EQ(manager->GetName(), "Audio");
  EXPECT_EQ(g_pAudioManager, manager.get());
  // Destroying the manager must clear the process-wide pointer, because other code tests that
  // pointer to learn whether there is an audio system.
  manager.reset();
  EXPECT_EQ(g_pAudioManager, nullptr);
}

// ------------------------------------------------------- commands

// What the commands can change, gathered from the layer itself.
struct Snapshot {
  // The volumes start at -9 and the counts at -1, values that no check here expects, so a getter
  // that fails to fill its field does not pass for a real reading.
  bool masterPaused = false;
  float masterVolume = -9;
  float storedMaster = -9;
  float saved = -9;
  bool musicPaused = false, musicMute = false;
  float musicFader = -9;
  int shootInstances = -1, loopInstances = -1;
  struct Record {
    std::string event;
    bool looping, muted;
    float volume;
    bool hasInstance, paused;
    float instanceVolume;
    // Volumes are compared exactly. Both snapshots read stored values with no arithmetic between,
    // so an inert command has to leave them identical.
    bool operator==(const Record& o) const {
      return event == o.event && looping == o.looping && muted == o.muted && volume == o.volume &&
             hasInstance == o.hasInstance && paused == o.paused && instanceVolume == o.instanceVolume;
    }
  };
  std::map<int, Record> sounds;

  bool operator==(const Snapshot& o) const {
    return masterPaused == o.masterPaused && masterVolume == o.masterVolume &&
           storedMaster == o.storedMaster && saved == o.saved && musicPaused == o.musicPaused &&
           musicMute == o.musicMute && musicFader == o.musicFader &&
           shootInstances == o.shootInstances && loopInstances == o.loopInstances &&
           sounds == o.sounds;
  }
};

// Needs a manager started with kIndexExample: both event names are looked up with at(), which
// throws when the entry is missing.
Snapshot Take(AudioManager& m) {
  Snapshot s;
  m.GetMasterGroup().getPaused(&s.masterPaused);
  m.GetMasterGroup().getVolume(&s.masterVolume);
  s.storedMaster = m.GetMasterVolume();
  s.saved = m.GetSavedVolume();
  m.GetMusicBus().getPaused(&s.musicPaused);
  m.GetMusicBus().getMute(&s.musicMute);
  m.GetMusicBus().getFaderLevel(&s.musicFader);
  m.GetEvents().at("Shoot1")->m_description.getInstanceCount(&s.shootInstances);
  m.GetEvents().at("MenuTrackLoopV1")->m_description.getInstanceCount(&s.loopInstances);
  for (const auto& [number, rec] : m.GetSounds()) {
    // The last two values, false and -9, are starting values for the pause and volume calls below
    // to overwrite.
    Snapshot::Record r{rec->m_eventName, rec->m_bLooping, rec->m_bMuted, rec->m_fVolume,
                       bool(rec->m_pInstance), false, -9};
    rec->m_pInstance.getPaused(&r.paused);
    rec->m_pInstance.getVolume(&r.instanceVolume);
    s.sounds[number] = r;
  }
  return s;
}

TEST_F(AudioSystem, CommandTable) {
  using Check = std::function<void(const Snapshot& before, const Snapshot& after)>;
  struct Row {
    std::string text;                // the command with its minimum words
    std::vector<std::string> setup;  // sent first
    Check check;
  };
  // Serves as a row of its own and as setup for the rows that need a sound filed under 7. It
  // loops, so it does not run out by itself before the command under test arrives.
  const std::string loop7 = "Audio PlaySound MenuTrackLoopV1 7";
  const std::vector<Row> rows = {
      {"Audio PauseAll", {}, [](auto&, auto& a) { EXPECT_TRUE(a.masterPaused); }},
      {"Audio ResumeAll", {"Audio PauseAll"}, [](auto&, auto& a) { EXPECT_FALSE(a.masterPaused); }},
      {"Audio MuteAll", {"Audio SetVolumeAll 0.5"},
       [](auto&, auto& a) {
         // Muting stores the current volume, 0.5 here, in the saved volume before setting the
         // group to 0. UnmuteAll takes it back from there.
         EXPECT_EQ(a.masterVolume, 0.0f);
         EXPECT_EQ(a.saved, 0.5f);
       }},
      {"Audio UnmuteAll", {"Audio SetVolumeAll 0.5", "Audio MuteAll"},
       [](auto&, auto& a) { EXPECT_EQ(a.masterVolume, 0.5f); }},
      {"Audio SetVolumeAll 0.25", {},
       [](auto&, auto& a) {
         EXPECT_EQ(a.masterVolume, 0.25f);
         EXPECT_EQ(a.storedMaster, 0.25f);
       }},
      {"Audio PauseMusicAll", {}, [](auto&, auto& a) { EXPECT_TRUE(a.musicPaused); }},
      {"Audio ResumeMusicAll", {"Audio PauseMusicAll", "Audio PauseAll"},
       [](auto&, auto& a) {
         // Setup pauses both the music bus and the master group, and this one command must release
         // both.
         EXPECT_FALSE(a.musicPaused);
         EXPECT_FALSE(a.masterPaused);
       }},
      {"Audio MuteMusicAll", {}, [](auto&, auto& a) { EXPECT_TRUE(a.musicMute); }},
      {"Audio UnmuteMusicAll", {"Audio MuteMusicAll"}, [](auto&, auto& a) { EXPECT_FALSE(a.musicMute); }},
      {"Audio SetVolumeMusicAll 0.3", {}, [](auto&, auto& a) { EXPECT_EQ(a.musicFader, 0.3f); }},
      {"Audio PlayMenuSFX Shoot1", {},
       [](auto& b, auto& a) {
         // A menu sound adds an instance but files no record, so no numbered command can reach it
         // afterwards.
         EXPECT_EQ(a.shootInstances, b.shootInstances + 1);
         EXPECT_TRUE(a.sounds.empty());
       }},
      {loop7, {},
       [](auto&, auto& a) {
         ASSERT_EQ(a.sounds.count(7), 1u);
         EXPECT_EQ(a.sounds.at(7).event, "MenuTrackLoopV1");
         EXPECT_TRUE(a.sounds.at(7).looping);
         EXPECT_TRUE(a.sounds.at(7).hasInstance);
         EXPECT_EQ(a.loopInstances, 1);
       }},
      {"Audio StopSound 7", {loop7},
       [](auto&, auto& a) {
         EXPECT_TRUE(a.sounds.empty());
         EXPECT_EQ(a.loopInstances, 0);
       }},
      {"Audio PauseSound 7", {loop7}, [](auto&, auto& a) { EXPECT_TRUE(a.sounds.at(7).paused); }},
      {"Audio ResumeSound 7", {loop7, "Audio PauseSound 7"},
       [](auto&, auto& a) { EXPECT_FALSE(a.sounds.at(7).paused); }},
      {"Audio MuteSound 7", {loop7, "Audio SetVolume 7 0.5"},
       [](auto&, auto& a) {
         EXPECT_TRUE(a.sounds.at(7).muted);
         EXPECT_EQ(a.sounds.at(7).instanceVolume, 0.0f);
         // The sound's volume goes into the manager's single saved volume, the same one MuteAll
         // uses.
         EXPECT_EQ(a.saved, 0.5f);
       }},
      {"Audio UnmuteSound 7", {loop7, "Audio SetVolume 7 0.5", "Audio MuteSound 7"},
       [](auto&, auto& a) {
         EXPECT_FALSE(a.sounds.at(7).muted);
         EXPECT_EQ(a.sounds.at(7).instanceVolume, 0.5f);
       }},
      {"Audio SetVolume 7 0.4", {loop7},
       [](auto&, auto& a) {
         EXPECT_EQ(a.sounds.at(7).volume, 0.4f);
         EXPECT_EQ(a.sounds.at(7).instanceVolume, 0.4f);
         EXPECT_FALSE(a.sounds.at(7).muted);
       }},
  };
  // Guards the table itself: a command dropped from it by accident would otherwise go unnoticed.
  ASSERT_EQ(rows.size(), 18u);

  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // One word fewer, or another first word: nothing happens.
    std::string shorter = row.text.substr(0, row.text.rfind(' '));
    // Skips the five letters of "Audio", giving for example "Sound PauseAll". The lower-case
    // variant in the loop shows that the first word is matched by case.
    std::string otherFirst = "Sound" + row.text.substr(5);
    for (const std::string& inert : {shorter, otherFirst, "audio" + row.text.substr(5)}) {
      SCOPED_TRACE(inert);
      // A new manager for each variant, with the setup sent again, so no state carries over from
      // the one before.
      Start(kIndexExample);
      for (const auto& text : row.setup) Send(text);
      const Snapshot before = Take(*manager);
      EXPECT_EQ(Send(inert), "");
      EXPECT_TRUE(Take(*manager) == before);
    }
    Start(kIndexExample);
    for (const auto& text : row.setup) Send(text);
    const Snapshot before = Take(*manager);
    EXPECT_EQ(Send(row.text), "");
    row.check(before, Take(*manager));
  }
}

TEST_F(AudioSystem, UnfiledNumbersDoNothing) {
  Start(kIndexExample);
  Send("Audio PlaySound MenuTrackLoopV1 7");
  const Snapshot before = Take(*manager);
  for (const char* text : {"Audio StopSound 8", "Audio PauseSound 8", "Audio ResumeSound 8",
                           "Audio MuteSound 8", "Audio UnmuteSound 8", "Audio SetVolume 8 0.1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Send(text), "");
    // Comparing whole snapshots also shows that the sound filed under 7 is not touched by commands
    // for 8.
    EXPECT_TRUE(Take(*manager) == before);
  }
}

TEST_F(AudioSystem, MuteSequencesShareOneSavedVolume) {
  Start(kIndexExample);
  Send("Audio SetVolumeAll 0.8");
  Send("Audio MuteAll");
  // Muting twice must not save the muted level: if the second call stored 0, UnmuteAll would bring
  // back silence instead of 0.8.
  Send("Audio MuteAll");
  Send("Audio UnmuteAll");
  EXPECT_EQ(Take(*manager).masterVolume, 0.8f);

  Send("Audio PlaySound MenuTrackLoopV1 7");
  Send("Audio SetVolume 7 0.6");
  Send("Audio MuteAll");
  Send("Audio MuteSound 7");
  Send("Audio UnmuteAll");
  // MuteAll saved 0.8, then MuteSound replaced it with sound 7's 0.6, so the master group comes
  // back at 0.6.
  EXPECT_EQ(Take(*manager).masterVolume, 0.6f);  // the sound's volume, saved last
}

TEST_F(AudioSystem, NumberedSoundLifecycle) {
  Start(kIndexExample);
  Send("Audio PlaySound MenuTrackLoopV1 7");
  // A copy of the handle, kept so that the instance can still be queried once the record that held
  // it is gone.
  const FMOD::Studio::EventInstance first = manager->GetSounds().at(7)->m_pInstance;
  Send("Audio PauseSound 7");
  bool paused = false;
  first.getPaused(&paused);
  EXPECT_TRUE(paused);
  Send("Audio ResumeSound 7");
  first.getPaused(&paused);
  EXPECT_FALSE(paused);
  EXPECT_EQ(Send("Audio StopSound 7"), "");
  EXPECT_TRUE(manager->GetSounds().empty());
  EXPECT_EQ(first.getPaused(&paused), FMOD::FMOD_ERR_INVALID_HANDLE);  // stopped and released
  EXPECT_EQ(Send("Audio StopSound 7"), "");

  // A one-shot is freed without being stopped: it plays to its end.
  Send("Audio PlaySound Shoot1 3");
  const FMOD::Studio::EventInstance shot = manager->GetSounds().at(3)->m_pInstance;
  Send("Audio StopSound 3");
  EXPECT_TRUE(manager->GetSounds().empty());
  // Starts as stopped so that the check for playing can pass only if the call really filled it in.
  FMOD::FMOD_STUDIO_PLAYBACK_STATE state = FMOD::FMOD_STUDIO_PLAYBACK_STOPPED;
  EXPECT_EQ(shot.getPlaybackState(&state), FMOD::FMOD_OK);
  EXPECT_EQ(state, FMOD::FMOD_STUDIO_PLAYBACK_PLAYING);

  // A second PlaySound under a filed number stops the first.
  Send("Audio PlaySound MenuTrackLoopV1 5");
  const FMOD::Studio::EventInstance old = manager->GetSounds().at(5)->m_pInstance;
  EXPECT_EQ(Send("Audio PlaySound MenuTrackLoopV1 5"), "");
  // The first instance is already invalid when the second PlaySound returns, which leaves one
  // instance and one record under 5.
  EXPECT_EQ(old.getPlaybackState(&state), FMOD::FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(Instances("MenuTrackLoopV1"), 1);
  EXPECT_EQ(manager->GetSounds().size(), 1u);
}

TEST_F(AudioSystem, NegativeVolumeMarksTheRecordMuted) {
  Start(kIndexExample);
  Send("Audio PlaySound MenuTrackLoopV1 7");
  EXPECT_EQ(Send("Audio SetVolume 7 -1"), "");
  Snapshot s = Take(*manager);
  // The negative value is stored in the record and passed to the instance as it is, not clamped to
  // 0; only the muted flag treats it as silence.
  EXPECT_EQ(s.sounds.at(7).volume, -1.0f);
  EXPECT_EQ(s.sounds.at(7).instanceVolume, -1.0f);
  EXPECT_TRUE(s.sounds.at(7).muted);
  Send("Audio UnmuteSound 7");
  s = Take(*manager);
  EXPECT_FALSE(s.sounds.at(7).muted);
  // Unmuting brings back the manager's saved volume, not the -1 still held in the record.
  EXPECT_EQ(s.sounds.at(7).instanceVolume, manager->GetSavedVolume());
}

TEST_F(AudioSystem, NumbersAndUnknownEvents) {
  Start(kIndexExample);
  // Text that is not a number counts as 0, so this silences the master group and reports nothing.
  Send("Audio SetVolumeAll loud");
  EXPECT_EQ(Take(*manager).masterVolume, 0.0f);
  EXPECT_EQ(Send("Audio PlaySound Nope 3"), "Error! Sound not found");
  // The record is filed even though the event was not found. Code that walks the numbered sounds
  // must expect records without an instance.
  ASSERT_EQ(manager->GetSounds().count(3), 1u);
  EXPECT_FALSE(manager->GetSounds().at(3)->m_pInstance);
  // Commands on a record without an instance report failures, nothing more.
  EXPECT_EQ(Send("Audio PauseSound 3"), "ERROR! IN SOUND SYSTEM");
  EXPECT_EQ(Send("Audio StopSound 3"), "");
  EXPECT_TRUE(manager->GetSounds().empty());
  // Only the leading digits count, so 12abc files the sound under 12.
  Send("Audio PlaySound Shoot1 12abc");
  EXPECT_EQ(manager->GetSounds().count(12), 1u);
}

TEST_F(AudioSystem, DirectControlsThroughTheProcessWidePointer) {
  Start(kIndexExample);
  Send("Audio PlaySound MenuTrackLoopV1 7");
  // Held by the test and not filed under a number. StopAllSounds must still end it, together with
  // the filed loop.
  SoundInstance shot;
  g_pAudioManager->PlayEvent("Shoot1", shot);
  g_pAudioManager->PauseAll();
  EXPECT_TRUE(Take(*manager).masterPaused);
  g_pAudioManager->ResumeAll();
  EXPECT_FALSE(Take(*manager).masterPaused);
  g_pAudioManager->StopAllSounds();
  EXPECT_EQ(Instances("MenuTrackLoopV1"), 0);
  EXPECT_EQ(Instances("Shoot1"), 0);
  // The filed record's instance is gone: commands report it, nothing crashes.
  EXPECT_EQ(Send("Audio PauseSound 7"), "ERROR! IN SOUND SYSTEM");
  // Two failures for a loop whose instance has gone, where the record that never had an instance
  // stopped silently in NumbersAndUnknownEvents.
  EXPECT_EQ(Send("Audio StopSound 7"), "ERROR! IN SOUND SYSTEMERROR! IN SOUND SYSTEM");
  g_pAudioManager->SetMuted(true);
  EXPECT_TRUE(g_pAudioManager->IsMuted());
  g_pAudioManager->MuteMusicAll();
  EXPECT_TRUE(g_pAudioManager->IsMusicMuted());
  g_pAudioManager->SetVolumeMusicAll(0.5f);
  g_pAudioManager->ResumeMusic();
  // The fader was set while the bus was muted, and the resume after it keeps 0.5: mute and fader
  // level are separate settings.
  EXPECT_EQ(Take(*manager).musicFader, 0.5f);
}

TEST_F(AudioSystem, WindowCallsReachTheManager) {
  Start(kIndexExample);
  Send("Audio PlaySound MenuTrackLoopV1 7");
  Platform::PauseAllAudio();
  EXPECT_TRUE(Take(*manager).masterPaused);
  Platform::ResumeAllAudio();
  EXPECT_FALSE(Take(*manager).masterPaused);
  Platform::StopAllSounds();
  EXPECT_EQ(Instances("MenuTrackLoopV1"), 0);
  // With the manager destroyed the process-wide pointer is null, so the three calls below run with
  // nothing to act on.
  manager.reset();
  // Without the audio system the calls do nothing.
  Platform::PauseAllAudio();
  Platform::ResumeAllAudio();
  Platform::StopAllSounds();
}

TEST_F(AudioSystem, FreshRecordsReleaseTheirInstances) {
  Start(kIndexExample);
  for (int i = 0; i < 50; ++i) Send("Audio PlayMenuSFX Shoot1");
  {
    SoundInstance local;
    // The record goes out of scope just after this. Its instance must play on, which is why 51 are
    // counted below: 50 from commands and this one.
    manager->PlayEvent("Shoot1", local);
  }
  EXPECT_EQ(Instances("Shoot1"), 51);  // still playing
  // Stopping everything frees them; nothing is left behind.
  manager->GetMasterGroup().stop();
  // The count falls as soon as the group stops, with no update call in between.
  EXPECT_EQ(Instances("Shoot1"), 0);
}

// ------------------------------------------------------- the component

TEST(SoundEmitter, RegisteredRowAndCreator) {
  RegisterReflectedTypes();
  const TypeInfo* type = TypeRegistry::Instance().GetType("SoundEmitter");
  ASSERT_NE(type, nullptr);
  std::vector<std::string> members;
  for (const Member& m : type->GetMembers()) members.push_back(m.m_name);
  // The order counts as well as the names, so adding or moving a registered member means changing
  // this list.
  EXPECT_EQ(members, (std::vector<std::string>{"m_currentSong", "m_volume", "m_pitch",
                                                "m_isPlaying", "m_isLoop"}));

  Factory factory;
  // Declared after the factory and before the emitter. Locals are destroyed in reverse, so the
  // emitter, which holds a pointer to this manager, goes first.
  AudioManager manager;
  manager.Initialize();
  Core::ComponentCreator* creator = factory.GetCreator(int(EComponent::SoundEmitter));
  ASSERT_NE(creator, nullptr);
  std::unique_ptr<Core::GameComponent> made(creator->Create());
  auto* emitter = dynamic_cast<Audio::SoundEmitter*>(made.get());
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->m_type, int(EComponent::SoundEmitter));
  EXPECT_EQ(emitter->m_typeInfo, type);
  EXPECT_EQ(emitter->m_pAudioManager, &manager);
  EXPECT_EQ(emitter->m_currentSong, "");
  EXPECT_EQ(emitter->m_volume, 0.0f);
  EXPECT_FALSE(emitter->m_isPlaying);

  GameSpace space;
  // Unlike the component from Create, which the test owns through a unique_ptr, this one belongs
  // to the space and is given back through Destroy with that same space.
  Core::GameComponent* placed = creator->CreateInSpace(&space);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->m_type, int(EComponent::SoundEmitter));
  EXPECT_EQ(placed->m_typeInfo, type);
  EXPECT_EQ(placed->GetSpace(), &space);
  EXPECT_EQ(static_cast<Audio::SoundEmitter*>(placed)->m_pitch, 0.0f);
  creator->Destroy(&space, placed);
}

// The component a script value stands for, or the script error raised
// when it can no longer be reached.
int ResolveArgument(lua_State* L) {
  // The conversion can raise a script error, so this runs as a Lua function under lua_pcall and
  // passes the address back as light userdata.
  lua_pushlightuserdata(L, luabridge::Stack<Core::GameComponent*>::get(L, 1));
  return 1;
}

// Expects the script value on top of the stack and leaves it there, so it can be resolved again
// after the component moves. Returns an empty string on success or the error text on failure, in
// which case *out keeps its old value.
std::string ResolvePushed(lua_State* L, Core::GameComponent** out) {
  lua_pushcfunction(L, &ResolveArgument);
  lua_pushvalue(L, -2);
  std::string error;
  if (lua_pcall(L, 1, 1, 0) != 0)
    error = lua_tostring(L, -1);
  else
    *out = static_cast<Core::GameComponent*>(lua_touserdata(L, -1));
  // The protected call uses up the function and its argument and leaves one result, value or
  // error, so a single pop restores the stack in both cases.
  lua_pop(L, 1);
  return error;
}

// Scripts hold an emitter by its space and handle: when the pool moves it
// the script value follows, and once it is destroyed the value is stale.
TEST(SoundEmitter, ScriptsHoldItByIdentityNotAddress) {
  RegisterReflectedTypes();
  Engine engine;
  Audio::RegisterSoundEmitterCreator();
  Core::ComponentCreator* creator = engine.GetCreator(int(EComponent::SoundEmitter));
  ASSERT_NE(creator, nullptr);
  GameSpace* space = engine.AddGameSpace("A");
  Core::GameComponent* first = creator->CreateInSpace(space);
  Core::GameComponent* second = creator->CreateInSpace(space);
  ASSERT_NE(second, nullptr);
  // Taken before the move, as second stops being a usable pointer once the pool shifts its
  // contents.
  const Handle handle = second->GetHandle();

  lua_State* L = luaL_newstate();
  second->PushToLua(L);
  Core::GameComponent* resolved = nullptr;
  EXPECT_EQ(ResolvePushed(L, &resolved), "");
  EXPECT_EQ(resolved, second);

  creator->Destroy(space, first);  // the pool moves the second emitter
  auto* moved = static_cast<Core::GameComponent*>(space->GetHandles().Get(handle));
  ASSERT_NE(moved, nullptr);
  // Compares addresses only; second is not dereferenced after the move. Without a real change of
  // address, the checks below would prove nothing about following the component.
  ASSERT_NE(moved, second);
  EXPECT_EQ(ResolvePushed(L, &resolved), "");
  EXPECT_EQ(resolved, moved);

  creator->Destroy(space, moved);
  // The Lua state still holds the value, but its handle no longer finds a component, so using it
  // raises an error instead of yielding an old address.
  EXPECT_EQ(ResolvePushed(L, &resolved), "stale GameComponent");
  lua_close(L);
}

// This emitter belongs to no space, and pushing it must still give one full userdata, not nil or a
// light pointer. The state is closed while the emitter is still alive.
TEST(SoundEmitter, PushesItselfForScripts) {
  lua_State* L = luaL_newstate();
  Audio::SoundEmitter emitter;
  emitter.PushToLua(L);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  lua_close(L);
}

}  // namespace
