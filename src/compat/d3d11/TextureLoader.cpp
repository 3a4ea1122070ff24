#include "compat/d3d11/TextureLoader.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstdio>
#include <vector>

namespace d3d11 {
namespace {

constexpr int kMaxSide = 16384;

HRESULT Upload(Device& device, stbi_uc* pixels, int w, int h, uint32_t mipLevels, SrvPtr* out) {
  Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.mipLevels = mipLevels;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  TexturePtr texture;
  HRESULT hr = device.CreateTexture2D(desc, pixels, desc.width * 4, &texture);
  stbi_image_free(pixels);
  if (hr != S_OK) return hr;
  if (texture->Levels() > 1) glGenerateTextureMipmap(texture->Name());
  return device.CreateShaderResourceView(texture, Format::R8G8B8A8_UNORM, out);
}

}  // namespace

HRESULT CreateShaderResourceViewFromFile(Device& device, const std::string& path, uint32_t mipLevels, SrvPtr* out) {
  out->reset();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return E_FAIL;
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_file(file, &w, &h, &channels) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    std::fclose(file);
    return E_FAIL;
  }
  stbi_uc* pixels = stbi_load_from_file(file, &w, &h, &channels, 4);
  std::fclose(file);
  if (!pixels) return E_FAIL;
  return Upload(device, pixels, w, h, mipLevels, out);
}

HRESULT CreateShaderResourceViewFromMemory(Device& device, const void* data, size_t bytes, uint32_t mipLevels,
                                           SrvPtr* out) {
  out->reset();
  if (!data || bytes == 0 || bytes > static_cast<size_t>(INT_MAX)) return E_FAIL;
  const auto* p = static_cast<const stbi_uc*>(data);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(p, static_cast<int>(bytes), &w, &h, &channels) || w <= 0 || h <= 0 || w > kMaxSide ||
      h > kMaxSide)
    return E_FAIL;
  stbi_uc* pixels = stbi_load_from_memory(p, static_cast<int>(bytes), &w, &h, &channels, 4);
  if (!pixels) return E_FAIL;
  return Upload(device, pixels, w, h, mipLevels, out);
}

}  // namespace d3d11
