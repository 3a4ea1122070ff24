/*
 * Turns PNG or JPEG bytes into a shader resource view. Both entry points clear the caller's view
 * and join one decoding path; one reads its bytes through ContentFile, the other takes them as
 * given. That path checks signature, length and header size before decoding, then passes the
 * pixels on for upload, where the texture, its mip levels and the view are made in turn. Failures
 * come back as E_FAIL with a reason.
 */
#include "compat/d3d11/TextureLoader.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

#include "compat/files/ContentFile.h"

namespace d3d11 {
namespace {

HRESULT Refuse(std::string* why, const std::string& text) {
  if (why) *why = text;
  return E_FAIL;
}

bool IsPng(const stbi_uc* data, size_t bytes) {
  static const stbi_uc kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0;
}

bool IsJpeg(const stbi_uc* data, size_t bytes) {
  return bytes >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// Takes over the decoded pixels, four bytes each, and frees them itself, so the caller must not
// use them afterwards.
HRESULT Upload(Device& device, stbi_uc* pixels, int w, int h, uint32_t mipLevels, SrvPtr* out) {
  Texture2DDesc desc;
  desc.width = static_cast<uint32_t>(w);
  desc.height = static_cast<uint32_t>(h);
  desc.mipLevels = mipLevels;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.bindFlags = BIND_SHADER_RESOURCE;
  TexturePtr texture;
  HRESULT hr = device.CreateTexture2D(desc, pixels, desc.width * 4, &texture);
  // Freed before the result is looked at, so a failed creation releases them too.
  stbi_image_free(pixels);
  if (hr != S_OK) return hr;
  // The texture is asked for its level count because the requested one may be 0, for a full chain.
  if (texture->Levels() > 1) glGenerateTextureMipmap(texture->Name());
  return device.CreateShaderResourceView(texture, Format::R8G8B8A8_UNORM, out);
}

// Format and size from the header alone, then the pixels.
HRESULT Decode(Device& device, const stbi_uc* data, size_t bytes, uint32_t mipLevels, SrvPtr* out, std::string* why) {
  if (!data || bytes == 0) return Refuse(why, "empty");
  if (!IsPng(data, bytes) && !IsJpeg(data, bytes)) return Refuse(why, "not a PNG or JPEG image");
  // stb_image takes the length as an int, so a longer buffer has to stop before the cast.
  if (bytes > static_cast<size_t>(INT_MAX)) return Refuse(why, "too large");
  const int length = static_cast<int>(bytes);
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels) || w <= 0 || h <= 0)
    return Refuse(why, "an unreadable image header");
  // 4096 x 4096 comes to exactly 67108864 bytes and still passes; 4097 x 1 fails on its side
  // alone.
  if (w > kMaxImageSide || h > kMaxImageSide ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4u > kMaxImageBytes)
    return Refuse(why, std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " +
                           std::to_string(kMaxImageSide) + " x " + std::to_string(kMaxImageSide) + " a texture may have");
  // The final 4 makes stb_image return four channels whatever the file holds, which the row size
  // in Upload relies on.
  stbi_uc* pixels = stbi_load_from_memory(data, length, &w, &h, &channels, 4);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    return Refuse(why, std::string("damaged image data") + (reason ? std::string(" (") + reason + ")" : ""));
  }
  HRESULT hr = Upload(device, pixels, w, h, mipLevels, out);
  if (hr != S_OK) return Refuse(why, "the texture could not be made");
  return S_OK;
}

}  // namespace

HRESULT CreateShaderResourceViewFromFile(Device& device, const std::string& path, uint32_t mipLevels, SrvPtr* out,
                                         std::string* why) {
  out->reset();
  std::string bytes, reason;
  if (!ContentFile::Read(path.c_str(), ContentFile::kImageCap, bytes, &reason)) return Refuse(why, reason);
  return Decode(device, reinterpret_cast<const stbi_uc*>(bytes.data()), bytes.size(), mipLevels, out, why);
}

HRESULT CreateShaderResourceViewFromMemory(Device& device, const void* data, size_t bytes, uint32_t mipLevels,
                                           SrvPtr* out, std::string* why) {
  out->reset();
  return Decode(device, static_cast<const stbi_uc*>(data), bytes, mipLevels, out, why);
}

}  // namespace d3d11
