// vtool input-dump FILE: prints a gamepad recording ("level ID", one line
// per record, "records N") and names every problem on an "error:" line: a
// file the game would not open (not a regular file, too large), shorter
// than the header, a level id that is no level, a pad index outside 0-3, a
// delay that is not a finite number >= 0, a partial record at the end, no
// record at all (playback skips such a file).
// Exit 0 when the file replays exactly as written, 1 otherwise, 2 on usage.
#include <cmath>
#include <cstdio>
#include <string>

#include "Command.h"
#include "compat/files/ContentFile.h"
#include "platform/InputRecording.h"

namespace {

int InputDump(const vtool::Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: vtool input-dump FILE\n");
    return 2;
  }
  const std::string& path = args[0];
  std::string why;
  std::FILE* file = ContentFile::Open(path.c_str(), ContentFile::kRecordingCap, &why);
  if (!file) {
    std::printf("error: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  bool clean = true;
  unsigned char header[Input::kRecordingHeaderBytes];
  if (std::fread(header, 1, sizeof header, file) != sizeof header) {
    std::printf("error: shorter than the %zu-byte header\n", Input::kRecordingHeaderBytes);
    std::fclose(file);
    return 1;
  }
  const int32_t level = Input::DecodeLevel(header);
  std::printf("level %d\n", level);
  if (!Input::IsRecordableLevel(level)) {
    std::printf("error: level id %d is no level\n", level);
    clean = false;
  }
  unsigned char bytes[Input::kRecordBytes];
  long records = 0;
  for (;;) {
    const size_t got = std::fread(bytes, 1, sizeof bytes, file);
    if (got == 0) break;
    if (got < sizeof bytes) {
      std::printf("error: partial record of %zu bytes at the end\n", got);
      clean = false;
      break;
    }
    const Input::InputRecord r = Input::DecodeRecord(bytes);
    const XINPUT_GAMEPAD& g = r.state.Gamepad;
    std::printf("%ld delay %.6f pad %d packet %u buttons 0x%04x lt %d rt %d lx %d ly %d rx %d ry %d\n",
                records, static_cast<double>(r.delay), r.pad, r.state.dwPacketNumber, g.wButtons,
                g.bLeftTrigger, g.bRightTrigger, g.sThumbLX, g.sThumbLY, g.sThumbRX, g.sThumbRY);
    if (r.pad < 0 || r.pad > 3) {
      std::printf("error: record %ld: pad index %d outside 0-3\n", records, r.pad);
      clean = false;
    }
    if (!std::isfinite(r.delay) || r.delay < 0.0f) {
      std::printf("error: record %ld: delay %f is not a finite number >= 0\n", records,
                  static_cast<double>(r.delay));
      clean = false;
    }
    ++records;
  }
  std::fclose(file);
  if (records == 0) {
    std::printf("error: no records: playback skips it\n");
    clean = false;
  }
  std::printf("records %ld\n", records);
  return clean ? 0 : 1;
}

vtool::Register reg{"input-dump", "input-dump FILE             print a gamepad recording and its problems",
                    InputDump};

}  // namespace
