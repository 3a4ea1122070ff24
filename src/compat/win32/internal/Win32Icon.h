#pragma once
// Icons read from .ico files: the image of the requested size (or the
// largest one) as straight RGBA rows, top row first.
#include <cstdint>
#include <string>
#include <vector>

#include "compat/win32/Win32.h"

namespace win32sdl {

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Decodes an .ico file's bytes; entries may hold PNG data or 32-bit or
// 24-bit bitmaps with their transparency mask. False when nothing usable.
bool DecodeIco(const std::vector<uint8_t>& bytes, int wantWidth, int wantHeight, Icon& out);

// The image behind a handle from LoadImageA; null for other handles.
const Icon* GetIcon(HICON icon);

}  // namespace win32sdl
