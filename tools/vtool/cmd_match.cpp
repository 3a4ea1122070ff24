// vtool match LEVEL [--input FILE.input] [--seconds S] [--trace] [--bench]
//   [--draw WxH] [--shot-every N DIR]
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
//   --draw WxH  draws every frame through the graphics system, offscreen
//             at that size, and checks it (main/FrameChecks.h): a line
//             "T black VIEWS..." for a frame with a black quarter view,
//             "T blind VIEWS..." for one with a blind view of a player in
//             play (nearly all one colour, or its camera against a wall,
//             floor or ceiling) and "T non-finite WHAT" for each
//             non-finite value (the first 40 such lines), then "checked N
//             frames: B with a black view, L blind, K with a non-finite
//             value"
//   --shot-every N DIR  as --draw (at 683x384 unless --draw says), and
//             writes every Nth frame as DIR/frame-NNNNN.png
//
// Always ends with "winner NAME" (the last "displayWinner" argument, or
// none) and "frames N bullets-peak M". Exit status 0 when the match ran,
// 1 when the level did not load, 2 for bad arguments or an unreadable
// recording, 3 when a drawn frame failed its checks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "Command.h"
#include "Core/engine/Engine.h"
#include "graphics/KivoGraphics.h"
#include "main/FrameChecks.h"
#include "main/HeadlessMatch.h"
#include "platform/GameLinks.h"

namespace {

constexpr const char* kUsage =
    "usage: vtool match LEVEL [--input FILE.input] [--seconds S] [--trace] [--bench] [--draw WxH] "
    "[--shot-every N DIR]\n";
constexpr double kDefaultSeconds = 600.0;
// A quarter of the game's window.
constexpr int kShotWidth = 683;
constexpr int kShotHeight = 384;
// Fault lines printed before only the counts go on.
constexpr int kFaultLines = 40;

struct Options {
  std::string level;
  std::string input;
  double seconds = kDefaultSeconds;
  bool trace = false;
  bool bench = false;
  int drawWidth = 0, drawHeight = 0;
  int shotEvery = 0;
  std::string shotDir;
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
    } else if (a == "--draw" && i + 1 < args.size()) {
      if (std::sscanf(args[++i].c_str(), "%dx%d", &o.drawWidth, &o.drawHeight) != 2 || o.drawWidth < 2 ||
          o.drawHeight < 2 || o.drawWidth > 8192 || o.drawHeight > 8192)
        return false;
    } else if (a == "--shot-every" && i + 2 < args.size()) {
      o.shotEvery = std::atoi(args[++i].c_str());
      o.shotDir = args[++i];
      if (o.shotEvery < 1) return false;
    } else {
      return false;
    }
  }
  if (o.shotEvery > 0 && o.drawWidth == 0) {
    o.drawWidth = kShotWidth;
    o.drawHeight = kShotHeight;
  }
  return o.level != "-" || !o.input.empty();
}

// The name "ChangeLevel" knows a recorded level id by.
std::string LevelName(int id) {
  if (id == Platform::kMainMenuLevel) return "MainMenu";
  if (Platform::IsArena(id)) return Platform::kArenaNames[id - 1];
  return std::to_string(id);
}

void PrintEvent(const HeadlessMatch::Event& e) {
  std::printf("%.3f %s %s\n", HeadlessMatch::Seconds(e.frame), e.kind.c_str(), e.detail.c_str());
}

// What the checks of the drawn frames found so far.
struct Findings {
  int frames = 0;
  int black = 0;
  int blind = 0;
  FrameChecks::BlindViewWatch blindWatch;
  int nonFinite = 0;
  int lines = 0;
};

void Line(Findings& f, const std::string& text, int frame) {
  if (f.lines++ < kFaultLines) std::printf("%.3f %s\n", HeadlessMatch::Seconds(frame), text.c_str());
}

// Counts a frame with faulty views and names them: "WHAT VIEWS...".
void ViewsLine(Findings& f, int& count, const char* what, const std::vector<int>& views, int frame) {
  if (views.empty()) return;
  ++count;
  std::string text = what;
  for (int v : views) text += " " + std::to_string(v);
  Line(f, text, frame);
}

// Checks the frame just drawn, and writes it when its number is due.
bool CheckFrame(HeadlessMatch& match, const Options& o, Findings& f) {
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  if (!g_pKivoGraphics || !FrameChecks::ReadBackBuffer(*g_pKivoGraphics, rgba, w, h)) {
    std::fprintf(stderr, "vtool match: nothing was drawn\n");
    return false;
  }
  ++f.frames;
  const int frame = match.Frames();
  ViewsLine(f, f.black, "black", FrameChecks::BlackViews(rgba, w, h), frame);
  ViewsLine(f, f.blind, "blind", f.blindWatch.Check(rgba, w, h, match.GetEngine(), *g_pKivoGraphics), frame);
  const std::vector<std::string> bad = FrameChecks::FindNonFinite(match.GetEngine(), g_pKivoGraphics);
  if (!bad.empty()) ++f.nonFinite;
  for (const std::string& what : bad) Line(f, "non-finite " + what, frame);
  if (o.shotEvery > 0 && frame % o.shotEvery == 0) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", frame);
    const std::string file = o.shotDir + name;
    if (!stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4)) {
      std::fprintf(stderr, "vtool match: cannot write %s\n", file.c_str());
      return false;
    }
  }
  return true;
}

// Frames until the main menu or the time is up, each drawn and checked;
// false when a frame could not be read or written.
bool RunDrawn(HeadlessMatch& match, const Options& o, Findings& f) {
  const long maxFrames = static_cast<long>(o.seconds * 60.0 + 0.5);
  while (match.Frames() < maxFrames && match.GetEngine().IsRunning()) {
    match.Frame();
    if (!CheckFrame(match, o, f)) return false;
    if (match.AtMainMenu()) break;
  }
  return true;
}

int Match(const vtool::Args& args) {
  Options o;
  if (!Parse(args, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto wallStart = std::chrono::steady_clock::now();
  HeadlessMatch match(o.drawWidth, o.drawHeight);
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
  Findings findings;
  if (o.drawWidth > 0) {
    if (!RunDrawn(match, o, findings)) return 2;
  } else {
    match.RunToMainMenu(o.seconds);
  }

  if (o.drawWidth > 0)
    std::printf("checked %d frames: %d with a black view, %d blind, %d with a non-finite value\n", findings.frames,
                findings.black, findings.blind, findings.nonFinite);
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
  return findings.black > 0 || findings.blind > 0 || findings.nonFinite > 0 ? 3 : 0;
}

vtool::Register reg{"match",
                    "match LEVEL [--input FILE.input] [--seconds S] [--trace] [--bench] [--draw WxH] "
                    "[--shot-every N DIR]  play a match headless (run in game/)",
                    Match};

}  // namespace
