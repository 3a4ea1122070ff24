// Matches drawn frame by frame through the graphics system, headless, with
// every frame checked (main/FrameChecks.h): no quarter view black, no
// number that is not one in a transform, a body, a camera, a light or a
// glow. The README's Colonnade recording replayed with `vtool match`, and
// a keyboard walk backing into Crossroads' corners with jumps. Some frames
// of each are written to build-test/artifacts/drawn-match/.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MatchFixture.h"
#include "compat/win32/Win32.h"
#include "graphics/KivoGraphics.h"
#include "main/FrameChecks.h"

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

std::string RunCommand(const std::string& command, int* status) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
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
      RunCommand("cd '" + folder.Path().string() + "' && SDL_AUDIODRIVER=dummy " + VTOOL_PATH + " match - --input '" +
              input.string() + "' --draw " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
              " --shot-every 60 '" + shots.string() + "'",
          &status);
  EXPECT_EQ(status, 0) << out;
  // The whole match: the fights, the pad 0 ending the clock, blue's win.
  EXPECT_NE(out.find(": 0 with a black view, 0 with a non-finite value"), std::string::npos) << out;
  EXPECT_NE(out.find("\nwinner Blue\n"), std::string::npos) << out;
  int checked = 0;
  const size_t at = out.find("checked ");
  ASSERT_NE(at, std::string::npos) << out;
  std::sscanf(out.c_str() + at, "checked %d", &checked);
  EXPECT_GT(checked, 2000);
}

// Keyboard and mouse (no pad is connected, so every player follows them):
// each player backs into the end of its arm, then into its two corners,
// jumping twice a second all along (the keyboard jumps again in the air,
// so the players also end up pressed against the ceiling), the mouse
// turning them a little to either side (2 degrees a frame of motion). The
// camera stands five units ahead of its player, as it should: walked into
// face first, a wall would put it outside the arena, where there is
// nothing to see.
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

}  // namespace
}  // namespace matchtest
