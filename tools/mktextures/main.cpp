// mktextures: draws the game's textures as PNG into game/textures/.
//
//   mktextures --out game/textures
//
// One small function per picture below says what it draws. Every function
// seeds its own generator, so each picture is the same on every run and
// machine. Diffuse pictures and their normal maps come from one canvas: the
// colours and, beside them, a height field that becomes the normal map.
// The atlas layouts (which rectangle a model part maps to, which glows) are
// the ones written next to each model in tools/mkmodels/models.txt.
#include <cmath>
#include <cstdio>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Canvas.h"

using namespace mktextures;

namespace {

constexpr float kTwoPi = 6.2831855f;

struct Output {
  std::string path;  // under the output folder
  int width, height;
  std::vector<uint8_t> rgba;
};

Output Picture(const std::string& path, const Canvas& c) { return {path, c.Width(), c.Height(), c.Pixels()}; }
Output Normals(const std::string& path, const Canvas& c, float strength) {
  return {path, c.Width(), c.Height(), c.NormalMap(strength)};
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Periwinkle: the flat normal map, every texel (128, 128, 255). It doubles
// as the bullets' colour.
void Periwinkle(std::vector<Output>& out) {
  out.push_back(Picture("normal/Periwinkle.png", Canvas(64, 64, Rgb{128 / 255.0f, 128 / 255.0f, 1.0f})));
}

// A panel seam: a dark groove one to two pixels wide, lower in height.
void Seam(Canvas& c, int x0, int y0, int x1, int y1, const Rgb& colour, float depth) {
  c.FillRect(x0, y0, x1, y1, colour);
  c.AddHeightRect(x0, y0, x1, y1, -depth);
}

// The seams of the player's armour plates, shared by the armour and its glow
// mask: two rows of broad plates, the second row offset by half a plate.
std::vector<std::array<int, 4>> ArmourSeams() {
  std::vector<std::array<int, 4>> seams;
  const int rows[] = {0, 96, 192};
  for (int r = 0; r < 2; ++r) {
    seams.push_back({0, rows[r], 256, rows[r] + 2});
    const int offset = (r % 2) ? 64 : 0;
    for (int x = offset; x < 256; x += 128) seams.push_back({x, rows[r], x + 2, rows[r + 1]});
  }
  return seams;
}

// PlayerArmor: light plates with panel seams and small bolts (top three
// quarters), dark under-suit weave, a dark visor and a grey chest light
// (bottom quarter): those two take their colour from the glow.
void PlayerArmor(std::vector<Output>& out) {
  Canvas c(256, 256, Rgb{0.86f, 0.87f, 0.9f});
  const auto noise = Noise::Layers(101, 8, 4);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 256; ++x)
      c.At(x, y) = Scale(c.At(x, y), 0.93f + 0.07f * Noise::Fractal(noise, x / 256.0f, y / 256.0f));
  for (const auto& s : ArmourSeams()) Seam(c, s[0], s[1], s[2], s[3], Rgb{0.35f, 0.37f, 0.42f}, 1.0f);
  for (int y = 10; y < 192; y += 96)
    for (int x = 10; x < 256; x += 64) c.Disc(x + 0.5f, y + 0.5f, 2.5f, Rgb{0.6f, 0.62f, 0.68f}, 0.6f);
  for (int y = 192; y < 256; ++y)
    for (int x = 0; x < 128; ++x) {
      const bool weave = ((x / 4) + (y / 4)) % 2 == 0;
      c.At(x, y) = weave ? Rgb{0.24f, 0.25f, 0.29f} : Rgb{0.2f, 0.21f, 0.25f};
    }
  c.FillRect(128, 192, 192, 256, Rgb{0.12f, 0.14f, 0.2f});
  c.FillRect(192, 192, 256, 256, Rgb{0.45f, 0.45f, 0.45f});
  out.push_back(Picture("normal/PlayerArmor.png", c));
}

// PlayerGlow: the armour seams, the visor and the chest light glow.
void PlayerGlow(std::vector<Output>& out) {
  Canvas c(256, 256);
  for (const auto& s : ArmourSeams()) c.FillRect(s[0], s[1], s[2], s[3], Rgb{0.8f, 0.8f, 0.8f});
  c.FillRect(128, 192, 256, 256, Rgb{1, 1, 1});
  out.push_back(Picture("emissive/PlayerGlow.png", c));
}

// BallShell: a pale shell in segments (top half, the core) and pale bands
// (bottom half, the rings).
void BallShell(std::vector<Output>& out) {
  Canvas c(256, 256, Rgb{0.92f, 0.94f, 0.98f});
  for (int x = 0; x < 256; x += 32) c.FillRect(x, 0, x + 2, 128, Rgb{0.6f, 0.64f, 0.72f});
  for (int y = 0; y < 128; y += 32) c.FillRect(0, y, 256, y + 2, Rgb{0.6f, 0.64f, 0.72f});
  for (int y = 128; y < 256; ++y) {
    const float band = 0.85f + 0.15f * std::cos((y - 128) / 128.0f * kTwoPi * 2);
    c.FillRect(0, y, 256, y + 1, Scale(Rgb{0.95f, 0.96f, 1.0f}, band));
  }
  out.push_back(Picture("normal/BallShell.png", c));
}

// BallGlow: the whole core glows except its seams; the rings glow fully.
void BallGlow(std::vector<Output>& out) {
  Canvas c(256, 256, Rgb{1, 1, 1});
  for (int x = 0; x < 256; x += 32) c.FillRect(x, 0, x + 2, 128, Rgb{0.25f, 0.25f, 0.25f});
  for (int y = 0; y < 128; y += 32) c.FillRect(0, y, 256, y + 2, Rgb{0.25f, 0.25f, 0.25f});
  out.push_back(Picture("emissive/BallGlow.png", c));
}

// Wood grain along u: noise stretched eight times along x.
float Grain(const std::vector<Noise>& noise, int x, int y, int w, int h) {
  const float n = Noise::Fractal(noise, x / static_cast<float>(w) / 8.0f, y / static_cast<float>(h));
  return 0.5f + 0.5f * std::sin(n * 40.0f);
}

// CrateWood and CrateNormal: horizontal planks with grooves between them and
// bolts at their ends (top three quarters), then the darker frame-beam wood
// with bolts (bottom quarter). The normal map comes from the same heights.
void Crate(std::vector<Output>& out) {
  Canvas c(256, 256);
  const auto noise = Noise::Layers(202, 4, 4);
  Random random(203);
  const Rgb light{0.72f, 0.52f, 0.3f}, dark{0.55f, 0.37f, 0.2f};
  for (int plank = 0; plank < 6; ++plank) {
    const int y0 = plank * 32, y1 = y0 + 32;
    const float tone = random.Range(0.85f, 1.1f);
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 256; ++x) {
        c.At(x, y) = Scale(Mix(dark, light, Grain(noise, x, y, 256, 256)), tone);
        c.HeightAt(x, y) = 1.0f;
      }
    Seam(c, 0, y0, 256, y0 + 3, Rgb{0.2f, 0.12f, 0.06f}, 1.0f);
    for (int x : {12, 244}) c.Disc(x + 0.5f, y0 + 17.5f, 3.5f, Rgb{0.35f, 0.35f, 0.38f}, 2.0f);
  }
  const Rgb beamLight{0.52f, 0.34f, 0.18f}, beamDark{0.38f, 0.24f, 0.12f};
  for (int y = 192; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      c.At(x, y) = Mix(beamDark, beamLight, Grain(noise, x, y * 3, 256, 256));
      c.HeightAt(x, y) = 1.0f;
    }
  Seam(c, 0, 192, 256, 194, Rgb{0.15f, 0.09f, 0.05f}, 1.0f);
  for (int x = 16; x < 256; x += 56) c.Disc(x + 0.5f, 224.5f, 5.0f, Rgb{0.3f, 0.3f, 0.33f}, 2.5f);
  out.push_back(Picture("normal/CrateWood.png", c));
  out.push_back(Normals("normal/CrateNormal.png", c, 2.0f));
}

