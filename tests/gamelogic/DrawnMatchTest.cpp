// Matches drawn frame by frame through the graphics system, headless, with
// every frame checked (main/FrameChecks.h): no quarter view black, no
// number that is not one in a transform, a body, a camera, a light or a
// glow. The README's Colonnade recording replayed with `vtool match`; some
// of its frames are written to build-test/artifacts/drawn-match/.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MatchFixture.h"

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

}  // namespace
}  // namespace matchtest
