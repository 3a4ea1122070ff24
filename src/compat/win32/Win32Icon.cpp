/*
 * Turns .ico files into RGBA pixels and hands them out as HICON handles. LoadImageA reads the
 * whole file, DecodeIco picks one entry from its directory, and DecodePng or DecodeDib unpacks
 * that entry into top-down rows. The finished icon goes into the list held by Icons(), which
 * GetIcon searches to get from a handle back to the pixels. The list has no lock, so loading and
 * looking up must not overlap between threads.
 */
#include "compat/win32/internal/Win32Icon.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include <stb/stb_image.h>

struct HICON__ {
  win32sdl::Icon image;
};

namespace win32sdl {
namespace {

// Icons live as long as the process (no one destroys a class icon).
std::vector<std::unique_ptr<HICON__>>& Icons() {
  // Held by pointer so that growing the vector moves only the pointers; handles and the addresses
  // GetIcon returns stay valid.
  static std::vector<std::unique_ptr<HICON__>> icons;
  return icons;
}

// Little-endian read without a bounds check: the caller must know that at + 3 is inside b. The top
// byte is widened to unsigned first because shifting it into bit 31 of an int could overflow.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

bool DecodePng(const uint8_t* data, size_t size, Icon& out) {
  int w = 0, h = 0, n = 0;
  // Asking for 4 channels makes stb_image convert grey, palette or RGB images to RGBA, so the copy
  // below can count on 4 bytes a pixel.
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
  if (!pixels) return false;
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return true;
}

// A bitmap entry: header, colour rows bottom-up, then the 1-bit AND mask
// (set bits are transparent) also bottom-up, rows padded to 4 bytes.
bool DecodeDib(const uint8_t* data, size_t size, Icon& out) {
  // 40 bytes is the plain bitmap header; the reads below reach no further than byte 19.
  if (size < 40) return false;
  std::vector<uint8_t> b(data, data + size);
  const uint32_t headerSize = U32(b, 0);
  const int32_t w = static_cast<int32_t>(U32(b, 4));
  // The stated height counts the colour rows and the mask rows together, so a 32-pixel icon says
  // 64. Negative heights are refused below.
  const int32_t h2 = static_cast<int32_t>(U32(b, 8));
  const uint16_t bpp = U16(b, 14);
  const uint32_t compression = U32(b, 16);
  if (headerSize < 40 || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 || compression != 0) return false;
  if (bpp != 32 && bpp != 24) return false;
  const int h = h2 / 2;
  if (h <= 0) return false;
  // Rounds the row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which gives 16
  // bytes.
  const size_t colorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  const size_t colorAt = headerSize;
  const size_t maskAt = colorAt + colorStride * h;
  if (maskAt > size) return false;
  // A file that ends before the full mask is still accepted; pixels that would need the mask then
  // become opaque.
  const bool hasMask = maskAt + maskStride * h <= size;
  out.width = w;
  out.height = h;
  out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y) {
    // Row 0 of the output is the last row stored.
    const uint8_t* row = data + colorAt + colorStride * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint8_t* px = &out.rgba[(static_cast<size_t>(y) * w + x) * 4];
      const uint8_t* src = row + x * (bpp / 8);
      // Stored as blue, green, red; swapped here to red, green, blue.
      px[0] = src[2];
      px[1] = src[1];
      px[2] = src[0];
      px[3] = bpp == 32 ? src[3] : 255;
      if (bpp == 32 && src[3]) anyAlpha = true;
    }
  }
  // Bitmaps without their own alpha take it from the mask.
  if (bpp == 24 || !anyAlpha) {
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = hasMask ? data + maskAt + maskStride * (h - 1 - y) : nullptr;
      for (int x = 0; x < w; ++x) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
        const bool clear = row && ((row[x / 8] >> (7 - x % 8)) & 1);
        out.rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = clear ? 0 : 255;
      }
    }
  }
  return true;
}

}  // namespace

bool DecodeIco(const std::vector<uint8_t>& b, int wantWidth, int wantHeight, Icon& out) {
  if (b.size() < 6 || U16(b, 0) != 0 || U16(b, 2) != 1) return false;
  const unsigned count = U16(b, 4);
  // A 6-byte header and 16 bytes per entry, so two entries need 38 bytes. This covers the
  // directory reads below.
  if (count == 0 || b.size() < 6 + 16 * static_cast<size_t>(count)) return false;
  // Prefer the exact size, else the largest entry.
  int best = -1;
  int bestArea = -1;
  for (unsigned i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    // The size is one byte, so 256 is written as 0.
    const int w = b[e] ? b[e] : 256;
    const int h = b[e + 1] ? b[e + 1] : 256;
    // 1 << 30 beats the largest possible area, 256 * 256 = 65536. Among equals the first entry
    // wins.
    const int area = (w == wantWidth && h == wantHeight) ? 1 << 30 : w * h;
    if (area > bestArea) {
      bestArea = area;
      best = static_cast<int>(i);
    }
  }
  const size_t e = 6 + 16 * static_cast<size_t>(best);
  const uint32_t size = U32(b, e + 8);
  const uint32_t offset = U32(b, e + 12);
  // Subtracting after the offset check avoids the wrap that offset + size could have. At least 8
  // bytes are needed for the signature comparison.
  if (offset >= b.size() || size > b.size() - offset || size < 8) return false;
  const uint8_t* data = b.data() + offset;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(data, kPng, 8) == 0) return DecodePng(data, size, out);
  return DecodeDib(data, size, out);
}

const Icon* GetIcon(HICON icon) {
  if (!icon) return nullptr;
  // The handle is only compared, not dereferenced, so an unknown one gives null.
  for (auto& i : Icons())
    if (i.get() == icon) return &i->image;
  return nullptr;
}

}  // namespace win32sdl

// With cx or cy 0 no entry matches exactly, so the largest is taken.
HANDLE LoadImageA(HINSTANCE, const char* name, UINT type, int cx, int cy, UINT flags) {
  if (!name || type != IMAGE_ICON || !(flags & LR_LOADFROMFILE)) return nullptr;
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  auto icon = std::make_unique<HICON__>();
  if (!win32sdl::DecodeIco(bytes, cx, cy, icon->image)) return nullptr;
  // Taken before the move, which leaves icon empty.
  HICON handle = icon.get();
  win32sdl::Icons().push_back(std::move(icon));
  return handle;
}
