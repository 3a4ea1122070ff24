// Matches drawn frame by frame through the graphics system, headless, with
// every frame checked (main/FrameChecks.h): no quarter view black, none
// blind, no number that is not one in a transform, a body, a camera, a
// light or a glow. The README's Colonnade recording replayed with `vtool
// match`, walks into the arenas' walls and corners and looks straight
// down at every spawn, a keyboard walk backing into Crossroads' corners
// with jumps, and the Fountain's sparks while the game is paused. Some
// frames of each are written to build-test/artifacts/drawn-match/.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MatchFixture.h"
#include "compat/win32/Win32.h"
#include "gamelogic/GameLogicSystem.h"
#include "graphics/Camera.h"
#include "graphics/KivoGraphics.h"
#include "graphics/ParticleSystem.h"
#include "main/FrameChecks.h"
#include "physics/PhysicsSystem.h"

namespace matchtest {
namespace {

// Small frames: the checks do not need more, and the software renderer
// draws these quickly.
constexpr int kWidth = 128, kHeight = 72;

fs::path Artifacts() {
  const fs::path dir = fs::path(VANTOREL_BINARY_DIR) / "artifacts" / "drawn-match";
  fs::create_directories(dir);
  return dir;
}

// The README's match (tools/screenshots/match.pads) as it plays once the
// level is loaded: the recording starts in the Colonnade instead of the
// main menu, the menu presses are left out and the rest comes 13.5 s
// earlier, so that the four-way fire starts 2.5 s after the countdown.
std::vector<unsigned char> ColonnadeRecording() {
  constexpr double kMenuEnd = 14.0, kShift = 13.5;
  std::ifstream in(TestSupport::SourceDir() / "tools/screenshots/match.pads");
  PadScript::Script script;
  std::string error;
  EXPECT_TRUE(PadScript::Parse(in, script, error)) << error;
  script.level = 2;
  std::vector<PadScript::Line> lines;
  for (PadScript::Line line : script.lines) {
    if (line.time > 0.0 && line.time < kMenuEnd) continue;
    if (line.time > 0.0) line.time -= kShift;
    lines.push_back(line);
  }
  script.lines = lines;
  return PadScript::Compose(script);
}

TEST(DrawnMatch, TheColonnadeRecordingShowsNoBlackViewAndNoNonFiniteValue) {
  MatchRunFolder folder;
  const std::vector<unsigned char> bytes = ColonnadeRecording();
  const fs::path input = folder.Path() / "colonnade.input";
  TestSupport::WriteFile(input, std::string(bytes.begin(), bytes.end()));
  const fs::path shots = Artifacts() / "colonnade";
  fs::remove_all(shots);
  fs::create_directories(shots);
  int status = -1;
  const std::string out =
      TestSupport::RunCommand("cd '" + folder.Path().string() + "' && SDL_AUDIODRIVER=dummy " + VTOOL_PATH + " match - --input '" +
              input.string() + "' --draw " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
              " --shot-every 60 '" + shots.string() + "'",
          &status);
  EXPECT_EQ(status, 0) << out;
  // The whole match: the fights, the pad 0 ending the clock, blue's win;
  // the shots fly through the cameras of the players they are fired at.
  EXPECT_NE(out.find(": 0 with a black view, 0 blind, 0 with a non-finite value"), std::string::npos) << out;
  EXPECT_NE(out.find("\nwinner Blue\n"), std::string::npos) << out;
  int checked = 0;
  const size_t at = out.find("checked ");
  ASSERT_NE(at, std::string::npos) << out;
  std::sscanf(out.c_str() + at, "checked %d", &checked);
  EXPECT_GT(checked, 2000);
}

// What vtool match --draw found: its fault lines ("T WHAT VIEWS...") and
// its closing counts.
struct DrawnFindings {
  std::vector<std::pair<double, std::string>> lines;
  int frames = 0, black = -1, blind = -1, nonFinite = -1;
};

DrawnFindings ParseDrawn(const std::string& out) {
  DrawnFindings f;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    double t = 0.0;
    char what[32] = {};
    if (std::sscanf(line.c_str(), "checked %d frames: %d with a black view, %d blind, %d with a non-finite value",
                    &f.frames, &f.black, &f.blind, &f.nonFinite) == 4)
      continue;
    if (std::sscanf(line.c_str(), "%lf %31s", &t, what) == 2) f.lines.emplace_back(t, what);
  }
  return f;
}

// A player finds an arena's edges: each pad walks into the walls beside
// its spawn and into a corner (a side step, then diagonally, then ahead
// with two jumps; tests/data/match/corner-walk.pads), or looks straight
// down at its spawn (aim-down.pads). No view may go blind: the cameras
// keep out of the walls, floors and ceilings. The views are drawn at half
// the game's quarter size: smaller views blur the surfaces' detail into
// one colour.
struct EdgeRow {
  const char* name;
  const char* level;
  const char* recording;
  double seconds;
  // Blind views are let pass before this time (in seconds): Level3's
  // spawn corners are so dark that their floor, seen 40 to 60 degrees
  // down, is nearly all one colour from wherever the camera can be.
  double blindFrom;
};

class EdgeWalks : public ::testing::TestWithParam<EdgeRow> {};

TEST_P(EdgeWalks, NoViewGoesBlind) {
  const EdgeRow& row = GetParam();
  MatchRunFolder folder;
  const fs::path shots = Artifacts() / row.name;
  fs::remove_all(shots);
  fs::create_directories(shots);
  int status = -1;
  const std::string out = TestSupport::RunCommand(
      "cd '" + folder.Path().string() + "' && SDL_AUDIODRIVER=dummy " + VTOOL_PATH + " match " + row.level +
          " --input '" + (fs::path(MATCH_INPUTS) / row.recording).string() + "' --seconds " +
          std::to_string(row.seconds) + " --draw 341x192 --shot-every 60 '" + shots.string() + "'",
      &status);
  const DrawnFindings f = ParseDrawn(out);
  EXPECT_EQ(f.frames, static_cast<int>(row.seconds * 60.0 + 0.5)) << out;
  EXPECT_EQ(f.black, 0) << out;
  EXPECT_EQ(f.nonFinite, 0) << out;
  if (row.blindFrom <= 0.0) {
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(f.blind, 0) << out;
  } else {
    // Every blind frame is named (there are fewer than the tool's 40 fault
    // lines), and all come before the look has settled.
    int named = 0;
    for (const auto& l : f.lines)
      if (l.second == "blind") {
        ++named;
        EXPECT_LT(l.first, row.blindFrom);
      }
    EXPECT_EQ(named, f.blind) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    IntoWallsAndDown, EdgeWalks,
    ::testing::Values(EdgeRow{"ring-corner-walk", "Level5", "corner-walk.input", 18.0, 0.0},
                      EdgeRow{"crossroads-corner-walk", "Level4", "corner-walk.input", 18.0, 0.0},
                      EdgeRow{"aim-down-1", "Level1", "aim-down.input", 9.0, 0.0},
                      EdgeRow{"aim-down-2", "Level2", "aim-down.input", 9.0, 0.0},
                      EdgeRow{"aim-down-3", "Level3", "aim-down.input", 9.0, 5.5},
                      EdgeRow{"aim-down-4", "Level4", "aim-down.input", 9.0, 0.0},
                      EdgeRow{"aim-down-5", "Level5", "aim-down.input", 9.0, 0.0},
                      EdgeRow{"aim-down-6", "Level6", "aim-down.input", 9.0, 0.0}),
    [](const ::testing::TestParamInfo<EdgeRow>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// Keyboard and mouse (no pad is connected, so every player follows them):
// each player backs into the end of its arm, then into its two corners,
// jumping twice a second all along (the keyboard jumps again in the air,
// so the players also end up pressed against the ceiling), the mouse
// turning them a little to either side (2 degrees a frame of motion). The
// walls stay behind the players and the cameras ahead of them.
TEST(DrawnMatch, AWalkBackIntoCrossroadsCornersWithJumpsShowsNoBlackViewAndNoNonFiniteValue) {
  MatchRunFolder folder;
  TestSupport::ScopedCwd cwd(folder.Path());
  HeadlessMatch match(kWidth, kHeight);
  ASSERT_TRUE(match.Load("Level4"));
  struct Phase {
    double seconds;
    bool back, left, right;
    int turn;  // mouse pixels a frame
  };
  const Phase phases[] = {
      {4.5, false, false, false, 0},  // the countdown
      {3.0, true, false, false, 0},   {3.0, true, true, false, 0},  {3.0, true, false, true, 0},
      {0.2, false, false, false, 4},  {3.0, true, true, false, 0},  {3.0, true, false, true, 0},
      {0.4, false, false, false, -4}, {3.0, true, true, false, 0},  {3.0, true, false, true, 0},
  };
  std::vector<std::string> faults;
  int mouseX = 400, frames = 0;
  float highest = 0.0f, farthest = 0.0f;
  for (const Phase& phase : phases) {
    const int end = frames + static_cast<int>(phase.seconds * 60.0);
    for (; frames < end; ++frames) {
      match.QueueKey('S', phase.back);
      match.QueueKey('A', phase.left);
      match.QueueKey('D', phase.right);
      match.QueueKey(VK_SPACE, frames % 30 == 0);
      mouseX += phase.turn;
      match.QueueMousePosition(mouseX, 300);
      match.Frame();
      std::vector<uint8_t> rgba;
      int w = 0, h = 0;
      ASSERT_TRUE(FrameChecks::ReadBackBuffer(*g_pKivoGraphics, rgba, w, h));
      for (int view : FrameChecks::BlackViews(rgba, w, h))
        faults.push_back("frame " + std::to_string(match.Frames()) + ": view " + std::to_string(view) + " black");
      for (const std::string& what : FrameChecks::FindNonFinite(match.GetEngine(), g_pKivoGraphics))
        faults.push_back("frame " + std::to_string(match.Frames()) + ": " + what);
      if (match.Frames() % 120 == 0) {
        const fs::path file = Artifacts() / ("crossroads-" + std::to_string(match.Frames()) + ".png");
        stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4);
      }
      for (GameSpace* space : match.GetEngine().GetGameSpaces())
        if (Core::GameObject* blue = space->FindObjectByName("Player1")) {
          const float4& at = *dynamic_cast<Core::Transform*>(blue->GetComponent(EComponent::Transform))->GetTranslation();
          highest = std::max(highest, at.y);
          farthest = std::max(farthest, std::fabs(at.x));
        }
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  // The walk went where it should: into the arm's end and up to the roof.
  EXPECT_GT(farthest, 31.0f);
  EXPECT_GT(highest, 9.0f);
}

// Replaces the first occurrence of `from` after `after` in the file.
void ReplaceAfter(const fs::path& file, const std::string& after, const std::string& from, const std::string& to) {
  std::string text = TestSupport::ReadFile(file);
  const size_t start = text.find(after);
  ASSERT_NE(start, std::string::npos) << after;
  const size_t at = text.find(from, start);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  TestSupport::WriteFile(file, text);
}

// The glow of a player is its controller's colour, whatever its own
// component says: blue's controller made yellow, its glow left blue in the
// file, and purple, across the room, sees it glow yellow.
TEST(DrawnMatch, APlayersGlowTakesItsControllersColour) {
  MatchRunFolder folder;
  folder.Slot(1, "Duel");
  const fs::path space = folder.Path() / "content/data/spaces/Duel.space";
  const std::string blueColour = "      x float 0.200000\n      y float 0.400000\n      z float 1.000000\n";
  ReplaceAfter(space, "name std::string \"Player1\"", "m_emittedColor float4\n    {\n" + blueColour,
               "m_emittedColor float4\n    {\n      x float 0.000000\n      y float 0.000000\n      z float 1.000000\n");
  ReplaceAfter(space, "name std::string \"Player1\"", "m_Color float4\n    {\n" + blueColour,
               "m_Color float4\n    {\n      x float 1.000000\n      y float 1.000000\n      z float 0.000000\n");
  TestSupport::ScopedCwd cwd(folder.Path());
  constexpr int kW = 640, kH = 360;
  HeadlessMatch match(kW, kH);
  ASSERT_TRUE(match.Load("Level1"));
  auto transformOf = [&match](const char* name) -> Core::Transform* {
    for (GameSpace* s : match.GetEngine().GetGameSpaces())
      if (Core::GameObject* o = s->FindObjectByName(name))
        return dynamic_cast<Core::Transform*>(o->GetComponent(EComponent::Transform));
    return nullptr;
  };
  // The ball up under the roof, out of the line of sight.
  transformOf("Light")->SetTranslation(*transformOf("Light")->GetTranslation() + float4(0, 5, 0, 0));
  for (int i = 0; i < 30; ++i) match.Frame();
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  ASSERT_TRUE(FrameChecks::ReadBackBuffer(*g_pKivoGraphics, rgba, w, h));
  stbi_write_png((Artifacts() / "yellow-glow.png").string().c_str(), w, h, 4, rgba.data(), w * 4);
  // Where blue's middle is in purple's view, the top right quarter.
  Camera* purple = g_pKivoGraphics->GetCamera(1);
  matrix4 view;
  purple->ComputeViewMatrix(view);
  const float4 clip = purple->GetProjection().GetTransposed() *
                      (view.GetTransposed() * float4(float3(transformOf("Player1")->GetTranslation()->x,
                                                            transformOf("Player1")->GetTranslation()->y,
                                                            transformOf("Player1")->GetTranslation()->z),
                                                     1.0f));
  const int cx = kW / 2 + static_cast<int>((clip.x / clip.w + 1.0f) * 0.5f * (kW / 2));
  const int cy = static_cast<int>((1.0f - clip.y / clip.w) * 0.5f * (kH / 2));
  ASSERT_GT(cx, kW / 2 + 10);
  ASSERT_LT(cx, kW - 10);
  ASSERT_GT(cy, 10);
  ASSERT_LT(cy, kH / 2 - 10);
  // Its lamp lights the room blue; its glowing parts are yellow.
  int yellow = 0;
  for (int y = cy - 10; y <= cy + 10; ++y)
    for (int x = cx - 10; x <= cx + 10; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      yellow += p[0] > 120 && p[1] > 120 && p[2] < p[0] / 2 ? 1 : 0;
    }
  EXPECT_GT(yellow, 5);
}

// The README's Colonnade match shows its winner by the scores: the last
// score the HUD is told of for blue, before the winner's banner, is above
// every other player's (developer mode's points reach the HUD as every
// other award does).
TEST(DrawnMatch, TheColonnadeScoresShowItsWinner) {
  MatchRunFolder folder;
  const std::vector<unsigned char> bytes = ColonnadeRecording();
  const fs::path input = folder.Path() / "colonnade.input";
  TestSupport::WriteFile(input, std::string(bytes.begin(), bytes.end()));
  int status = -1;
  const std::string out = TestSupport::RunCommand("cd '" + folder.Path().string() + "' && SDL_AUDIODRIVER=dummy " +
                                                      VTOOL_PATH + " match - --input '" + input.string() + "' --trace",
                                                  &status);
  ASSERT_EQ(status, 0) << out;
  int scores[5] = {};
  bool shown = false;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line) && !shown) {
    int player = 0, score = 0, value = 0;
    const size_t at = line.find("text JSMethod updatePlayerScore ");
    if (at != std::string::npos &&
        std::sscanf(line.c_str() + at, "text JSMethod updatePlayerScore %d %d %d", &player, &score, &value) == 3 &&
        player >= 1 && player <= 4)
      scores[player] = score;
    shown = line.find("call displayWinner Blue") != std::string::npos;
  }
  ASSERT_TRUE(shown) << out;
  for (int p = 2; p <= 4; ++p) EXPECT_GT(scores[1], scores[p]) << p;
}

// The Fountain (Level3): sparks over its beacons and its fountain, each
// particle system with its own particles. Paused, the game still draws every
// spark where it was and leaves them still. The particle pass advances a
// system in each view it draws, so the last view (3) of the frame before
// the pause shows what every view shows paused: there the paused frame
// equals it, pixel for pixel. The sparks' pixels are those the paused frame
// loses when the particle systems are hidden.
TEST(DrawnMatch, PausedSparksStayWhereTheyWere) {
  MatchRunFolder folder;
  TestSupport::ScopedCwd cwd(folder.Path());
  constexpr int kW = 683, kH = 384;
  HeadlessMatch match(kW, kH);
  ASSERT_TRUE(match.Load("Level3"));
  for (int i = 0; i < 120; ++i) match.Frame();
  auto shoot = [&](std::vector<uint8_t>& rgba) {
    int w = 0, h = 0;
    ASSERT_TRUE(FrameChecks::ReadBackBuffer(*g_pKivoGraphics, rgba, w, h));
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
  };
  auto showSparks = [&](bool shown) {
    for (GameSpace* space : match.GetEngine().GetGameSpaces())
      for (int i = 0; i < space->GetObjectCount(); ++i)
        if (auto* system = Core::FindComponent<ParticleSystem>(space->GetObjectAt(i), EComponent::ParticleSystem))
          system->m_systemIsVisible = shown;
  };
  std::vector<uint8_t> before, paused, later, bare;
  shoot(before);
  // As the pause menu pauses the game.
  g_pGameLogicSystem->m_bPaused = true;
  Physics::g_pPhysicsSystem->SetPaused(true);
  match.Frame();
  shoot(paused);
  for (int i = 0; i < 30; ++i) match.Frame();
  shoot(later);
  showSparks(false);
  match.Frame();
  shoot(bare);
  showSparks(true);
  stbi_write_png((Artifacts() / "level3-before-pause.png").string().c_str(), kW, kH, 4, before.data(), kW * 4);
  stbi_write_png((Artifacts() / "level3-paused.png").string().c_str(), kW, kH, 4, paused.data(), kW * 4);
  g_pGameLogicSystem->m_bPaused = false;
  Physics::g_pPhysicsSystem->SetPaused(false);
  // The sparks' pixels of each view, and those that differ from the frame
  // before the pause.
  std::array<int, 4> sparks{}, moved{}, unlike{};
  for (int y = 0; y < kH / 2 * 2; ++y)
    for (int x = 0; x < kW / 2 * 2; ++x) {
      const size_t at = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
      const int view = (x < kW / 2 ? 0 : 1) + (y < kH / 2 ? 0 : 2);
      bool spark = false, still = true, same = true;
      for (int c = 0; c < 3; ++c) {
        spark = spark || paused[at + c] != bare[at + c];
        still = still && paused[at + c] == later[at + c];
        same = same && paused[at + c] == before[at + c];
      }
      sparks[view] += spark;
      moved[view] += !still;
      if (spark && !same) ++unlike[view];
    }
  for (int view = 0; view < 4; ++view) {
    SCOPED_TRACE(view);
    EXPECT_GT(sparks[view], 50);
    EXPECT_EQ(moved[view], 0);
  }
  EXPECT_EQ(unlike[3], 0);
}

}  // namespace
}  // namespace matchtest
