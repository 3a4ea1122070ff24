#pragma once
// 16-bit PCM WAV files: what mkbank reads its sounds from and what its
// synthesiser writes.
#include <cstdint>
#include <string>
#include <vector>

namespace mkbank {

struct Wav {
  uint32_t rate = 48000;
  uint16_t channels = 1;
  std::vector<int16_t> samples;  // interleaved
  uint32_t Frames() const { return channels ? uint32_t(samples.size() / channels) : 0; }
};

// Reads a RIFF/WAVE file of 16-bit PCM, one or two channels. False (and a
// reason in *error) for anything else or anything truncated.
bool ReadWav(const std::string& path, Wav* out, std::string* error);
bool WriteWav(const std::string& path, const Wav& wav);

// Linear resampling to `rate`.
Wav Resample(const Wav& in, uint32_t rate);

}  // namespace mkbank
