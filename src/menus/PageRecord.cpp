/*
 * Fetches a page's surface from its view and starts its load.
 */
#include "menus/internal/PageRecord.h"

AwesomiumD3DSurface* PageRecord::GetSurface() {
  // Looked up anew each call; null without a view or for another surface type.
  m_pSurface = m_pView ? dynamic_cast<AwesomiumD3DSurface*>(m_pView->surface()) : nullptr;
  return m_pSurface;
}

void PageRecord::LoadURL() {
  if (!m_pView) return;
  m_pView->LoadURL(webview::WebURL(
      webview::WebString::CreateFromUTF8(m_url.data(), static_cast<unsigned int>(m_url.size()))));
  m_pView->SetTransparent(true);
}
