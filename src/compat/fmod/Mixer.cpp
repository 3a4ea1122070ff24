/*
 * Resamples one voice into a shared stereo buffer by linear interpolation, then scales and clamps
 * the finished buffer; MixVoice adds to what is there, so the caller zeroes the buffer first and
 * runs FinishMix last.
 */
#include "compat/fmod/internal/Mixer.h"

#include <algorithm>
#include <cmath>

#include "compat/fmod/Studio.h"

namespace FMOD {

void MixVoice(Voice& v, const float* s, float gain, float* out, int frames) {
  if (!v.playing || v.paused || v.frameCount == 0) return;
  const float g = std::max(0.0f, v.volume) * gain;
  const double step = double(v.pitch) * v.rate / kMixRate;
  const uint32_t n = v.frameCount;
  const double end = double(n);
  const double loopLength = double(n - v.loopStart);
  double pos = v.position;
  for (int f = 0; f < frames; ++f) {
    const uint32_t i0 = uint32_t(pos);
    const float frac = float(pos - double(i0));
    uint32_t i1 = i0 + 1;
    // The last frame has no successor: a loop blends toward loopStart, a one-shot holds its value.
    if (i1 >= n) i1 = v.looping ? v.loopStart : i0;
    if (v.channels == 1) {
      const float a = s[i0];
      const float x = (a + (s[i1] - a) * frac) * g;
      out[2 * f] += x;
      out[2 * f + 1] += x;
    } else {
      const float l = s[2 * i0], r = s[2 * i0 + 1];
      out[2 * f] += (l + (s[2 * i1] - l) * frac) * g;
      out[2 * f + 1] += (r + (s[2 * i1 + 1] - r) * frac) * g;
    }
    pos += step;
    if (pos >= end) {
      if (!v.looping) {
        v.playing = false;
        pos = end;
        break;
      }
      // fmod covers steps longer than the loop: with n = 100 and loopStart = 20, an overshoot of
      // 170 lands on 20 + 170 mod 80 = 30.
      pos = v.loopStart + std::fmod(pos - end, loopLength);
    }
  }
  v.position = pos;
}

void FinishMix(float* out, int frames, float masterVolume) {
  const int count = frames * kMixChannels;
  for (int i = 0; i < count; ++i) {
    const float x = out[i] * masterVolume;
    // NaN fails both comparisons and becomes 0.
    out[i] = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : (x > 0 ? 1.0f : x < 0 ? -1.0f : 0.0f);
  }
}

}  // namespace FMOD