// FloorTiles and FloorTilesNormal: a 2 x 2 block of dark tiles with grout
// between them, light speckle and worn patches.
void FloorTiles(std::vector<Output>& out) {
  Canvas c(512, 512, Rgb{0.1f, 0.1f, 0.11f});
  const auto noise = Noise::Layers(301, 8, 3);
  const auto wear = Noise::Layers(302, 4, 3);
  Random random(303);
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      const float tone = random.Range(0.9f, 1.1f);
      for (int y = ty * 256 + 6; y < ty * 256 + 250; ++y)
        for (int x = tx * 256 + 6; x < tx * 256 + 250; ++x) {
          const float u = x / 512.0f, v = y / 512.0f;
          const float grain = std::floor(Noise::Fractal(noise, u, v) * 8.0f) / 8.0f;
          const float worn = Clamp01((Noise::Fractal(wear, u, v) - 0.55f) * 4.0f);
          Rgb base = Scale(Rgb{0.3f, 0.31f, 0.34f}, tone * (0.9f + 0.2f * grain));
          c.At(x, y) = Mix(base, Rgb{0.44f, 0.45f, 0.48f}, worn * 0.6f);
          c.HeightAt(x, y) = 2.0f - worn * 0.5f;
        }
      // A bevel: the tile edge slopes down into the grout.
      for (int k = 0; k < 3; ++k) {
        const int x0 = tx * 256 + 6 + k, y0 = ty * 256 + 6 + k, x1 = tx * 256 + 250 - k, y1 = ty * 256 + 250 - k;
        c.SetHeightRect(x0, y0, x1, y0 + 1, 0.6f * (k + 1));
        c.SetHeightRect(x0, y1 - 1, x1, y1, 0.6f * (k + 1));
        c.SetHeightRect(x0, y0, x0 + 1, y1, 0.6f * (k + 1));
        c.SetHeightRect(x1 - 1, y0, x1, y1, 0.6f * (k + 1));
      }
    }
  for (int i = 0; i < 300; ++i) {
    const int x = random.Int(0, 511), y = random.Int(0, 511);
    if (c.HeightAt(x, y) > 1.5f) c.At(x, y) = Rgb{0.4f, 0.41f, 0.44f};
  }
  out.push_back(Picture("normal/FloorTiles.png", c));
  out.push_back(Normals("normal/FloorTilesNormal.png", c, 1.5f));
}

