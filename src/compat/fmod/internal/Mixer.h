#pragma once
// The mixer's inner loops: one voice resampled into a stereo float buffer,
// and the master stage that scales and clamps the sum.
#include <cstdint>

namespace FMOD {

struct Voice {
  bool playing = false;
  bool paused = false;
  bool looping = false;
  float volume = 1.0f;  // kept as given; below 0 mixes as silence
  float pitch = 1.0f;
  uint32_t rate = 48000;
  uint16_t channels = 1;
  uint32_t frameCount = 0;
  uint32_t loopStart = 0;
  double position = 0;  // in source frames
};

// Adds `frames` output frames of the voice, scaled by its own volume and
// `gain`, into `out` (interleaved stereo), and advances it. A one-shot that
// reaches its end stops; a loop wraps to its loop start.
void MixVoice(Voice& voice, const float* samples, float gain, float* out, int frames);

// Scales the sum by the master volume and clamps it to [-1, 1].
void FinishMix(float* out, int frames, float masterVolume);

}  // namespace FMOD
