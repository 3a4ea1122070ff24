#pragma once
// Direct3D pairs the varyings of two stages by register: a pixel shader may
// read fewer components of a semantic than the vertex shader writes (a
// float3 of a float4). GL pairs whole variables of one type, so the layer
// declares every plain varying (a 32-bit scalar or vector, or an array of
// them per geometry-shader vertex) with four components on both sides:
// outputs are written with zeros after the value, inputs read back the
// components they declared (internal to the layer).
#include <string>

#include "compat/d3d11/internal/SpirvModule.h"

namespace d3d11 {

// Widens the stage's inputs and/or outputs in place. False, with the reason
// in *error and the module untouched, when a varying is used in a way the
// rewrite does not follow; the shader then keeps its declared types.
bool WidenVaryings(SpirvModule& module, bool inputs, bool outputs, std::string* error);

}  // namespace d3d11
