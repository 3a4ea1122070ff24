#pragma once
// The synthesiser that makes the game's sounds from a small text recipe
// (see sounds.synth): tones with pitch glides, noise bursts, envelopes and
// note sequences for the looping tunes. Output is deterministic.
#include <map>
#include <string>

#include "Wav.h"

namespace mkbank {

// Parses a recipe file into named sounds (mono, 48 kHz). False with a
// message naming the line on a malformed recipe.
bool Synthesize(const std::string& recipePath, std::map<std::string, Wav>* sounds,
                std::string* error);

}  // namespace mkbank
