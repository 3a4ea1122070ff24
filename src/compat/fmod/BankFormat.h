#pragma once
// The "KVBK" sound bank file (version 1, little-endian):
//
//   0  magic "KVBK"            20 u32 string table offset
//   4  u32 version = 1         24 u32 string table size
//   8  u32 flags (bit0 strings bank: no buses, no events)
//  12  u32 bus count B (<=256) 28 u32 PCM block offset
//  16  u32 event count E       32 u32 PCM block size
//                              36 u32 reserved 0
//  40  B bus records of 12 bytes:
//        u32 path string, u32 parent path string (0xFFFFFFFF: none), f32 fader
//  40+12B  E event records of 40 bytes:
//        u32 path string, u32 bus path string, u32 flags (bit0 looping),
//        f32 volume, u32 sample rate, u16 channels (1|2), u16 format (1 = s16le),
//        u32 frame count, u32 loop start frame, u32 PCM offset (in the block),
//        u32 PCM bytes (= frames * channels * 2)
//  string table: NUL-terminated UTF-8, referred to by offset from its start.
//
// ParseBank checks every offset and count against the buffer and refuses
// anything out of range.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FMOD {
namespace BankFormat {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kBusRecordSize = 12;
constexpr uint32_t kEventRecordSize = 40;
constexpr uint32_t kMaxBuses = 256;
constexpr uint32_t kMaxEvents = 65536;
constexpr uint32_t kNoString = 0xFFFFFFFFu;
constexpr uint32_t kFlagStrings = 1u;
constexpr uint32_t kEventLooping = 1u;
constexpr uint16_t kFormatS16 = 1;
constexpr uint32_t kMinRate = 8000;
constexpr uint32_t kMaxRate = 192000;

struct BusInfo {
  std::string path;
  std::string parent;  // empty for the master bus
  float fader = 1.0f;
};

struct EventInfo {
  std::string path;
  std::string bus;
  bool looping = false;
  float volume = 1.0f;
  uint32_t sampleRate = 48000;
  uint16_t channels = 1;
  uint32_t frameCount = 0;
  uint32_t loopStart = 0;
  uint32_t pcmOffset = 0;  // inside the PCM block
  uint32_t pcmBytes = 0;
};

struct BankInfo {
  bool stringsBank = false;
  std::vector<BusInfo> buses;
  std::vector<EventInfo> events;
  std::vector<std::string> strings;  // every string of the table, in order
  uint64_t dataOffset = 0;           // the PCM block, in the file
  uint64_t dataSize = 0;
};

// Parses a whole bank file held in memory. Returns false (and says why in
// *error) when anything is out of range or malformed.
bool ParseBank(const uint8_t* bytes, size_t size, BankInfo* out, std::string* error);

// Builds a bank file image; the inverse of ParseBank. `pcm` holds every
// event's samples at the offsets the events name.
std::vector<uint8_t> WriteBank(const BankInfo& bank, const std::vector<uint8_t>& pcm);

}  // namespace BankFormat
}  // namespace FMOD
