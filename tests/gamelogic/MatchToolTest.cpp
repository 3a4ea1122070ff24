// vtool match and vtool input-compose: a full scripted match in Arena4 to
// the main menu, traced twice to the byte; what a match's trace holds; a
// match recorded by the game replayed to the same trace; the exit statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/VirtualPad.h"
#include "MatchFixture.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace matchtest {
namespace {

// Runs vtool in the folder; its stdout (stderr dropped unless asked for).
std::string Vtool(const std::string& args, const fs::path& in, int* status, bool withErrors = false) {
  return TestSupport::RunCommand("cd '" + in.string() + "' && SDL_AUDIODRIVER=dummy " + VTOOL_PATH + " " + args, status,
                                 withErrors ? "" : "/dev/null");
}

struct TraceLine {
  double t;
  std::string kind;
  std::string detail;
};

std::vector<TraceLine> Parse(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    TraceLine l;
    if (!(words >> l.t >> l.kind)) continue;  // the closing lines
    std::getline(words, l.detail);
    if (!l.detail.empty() && l.detail[0] == ' ') l.detail.erase(0, 1);
    lines.push_back(l);
  }
  return lines;
}

// The first time of the event at or after `from`, or -1.
double TimeOf(const std::vector<TraceLine>& trace, const std::string& kind, const std::string& detail,
              double from = 0.0) {
  for (const TraceLine& l : trace)
    if (l.t >= from && l.kind == kind && l.detail == detail) return l.t;
  return -1.0;
}

int CountOf(const std::vector<TraceLine>& trace, const std::string& kind, const std::string& prefix) {
  int n = 0;
  for (const TraceLine& l : trace) n += l.kind == kind && l.detail.rfind(prefix, 0) == 0;
  return n;
}

// An event as vtool match --trace prints it.
std::string Traced(const HeadlessMatch::Event& e) {
  char t[32];
  std::snprintf(t, sizeof t, "%.3f", HeadlessMatch::Seconds(e.frame));
  return std::string(t) + " " + e.kind + " " + e.detail + "\n";
}

