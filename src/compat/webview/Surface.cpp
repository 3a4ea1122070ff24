#include "compat/webview/Surface.h"

#include <algorithm>
#include <cstring>

namespace webview {

namespace {

// Clips a copy of `src` (inside a picture of srcW x srcH) to `dest` (inside
// a surface of dstW x dstH); both rectangles shrink together, from the same
// sides. False when nothing is left to copy.
bool ClipCopy(Rect& src, Rect& dest, int srcW, int srcH, int dstW, int dstH) {
  int w = std::min(src.width, dest.width);
  int h = std::min(src.height, dest.height);
  // Left/top overhangs of either rectangle.
  int dx = std::max({0, -src.x, -dest.x});
  int dy = std::max({0, -src.y, -dest.y});
  src.x += dx;
  dest.x += dx;
  src.y += dy;
  dest.y += dy;
  w -= dx;
  h -= dy;
  w = std::min({w, srcW - src.x, dstW - dest.x});
  h = std::min({h, srcH - src.y, dstH - dest.y});
  if (w <= 0 || h <= 0) return false;
  src.width = dest.width = w;
  src.height = dest.height = h;
  return true;
}

}  // namespace

BitmapSurface::BitmapSurface(int width, int height)
    : m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height) * 4, 0) {}

void BitmapSurface::CopyTo(unsigned char* dest_buffer, int dest_row_span, int dest_depth,
                           bool convert_to_rgba, bool flip_y) const {
  if (!dest_buffer || dest_depth != 4 || dest_row_span <= 0) return;
  const int columns = std::min(m_width, dest_row_span / 4);
  const size_t bytes = static_cast<size_t>(columns) * 4;
  for (int y = 0; y < m_height; ++y) {
    const unsigned char* src = m_pixels.data() + static_cast<size_t>(y) * row_span();
    unsigned char* dst =
        dest_buffer + static_cast<size_t>(flip_y ? m_height - 1 - y : y) * dest_row_span;
    if (convert_to_rgba) {
      std::memcpy(dst, src, bytes);
    } else {
      for (int x = 0; x < columns; ++x) {
        dst[4 * x + 0] = src[4 * x + 2];
        dst[4 * x + 1] = src[4 * x + 1];
        dst[4 * x + 2] = src[4 * x + 0];
        dst[4 * x + 3] = src[4 * x + 3];
      }
    }
  }
}

void BitmapSurface::Paint(const unsigned char* src_buffer, int src_row_span, const Rect& src_rect,
                          const Rect& dest_rect) {
  if (!src_buffer || src_row_span <= 0) return;
  Rect src = src_rect, dest = dest_rect;
  // The source picture is only known to extend as far as src_rect says, and
  // no further than its row span allows.
  const int srcW = std::min(src_rect.x + src_rect.width, src_row_span / 4);
  const int srcH = src_rect.y + src_rect.height;
  if (!ClipCopy(src, dest, srcW, srcH, m_width, m_height)) return;
  for (int y = 0; y < src.height; ++y) {
    const unsigned char* from =
        src_buffer + static_cast<size_t>(src.y + y) * src_row_span + static_cast<size_t>(src.x) * 4;
    unsigned char* to = m_pixels.data() + static_cast<size_t>(dest.y + y) * row_span() +
                        static_cast<size_t>(dest.x) * 4;
    std::memcpy(to, from, static_cast<size_t>(src.width) * 4);
  }
  m_dirty = true;
}

void BitmapSurface::Scroll(int dx, int dy, const Rect& clip_rect) {
  const int x0 = std::max(0, clip_rect.x), y0 = std::max(0, clip_rect.y);
  const int x1 = std::min(m_width, clip_rect.x + clip_rect.width);
  const int y1 = std::min(m_height, clip_rect.y + clip_rect.height);
  if (x0 >= x1 || y0 >= y1 || (dx == 0 && dy == 0)) return;
  // Each pixel of the clip takes the one (dx, dy) before it, when that one
  // lies inside the clip too; the rest keep what they had.
  const std::vector<unsigned char> before(m_pixels);
  for (int y = y0; y < y1; ++y) {
    const int sy = y - dy;
    if (sy < y0 || sy >= y1) continue;
    const int from = std::max(x0, x0 + dx), to = std::min(x1, x1 + dx);
    if (from >= to) continue;
    std::memcpy(m_pixels.data() + static_cast<size_t>(y) * row_span() + static_cast<size_t>(from) * 4,
                before.data() + static_cast<size_t>(sy) * row_span() +
                    static_cast<size_t>(from - dx) * 4,
                static_cast<size_t>(to - from) * 4);
  }
  m_dirty = true;
}

Surface* BitmapSurfaceFactory::CreateSurface(WebView*, int width, int height) {
  return new BitmapSurface(width, height);
}

void BitmapSurfaceFactory::DestroySurface(Surface* surface) { delete surface; }

}  // namespace webview
