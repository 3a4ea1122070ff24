// vtool over the game: "run" with the level commands, "level-check" on the
// six arenas, "simulate" on a level of two spaces, "input-dump" on
// recordings, and the controller's block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/InputRecording.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::Lines;

// Runs vtool in the folder; stdout, with stderr dropped unless asked for.
std::string Vtool(const std::string& args, const fs::path& in, int* status, bool withErrors = false) {
  // The folder is quoted for the shell but args goes in as written, so double quotes inside args
  // keep a command such as ChangeLevel Level3 in one argument. SDL's dummy driver lets the tool
  // run where there is no sound device, and && keeps it from starting in the wrong folder if the
  // cd fails.
  return TestSupport::RunCommand("cd '" + in.string() + "' && SDL_AUDIODRIVER=dummy " + VTOOL_PATH + " " + args, status,
                                 withErrors ? "" : "/dev/null");
}

// A run folder reading the game's content, with its own content/Input.
class ToolFolder {
 public:
  // The content folder has to exist before the links are made, since creating a link does not
  // create its parent. Input is left out of the links, so what a test writes to content/Input
  // lands in the temporary folder and not among the game's files.
  ToolFolder() {
    fs::create_directories(m_dir.Path() / "content");
    for (const char* part : {"audio", "lua", "data"})
      fs::create_directory_symlink(TestSupport::GameDir() / "content" / part, m_dir.Path() / "content" / part);
  }
  const fs::path& Path() const { return m_dir.Path(); }

 private:
  TestSupport::TempDir m_dir;
};

TEST(VtoolRun, ChangingToAnArenaShowsItsPlayersHooksAndMusic) {
  // Starts at a value that no test here expects, so a status that was left unset fails the check.
  int status = -1;
  const std::string out =
      Vtool("run --frames 120 --texts --hooks --text \"ChangeLevel Level3\"", TestSupport::GameDir(), &status);
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines = Lines(out);
  // An ASSERT, because the checks below index the list directly and a short output would be read
  // past its end.
  ASSERT_GE(lines.size(), 9u) << out;
  EXPECT_EQ(lines[0], "text: ChangeLevel Level3");
  for (int p = 1; p <= 4; ++p)
    EXPECT_EQ(lines[p], "text: JSMethod updatePlayerStats " + std::to_string(p) + " 25 0 0");
  // rfind with position 0 can match at the start alone, so this is a prefix test; what follows the
  // colon is left open.
  EXPECT_EQ(lines[5].rfind("level 3 spaces Level3:", 0), 0u) << lines[5];
  // The match clock's countdown sends the players' numbers again every
  // frame of its first second (frames of real time here: fewer than 60 on
  // a busy machine, but at least one).
  size_t next = 6;
  while (next < lines.size() && lines[next].rfind("text: JSMethod updatePlayerStats ", 0) == 0) ++next;
  EXPECT_EQ((next - 6) % 4, 0u);
  EXPECT_GE(next - 6, 4u);
  lines.erase(lines.begin() + 6, lines.begin() + static_cast<long>(next));
  // Its start cue may still be playing.
  lines.erase(std::remove(lines.begin(), lines.end(), "playing GameStart 1"), lines.end());
  // What remains is the echoed text, four stat lines, the level line, the hooks and the music: 1 +
  // 4 + 1 + 1 + 1 = 8.
  ASSERT_EQ(lines.size(), 8u) << out;
  // Both hooks ran once per frame of the 120 asked for.
  EXPECT_EQ(lines[6], "hooks Level3 LogicUpdate 120 FrameUpdate 120");
  EXPECT_EQ(lines[7], "playing MenuTrackLoopV1 1");
}

