#pragma once
// Page pictures as renderer textures: the web core makes every page's
// surface through D3DTextureSurfaceFactory, so each page surface is an
// AwesomiumD3DSurface that owns one RGBA texture of its own size. The rule:
// a surface's texture lives as long as the surface, unless the factory's
// owner takes it over when the surface goes (it is told first), so that
// nothing keeps drawing a released texture.
#include <functional>

#include "compat/webview/Surface.h"
#include "graphics/Renderer.h"

class AwesomiumD3DSurface : public webview::BitmapSurface {
 public:
  AwesomiumD3DSurface(int width, int height, Kivo::Renderer* renderer);
  ~AwesomiumD3DSurface() override = default;

  // When the picture changed since the last copy, writes it into the
  // texture (Map, CopyTo as RGBA rows, Unmap); the surface counts as clean
  // afterwards even when the texture could not be mapped. True when a
  // picture was written.
  bool CopyToTexture();
  // Whether any pixel of the picture is not fully clear.
  bool ShowsAnything() const;
  const Kivo::ResourceHandle& GetTexture() const { return m_texture; }
  Kivo::ResourceHandle& Texture() { return m_texture; }
  Kivo::Renderer* GetRenderer() const { return m_pRenderer; }

 private:
  Kivo::ResourceHandle m_texture;
  Kivo::Renderer* m_pRenderer;
};

class D3DTextureSurfaceFactory : public webview::SurfaceFactory {
 public:
  // Told of every texture whose surface goes, before the handle is given
  // back to the renderer; true takes the texture over (the listener
  // releases it later), false lets it be released now.
  using ReleaseListener = std::function<bool(const Kivo::ResourceHandle& texture)>;

  explicit D3DTextureSurfaceFactory(Kivo::Renderer* renderer) : m_pRenderer(renderer) {}

  // A surface of that size with a new texture (format R8G8B8A8_UNORM); null
  // when either cannot be made.
  webview::Surface* CreateSurface(webview::WebView* view, int width, int height) override;
  // Releases the surface's texture (unless the listener takes it), then
  // the surface.
  void DestroySurface(webview::Surface* surface) override;

  void SetReleaseListener(ReleaseListener listener) { m_listener = std::move(listener); }
  // From now on surfaces are destroyed without touching the renderer (it
  // is going away, and the textures with it).
  void ForgetRenderer() { m_pRenderer = nullptr; }

 private:
  Kivo::Renderer* m_pRenderer;
  ReleaseListener m_listener;
};
