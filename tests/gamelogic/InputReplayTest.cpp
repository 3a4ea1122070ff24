// Recordings in a match: as the game's own recorder writes them they replay
// what the pads did, and recordings that hold nothing leave the level
// running. Duel: blue (pad 0) and purple (pad 1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MatchFixture.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace matchtest {
namespace {

struct Change {
  float delay;
  int pad;
  uint16_t buttons;
};

// A recording's bytes, record by record as the recorder writes them: the
// pad's packet number moves on with each of its changes.
std::string RecordingBytes(int level, const std::vector<Change>& changes) {
  std::string out(Input::kRecordingHeaderBytes, '\0');
  Input::EncodeLevel(level, reinterpret_cast<unsigned char*>(&out[0]));
  uint32_t packets[4] = {0, 0, 0, 0};
  for (const Change& c : changes) {
    Input::InputRecord r;
    r.delay = c.delay;
    r.pad = c.pad;
    r.state.dwPacketNumber = ++packets[c.pad];
    r.state.Gamepad.wButtons = c.buttons;
    unsigned char bytes[Input::kRecordBytes];
    Input::EncodeRecord(r, bytes);
    out.append(reinterpret_cast<char*>(bytes), sizeof bytes);
  }
  return out;
}

class InputReplay : public MatchTest {
 protected:
  void PlayBytes(const std::string& bytes) {
    const fs::path path = folder.Path() / "raw.input";
    TestSupport::WriteFile(path, bytes);
    int level = 0;
    std::string why;
    ASSERT_TRUE(match->PlayRecording(path.string(), level, why)) << why;
  }
};

// A button held for seconds is one record down and one up: one press.
TEST_F(InputReplay, AButtonHeldInARecordingIsOnePress) {
  Play("Duel");
  SkipCountdown();
  Frames(30);
  GameLogic::PlayerController* blue = Controller(1);
  // A held 3 s: one jump.
  const int jumps = Count("sound", "OutOfAmmo");
  PlayBytes(RecordingBytes(1, {{0.1f, 0, XINPUT_GAMEPAD_A}, {3.0f, 0, 0}}));
  Frames(4 * 60);
  EXPECT_EQ(Count("sound", "OutOfAmmo"), jumps + 1);
  EXPECT_FALSE(blue->m_bInAir);
  // Back held 1 s: developer mode switched once.
  const bool before = blue->m_bDebug;
  int switches = 0;
  bool last = before;
  PlayBytes(RecordingBytes(1, {{0.1f, 0, XINPUT_GAMEPAD_BACK}, {1.0f, 0, 0}}));
  for (int f = 0; f < 90; ++f) {
    Frames();
    switches += blue->m_bDebug != last;
    last = blue->m_bDebug;
  }
  EXPECT_EQ(switches, 1);
  EXPECT_NE(blue->m_bDebug, before);
}

int g_levelLoads = 0;
void (*g_changeLevel)(int) = nullptr;
void CountedChangeLevel(int level) {
  ++g_levelLoads;
  g_changeLevel(level);
}

// A recording without records (what '6' ... '6' left before such
// recordings were no longer saved) and one whose single record comes at
// once: replayed with '7' for two seconds, neither reloads a level in every
// frame; the level's clock runs.
TEST_F(InputReplay, RecordingsThatHoldNothingLeaveTheLevelRunning) {
  struct Case {
    const char* name;
    std::string bytes;
    int loads;  // by playback
  };
  const Case cases[] = {
      {"no records", RecordingBytes(2, {}), 0},
      {"one record, at once", RecordingBytes(2, {{0.0f, 0, 0}}), 1},
  };
  folder.Slot(2, "Duel");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play("Duel");
    fs::remove_all(folder.Path() / "content/Input");
    TestSupport::WriteFile(folder.Path() / "content/Input/x.input", c.bytes);
    g_levelLoads = 0;
    g_changeLevel = Platform::Links().ChangeLevel;
    Platform::Links().ChangeLevel = CountedChangeLevel;
    Input::InputHandler::TogglePlayback();
    Frames();
    const float clock = TheTimer()->m_startTime;
    Frames(119);
    Platform::Links().ChangeLevel = g_changeLevel;
    EXPECT_EQ(g_levelLoads, c.loads);
    EXPECT_TRUE(Input::Recording::IsPlaying());
    EXPECT_NEAR(clock - TheTimer()->m_startTime, 119.0f / 60.0f, 0.05f);
    match.reset();
  }
}

}  // namespace
}  // namespace matchtest
