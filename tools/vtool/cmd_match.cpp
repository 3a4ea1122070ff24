// vtool match LEVEL [--input FILE.input] [--seconds S] [--trace] [--bench]
// Plays a match headless (see main/HeadlessMatch.h) in the current folder
// (game/ or one laid out like it): loads LEVEL through the text
// "ChangeLevel LEVEL" (with --input and LEVEL "-", the level the recording
// names), replays the recording on the four pads, and runs frames of
// 1/60 s until the game is back at the main menu or S simulated seconds
// (default 600) have passed.
//
//   --trace   one line per event as it happens: "T sound NAME",
//             "T text TEXT", "T call FUNCTION ARGS...", T the simulated
//             seconds
//   --bench   the mean and 99th-percentile milliseconds a frame of
//             physics plus game logic took, and the wall time
//
// Always ends with "winner NAME" (the last "displayWinner" argument, or
// none) and "frames N bullets-peak M". Exit status 0 when the match ran,
// 1 when the level did not load, 2 for bad arguments or an unreadable
// recording.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "main/HeadlessMatch.h"

namespace {

constexpr const char* kUsage =
    "usage: vtool match LEVEL [--input FILE.input] [--seconds S] [--trace] [--bench]\n";
constexpr double kDefaultSeconds = 600.0;

struct Options {
  std::string level;
  std::string input;
  double seconds = kDefaultSeconds;
  bool trace = false;
  bool bench = false;
};

bool Parse(const vtool::Args& args, Options& o) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return false;
  o.level = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--input" && i + 1 < args.size()) {
      o.input = args[++i];
    } else if (a == "--seconds" && i + 1 < args.size()) {
      char* end = nullptr;
      o.seconds = std::strtod(args[++i].c_str(), &end);
      if (!end || *end || !(o.seconds >= 0.0) || !std::isfinite(o.seconds)) return false;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--bench") {
      o.bench = true;
    } else {
      return false;
    }
  }
  return o.level != "-" || !o.input.empty();
}

// The name "ChangeLevel" knows a recorded level id by.
std::string LevelName(int id) {
  if (id == 0) return "MainMenu";
  if (id >= 1 && id <= 6) return "Level" + std::to_string(id);
  return std::to_string(id);
}

void PrintEvent(const HeadlessMatch::Event& e) {
  std::printf("%.3f %s %s\n", HeadlessMatch::Seconds(e.frame), e.kind.c_str(), e.detail.c_str());
}

int Match(const vtool::Args& args) {
  Options o;
  if (!Parse(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto wallStart = std::chrono::steady_clock::now();
  HeadlessMatch match;
  if (o.trace) match.onEvent = PrintEvent;

  int recorded = 8;
  if (!o.input.empty()) {
    std::string why;
    // Read first (the level may come from it), played from the first frame.
    if (!match.PlayRecording(o.input, recorded, why)) {
      std::fprintf(stderr, "vtool match: cannot play %s: %s\n", o.input.c_str(), why.c_str());
      return 2;
    }
  }
  const std::string level = o.level == "-" ? LevelName(recorded) : o.level;
  if (!match.Load(level)) {
    std::fflush(stdout);
    std::fprintf(stderr, "vtool match: level %s did not load\n", level.c_str());
    return 1;
  }
  match.RunToMainMenu(o.seconds);

  std::printf("winner %s\n", match.Winner().c_str());
  std::printf("frames %d bullets-peak %d\n", match.Frames(), match.BulletsPeak());
  if (o.bench) {
    std::vector<double> costs = match.FrameCosts();
    double mean = 0.0, p99 = 0.0;
    if (!costs.empty()) {
      for (double c : costs) mean += c;
      mean /= static_cast<double>(costs.size());
      std::sort(costs.begin(), costs.end());
      p99 = costs[std::min(costs.size() - 1, static_cast<size_t>(std::ceil(0.99 * costs.size())) - 1)];
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("bench physics+logic mean %.3f ms p99 %.3f ms wall %.2f s simulated %.2f s\n", mean, p99, wall,
                HeadlessMatch::Seconds(match.Frames()));
  }
  std::fflush(stdout);
  return 0;
}

vtool::Register reg{"match",
                    "match LEVEL [--input FILE.input] [--seconds S] [--trace] [--bench]  play a match headless "
                    "(run in game/)",
                    Match};

}  // namespace
