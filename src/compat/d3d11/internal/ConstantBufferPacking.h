#pragma once
// Direct3D lays constant buffers out in 16-byte registers: a member never
// straddles a register boundary; arrays, matrices and structs start a new
// register; every array element and every matrix row or column (whichever
// the matrix is stored by) takes a register of its own; and the member after
// an array, matrix or struct may fill the rest of that one's last register.
// GL's block rules differ, so before translation every uniform block of a
// shader is rewritten into one array of registers (uvec4) and every read of
// a member becomes a read of exactly the bytes Direct3D puts it at. The one
// rule: the layout comes from the member types alone, never from the
// offsets the front end wrote, so a buffer filled as Direct3D expects reads
// back the same values here (internal to the layer).
#include <string>

#include "compat/d3d11/internal/SpirvModule.h"

namespace d3d11 {

// Rewrites the module in place. False, with the reason in *error, for a
// block holding a type Direct3D buffers cannot hold here (64-bit or 16-bit
// values, runtime arrays), larger than Direct3D allows (4096 registers), or
// read in a way the rewrite does not follow.
bool PackConstantBuffers(SpirvModule& module, std::string* error);

}  // namespace d3d11
