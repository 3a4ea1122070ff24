// What the screen shows while the game starts: Start on a private X server,
// the screen read about every 100 ms from the moment the loading picture
// is up until the splash page is there. The window must never go black in
// between (the loading picture stays until the splash replaces it). Each
// sample's kind is kept in order; a black one is written as an artifact
// (build-test/artifacts/menus/start-up-black.png), and so are the first and
// last samples.
#include <stb/stb_image_write.h>

#include "GameProcess.h"
#include "WindowClose.h"

namespace menutest {
namespace {

const int kWidth = 1366, kHeight = 768;

struct Sample {
  long long ms = 0;  // since the launch
  std::vector<unsigned char> rgb;
};

// The loading picture: its blue bar, two thirds down the screen.
bool IsLoadingPicture(const std::vector<unsigned char>& rgb) {
  const unsigned char* p = &rgb[(static_cast<size_t>(527) * kWidth + kWidth / 2) * 3];
  return p[2] > 200 && p[0] < 120;
}

void Write(const Sample& sample, const std::string& name) {
  const fs::path file = fs::path(VANTOREL_BINARY_DIR) / "artifacts" / "menus" / (name + ".png");
  fs::create_directories(file.parent_path());
  stbi_write_png(file.c_str(), kWidth, kHeight, 3, sample.rgb.data(), kWidth * 3);
}

TEST(StartUpScreen, NeverBlackFromTheLoadingPictureToTheSplash) {
  VirtualScreen screen{"1366x768"};
  if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  GameProcess game;
  const Clock::time_point launched = Clock::now();
  game.Launch(screen.Display());
  const auto since = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - launched).count();
  };

  // A sanitizer build on a busy machine takes long to load.
  const long long kGiveUpMs = 180000;
  std::vector<Sample> samples;  // from the loading picture on
  bool splash = false;
  long long splashSeenAt = -1;
  while (since() < kGiveUpMs && !game.Exited()) {
    Sample sample{since(), ReadScreen(screen.Display(), kWidth, kHeight)};
    if (sample.rgb.empty()) break;
    if (samples.empty() && !IsLoadingPicture(sample.rgb)) {
      usleep(50000);
      continue;
    }
    samples.push_back(std::move(sample));
    if (!splash && game.CountTrace("picture", "SplashScreens") > 0) {
      splash = true;
      splashSeenAt = since();
    }
    // The splash's picture reaches the overlay, the next frames show it.
    if (splash && !IsLoadingPicture(samples.back().rgb) && since() - splashSeenAt > 300) break;
    usleep(100000);
  }
  ASSERT_FALSE(samples.empty()) << "the loading picture never showed\n" << game.Errors();
  ASSERT_TRUE(splash) << "the splash never showed\n" << game.Errors();
  Write(samples.front(), "start-up-first");
  Write(samples.back(), "start-up-last");
  EXPECT_FALSE(IsLoadingPicture(samples.back().rgb)) << "the splash never replaced the loading picture";
  std::string kinds;
  for (const Sample& s : samples)
    kinds += std::to_string(s.ms) + ":" + (IsBlack(s.rgb) ? "black" : IsLoadingPicture(s.rgb) ? "loading" : "page") + " ";
  for (const Sample& s : samples)
    if (IsBlack(s.rgb)) {
      Write(s, "start-up-black");
      ADD_FAILURE() << "a black screen at " << s.ms << " ms; the samples: " << kinds;
      break;
    }
  RecordProperty("samples", kinds);
}

}  // namespace
}  // namespace menutest