// WallPanels and WallPanelsNormal: metal panels (two rows of two) with seams
// and rivets along their edges (the top seven eighths), then the pale light
// strip the wall's glow strip maps to.
void WallPanels(std::vector<Output>& out) {
  Canvas c(512, 512, Rgb{0.5f, 0.52f, 0.56f});
  const auto noise = Noise::Layers(401, 8, 3);
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x) {
      const float n = std::floor(Noise::Fractal(noise, x / 512.0f, y / 512.0f) * 6.0f) / 6.0f;
      c.At(x, y) = Scale(Rgb{0.52f, 0.55f, 0.6f}, 0.9f + 0.15f * n);
      c.HeightAt(x, y) = 1.0f;
    }
  for (int py = 0; py < 2; ++py)
    for (int px = 0; px < 2; ++px) {
      const int x0 = px * 256, y0 = py * 224, x1 = x0 + 256, y1 = y0 + 224;
      Seam(c, x0, y0, x1, y0 + 3, Rgb{0.2f, 0.21f, 0.24f}, 1.0f);
      Seam(c, x0, y0, x0 + 3, y1, Rgb{0.2f, 0.21f, 0.24f}, 1.0f);
      // A raised inner plate.
      c.AddHeightRect(x0 + 24, y0 + 24, x1 - 24, y1 - 24, 1.0f);
      c.FillRect(x0 + 24, y0 + 24, x1 - 24, y0 + 26, Rgb{0.66f, 0.69f, 0.74f});
      c.FillRect(x0 + 24, y1 - 26, x1 - 24, y1 - 24, Rgb{0.36f, 0.38f, 0.42f});
      for (int x = x0 + 12; x < x1; x += 29) {
        c.Disc(x + 0.5f, y0 + 12.5f, 3.0f, Rgb{0.7f, 0.72f, 0.76f}, 2.0f);
        c.Disc(x + 0.5f, y1 - 11.5f, 3.0f, Rgb{0.7f, 0.72f, 0.76f}, 2.0f);
      }
    }
  c.FillRect(0, 448, 512, 512, Rgb{0.9f, 0.95f, 1.0f});
  c.FillRect(0, 448, 512, 452, Rgb{0.3f, 0.32f, 0.36f});
  out.push_back(Picture("normal/WallPanels.png", c));
  out.push_back(Normals("normal/WallPanelsNormal.png", c, 1.5f));
}

