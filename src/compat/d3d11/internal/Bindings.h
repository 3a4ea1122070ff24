#pragma once
// How Direct3D registers land on GL binding points (internal to the layer).
#include <cstdint>

#include "compat/d3d11/D3D11.h"

namespace d3d11 {

// Uniform-buffer binding of register b# in a stage: base + #.
constexpr uint32_t kUniformBase[4] = {0, 14, 28, 42};  // VS, PS, GS, CS
constexpr uint32_t kUniformBindings = 56;
// Texture units of combined image-samplers: pixel shaders from 0, the other
// stages from 32 (they read the null texture; nothing binds theirs).
constexpr uint32_t kPixelUnitBase = 0;
constexpr uint32_t kOtherUnitBase = 32;
constexpr uint32_t kMaxUnits = 48;

inline uint32_t StageIndex(ShaderStage stage) { return static_cast<uint32_t>(stage); }

}  // namespace d3d11