TEST(VtoolMatch, AScriptedFourPlayerMatchToTheMainMenuTracedTwiceAlike) {
  MatchRunFolder folder;
  folder.Slot(4, "Arena4");
  const std::string input = std::string(MATCH_INPUTS) + "/four-pads.input";
  int status = -1;
  const std::string first = Vtool("match Level4 --input '" + input + "' --trace", folder.Path(), &status);
  ASSERT_EQ(status, 0);
  const std::string second = Vtool("match Level4 --input '" + input + "' --trace", folder.Path(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(first == second) << "two runs gave different traces";

  // Green carries the ball for most of the minute.
  EXPECT_NE(first.find("\nwinner Green\nframes "), std::string::npos);
  const std::vector<TraceLine> trace = Parse(first);
  // Hits, and blue's kill of purple with its score, the death and the
  // respawn five seconds later.
  EXPECT_GT(TimeOf(trace, "text", "JSMethod updatePlayerHealth 2 20"), 4.0);
  const double kill = TimeOf(trace, "text", "JSMethod updatePlayerHealth 2 0");
  ASSERT_GT(kill, 0.0);
  EXPECT_EQ(TimeOf(trace, "text", "JSMethod updatePlayerScore 1 50 0"), kill);
  EXPECT_EQ(TimeOf(trace, "sound", "Death"), kill);
  EXPECT_EQ(TimeOf(trace, "call", "togglePlayerDead 2 1"), kill);
  const double three = TimeOf(trace, "call", "togglePlayerDead 2 4", kill);
  const double two = TimeOf(trace, "call", "togglePlayerDead 2 5", kill);
  const double one = TimeOf(trace, "call", "togglePlayerDead 2 6", kill);
  const double back = TimeOf(trace, "call", "togglePlayerDead 2 0", kill);
  EXPECT_TRUE(kill < three && three < two && two < one && one < back);
  EXPECT_NEAR(back - kill, 5.0, 0.05);
  EXPECT_EQ(TimeOf(trace, "text", "JSMethod updatePlayerHealth 2 25", kill), back);
  // The ball: picked up and paying once a second.
  EXPECT_GT(TimeOf(trace, "text", "JSMethod togglePlayerHasBall 3"), 4.0);
  EXPECT_GT(CountOf(trace, "text", "JSMethod updatePlayerScore 3 "), 50);
  // The clock once a second down to 0 (it stands at 60 through the
  // countdown; the second it waits is counted down in frames, so now and
  // then the shown number steps by two).
  std::vector<std::pair<double, int>> clock;
  for (const TraceLine& l : trace)
    if (l.kind == "call" && l.detail.rfind("updateTimer ", 0) == 0) clock.emplace_back(l.t, std::stoi(l.detail.substr(12)));
  ASSERT_GT(clock.size(), 60u);
  EXPECT_EQ(clock.front().second, 60);
  EXPECT_EQ(clock.back().second, 0);
  for (size_t i = 1; i < clock.size(); ++i) {
    SCOPED_TRACE(clock[i].second);
    EXPECT_NEAR(clock[i].first - clock[i - 1].first, 1.0, 0.02);
    if (clock[i].first > 4.1) {
      EXPECT_LT(clock[i].second, clock[i - 1].second);
      EXPECT_GE(clock[i].second, clock[i - 1].second - 2);
    }
  }
  // The end: "GameEnd (2)", the winner every frame for 2.5 s, then the way
  // back to the menu.
  const double end = TimeOf(trace, "sound", "GameEnd (2)");
  ASSERT_GT(end, 60.0);
  EXPECT_EQ(TimeOf(trace, "call", "displayWinner Green"), end);
  EXPECT_EQ(CountOf(trace, "call", "displayWinner "), CountOf(trace, "call", "displayWinner Green"));
  const double menu = TimeOf(trace, "call", "goMainMenu");
  EXPECT_NEAR(menu - end, 2.5, 0.02);
  EXPECT_NEAR(CountOf(trace, "call", "displayWinner Green"), 2.5 * 60, 1.5);
  EXPECT_EQ(TimeOf(trace, "text", "ChangeLevel MainMenu"), menu);
  EXPECT_EQ(trace.back().t, menu);
}

// The four-pad match played live, its pads fed through the game's input
// layer (SDL's virtual controllers) while the game's own recorder runs,
// then the recording replayed by vtool match: the same trace line for
// line, the same winner and scores.
TEST(VtoolMatch, AMatchRecordedByTheGameReplaysAlike) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  MatchRunFolder folder;
  folder.Slot(4, "Arena4");
  // The scripted match, and red holding buttons as a player does: A for
  // three seconds (one jump), Back for a fifth of a second (developer mode
  // on), then the D-pad up for a second (100 points a frame held): red wins.
  PadScript::Script script;
  {
    std::istringstream text(TestSupport::ReadFile(TestSupport::SourceDir() / "tests/data/match/four-pads.pads") +
                            "30.0 3 A    0 0 0 0 0\n"
                            "33.0 3 -    0 0 0 0 0\n"
                            "45.0 3 Back 0 0 0 0 0\n"
                            "45.2 3 -    0 0 0 0 0\n"
                            "46.0 3 Up   0 0 0 0 0\n"
                            "47.0 3 -    0 0 0 0 0\n");
    std::string error;
    ASSERT_TRUE(PadScript::Parse(text, script, error)) << error;
  }
  std::string live, recording, winner;
  {
    TestSupport::ScopedCwd cwd(folder.Path());
    HeadlessMatch match;
    match.onEvent = [&](const HeadlessMatch::Event& e) { live += Traced(e); };
    ASSERT_TRUE(match.Load("Level4"));
    match.Frame();  // the pads are connected from the second frame on
    platform_test::VirtualPad pads[4];
    Input::Recording::Listener listener;
    listener.recordingSaved = [&](const std::string& path) { recording = path; };
    Input::Recording::SetListener(listener);
    Input::InputHandler::ToggleRecording();
    ASSERT_TRUE(Input::Recording::IsRecording());
    size_t next = 0;
    while (match.Frames() < 90 * 60) {
      // A line at T is what its pad does from frame T x 60 on.
      for (; next < script.lines.size() && std::lround(script.lines[next].time * 60.0) <= match.Frames(); ++next)
        pads[script.lines[next].pad].Set(script.lines[next].state);
      match.Frame();
      if (match.AtMainMenu()) break;
    }
    Input::InputHandler::ToggleRecording();
    Input::Recording::SetListener({});
    winner = match.Winner();
  }
  ASSERT_FALSE(recording.empty());
  EXPECT_EQ(winner, "Red");
  int status = -1;
  const std::string replayed =
      Vtool("match - --input '" + (folder.Path() / recording).string() + "' --trace", folder.Path(), &status);
  ASSERT_EQ(status, 0);
  const std::string closing = "winner " + winner + "\n";
  ASSERT_NE(replayed.find(closing), std::string::npos) << replayed.substr(replayed.size() > 2000 ? replayed.size() - 2000 : 0);
  const std::string trace = replayed.substr(0, replayed.find(closing));
  // Line by line, to say where they part.
  std::istringstream a(live), b(trace);
  std::string la, lb;
  int line = 0;
  while (std::getline(a, la)) {
    ++line;
    ASSERT_TRUE(std::getline(b, lb)) << "the replay ends at line " << line << "; live: " << la;
    ASSERT_EQ(lb, la) << "line " << line;
  }
  EXPECT_FALSE(std::getline(b, lb)) << "the replay goes on: " << lb;
  // A match with something in it: a kill, the ball carried, red's win.
  const std::vector<TraceLine> lines = Parse(trace);
  EXPECT_GT(TimeOf(lines, "sound", "Death"), 4.0);
  EXPECT_GT(TimeOf(lines, "text", "JSMethod togglePlayerHasBall 3"), 4.0);
  EXPECT_GT(TimeOf(lines, "call", "displayWinner Red"), 60.0);
}

// The HUD clock counts every second once: an idle match in each arena
// sends "updateTimer" 120 at once and once a second through the countdown
// (the clock stands still then), then each of 119 ... 0 exactly once, a
// second apart, and nothing below 0.
TEST(VtoolMatch, TheClockShowsEverySecondOnceInEveryArena) {
  MatchRunFolder folder;
  for (int level = 1; level <= 6; ++level) {
    SCOPED_TRACE("Level" + std::to_string(level));
    int status = -1;
    const std::string out = Vtool("match Level" + std::to_string(level) + " --seconds 130 --trace", folder.Path(), &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<double> times;
    std::vector<int> values;
    for (const TraceLine& l : Parse(out))
      if (l.kind == "call" && l.detail.rfind("updateTimer ", 0) == 0) {
        times.push_back(l.t);
        values.push_back(std::stoi(l.detail.substr(12)));
      }
    size_t counting = 0;
    while (counting < values.size() && values[counting] == 120) ++counting;
    EXPECT_GE(counting, 4u);
    EXPECT_LE(counting, 5u);
    std::vector<int> expected;
    for (int v = 119; v >= 0; --v) expected.push_back(v);
    EXPECT_EQ(std::vector<int>(values.begin() + static_cast<long>(counting), values.end()), expected);
    for (size_t k = 1; k < times.size(); ++k) EXPECT_NEAR(times[k] - times[k - 1], 1.0, 1.5 / 60.0) << k;
  }
}

TEST(VtoolMatch, ExitStatuses) {
  MatchRunFolder folder;
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"match", 2, "usage: vtool match"},
      {"match --trace", 2, "usage: vtool match"},
      {"match -", 2, "usage: vtool match"},  // the level from a recording, without one
      {"match Level1 --seconds -3", 2, "usage: vtool match"},
      {"match Level1 --frobnicate", 2, "usage: vtool match"},
      {"match Level1 --input nowhere.input", 2, "cannot play nowhere.input"},
      {"match Nowhere --seconds 1", 1, "level Nowhere did not load"},
      {"match MainMenu --seconds 1", 1, "level MainMenu did not load"},
      {"match Level2 --seconds 0.5", 0, "winner none\nframes 30 bullets-peak 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = -1;
    const std::string out = Vtool(c.args, folder.Path(), &status, true);
    EXPECT_EQ(status, c.status);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// A painted object (a Renderable with a Paintable) in an arena: the headless
// tools have no renderer, so the paintable keeps its pixels and makes no
// texture, and the arena plays and checks as it does without it.
TEST(VtoolMatch, AnArenaWithAPaintedObjectPlaysAndChecksHeadless) {
  MatchRunFolder folder;
  const fs::path space = folder.Path() / "content/data/spaces/Level1.space";
  TestSupport::WriteFile(space, TestSupport::ReadFile(space) +
                                    "GameObject\n{\n  name std::string \"Canvas\"\n  archetype std::string \"\"\n"
                                    "  Renderable\n  {\n    m_ModelName std::string \"Cube\"\n"
                                    "    m_TextureName std::string \"\"\n    m_NormalTexture std::string \"Periwinkle\"\n"
                                    "    m_EmissiveTexture std::string \"NoGlow\"\n    m_IsVisible bool true\n  }\n"
                                    "  Paintable\n  {\n  }\n}\n");
  const struct {
    const char* args;
    const char* says;
  } rows[] = {
      {"match Level1 --seconds 2", "winner none\n"},
      {"level-check Level1 --seconds 2", "  ok\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    int status = -1;
    const std::string out = Vtool(row.args, folder.Path(), &status, true);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(row.says), std::string::npos) << out;
  }
}

TEST(VtoolInputCompose, WritesTheRecordingOrSaysWhichLineIsWrong) {
  TestSupport::TempDir dir;
  TestSupport::WriteFile(dir.Path() / "good.pads", "level 2\n0 0 A 0 0 0 0 0\n1 0 - 0 0 0 0 0\n");
  TestSupport::WriteFile(dir.Path() / "bad.pads", "level 2\n0 0 A 0 0 0 0\n");
  int status = -1;
  std::string out = Vtool("input-compose good.pads good.input", dir.Path(), &status, true);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "good.input: level 2, 2 records\n");
  EXPECT_EQ(TestSupport::ReadFile(dir.Path() / "good.input").size(), 4u + 2 * 24);
  out = Vtool("input-compose bad.pads bad.input", dir.Path(), &status, true);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "bad.pads: line 2: expected T PAD BUTTONS LX LY RX RY RT\n");
  EXPECT_FALSE(fs::exists(dir.Path() / "bad.input"));
  out = Vtool("input-compose good.pads", dir.Path(), &status, true);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace matchtest
