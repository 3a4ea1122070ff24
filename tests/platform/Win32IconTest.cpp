// Reading .ico files: PNG and bitmap entries, size choice, and the game's own
// icon.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../support/TestSupport.h"
#include "compat/win32/internal/Win32Icon.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

// An .ico with one bitmap entry of w×h pixels at bpp bits; pixel (x, y) of
// the top row first gets colour (x, y, 7) and alpha 200 (32-bit) and the
// mask marks column 0 transparent.
std::vector<uint8_t> BitmapIco(int w, int h, int bpp) {
  std::vector<uint8_t> dib;
  Put32(dib, 40);
  Put32(dib, w);
  Put32(dib, 2 * h);
  Put16(dib, 1);
  Put16(dib, bpp);
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  const size_t stride = ((w * bpp + 31) / 32) * 4;
  for (int row = h - 1; row >= 0; --row) {  // bottom-up
    std::vector<uint8_t> line(stride, 0);
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &line[x * (bpp / 8)];
      p[0] = 7;
      p[1] = static_cast<uint8_t>(row);
      p[2] = static_cast<uint8_t>(x);
      if (bpp == 32) p[3] = 200;
    }
    dib.insert(dib.end(), line.begin(), line.end());
  }
  const size_t maskStride = ((w + 31) / 32) * 4;
  for (int row = 0; row < h; ++row) {
    std::vector<uint8_t> line(maskStride, 0);
    line[0] = 0x80;
    dib.insert(dib.end(), line.begin(), line.end());
  }
  std::vector<uint8_t> ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 1);
  ico.push_back(static_cast<uint8_t>(w == 256 ? 0 : w));
  ico.push_back(static_cast<uint8_t>(h == 256 ? 0 : h));
  ico.push_back(0);
  ico.push_back(0);
  Put16(ico, 1);
  Put16(ico, bpp);
  Put32(ico, static_cast<uint32_t>(dib.size()));
  Put32(ico, 22);
  ico.insert(ico.end(), dib.begin(), dib.end());
  return ico;
}

TEST(Icon, BitmapEntriesDecodeTopRowFirst) {
  for (int bpp : {32, 24}) {
    SCOPED_TRACE(bpp);
    win32sdl::Icon icon;
    ASSERT_TRUE(win32sdl::DecodeIco(BitmapIco(5, 3, bpp), 256, 256, icon));
    ASSERT_EQ(icon.width, 5);
    ASSERT_EQ(icon.height, 3);
    const uint8_t* p = &icon.rgba[(1 * 5 + 4) * 4];  // x 4, y 1
    EXPECT_EQ(p[0], 4);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(p[3], bpp == 32 ? 200 : 255);
    // The mask only counts when the bitmap has no alpha of its own.
    EXPECT_EQ(icon.rgba[3], bpp == 32 ? 200 : 0);
  }
}

TEST(Icon, DamagedFilesAreRefused) {
  win32sdl::Icon icon;
  std::vector<uint8_t> good = BitmapIco(4, 4, 32);
  EXPECT_FALSE(win32sdl::DecodeIco({}, 256, 256, icon));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
  EXPECT_FALSE(win32sdl::DecodeIco(truncated, 256, 256, icon));
  std::vector<uint8_t> badOffset = good;
  badOffset[18] = 0xFF;
  badOffset[19] = 0xFF;
  EXPECT_FALSE(win32sdl::DecodeIco(badOffset, 256, 256, icon));
  std::vector<uint8_t> cursor = good;
  cursor[2] = 2;
  EXPECT_FALSE(win32sdl::DecodeIco(cursor, 256, 256, icon));
}

TEST(Icon, TheGameIconIs256SquareWithTransparency) {
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  HANDLE handle = LoadImageA(nullptr, "Textures/Vantorel.ico", IMAGE_ICON, 256, 256, LR_LOADFROMFILE);
  ASSERT_NE(handle, nullptr);
  const win32sdl::Icon* icon = win32sdl::GetIcon(static_cast<HICON>(handle));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  EXPECT_EQ(icon->rgba[3], 0);                        // a corner is clear
  EXPECT_EQ(icon->rgba[(128 * 256 + 128) * 4 + 3], 255);  // the middle is opaque
  EXPECT_EQ(LoadImageA(nullptr, "Textures/missing.ico", IMAGE_ICON, 256, 256, LR_LOADFROMFILE), nullptr);
}

}  // namespace
