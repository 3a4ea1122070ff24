/*
 * Pairs each web view's bitmap with a renderer texture. The factory makes both together or returns
 * null, CopyToTexture carries newly painted pixels across, and DestroySurface ends the pair.
 */
#include "menus/internal/D3DTextureSurfaceFactory.h"

#include <new>

AwesomiumD3DSurface::AwesomiumD3DSurface(int width, int height, Kivo::Renderer* renderer)
    : webview::BitmapSurface(width, height), m_pRenderer(renderer) {}

bool AwesomiumD3DSurface::CopyToTexture() {
  if (!is_dirty()) return false;
  bool written = false;
  uint32_t rowPitch = 0;
  if (m_pRenderer && m_texture.IsValid()) {
    if (void* pixels = m_pRenderer->MapTexture(m_texture, &rowPitch)) {
      CopyTo(static_cast<unsigned char*>(pixels), static_cast<int>(rowPitch), 4, true, false);
      m_pRenderer->Unmap(m_texture);
      written = true;
    }
  }
  // Cleared even when the texture could not be mapped, so that picture is not tried again until
  // the surface is next marked dirty.
  set_is_dirty(false);
  return written;
}

bool AwesomiumD3DSurface::ShowsAnything() const {
  const unsigned char* pixels = buffer();
  const size_t count = static_cast<size_t>(width()) * static_cast<size_t>(height());
  // Looks at the fourth byte of each pixel, its alpha. The scan ends at the first pixel that
  // shows, so only a fully clear picture costs a full pass.
  for (size_t i = 0; i < count; ++i)
    if (pixels[i * 4 + 3] != 0) return true;
  return false;
}

webview::Surface* D3DTextureSurfaceFactory::CreateSurface(webview::WebView*, int width, int height) {
  if (!m_pRenderer || width <= 0 || height <= 0) return nullptr;
  AwesomiumD3DSurface* surface = nullptr;
  try {
    surface = new AwesomiumD3DSurface(width, height, m_pRenderer);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  m_pRenderer->CreateTexture(surface->Texture(), nullptr, int2(width, height), Kivo::R8G8B8A8_UNORM);
  if (!surface->GetTexture().IsValid()) {
    delete surface;
    return nullptr;
  }
  return surface;
}

void D3DTextureSurfaceFactory::DestroySurface(webview::Surface* surface) {
  auto* ours = dynamic_cast<AwesomiumD3DSurface*>(surface);
  if (ours && ours->GetTexture().IsValid() && m_pRenderer) {
    // A listener that returns true takes over the texture and must release it later; the surface
    // itself is deleted either way.
    const bool taken = m_listener && m_listener(ours->GetTexture());
    if (!taken) m_pRenderer->ReleaseResource(ours->Texture());
  }
  delete surface;
}
