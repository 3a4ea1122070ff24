/*
 * Builds sound banks in memory for the tests: each builder fills a BankInfo and hands it to
 * WriteBank, which returns the finished bytes. Sample data for a bank's events goes into one
 * shared 16-bit block that the event records point into. BadBanks starts from one good event bank
 * and spoils a copy of it in a different way for each case.
 */
#include "AudioFixtures.h"

#include <fstream>

namespace AudioFixtures {

using FMOD::BankFormat::BankInfo;

std::vector<uint8_t> EventBank(const std::vector<Tone>& events) {
  BankInfo info;
  std::vector<uint8_t> pcm;
  for (const Tone& t : events) {
    FMOD::BankFormat::EventInfo ev;
    ev.path = t.path;
    ev.bus = t.bus;
    ev.looping = t.looping;
    ev.channels = t.channels;
    ev.frameCount = t.frames;
    // Taken before this event's samples are appended, so it marks their first byte: after one
    // default tone of 4800 mono frames the next event starts at 9600.
    ev.pcmOffset = uint32_t(pcm.size());
    ev.pcmBytes = t.frames * t.channels * 2;
    for (uint32_t i = 0; i < t.frames * t.channels; ++i) {
      // Low byte first, so the default level 8192 (0x2000) is stored as 00 20. Going through
      // uint16_t keeps the bit pattern of negative levels.
      pcm.push_back(uint8_t(uint16_t(t.level)));
      pcm.push_back(uint8_t(uint16_t(t.level) >> 8));
    }
    info.events.push_back(ev);
  }
  return FMOD::BankFormat::WriteBank(info, pcm);
}

std::vector<uint8_t> MasterBank() {
  BankInfo info;
  info.buses = {{"bus:/", "", 1.0f},
                {"bus:/Music", "bus:/", 1.0f},
                {"bus:/SFX", "bus:/", 1.0f},
                {"bus:/MenuSFX", "bus:/", 1.0f}};
  return FMOD::BankFormat::WriteBank(info, {});
}

std::vector<uint8_t> StringsBank(const std::vector<std::string>& paths) {
  BankInfo info;
  info.stringsBank = true;
  info.strings = paths;
  return FMOD::BankFormat::WriteBank(info, {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<BadBank> BadBanks() {
  // One event of 100 frames; header fields at 12 (buses), 16 (events),
  // 20/24 (string table), 28/32 (data); the event record starts at 40.
  const std::vector<uint8_t> good = EventBank({{"event:/A", "bus:/SFX", false, 100}});
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    PutU32(b, at, value);
    return b;
  };
  const uint32_t tableOffset = 40 + 40;
  std::vector<uint8_t> unterminated = good;
  // good[24] is only the low byte of the table size, which is enough while the two short strings
  // keep the table under 256 bytes.
  unterminated[tableOffset + good[24] - 1] = 'x';  // the table's last NUL
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  // The good event has 100 mono frames, 200 bytes. So 101 frames would need 202 bytes, a loop
  // start of 100 is one past the last frame, and a sample offset of 2 runs two bytes over the
  // block.
  return {
      {"empty", {}},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"records cut short", std::vector<uint8_t>(good.begin(), good.begin() + 60)},
      {"sample data cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"wrong magic", magic},
      {"wrong version", with(4, 2)},
      {"event count past the end", with(16, 2)},
      {"event count over the limit", with(16, 0x7FFFFFFF)},
      {"bus count over the limit", with(12, 257)},
      {"string table offset past the end", with(20, 0xFFFFFF00)},
      {"string table size past the end", with(24, 0xFFFFFFF0)},
      {"data offset past the end", with(28, 0xFFFFFFF0)},
      {"data size past the end", with(32, 0x10000)},
      {"string table not terminated", unterminated},
      {"event path outside the table", with(40, 0x1000)},
      {"sample rate out of range", with(40 + 16, 7999)},
      {"frames not matching bytes", with(40 + 24, 101)},
      {"loop start past the end", with(40 + 28, 100)},
      {"samples past the data block", with(40 + 32, 2)},
      {"strings bank with events", with(8, 1)},
  };
}

}  // namespace AudioFixtures