// Concrete: speckled grey with soft blotches.
void Concrete(std::vector<Output>& out) {
  Canvas c(256, 256);
  const auto noise = Noise::Layers(501, 4, 4);
  Random random(502);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float n = std::floor(Noise::Fractal(noise, x / 256.0f, y / 256.0f) * 10.0f) / 10.0f;
      c.At(x, y) = Scale(Rgb{0.62f, 0.62f, 0.6f}, 0.8f + 0.3f * n);
    }
  for (int i = 0; i < 1200; ++i) {
    const int x = random.Int(0, 255), y = random.Int(0, 255);
    c.At(x, y) = random.Unit() < 0.5f ? Rgb{0.4f, 0.4f, 0.39f} : Rgb{0.78f, 0.78f, 0.76f};
  }
  out.push_back(Picture("normal/Concrete.png", c));
}

// PlatformDeck and PlatformDeckNormal: an atlas of diamond-plate deck tiles
// (2 x 2, the top seven eighths) and a yellow and black hazard band along
// the bottom edge.
void PlatformDeck(std::vector<Output>& out) {
  Canvas c(512, 512, Rgb{0.44f, 0.46f, 0.5f});
  for (int y = 0; y < 448; ++y)
    for (int x = 0; x < 512; ++x) c.HeightAt(x, y) = 1.0f;
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      const int x0 = tx * 256, y0 = ty * 224;
      Seam(c, x0, y0, x0 + 256, y0 + 3, Rgb{0.2f, 0.21f, 0.24f}, 1.0f);
      Seam(c, x0, y0, x0 + 3, y0 + 224, Rgb{0.2f, 0.21f, 0.24f}, 1.0f);
      // Diamond tread: short raised bars alternating in direction.
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i) {
          const float cx = x0 + 16 + i * 30.0f + (j % 2) * 15.0f, cy = y0 + 16 + j * 26.0f;
          const float dir = ((i + j) % 2) ? 1.0f : -1.0f;
          for (int k = -6; k <= 6; ++k)
            c.Disc(cx + k, cy + dir * k * 0.6f, 2.2f, Rgb{0.58f, 0.6f, 0.64f}, 2.0f);
        }
    }
  for (int y = 448; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      const bool yellow = ((x + y) / 32) % 2 == 0;
      c.At(x, y) = yellow ? Rgb{0.95f, 0.75f, 0.1f} : Rgb{0.08f, 0.08f, 0.08f};
      c.HeightAt(x, y) = 1.0f;
    }
  Seam(c, 0, 448, 512, 451, Rgb{0.15f, 0.15f, 0.15f}, 1.0f);
  out.push_back(Picture("normal/PlatformDeck.png", c));
  out.push_back(Normals("normal/PlatformDeckNormal.png", c, 1.5f));
}

// NoGlow: black, nothing glows.
void NoGlow(std::vector<Output>& out) { out.push_back(Picture("emissive/NoGlow.png", Canvas(16, 16))); }

// The bullets' glow: bright bands swirling about the centre in shifting hues.
void BulletGlow(std::vector<Output>& out) {
  Canvas c(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float dx = (x + 0.5f) / 128.0f - 1.0f, dy = (y + 0.5f) / 128.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
      const float swirl = 0.5f + 0.5f * std::sin(a * 3.0f + r * 9.0f);
      const float band = 0.35f + 0.65f * std::pow(swirl, 1.5f);
      const float hue = a / kTwoPi + r * 0.5f;
      const Rgb colour{0.75f + 0.25f * std::sin(kTwoPi * hue), 0.75f + 0.25f * std::sin(kTwoPi * (hue + 0.33f)),
                       0.75f + 0.25f * std::sin(kTwoPi * (hue + 0.66f))};
      c.At(x, y) = Scale(colour, band);
    }
  out.push_back(Picture("emissive/itstheremixtoemissives.png", c));
}

