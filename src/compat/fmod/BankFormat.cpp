/*
 * Turns a sound bank file image into a BankInfo and back. ParseBank works front to back: it checks
 * the header, then that the record, string and sample blocks fit the buffer, and only then follows
 * the offsets inside the records, so each read leans on a check made before it. WriteBank collects
 * the strings first, because the records need their offsets. Samples stay raw bytes here; events
 * refer to them by an offset into the sample block.
 */
#include "compat/fmod/BankFormat.h"

#include <cmath>
#include <cstring>
#include <map>

namespace FMOD {
namespace BankFormat {

namespace {

uint32_t U32(const uint8_t* p) {
  // Widening each byte before the shift matters: p[3] << 24 on a plain int would overflow for
  // bytes of 0x80 and up. Bytes 01 02 00 00 give 0x0201, or 513, whatever the byte order of the
  // host.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
float F32(const uint8_t* p) {
  uint32_t bits = U32(p);
  float f;
  // Copying the bits avoids the undefined behaviour of reading a uint32_t through a float pointer.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutF32(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(out, bits);
}

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// A string of the table by offset; false when the offset is outside it.
// The table is known to end with NUL, so every string ends inside it.
bool TableString(const uint8_t* table, uint64_t tableSize, uint32_t offset, std::string* out) {
  // kNoString is refused for any table, as a size read from a u32 cannot exceed it.
  if (offset >= tableSize) return false;
  *out = reinterpret_cast<const char*>(table + offset);
  return true;
}

bool StartsWith(const std::string& s, const char* prefix) {
  // compare clamps the length to what s holds, so a path shorter than the prefix is simply
  // unequal.
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

// Clears *out first and fills it along the way, so after a false return it may still hold the
// records read before the bad one.
bool ParseBank(const uint8_t* bytes, size_t size, BankInfo* out, std::string* error) {
  *out = BankInfo();
  if (size < kHeaderSize) return Fail(error, "file shorter than the header");
  if (std::memcmp(bytes, "KVBK", 4) != 0) return Fail(error, "wrong magic");
  if (U32(bytes + 4) != kVersion) return Fail(error, "unknown version");
  const uint32_t flags = U32(bytes + 8);
  const uint32_t busCount = U32(bytes + 12);
  const uint32_t eventCount = U32(bytes + 16);
  // Offsets and sizes are widened to 64 bits so that the sums and comparisons below cannot wrap.
  const uint64_t tableOffset = U32(bytes + 20);
  const uint64_t tableSize = U32(bytes + 24);
  const uint64_t dataOffset = U32(bytes + 28);
  const uint64_t dataSize = U32(bytes + 32);
  if (busCount > kMaxBuses) return Fail(error, "too many buses");
  if (eventCount > kMaxEvents) return Fail(error, "too many events");
  out->stringsBank = (flags & kFlagStrings) != 0;
  if (out->stringsBank && (busCount != 0 || eventCount != 0))
    return Fail(error, "strings bank with buses or events");

  // The caps above bound this at 40 + 256 * 12 + 65536 * 40 = 2624552 bytes.
  const uint64_t recordsEnd =
      kHeaderSize + uint64_t(busCount) * kBusRecordSize + uint64_t(eventCount) * kEventRecordSize;
  if (recordsEnd > size) return Fail(error, "records past the end of the file");
  // The first test keeps size - tableOffset from going below zero. An offset equal to size passes
  // only with a table size of 0.
  if (tableOffset > size || tableSize > size - tableOffset)
    return Fail(error, "string table past the end of the file");
  if (dataOffset > size || dataSize > size - dataOffset)
    return Fail(error, "sample data past the end of the file");
  const uint8_t* table = bytes + tableOffset;
  // This last NUL is what stops the char pointer reads here and in TableString from running past
  // the table.
  if (tableSize > 0 && table[tableSize - 1] != 0) return Fail(error, "string table not terminated");
  out->dataOffset = dataOffset;
  out->dataSize = dataSize;

  // Each step skips a string and its NUL: "ab", NUL, "c", NUL has starts 0 and 3 and ends at 5.
  for (uint64_t at = 0; at < tableSize;) {
    std::string s = reinterpret_cast<const char*>(table + at);
    at += s.size() + 1;
    out->strings.push_back(std::move(s));
  }

  const uint8_t* rec = bytes + kHeaderSize;
  for (uint32_t i = 0; i < busCount; ++i, rec += kBusRecordSize) {
    BusInfo bus;
    if (!TableString(table, tableSize, U32(rec), &bus.path) || !StartsWith(bus.path, "bus:/"))
      return Fail(error, "bad bus path");
    const uint32_t parent = U32(rec + 4);
    // The parent is kept as a path and not matched against the other buses, so it may name a bus
    // of another bank.
    if (parent != kNoString && !TableString(table, tableSize, parent, &bus.parent))
      return Fail(error, "bad bus parent");
    bus.fader = F32(rec + 8);
    if (!std::isfinite(bus.fader) || bus.fader < 0) return Fail(error, "bad bus fader");
    out->buses.push_back(std::move(bus));
  }

  for (uint32_t i = 0; i < eventCount; ++i, rec += kEventRecordSize) {
    EventInfo ev;
    if (!TableString(table, tableSize, U32(rec), &ev.path) || !StartsWith(ev.path, "event:/"))
      return Fail(error, "bad event path");
    if (!TableString(table, tableSize, U32(rec + 4), &ev.bus)) return Fail(error, "bad event bus");
    ev.looping = (U32(rec + 8) & kEventLooping) != 0;
    ev.volume = F32(rec + 12);
    if (!std::isfinite(ev.volume)) return Fail(error, "bad event volume");
    ev.sampleRate = U32(rec + 16);
    if (ev.sampleRate < kMinRate || ev.sampleRate > kMaxRate) return Fail(error, "bad sample rate");
    ev.channels = U16(rec + 20);
    if (ev.channels != 1 && ev.channels != 2) return Fail(error, "bad channel count");
    if (U16(rec + 22) != kFormatS16) return Fail(error, "unknown sample format");
    ev.frameCount = U32(rec + 24);
    ev.loopStart = U32(rec + 28);
    ev.pcmOffset = U32(rec + 32);
    ev.pcmBytes = U32(rec + 36);
    if (ev.frameCount == 0) return Fail(error, "event without samples");
    // Keeps the loop at least one frame long; MixVoice divides by that length in fmod.
    if (ev.loopStart >= ev.frameCount) return Fail(error, "loop start past the end");
    // Done in 64 bits: 0x80000000 mono frames need 2^32 bytes, which would wrap to 0 in 32 bits
    // and match a pcmBytes of 0. An ordinary case is 1000 stereo frames, 4000 bytes.
    if (uint64_t(ev.frameCount) * ev.channels * 2 != ev.pcmBytes)
      return Fail(error, "sample byte count does not match the frames");
    if (uint64_t(ev.pcmOffset) + ev.pcmBytes > dataSize)
      return Fail(error, "samples past the end of the data block");
    out->events.push_back(std::move(ev));
  }
  return true;
}

std::vector<uint8_t> WriteBank(const BankInfo& bank, const std::vector<uint8_t>& pcm) {
  // String table: every string once, in first-use order.
  std::vector<uint8_t> table;
  std::map<std::string, uint32_t> offsets;
  // Returns the string's offset, appending it with its NUL on first sight. Once the loops below
  // have seen every string, later calls only look up, so the table size written in the header
  // stays right while the records are built.
  auto intern = [&](const std::string& s) {
    auto it = offsets.find(s);
    if (it != offsets.end()) return it->second;
    uint32_t at = uint32_t(table.size());
    table.insert(table.end(), s.begin(), s.end());
    table.push_back(0);
    offsets.emplace(s, at);
    return at;
  };
  for (const auto& s : bank.strings) intern(s);
  for (const auto& b : bank.buses) {
    intern(b.path);
    if (!b.parent.empty()) intern(b.parent);
  }
  for (const auto& e : bank.events) {
    intern(e.path);
    intern(e.bus);
  }

  const uint32_t recordsEnd = kHeaderSize + uint32_t(bank.buses.size()) * kBusRecordSize +
                              uint32_t(bank.events.size()) * kEventRecordSize;
  // One bus and one event put the table at 40 + 12 + 40 = 92. The dataOffset and dataSize in the
  // bank are not read; both are worked out anew from the table and pcm.
  const uint32_t tableOffset = recordsEnd;
  const uint32_t dataOffset = tableOffset + uint32_t(table.size());

  std::vector<uint8_t> out;
  out.insert(out.end(), {'K', 'V', 'B', 'K'});
  PutU32(out, kVersion);
  PutU32(out, bank.stringsBank ? kFlagStrings : 0);
  PutU32(out, uint32_t(bank.buses.size()));
  PutU32(out, uint32_t(bank.events.size()));
  PutU32(out, tableOffset);
  PutU32(out, uint32_t(table.size()));
  PutU32(out, dataOffset);
  PutU32(out, uint32_t(pcm.size()));
  PutU32(out, 0);
  for (const auto& b : bank.buses) {
    PutU32(out, intern(b.path));
    PutU32(out, b.parent.empty() ? kNoString : intern(b.parent));
    PutF32(out, b.fader);
  }
  for (const auto& e : bank.events) {
    PutU32(out, intern(e.path));
    PutU32(out, intern(e.bus));
    PutU32(out, e.looping ? kEventLooping : 0);
    PutF32(out, e.volume);
    PutU32(out, e.sampleRate);
    PutU16(out, e.channels);
    PutU16(out, kFormatS16);
    PutU32(out, e.frameCount);
    PutU32(out, e.loopStart);
    PutU32(out, e.pcmOffset);
    PutU32(out, e.pcmBytes);
  }
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

}  // namespace BankFormat
}  // namespace FMOD
