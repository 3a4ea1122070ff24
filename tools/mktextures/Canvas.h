#pragma once
// Drawing helpers of mktextures: a float RGB canvas with a height field
// beside it, a seeded random generator of our own, tileable value noise, a
// pixel font, and the normal map made from the height field.
//
// Content rules every picture follows (the game's shaders rely on them):
// - RGBA, alpha 255 everywhere; sizes powers of two except the loading picture.
// - Normal maps are tangent space: red along +u (right), green along +v (down
//   the picture), blue out of the surface; flat is (128, 128, 255).
// - Glow masks: white glows in the object's glow colour, black does not.
#include <cstdint>
#include <string>
#include <vector>

namespace mktextures {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
Rgb Mix(const Rgb& a, const Rgb& b, float t);
Rgb Scale(const Rgb& a, float s);

// A small xorshift generator: the same seed gives the same picture on every
// machine and compiler.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint32_t Next();
  float Unit();                      // [0, 1)
  float Range(float lo, float hi);   // [lo, hi)
  int Int(int lo, int hi);           // [lo, hi]

 private:
  uint64_t m_state;
};

// Value noise on a lattice of cells x cells that wraps at the edges, so the
// picture tiles; smooth interpolation, values in [0, 1].
class Noise {
 public:
  Noise(uint64_t seed, int cells);
  float At(float u, float v) const;  // u, v in [0, 1) wrap
  // Octaves of the lattice doubled each time, amplitudes halved; [0, 1].
  static float Fractal(const std::vector<Noise>& layers, float u, float v);
  static std::vector<Noise> Layers(uint64_t seed, int cells, int octaves);

 private:
  int m_cells;
  std::vector<float> m_values;
};

class Canvas {
 public:
  Canvas(int width, int height, const Rgb& fill = Rgb());

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  Rgb& At(int x, int y) { return m_colour[Index(x, y)]; }
  float& HeightAt(int x, int y) { return m_heights[Index(x, y)]; }
  float HeightWrapped(int x, int y) const;

  // Rectangles are [x0, x1) x [y0, y1) in pixels, clipped.
  void FillRect(int x0, int y0, int x1, int y1, const Rgb& colour);
  void SetHeightRect(int x0, int y0, int x1, int y1, float height);
  void AddHeightRect(int x0, int y0, int x1, int y1, float delta);
  // A filled disc; the height of a dome of the given peak when peak != 0.
  void Disc(float cx, float cy, float radius, const Rgb& colour, float peak = 0.0f);
  // Text in the built-in pixel font; each font pixel becomes scale x scale.
  void Text(const std::string& text, int x, int y, int scale, const Rgb& colour);
  static int TextWidth(const std::string& text, int scale);

  // 8-bit RGBA rows, alpha 255.
  std::vector<uint8_t> Pixels() const;
  // The tangent-space normal map of the height field (central differences,
  // wrapping at the edges); strength scales the slopes.
  std::vector<uint8_t> NormalMap(float strength) const;

 private:
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x); }

  int m_width, m_height;
  std::vector<Rgb> m_colour;
  std::vector<float> m_heights;
};

// Writes RGBA pixels as PNG; false on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace mktextures
