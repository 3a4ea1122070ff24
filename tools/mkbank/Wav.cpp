/*
 * Reads and writes 16-bit PCM WAV files and changes their sample rate. Reading loads the whole
 * file, walks its chunks and accepts only data with at least one full frame. Writing emits a fixed
 * 44-byte header followed by the samples. Numbers are put together byte by byte, low byte first,
 * so the result does not depend on the machine's byte order.
 */
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace mkbank {

namespace {
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutU32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}
}  // namespace

// Fields are filled in as chunks are met, so after a failure *out may be partly changed.
bool ReadWav(const std::string& path, Wav* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open");
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
    return Fail(error, "not a RIFF/WAVE file");
  bool haveFmt = false, haveData = false;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = U32(b.data() + at + 4);
    const uint8_t* body = b.data() + at + 8;
    // Written as a subtraction so that a huge size cannot overflow a sum; the loop condition
    // guarantees that it does not go below zero.
    if (size > b.size() - at - 8) return Fail(error, "chunk past the end of the file");
    if (!std::memcmp(b.data() + at, "fmt ", 4)) {
      // The fields read below reach up to byte 15 of the chunk.
      if (size < 16) return Fail(error, "short fmt chunk");
      if (U16(body) != 1) return Fail(error, "not PCM");
      out->channels = U16(body + 2);
      out->rate = U32(body + 4);
      if (U16(body + 14) != 16) return Fail(error, "not 16-bit");
      if (out->channels != 1 && out->channels != 2) return Fail(error, "not mono or stereo");
      if (out->rate < 8000 || out->rate > 192000) return Fail(error, "unsupported rate");
      haveFmt = true;
    } else if (!std::memcmp(b.data() + at, "data", 4)) {
      // An odd last byte is dropped.
      out->samples.resize(size / 2);
      for (size_t i = 0; i < out->samples.size(); ++i)
        out->samples[i] = int16_t(U16(body + 2 * i));
      haveData = true;
    }
    // Chunks are padded to an even length, and the padding byte is not part of `size`.
    at += 8 + size + (size & 1);
  }
  if (!haveFmt || !haveData) return Fail(error, "missing fmt or data chunk");
  // Drops an incomplete last frame: 5 stereo samples become 4. The fmt check above guarantees a
  // channel count of 1 or 2 here.
  out->samples.resize(out->samples.size() / out->channels * out->channels);
  if (out->samples.empty()) return Fail(error, "no samples");
  return true;
}

bool WriteWav(const std::string& path, const Wav& wav) {
  std::vector<uint8_t> o;
  const uint32_t dataBytes = uint32_t(wav.samples.size() * 2);
  o.insert(o.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk and 8 for
  // the data header make 36.
  PutU32(o, 36 + dataBytes);
  o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutU32(o, 16);
  PutU16(o, 1);
  PutU16(o, wav.channels);
  PutU32(o, wav.rate);
  // Bytes per second, 96000 for mono at 48 kHz; the next field is the bytes per frame.
  PutU32(o, wav.rate * wav.channels * 2);
  PutU16(o, uint16_t(wav.channels * 2));
  PutU16(o, 16);
  o.insert(o.end(), {'d', 'a', 't', 'a'});
  PutU32(o, dataBytes);
  for (int16_t s : wav.samples) PutU16(o, uint16_t(s));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(o.data()), std::streamsize(o.size()));
  return bool(out);
}

// When the rates differ, the input needs at least one frame, because the clamps below use `frames
// - 1`.
Wav Resample(const Wav& in, uint32_t rate) {
  if (in.rate == rate) return in;
  Wav out;
  out.rate = rate;
  out.channels = in.channels;
  const uint32_t frames = in.Frames();
  // Computed in 64 bits, as frames times rate can exceed 32. 441 frames at 22050 Hz become 960 at
  // 48000, and even the shortest sound keeps one frame.
  const uint64_t outFrames = std::max<uint64_t>(1, uint64_t(frames) * rate / in.rate);
  out.samples.resize(size_t(outFrames) * in.channels);
  for (uint64_t f = 0; f < outFrames; ++f) {
    const double src = double(f) * in.rate / rate;
    const uint32_t i0 = std::min<uint32_t>(uint32_t(src), frames - 1);
    // At the end there is no next frame, so the last one is blended with itself.
    const uint32_t i1 = std::min<uint32_t>(i0 + 1, frames - 1);
    const double frac = src - i0;
    for (uint16_t c = 0; c < in.channels; ++c) {
      const double a = in.samples[i0 * in.channels + c], b = in.samples[i1 * in.channels + c];
      out.samples[f * in.channels + c] = int16_t(std::lround(a + (b - a) * frac));
    }
  }
  return out;
}

}  // namespace mkbank
