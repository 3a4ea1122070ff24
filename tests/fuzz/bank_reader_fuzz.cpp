// Links: vt_fmod
//
// The sound bank reader on arbitrary bytes. A bank it accepts must also be
// one the writer can reproduce: written back and read again, it gives the
// same buses and events (the table may shrink, as the writer keeps each
// string once), so the bank tool and the game never disagree on a bank.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "compat/fmod/BankFormat.h"

namespace {

using namespace FMOD::BankFormat;

bool SameBus(const BusInfo& a, const BusInfo& b) {
  return a.path == b.path && a.parent == b.parent && a.fader == b.fader;
}

bool SameEvent(const EventInfo& a, const EventInfo& b) {
  return a.path == b.path && a.bus == b.bus && a.looping == b.looping && a.volume == b.volume &&
         a.sampleRate == b.sampleRate && a.channels == b.channels &&
         a.frameCount == b.frameCount && a.loopStart == b.loopStart &&
         a.pcmOffset == b.pcmOffset && a.pcmBytes == b.pcmBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BankInfo bank;
  std::string why;
  if (!ParseBank(data, size, &bank, &why)) {
    if (why.empty()) std::abort();  // every refusal says why
    return 0;
  }
  // Sample data is read where the bank says it is.
  for (const EventInfo& event : bank.events) {
    volatile uint8_t last = data[bank.dataOffset + event.pcmOffset + event.pcmBytes - 1];
    (void)last;
  }
  const std::vector<uint8_t> pcm(data + bank.dataOffset, data + bank.dataOffset + bank.dataSize);
  const std::vector<uint8_t> written = WriteBank(bank, pcm);
  BankInfo again;
  if (!ParseBank(written.data(), written.size(), &again, &why)) std::abort();
  if (again.stringsBank != bank.stringsBank || again.buses.size() != bank.buses.size() ||
      again.events.size() != bank.events.size() || again.dataSize != bank.dataSize)
    std::abort();
  for (size_t i = 0; i < bank.buses.size(); ++i)
    if (!SameBus(bank.buses[i], again.buses[i])) std::abort();
  for (size_t i = 0; i < bank.events.size(); ++i)
    if (!SameEvent(bank.events[i], again.events[i])) std::abort();
  return 0;
}
