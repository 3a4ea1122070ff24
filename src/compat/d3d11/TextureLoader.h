#pragma once
// Image files to textures (PNG, JPG and the other formats stb_image reads),
// always four 8-bit channels, rows top first as in the file.
#include <string>

#include "compat/d3d11/D3D11.h"

namespace d3d11 {

// mipLevels 0: the full chain, generated; 1: a single level.
HRESULT CreateShaderResourceViewFromFile(Device& device, const std::string& path, uint32_t mipLevels, SrvPtr* out);
HRESULT CreateShaderResourceViewFromMemory(Device& device, const void* data, size_t bytes, uint32_t mipLevels,
                                           SrvPtr* out);

}  // namespace d3d11
