/*
 * Draws the stored commands in order from one texture and one vertex buffer, each clipped to its
 * own rectangle.
 */
#include "graphics/internal/CommandBatch2D.h"

void CommandBatch2D::Draw() {
  if (!m_renderer) return;
  m_renderer->SetTexture(0, m_texture);
  m_renderer->SetVertexBuffer(m_vertexBuffer, kVertexStride);
  uint32_t start = 0;
  for (const Command& c : m_commands) {
    const Kivo::ScissorRect rect{c.left, c.top, c.right, c.bottom};
    const uint32_t count = c.vertexCount > 0 ? static_cast<uint32_t>(c.vertexCount) : 0u;
    m_renderer->SetScissorRects(1, &rect);
    m_renderer->Draw(count, start);
    // Commands use consecutive vertex ranges: counts 6, 0 and 12 start at 0, 6 and 6.
    start += count;
  }
}