// BeaconGlow: the lantern core's rectangle (right half of the bottom
// quarter) glows.
void BeaconGlow(std::vector<Output>& out) {
  Canvas c(256, 256);
  c.FillRect(128, 192, 256, 256, Rgb{1, 1, 1});
  out.push_back(Picture("emissive/BeaconGlow.png", c));
}

// PadGlow: the glow ring's rectangle (the top-left eighth by eighth) glows.
void PadGlow(std::vector<Output>& out) {
  Canvas c(256, 256);
  c.FillRect(0, 0, 32, 32, Rgb{1, 1, 1});
  out.push_back(Picture("emissive/PadGlow.png", c));
}

// TrimGlow: a bright band along the bottom eighth, where the walls' glow
// strips and the pillars' grooves map; softer at its edges.
void TrimGlow(std::vector<Output>& out) {
  Canvas c(256, 256);
  for (int y = 224; y < 256; ++y) {
    const float edge = std::min(y - 224, 255 - y) / 4.0f;
    const float v = Clamp01(0.6f + edge * 0.4f);
    c.FillRect(0, y, 256, y + 1, Rgb{v, v, v});
  }
  out.push_back(Picture("emissive/TrimGlow.png", c));
}

// LoadingScreen: "VANTOREL" in large letters, "loading" beneath, and four
// stripes in the team colours blue, purple, green and red on a dark ground.
void LoadingScreen(std::vector<Output>& out) {
  const int w = 1366, h = 768;
  Canvas c(w, h);
  for (int y = 0; y < h; ++y) {
    const float t = y / static_cast<float>(h);
    c.FillRect(0, y, w, y + 1, Mix(Rgb{0.05f, 0.06f, 0.1f}, Rgb{0.02f, 0.02f, 0.04f}, t));
  }
  const Rgb teams[4] = {{0.2f, 0.45f, 1.0f}, {0.65f, 0.3f, 0.95f}, {0.25f, 0.85f, 0.35f}, {0.95f, 0.25f, 0.25f}};
  for (int i = 0; i < 4; ++i) c.FillRect(0, 520 + i * 28, w, 520 + i * 28 + 16, teams[i]);
  const int scale = 16;
  const std::string title = "VANTOREL";
  const int tx = (w - Canvas::TextWidth(title, scale)) / 2;
  c.Text(title, tx + 6, 206, scale, Rgb{0.1f, 0.12f, 0.2f});
  c.Text(title, tx, 200, scale, Rgb{0.92f, 0.94f, 1.0f});
  const std::string line = "loading";
  c.Text(line, (w - Canvas::TextWidth(line, 5)) / 2, 360, 5, Rgb{0.6f, 0.65f, 0.8f});
  out.push_back(Picture("loading/LoadingScreen.png", c));
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--out") root = argv[i + 1];
  if (root.empty()) {
    std::fprintf(stderr, "usage: mktextures --out DIR\n");
    return 2;
  }
  const std::vector<std::function<void(std::vector<Output>&)>> pictures = {
      Periwinkle, PlayerArmor, PlayerGlow, BallShell,  BallGlow, Crate,      FloorTiles, WallPanels,
      Concrete,   PlatformDeck, NoGlow,    BulletGlow, BeaconGlow, PadGlow, TrimGlow,   LoadingScreen};
  std::vector<Output> outputs;
  for (const auto& draw : pictures) draw(outputs);
  for (const char* folder : {"", "/normal", "/emissive", "/loading"}) ::mkdir((root + folder).c_str(), 0755);
  int status = 0;
  for (const Output& o : outputs) {
    const std::string path = root + "/" + o.path;
    if (!WritePng(path, o.width, o.height, o.rgba)) {
      std::fprintf(stderr, "mktextures: cannot write %s\n", path.c_str());
      status = 1;
      continue;
    }
    std::printf("%-42s %4d x %-4d\n", o.path.c_str(), o.width, o.height);
  }
  return status;
}
