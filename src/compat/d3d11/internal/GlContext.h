#pragma once
// The GL context a device draws with (internal to the layer).
#include <string>

struct SDL_Window;

namespace d3d11 {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual void* Native() const = 0;
  virtual void Swap() = 0;
  // Size in pixels of what Swap() shows (0 x 0 without a window).
  virtual void DrawableSize(int* width, int* height) const = 0;
};

// Both return null and describe the failure in *error.
GlContext* CreateWindowContext(SDL_Window* window, std::string* error);
GlContext* CreateSurfacelessContext(std::string* error);

}  // namespace d3d11
