#pragma once
// What a drawn frame of a match must never hold, checked by tools and tests
// that play matches through the graphics system: a non-finite number in a
// transform, a body, a camera, a light or a glow (one of them is enough to
// turn every view black), a quarter view with next to no lit pixel, and a
// blind view: one that is nearly all one colour (a wall, a floor or a shot
// against the lens, or nothing at all), or whose camera sits in or right
// against a wall, a floor or a ceiling.
//
// The one rule: these only read. They name what they find; mending it is
// the business of whoever made the value.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class Engine;
class KivoGraphics;

namespace FrameChecks {

// Every non-finite value in the engine's spaces and in the graphics
// system's cameras, as "OBJECT COMPONENT FIELD" (or "camera I FIELD").
std::vector<std::string> FindNonFinite(Engine& engine, KivoGraphics* graphics);

// The back buffer as drawn (RGBA, row 0 at the top); false without a
// drawing back end.
bool ReadBackBuffer(KivoGraphics& graphics, std::vector<uint8_t>& rgba, int& width, int& height);

// Pixels of each quarter view (top left, top right, bottom left, bottom
// right) with a channel above kLitLevel.
constexpr int kLitLevel = 8;
std::array<int, 4> LitPixelsPerView(const std::vector<uint8_t>& rgba, int width, int height);

// A quarter is black when fewer than this share of its pixels are lit:
// every arena shows its lamps, glows and lit floors in any direction.
constexpr double kBlackViewShare = 0.005;
// The quarters (0-3) that are black.
std::vector<int> BlackViews(const std::vector<uint8_t>& rgba, int width, int height);

// A quarter is flat when at least this share of its pixels lies within
// kFlatReach of one colour in each channel.
constexpr double kFlatShare = 0.9;
constexpr int kFlatReach = 8;
// The quarters (0-3) that are flat.
std::vector<int> FlatViews(const std::vector<uint8_t>& rgba, int width, int height);

// The player views (0-3) whose camera is closer to a static surface than
// its near plane: inside a floor, wall, ceiling or crate, or with one
// straight ahead nearer than the near plane.
std::vector<int> CamerasAgainstSurfaces(Engine& engine, KivoGraphics& graphics);

// The views (0-3) of the players in play: a player who is out waits in a
// holding cell, and the HUD covers that quarter with its notice.
std::vector<int> ViewsInPlay(Engine& engine);

// The blind views (0-3) among the views given: flat, or with a camera
// against a surface; each view once, in order.
std::vector<int> BlindViews(const std::vector<uint8_t>& rgba, int width, int height, Engine& engine,
                            KivoGraphics& graphics, const std::vector<int>& views);

// The blind views of the frames of one match, frame after frame, among the
// players who have been in play for kSettleFrames frames: a frame is drawn
// before the game logic runs, and a camera follows its player in the next
// update, so the first two frames after a player comes back still show
// where it waited (under the HUD's notice, which fades out meanwhile).
class BlindViewWatch {
 public:
  static constexpr int kSettleFrames = 3;
  // The blind views of the frame just drawn.
  std::vector<int> Check(const std::vector<uint8_t>& rgba, int width, int height, Engine& engine,
                         KivoGraphics& graphics);

 private:
  std::array<int, 4> m_framesInPlay{};
};

}  // namespace FrameChecks
