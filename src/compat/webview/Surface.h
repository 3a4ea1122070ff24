#pragma once
// Where a view's pictures land. The core paints every new frame of a view
// into the view's surface (made by the SurfaceFactory given to the core);
// BitmapSurface keeps the pixels in memory with a dirty flag.
#include <vector>

namespace webview {

class WebView;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

class Surface {
 public:
  virtual ~Surface() = default;
  // Copies `src_rect` of a source picture (RGBA rows with straight alpha,
  // `src_row_span` bytes apart) to `dest_rect` of this surface.
  virtual void Paint(const unsigned char* src_buffer, int src_row_span, const Rect& src_rect,
                     const Rect& dest_rect) = 0;
  // Moves the pixels inside `clip_rect` by (dx, dy).
  virtual void Scroll(int dx, int dy, const Rect& clip_rect) = 0;
};

class BitmapSurface : public Surface {
 public:
  BitmapSurface(int width, int height);
  ~BitmapSurface() override = default;

  int width() const { return m_width; }
  int height() const { return m_height; }
  int row_span() const { return m_width * 4; }
  const unsigned char* buffer() const { return m_pixels.data(); }

  bool is_dirty() const { return m_dirty; }
  void set_is_dirty(bool dirty) { m_dirty = dirty; }

  // Copies the whole surface into `dest_buffer`, rows `dest_row_span` bytes
  // apart, `dest_depth` bytes a pixel (only 4 is supported; anything else
  // copies nothing). RGBA when `convert_to_rgba`, BGRA otherwise; bottom row
  // first when `flip_y`. Never writes past `dest_row_span` in a row.
  void CopyTo(unsigned char* dest_buffer, int dest_row_span, int dest_depth, bool convert_to_rgba,
              bool flip_y) const;

  // Both clip to the surface (and Paint to the source rectangle); Paint sets
  // the dirty flag when it changed anything.
  void Paint(const unsigned char* src_buffer, int src_row_span, const Rect& src_rect,
             const Rect& dest_rect) override;
  void Scroll(int dx, int dy, const Rect& clip_rect) override;

 private:
  int m_width;
  int m_height;
  bool m_dirty = false;
  std::vector<unsigned char> m_pixels;  // RGBA, straight alpha
};

class SurfaceFactory {
 public:
  virtual ~SurfaceFactory() = default;
  virtual Surface* CreateSurface(WebView* view, int width, int height) = 0;
  virtual void DestroySurface(Surface* surface) = 0;
};

// The factory the core uses until another one is given: plain BitmapSurfaces.
class BitmapSurfaceFactory : public SurfaceFactory {
 public:
  Surface* CreateSurface(WebView* view, int width, int height) override;
  void DestroySurface(Surface* surface) override;
};

}  // namespace webview
