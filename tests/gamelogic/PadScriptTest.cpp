// Pad scripts: what a script may say, and that a composed recording reaches
// the pads in exactly the frames the script names when it is played back.
#include <gtest/gtest.h>

#include <sstream>

#include "MatchFixture.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace matchtest {
namespace {

TEST(PadScript, WhatAScriptMaySay) {
  struct Case {
    const char* text;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"level 1\n0 0 - 0 0 0 0 0\n", ""},
      {"# a comment\n\nlevel 0  # the menu\n0.5 3 A+Back+Up -1 1 0.5 -0.25 255\n", ""},
      {"level 8\n", ""},
      {"level 1\n0 0 a+start+lb+rb+ls+rs+x+y+b+down+left+right 0 0 0 0 0\n", ""},
      {"0 0 - 0 0 0 0 0\n", "line 1: the script starts with \"level N\""},
      {"", "line 0: no \"level N\" line"},
      {"level 7\n", "line 1: the level must be 0-6 or 8"},
      {"level 1.5\n", "line 1: the level must be 0-6 or 8"},
      {"level 1\nlevel 2\n", "line 2: a second level line"},
      {"level 1\n0 4 - 0 0 0 0 0\n", "line 2: the pad must be 0-3"},
      {"level 1\n0 -1 - 0 0 0 0 0\n", "line 2: the pad must be 0-3"},
      {"level 1\n0 0 A+Jump 0 0 0 0 0\n", "line 2: unknown button in A+Jump"},
      {"level 1\n0 0 A+ 0 0 0 0 0\n", "line 2: unknown button in A+"},
      {"level 1\n0 0 - 1.5 0 0 0 0\n", "line 2: sticks go from -1 to 1"},
      {"level 1\n0 0 - 0 nan 0 0 0\n", "line 2: sticks go from -1 to 1"},
      {"level 1\n0 0 - 0 0 0 0 256\n", "line 2: the trigger must be 0-255"},
      {"level 1\n0 0 - 0 0 0 0 2.5\n", "line 2: the trigger must be 0-255"},
      {"level 1\n0 0 - 0 0 0 0\n", "line 2: expected T PAD BUTTONS LX LY RX RY RT"},
      {"level 1\n-1 0 - 0 0 0 0 0\n", "line 2: bad time -1"},
      {"level 1\n2 0 - 0 0 0 0 0\n1 0 - 0 0 0 0 0\n", ""},  // any order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PadScript::Script script;
    std::string error;
    std::istringstream in(c.text);
    const bool ok = PadScript::Parse(in, script, error);
    EXPECT_EQ(ok, std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(PadScript, LinesInAnyOrderComposeAsInTimeOrder) {
  auto compose = [](const char* text) {
    PadScript::Script script;
    std::string error;
    std::istringstream in(text);
    EXPECT_TRUE(PadScript::Parse(in, script, error)) << error;
    return PadScript::Compose(script);
  };
  EXPECT_EQ(compose("level 2\n0 0 A 0 0 0 0 0\n1 0 - 0 0 0 0 0\n0.5 1 B 0 0 0 0 0\n2 1 - 0 0 0 0 0\n"),
            compose("level 2\n0 0 A 0 0 0 0 0\n0.5 1 B 0 0 0 0 0\n1 0 - 0 0 0 0 0\n2 1 - 0 0 0 0 0\n"));
}

TEST(PadScript, ValuesAndRecords) {
  PadScript::Script script;
  std::string error;
  std::istringstream in(
      "level 3\n"
      "0 1 A+Up 1 -1 0.5 0 30\n"
      "0 1 A+Up 1 -1 0.5 0 30\n"   // the same state again: no record
      "0.5 2 - 0 0 0 0 0\n"
      "0.5 0 - 0 0 0 0 0\n"        // two pads in one frame
      "0.505 0 B 0 0 0 0 0\n");    // rounds to the same frame as 0.5: replaces it
  ASSERT_TRUE(PadScript::Parse(in, script, error)) << error;
  EXPECT_EQ(script.level, 3);
  EXPECT_EQ(script.lines[0].state.wButtons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP);
  EXPECT_EQ(script.lines[0].state.sThumbLX, 32767);
  EXPECT_EQ(script.lines[0].state.sThumbLY, -32767);
  EXPECT_EQ(script.lines[0].state.sThumbRX, 16384);
  EXPECT_EQ(script.lines[0].state.bRightTrigger, 30);

  const std::vector<unsigned char> bytes = PadScript::Compose(script);
  ASSERT_EQ(bytes.size(), Input::kRecordingHeaderBytes + 3 * Input::kRecordBytes);
  EXPECT_EQ(Input::DecodeLevel(bytes.data()), 3);
  std::vector<Input::InputRecord> records;
  for (size_t at = Input::kRecordingHeaderBytes; at < bytes.size(); at += Input::kRecordBytes)
    records.push_back(Input::DecodeRecord(bytes.data() + at));
  struct Expect {
    int pad;
    int frames;  // the delay in frames
    uint16_t buttons;
    uint32_t packet;
  };
  const Expect expected[] = {
      {1, 0, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_UP, 1},  // one record a change, as the game records
      {0, 30, XINPUT_GAMEPAD_B, 1},                          // pads of one frame in pad order
      {2, 0, 0, 1},                                          // later records of a frame carry no delay
  };
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i].pad, expected[i].pad);
    EXPECT_NEAR(records[i].delay, expected[i].frames / 60.0f, 1e-5f);
    EXPECT_EQ(records[i].state.Gamepad.wButtons, expected[i].buttons);
    EXPECT_EQ(records[i].state.dwPacketNumber, expected[i].packet);
  }
}