TEST(VtoolRun, Variants) {
  int status = -1;
  const std::string one = Vtool("run --frames 2 --text \"ChangeLevel Level3\"", TestSupport::GameDir(), &status);
  // The level line is taken from a real run and reused in the rows below, so they need not spell
  // out its details. Without --texts it is the first line printed; at() throws on an empty output,
  // which fails the test.
  const std::string levelLine = Lines(one).at(0);
  struct Row {
    const char* args;
    std::vector<std::string> expected;
  };
  // A row's list is the whole output, so a missing line counts as much as a present one: muting
  // removes the music line, a name that is no level prints no level line, and changing to the same
  // level twice prints it once.
  const Row rows[] = {
      {"--text \"MuteAll true\" --text \"ChangeLevel Level3\"", {levelLine}},
      {"--text \"ChangeLevel ../Level3\"", {"playing MenuTrackLoopV1 1"}},
      {"--text \"ChangeLevel Level3\" --at 60 \"ChangeLevel MainMenu\"",
       {levelLine, "level 0 spaces -", "playing MenuTrackLoopV1 1"}},
      {"--text \"ChangeLevel Level3\" --text \"ChangeLevel Level3\"", {levelLine, "playing MenuTrackLoopV1 1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args);
    // 61 frames, so that the command set for frame 60 still has a frame to run in.
    const std::string out = Vtool(std::string("run --frames 61 ") + row.args, TestSupport::GameDir(), &status);
    EXPECT_EQ(status, 0);
    // A match's start cue may still be playing.
    std::vector<std::string> lines = Lines(out);
    lines.erase(std::remove(lines.begin(), lines.end(), "playing GameStart 1"), lines.end());
    EXPECT_EQ(lines, row.expected);
  }
  // A name that is no level reads nothing and reports nothing.
  const std::string errors = Vtool("run --frames 1 --text \"ChangeLevel ../Level3\"", TestSupport::GameDir(), &status, true);
  // A report is known by the ".cpp(" in its text, which is why this run keeps stderr.
  for (const std::string& line : Lines(errors)) EXPECT_EQ(line.find(".cpp("), std::string::npos) << line;
}

TEST(VtoolRun, RecordAndPlayBack) {
  // Playback below reads content/Input, so the test needs a folder where its own recording is the
  // sole one.
  ToolFolder folder;
  int status = -1;
  // No pad here: nothing changed, so nothing is saved, and it says so.
  const std::string recorded =
      Vtool("run --frames 3 --text \"ChangeLevel Level2\" --record", folder.Path(), &status, true);
  EXPECT_EQ(status, 0);
  std::vector<std::string> lines = Lines(recorded);
  lines.erase(std::remove(lines.begin(), lines.end(), "playing GameStart 1"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Recording not saved: no pad changed while it ran."), lines.end())
      << recorded;
  for (const std::string& line : lines) EXPECT_NE(line.rfind("recorded ", 0), 0u) << line;
  // A recording of one pad in Level2, played: its level, the neutral
  // state, then the stored one.
  std::string bytes(Input::kRecordingHeaderBytes, '\0');
  // A recording is the header with the level number, followed by records of fixed size; the
  // encoder writes straight into the string's buffer, which must already have the header's length.
  Input::EncodeLevel(2, reinterpret_cast<unsigned char*>(&bytes[0]));
  Input::InputRecord record;
  record.pad = 1;
  record.state.dwPacketNumber = 7;
  record.state.Gamepad.wButtons = XINPUT_GAMEPAD_A;
  unsigned char encoded[Input::kRecordBytes];
  Input::EncodeRecord(record, encoded);
  bytes.append(reinterpret_cast<char*>(encoded), sizeof encoded);
  TestSupport::WriteFile(folder.Path() / "content/Input/one.input", bytes);
  // No file is named here. The run above saved nothing, so one.input is what playback finds.
  const std::string played = Vtool("run --frames 2 --playback --pads", folder.Path(), &status);
  EXPECT_EQ(status, 0);
  const std::vector<std::string> replay = Lines(played);
  ASSERT_GE(replay.size(), 4u) << played;
  EXPECT_EQ(replay[0], "playback one.input level 2");
  EXPECT_EQ(replay[1].rfind("level 2 spaces Level2:", 0), 0u) << replay[1];
  // The record is for pad 1, so pad 0 reads as untouched in the same frame. The A button is bit
  // 0x1000 in XInput, which is the value printed for pad 1.
  EXPECT_EQ(replay[2], "frame 1 pad 0 packet 0 buttons 0x0000 lt 0 rt 0 lx 0 ly 0 rx 0 ry 0");
  EXPECT_EQ(replay[3], "frame 1 pad 1 packet 7 buttons 0x1000 lt 0 rt 0 lx 0 ly 0 rx 0 ry 0");
}

TEST(VtoolLevelCheck, EveryArenaPasses) {
  int status = -1;
  const std::string out = Vtool("level-check", TestSupport::GameDir(), &status);
  EXPECT_EQ(status, 0) << out;
  int ok = 0;
  // The comparison adds 0 or 1, so ok counts the lines that are exactly "  ok", one for each arena
  // that passed.
  for (const std::string& line : Lines(out)) ok += line == "  ok";
  EXPECT_EQ(ok, 6) << out;
  EXPECT_NE(out.find("  timer players: Player1 Player2 Player3 Player4"), std::string::npos);
  EXPECT_NE(out.find("  other reports: 0"), std::string::npos);
}

TEST(VtoolLevelCheck, AFailingLevelFails) {
  TestSupport::TempDir dir;
  fs::create_directories(dir.Path() / "content/data/levels");
  // The level names one space, and that space's file holds nothing beyond its name, so there is no
  // Timer to list the players and the check has to exit with 1.
  TestSupport::WriteFile(dir.Path() / "content/data/levels/Level1.level", "Level1\n");
  TestSupport::WriteFile(dir.Path() / "content/data/spaces/Level1.space", "Level1\n");
  int status = -1;
  const std::string out = Vtool("level-check Level1 --seconds 0.1", dir.Path(), &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("failed: the Timer does not list Player1-Player4"), std::string::npos) << out;
}

// Near and Far are built alike (a box resting on a ground), so their
// objects carry the same handles; each contact is named by its own space.
TEST(VtoolSimulate, EachSpaceNamesItsOwnObjects) {
  TestSupport::TempDir dir;
  fs::create_directories(dir.Path() / "content");
  // Copied as content/data, where the tool looks for levels; recursive is needed to bring the
  // subfolders along.
  fs::copy(TestSupport::SourceDir() / "tests/data/two-spaces", dir.Path() / "content/data", fs::copy_options::recursive);
  int status = -1;
  const std::string out = Vtool("simulate TwoSpaces --frames 5", dir.Path(), &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> enters;
  for (const std::string& line : Lines(out))
    if (line.rfind("  enter ", 0) == 0) enters.push_back(line.substr(8));
  // Sorted so that the order in which the contacts are reported does not matter. The comparison is
  // of the full list, so a pair entering again during the five frames would fail it.
  std::sort(enters.begin(), enters.end());
  // Each pair touches from the first step, once in each order.
  EXPECT_EQ(enters, (std::vector<std::string>{"FarBox FarGround", "FarGround FarBox", "NearBox NearGround",
                                              "NearGround NearBox"}))
      << out;
}

TEST(VtoolInputDump, PrintsRecordsAndNamesProblems) {
  TestSupport::TempDir dir;
  // The values test the printing: a trigger of 200 must stay positive, and the stick's -32768 is
  // the lowest a signed 16-bit value can hold.
  Input::InputRecord r;
  r.delay = 0.5f;
  r.pad = 2;
  r.state.dwPacketNumber = 9;
  r.state.Gamepad.wButtons = 0x1000;
  r.state.Gamepad.bRightTrigger = 200;
  r.state.Gamepad.sThumbLX = -32768;
  std::string bytes(4, '\0');
  Input::EncodeLevel(3, reinterpret_cast<unsigned char*>(&bytes[0]));
  unsigned char b[Input::kRecordBytes];
  Input::EncodeRecord(r, b);
  bytes.append(reinterpret_cast<char*>(b), sizeof b);
  // The first four bytes are the header alone: a recording with a level and no records.
  TestSupport::WriteFile(dir.Path() / "empty.input", bytes.substr(0, 4));
  TestSupport::WriteFile(dir.Path() / "good.input", bytes);
  TestSupport::WriteFile(dir.Path() / "cut.input", bytes + "12345");
  // Changed after bytes was filled, so pad.input has a good record 0 followed by a record 1 that
  // differs from it in the pad alone.
  r.pad = 9;
  Input::EncodeRecord(r, b);
  TestSupport::WriteFile(dir.Path() / "pad.input", bytes + std::string(reinterpret_cast<char*>(b), sizeof b));
  fs::create_directories(dir.Path() / "folder.input");

  const std::string record = "0 delay 0.500000 pad 2 packet 9 buttons 0x1000 lt 0 rt 200 lx -32768 ly 0 rx 0 ry 0";
  struct Row {
    const char* file;
    int status;
    std::vector<std::string> lines;
  };
  // A problem does not stop the dump: the good records are still printed, the bad pad's record is
  // printed and counted, and the total comes last. The folder is the exception, as nothing can be
  // read from it.
  const Row rows[] = {
      {"good.input", 0, {"level 3", record, "records 1"}},
      {"cut.input", 1, {"level 3", record, "error: partial record of 5 bytes at the end", "records 1"}},
      {"pad.input",
       1,
       {"level 3", record, "1 delay 0.500000 pad 9 packet 9 buttons 0x1000 lt 0 rt 200 lx -32768 ly 0 rx 0 ry 0",
        "error: record 1: pad index 9 outside 0-3", "records 2"}},
      {"folder.input", 1, {"error: folder.input: a folder, not a file"}},
      {"empty.input", 1, {"level 3", "error: no records: playback skips it", "records 0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    int status = -1;
    EXPECT_EQ(Lines(Vtool(std::string("input-dump ") + row.file, dir.Path(), &status)), row.lines);
    EXPECT_EQ(status, row.status);
  }
  int status = -1;
  // With no file named the status is 2, apart from the 1 given for a problem in a file.
  Vtool("input-dump", dir.Path(), &status);
  EXPECT_EQ(status, 2);
}

TEST(VtoolWriteType, ThePlayerControllerListsItsJumpSpeedTwice) {
  int status = -1;
  const std::string out = Vtool("write-type PlayerController", TestSupport::GameDir(), &status);
  EXPECT_EQ(status, 0);
  // The name runs from after the two-space indent to the next space: in "  m_fJumpSpeed " the
  // space is at 14, so 14 - 2 = 12 characters are taken. A list and not a set, because the order
  // and the repeated name are what is tested.
  std::vector<std::string> members;
  for (const std::string& line : Lines(out))
    if (line.rfind("  m_", 0) == 0) members.push_back(line.substr(2, line.find(' ', 2) - 2));
  EXPECT_EQ(members, (std::vector<std::string>{"m_nGamePadID", "m_WorldUp", "m_fOverHeatUpdate", "m_fJumpSpeed",
                                               "m_fJumpCancel", "m_fMaxMoveSpeed", "m_fJumpSpeed", "m_DefaultForward",
                                               "m_fTimeToShoot", "m_Color"}));
}

}  // namespace
