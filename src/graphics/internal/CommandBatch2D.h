#pragma once
// A list of scissored 2D draw commands over one vertex buffer of 36-byte
// vertices and one texture, drawn into the editor layer. Each command draws
// its vertex count from where the one before it stopped.
#include <cstdint>
#include <vector>

#include "graphics/Renderer.h"

class CommandBatch2D {
 public:
  struct Command {
    int32_t left, top, right, bottom;  // scissor rectangle in pixels
    int32_t vertexCount;
  };
  static constexpr uint32_t kVertexStride = 36;

  void SetRenderer(Kivo::Renderer* renderer) { m_renderer = renderer; }
  // Binds the texture to slot 0 and the vertex buffer, then draws every
  // command inside its scissor rectangle.
  void Draw();

  std::vector<Command> m_commands;
  Kivo::ResourceHandle m_vertexBuffer;
  Kivo::ResourceHandle m_texture;

 private:
  Kivo::Renderer* m_renderer = nullptr;
};
