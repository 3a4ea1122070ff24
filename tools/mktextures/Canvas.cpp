/*
 * Draws pictures in memory as float colours with a parallel field of heights, and turns either one
 * into 8-bit RGBA for a PNG. Colour writes replace what was there, so later shapes cover earlier
 * ones, and values may pass 1 on the way because only Pixels clamps them. Heights do not show in
 * Pixels; NormalMap reads their slopes. Random fills the noise lattices, which wrap at their edges
 * just as the height lookups do, so both suit tiling pictures.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <stb/stb_image_write.h>

namespace mktextures {

Rgb Mix(const Rgb& a, const Rgb& b, float t) {
  return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(const Rgb& a, float s) { return Rgb{a.r * s, a.g * s, a.b * s}; }

uint32_t Random::Next() {
  // The shift counts and their order define the sequence; changing them alters whatever is drawn
  // from a given seed.
  m_state ^= m_state << 13;
  m_state ^= m_state >> 7;
  m_state ^= m_state << 17;
  return static_cast<uint32_t>(m_state >> 32);
}

// Keeps 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216 and
// cannot round up to 1.
float Random::Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
float Random::Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
// Needs lo <= hi. For Int(0, 511) the remainder is taken by 512, so both ends can come up.
int Random::Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

Noise::Noise(uint64_t seed, int cells) : m_cells(cells), m_values(static_cast<size_t>(cells * cells)) {
  Random random(seed);
  for (float& v : m_values) v = random.Unit();
}

float Noise::At(float u, float v) const {
  const float x = (u - std::floor(u)) * static_cast<float>(m_cells);
  const float y = (v - std::floor(v)) * static_cast<float>(m_cells);
  // A tiny negative u can round to exactly 1 once its floor is taken off, which makes x equal to
  // m_cells; the remainder brings that back to cell 0 and keeps the index in range.
  const int x0 = static_cast<int>(x) % m_cells, y0 = static_cast<int>(y) % m_cells;
  // The last cell blends towards cell 0, which is what makes the noise tile.
  const int x1 = (x0 + 1) % m_cells, y1 = (y0 + 1) % m_cells;
  // The curve is level at 0 and 1, so no creases show along the lattice lines.
  auto smooth = [](float t) { return t * t * (3.0f - 2.0f * t); };
  const float fx = smooth(x - std::floor(x)), fy = smooth(y - std::floor(y));
  auto at = [&](int i, int j) { return m_values[static_cast<size_t>(j * m_cells + i)]; };
  const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * fx;
  return top + (bottom - top) * fy;
}

std::vector<Noise> Noise::Layers(uint64_t seed, int cells, int octaves) {
  std::vector<Noise> layers;
  // Each octave has its own seed, so its lattice is not a copy of another's. Starting at 8 cells,
  // four octaves have 8, 16, 32 and 64.
  for (int i = 0; i < octaves; ++i) layers.emplace_back(seed * 31 + static_cast<uint64_t>(i), cells << i);
  return layers;
}

float Noise::Fractal(const std::vector<Noise>& layers, float u, float v) {
  float sum = 0, weight = 0, amplitude = 1;
  for (const Noise& n : layers) {
    sum += n.At(u, v) * amplitude;
    weight += amplitude;
    amplitude *= 0.5f;
  }
  // Three layers weigh 1 + 0.5 + 0.25 = 1.75; dividing by the total keeps the result within [0,
  // 1]. An empty list gives 0.
  return weight > 0 ? sum / weight : 0.0f;
}

Canvas::Canvas(int width, int height, const Rgb& fill)
    : m_width(width), m_height(height), m_colour(static_cast<size_t>(width) * static_cast<size_t>(height), fill),
      m_heights(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f) {}

float Canvas::HeightWrapped(int x, int y) const {
  // The remainder keeps the sign of x: with a width of 256, -1 stays -1, then becomes 255 after
  // the addition and second remainder.
  x = ((x % m_width) + m_width) % m_width;
  y = ((y % m_height) + m_height) % m_height;
  return m_heights[Index(x, y)];
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, const Rgb& colour) {
  // A rectangle wholly outside the canvas ends up with its start at or past its end, so the loops
  // draw nothing.
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(m_width, x1), y1 = std::min(m_height, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) At(x, y) = colour;
}

void Canvas::SetHeightRect(int x0, int y0, int x1, int y1, float height) {
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(m_width, x1), y1 = std::min(m_height, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) HeightAt(x, y) = height;
}

void Canvas::AddHeightRect(int x0, int y0, int x1, int y1, float delta) {
  x0 = std::max(0, x0), y0 = std::max(0, y0), x1 = std::min(m_width, x1), y1 = std::min(m_height, y1);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) HeightAt(x, y) += delta;
}

void Canvas::Disc(float cx, float cy, float radius, const Rgb& colour, float peak) {
  const int x0 = static_cast<int>(std::floor(cx - radius)), x1 = static_cast<int>(std::ceil(cx + radius));
  const int y0 = static_cast<int>(std::floor(cy - radius)), y1 = static_cast<int>(std::ceil(cy + radius));
  for (int y = std::max(0, y0); y <= std::min(m_height - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(m_width - 1, x1); ++x) {
      // Distances run from the pixel's centre, so a disc centred at 12.5 lies evenly about pixel
      // 12.
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d2 = (dx * dx + dy * dy) / (radius * radius);
      if (d2 > 1.0f) continue;
      At(x, y) = colour;
      // The dome falls from peak at the centre to 0 at the rim. Taking the maximum leaves higher
      // ground standing: on a surface of height 1, a dome of peak 2 shows only where it rises
      // above 1.
      if (peak != 0.0f) HeightAt(x, y) = std::max(HeightAt(x, y), peak * std::sqrt(1.0f - d2));
    }
}

namespace {

// A 5 x 7 pixel font with one row below the line for descenders: each glyph
// is eight rows of five bits, the highest bit on the left. Only the letters
// the game's pictures use.
struct Glyph {
  char c;
  // Glyphs that list seven rows get a zero eighth row, so nothing is drawn below the line.
  uint8_t rows[8];
};
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}},
    {'g', {0x00, 0x00, 0x0F, 0x11, 0x11, 0x0F, 0x01, 0x0E}}, {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}},
    {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

const Glyph* Find(char c) {
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

int Canvas::TextWidth(const std::string& text, int scale) {
  // Each character takes five columns and a gap, and the last gap is dropped: seven characters at
  // scale 5 give 7 * 30 - 5 = 205 pixels.
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

void Canvas::Text(const std::string& text, int x, int y, int scale, const Rgb& colour) {
  for (char c : text) {
    // A character without a glyph draws nothing but still advances x, which keeps the text in step
    // with TextWidth.
    if (const Glyph* g = Find(c))
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 5; ++col)
          if (g->rows[row] & (0x10 >> col))
            FillRect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour);
    x += 6 * scale;
  }
}

std::vector<uint8_t> Canvas::Pixels() const {
  std::vector<uint8_t> out(m_colour.size() * 4);
  // Clamped before the conversion, since a colour scaled above 1 would not fit a byte; 0.5 becomes
  // 127.5 and rounds to 128.
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (size_t i = 0; i < m_colour.size(); ++i) {
    out[i * 4 + 0] = byte(m_colour[i].r);
    out[i * 4 + 1] = byte(m_colour[i].g);
    out[i * 4 + 2] = byte(m_colour[i].b);
    out[i * 4 + 3] = 255;
  }
  return out;
}

std::vector<uint8_t> Canvas::NormalMap(float strength) const {
  std::vector<uint8_t> out(m_colour.size() * 4);
  for (int y = 0; y < m_height; ++y)
    for (int x = 0; x < m_width; ++x) {
      // The surface rises along +u by du and along +v by dv per pixel; its
      // normal leans the other way.
      const float du = (HeightWrapped(x + 1, y) - HeightWrapped(x - 1, y)) * 0.5f * strength;
      const float dv = (HeightWrapped(x, y + 1) - HeightWrapped(x, y - 1)) * 0.5f * strength;
      float nx = -du, ny = -dv, nz = 1.0f;
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= length, ny /= length, nz /= length;
      // Zero maps to 128, 1 to 255 and -1 to 1, so flat ground gives (128, 128, 255). With du = 1
      // and dv = 0 the normal is about (-0.707, 0, 0.707), stored as (38, 128, 218).
      auto encode = [](float v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 127.0f + 128.0f), 0l, 255l)); };
      uint8_t* p = &out[Index(x, y) * 4];
      p[0] = encode(nx);
      p[1] = encode(ny);
      p[2] = encode(nz);
      p[3] = 255;
    }
  return out;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  // This is a global setting of stb_image_write, so it stays in force for later PNG writes too.
  stbi_write_png_compression_level = 9;
  // The row stride is width * 4 bytes, so rgba must hold width * height * 4 bytes with no padding
  // between rows.
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

}  // namespace mktextures
