#pragma once
// What a drawn frame of a match must never hold, checked by tools and tests
// that play matches through the graphics system: a non-finite number in a
// transform, a body, a camera, a light or a glow (one of them is enough to
// turn every view black), and a quarter view with next to no lit pixel.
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

}  // namespace FrameChecks