// The script's frames against the frames the pads see the states in.
class PadScriptPlayback : public MatchTest {};

TEST_F(PadScriptPlayback, EveryStateReachesItsPadInTheFrameTheScriptNames) {
  match = std::make_unique<HeadlessMatch>();
  Frames(3);  // some frames before playback starts
  const char* script =
      "level 8\n"
      "0      2 A 0 0 0 0 0\n"
      "0.0167 2 B 0 0 0 0 0\n"     // frame 1
      "0.5    0 X 0 0 0 0 0\n"     // frame 30
      "0.5    3 Y 0 0 0 0 0\n"     // frame 30
      "10     1 Start 0 0 0 0 0\n" // frame 600
      "10.05  1 Back 0 0 0 0 0\n"; // frame 603
  Pads(script);
  const int start = match->Frames() + 1;  // the recording's frame 0
  struct Expect {
    int frame;
    int pad;
    uint16_t buttons;
  };
  const Expect expected[] = {{0, 2, XINPUT_GAMEPAD_A},  {1, 2, XINPUT_GAMEPAD_B},
                             {30, 0, XINPUT_GAMEPAD_X}, {30, 3, XINPUT_GAMEPAD_Y},
                             {600, 1, XINPUT_GAMEPAD_START}, {603, 1, XINPUT_GAMEPAD_BACK}};
  for (int f = 0; f <= 610; ++f) {
    Frames();
    for (const Expect& e : expected) {
      GamePad* pad = Input::InputHandler::GetGamePad(static_cast<unsigned>(e.pad));
      SCOPED_TRACE("frame " + std::to_string(f) + " pad " + std::to_string(e.pad));
      // Pressed in its frame, held (not pressed again) in the next.
      if (e.frame == f) {
        EXPECT_TRUE(pad->IsButtonTriggered(e.buttons));
      }
      if (e.frame + 1 == f && !(e.pad == 2 && f == 1)) {
        EXPECT_FALSE(pad->IsButtonTriggered(e.buttons));
        EXPECT_TRUE(pad->IsButtonDown(e.buttons));
      }
    }
  }
  EXPECT_EQ(match->Frames(), start + 610);
  // At the end the pads hold their last states; playback stays on.
  Frames(5);
  EXPECT_TRUE(Input::InputHandler::GetGamePad(1)->IsButtonDown(XINPUT_GAMEPAD_BACK));
  EXPECT_TRUE(Input::InputHandler::GetGamePad(1)->IsConnected());
  EXPECT_TRUE(Input::Recording::IsPlaying());
}

}  // namespace
}  // namespace matchtest
