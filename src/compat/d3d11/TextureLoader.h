#pragma once
// Image files to textures: PNG and JPEG only (told by their signature, not
// their name), always four 8-bit channels, rows top first as in the file.
// The one rule: an image is weighed by its header before any pixel is
// decoded, and one larger than the budget below is refused, so a small
// hostile file cannot make the game allocate gigabytes.
#include <cstdint>
#include <string>

#include "compat/d3d11/D3D11.h"

namespace d3d11 {

// The largest image a texture may be made from: each side at most this many
// pixels, and at most this many bytes of decoded pixels.
constexpr int kMaxImageSide = 4096;
constexpr uint64_t kMaxImageBytes = 64ull * 1024 * 1024;

// mipLevels 0: the full chain, generated; 1: a single level. On failure
// *why (when given) says why, for a report naming the file.
HRESULT CreateShaderResourceViewFromFile(Device& device, const std::string& path, uint32_t mipLevels, SrvPtr* out,
                                         std::string* why = nullptr);
HRESULT CreateShaderResourceViewFromMemory(Device& device, const void* data, size_t bytes, uint32_t mipLevels,
                                           SrvPtr* out, std::string* why = nullptr);

}  // namespace d3d11
