#pragma once
// One menu page: its name and address, its offscreen view, and the view's
// surface as the menus' texture surface. The view is owned by the web core
// and closed by KivoAwesomium::DestroyPage; the surface is the view's.
#include <string>

#include "compat/webview/WebView.h"
#include "menus/internal/D3DTextureSurfaceFactory.h"

class PageRecord {
 public:
  PageRecord(std::string name, std::string url) : m_url(std::move(url)), m_name(std::move(name)) {}

  webview::WebView* GetView() const { return m_pView; }
  void SetView(webview::WebView* view) { m_pView = view; }
  // The view's surface (null before the page's first picture), kept in
  // m_pSurface.
  AwesomiumD3DSurface* GetSurface();
  // Loads the address and makes the page's empty areas transparent, so
  // that the game shows through them.
  void LoadURL();

  const std::string& GetName() const { return m_name; }
  const std::string& GetUrl() const { return m_url; }

  std::string m_url;
  webview::WebView* m_pView = nullptr;
  AwesomiumD3DSurface* m_pSurface = nullptr;

 private:
  std::string m_name;
};
