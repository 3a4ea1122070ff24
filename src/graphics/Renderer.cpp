/*
 * Stores the few settings the base renderer keeps for its back end and builds the matrix that
 * takes normalised coordinates to pixels.
 */
#include "graphics/Renderer.h"

namespace Kivo {

const ResourceHandle& ResourceHandle::Invalid() {
  static const ResourceHandle invalid;
  return invalid;
}

Renderer::Renderer() = default;
Renderer::~Renderer() = default;

void Renderer::SetWindow(const HWND* window) { m_hWnd = window ? *window : nullptr; }
void Renderer::SetClearColor(const float4& colour) { m_clearColor = colour; }
void Renderer::SetBoolOption(bool value) { m_bBoolOption = value; }
void Renderer::SetIntOption(int32_t value) { m_nIntOption = value; }
const ResourceHandle& Renderer::GetBackBuffer() { return m_backBuffer; }
bool Renderer::GetBoolOption() { return m_bBoolOption; }

// The minus before b turns y downwards: for 1280 x 720 at (0, 0), a is 640 and b is 360, so (-1,
// 1) lands on (0, 0) and (1, -1) on (1280, 720).
matrix4 ViewportMatrix(const Viewport& v) {
  float a = static_cast<float>(static_cast<uint32_t>(v.size.x)) / 2.0f;
  float b = static_cast<float>(static_cast<uint32_t>(v.size.y)) / 2.0f;
  float x = static_cast<float>(v.x), y = static_cast<float>(v.y);
  return matrix4(a, 0, 0, x + a,
                 0, -b, 0, y + b,
                 0, 0, 1, 0,
                 0, 0, 0, 1);
}

}  // namespace Kivo
