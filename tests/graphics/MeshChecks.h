#pragma once
// What every mesh the game draws must satisfy, for the generator, the
// shipped models and whatever the model reader returns.
#include <string>
#include <vector>

#include "graphics/Model.h"

namespace gputest {

// Every index below the vertex count; no NaN or infinity in any field; for
// every non-degenerate triangle (b - a) x (c - a) on the side of its vertex
// normals. Returns one line per fault (at most a few), empty when sound.
std::vector<std::string> CheckMesh(const SubMesh& mesh, bool checkWinding = true);

// A model as the reader may return it: every sub-mesh's indices below its
// vertex count, and as many buffer pairs as sub-meshes (or none, CPU only).
std::vector<std::string> CheckModel(const Model& model);

}  // namespace gputest
