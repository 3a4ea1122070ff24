#pragma once
// Screen text on the device: glyphs of an installed TrueType font baked
// into an atlas with stb_truetype, drawn as textured quads.
#include <memory>
#include <string>

#include "compat/d3d11/D3D11.h"

namespace d3d11 {

enum TextFlag : uint32_t {
  TEXT_CENTER = 0x1,
  TEXT_VCENTER = 0x4,
  TEXT_RESTORESTATE = 0x800,
};

class FontWrapper {
 public:
  ~FontWrapper();
  // Draws `text` of `size` pixels at (x, y) in the bound target; colour is
  // packed 0xAABBGGRR. With TEXT_RESTORESTATE the context's state is put
  // back afterwards.
  void DrawString(DeviceContext& context, const std::wstring& text, float size, float x, float y, uint32_t colour,
                  uint32_t flags);
  const std::string& FontFile() const { return m_file; }

 private:
  friend class FontFactory;
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::string m_file;
};
using FontWrapperPtr = std::shared_ptr<FontWrapper>;

class FontFactory {
 public:
  // "Arial" is served by Liberation Sans (same metrics) or DejaVu Sans.
  HRESULT CreateFontWrapper(Device& device, const std::wstring& family, FontWrapperPtr* out);
};
using FontFactoryPtr = std::shared_ptr<FontFactory>;

HRESULT CreateFontFactory(uint32_t version, FontFactoryPtr* out);

}  // namespace d3d11
