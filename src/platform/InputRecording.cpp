// Gamepad recording and playback, and the per-frame pad step.
//
// The ".input" file (little-endian, no padding, no count, no trailer):
//
//   offset  size  field
//   0       4     int32   level id current when the recording started
//                         (0 main menu, 1-6 the arenas, 8 no level)
//   then one 24-byte record per pad change, to the end of the file:
//   +0      4     float32 seconds since the previous record (the first:
//                         since the recording started; the second and
//                         later records of one frame: 0)
//   +4      4     int32   pad index 0-3
//   +8      4     uint32  packet number of the pad state
//   +12     2     uint16  buttons (XINPUT_GAMEPAD_* bits)
//   +14     1     uint8   left trigger
//   +15     1     uint8   right trigger
//   +16     2     int16   left stick x
//   +18     2     int16   left stick y
//   +20     2     int16   right stick x
//   +22     2     int16   right stick y
//
// Files are named content/Input/inputfile_Y_M_D_h_m_s.input from the local
// time the recording started, each number in decimal without leading zeros;
// when that name is taken, "_1", "_2", ... goes before ".input".
//
// Contents:
//   - the format: encoding and decoding field by field
//   - writing: the temporary, the checked writes, the rename that replaces
//     nothing
//   - reading: candidates, opening without blocking, the header and records
//   - the state machine: UpdateRecording, ToggleRecording, TogglePlayback
#include "platform/InputRecording.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "Base/math/Random.h"
#include "Core/engine/FrameRateController.h"
#include "compat/files/ContentFile.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"

namespace Input {

const char* const kRecordingFolder = "content/Input/";

namespace {

constexpr int kRecordKey = 0x36;    // '6' on the top row
constexpr int kPlaybackKey = 0x37;  // '7' on the top row
constexpr float kDefaultDt = 0.01667f;  // the engine's dt without a frame-rate controller
// The folder without its slash, for the calls that want a folder path.
constexpr const char* kFolderPath = "content/Input";
constexpr char kTemporaryTemplate[] = "content/Input/.recording-XXXXXX";
// Suffixes tried before a recording is given up as unnamable.
constexpr int kMaxNameSuffix = 10000;
// Files whose damage has been reported, at most this many remembered.
constexpr size_t kMaxReportedFiles = 4096;

// ---------------------------------------------------------------- format

void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint16_t GetU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void EncodeLevel(int32_t level, unsigned char out[kRecordingHeaderBytes]) {
  PutU32(out, static_cast<uint32_t>(level));
}

int32_t DecodeLevel(const unsigned char in[kRecordingHeaderBytes]) {
  return static_cast<int32_t>(GetU32(in));
}

void EncodeRecord(const InputRecord& record, unsigned char out[kRecordBytes]) {
  uint32_t delayBits;
  std::memcpy(&delayBits, &record.delay, sizeof delayBits);
  const XINPUT_GAMEPAD& g = record.state.Gamepad;
  PutU32(out + 0, delayBits);
  PutU32(out + 4, static_cast<uint32_t>(record.pad));
  PutU32(out + 8, record.state.dwPacketNumber);
  PutU16(out + 12, g.wButtons);
  out[14] = g.bLeftTrigger;
  out[15] = g.bRightTrigger;
  PutU16(out + 16, static_cast<uint16_t>(g.sThumbLX));
  PutU16(out + 18, static_cast<uint16_t>(g.sThumbLY));
  PutU16(out + 20, static_cast<uint16_t>(g.sThumbRX));
  PutU16(out + 22, static_cast<uint16_t>(g.sThumbRY));
}

InputRecord DecodeRecord(const unsigned char in[kRecordBytes]) {
  InputRecord record;
  const uint32_t delayBits = GetU32(in + 0);
  std::memcpy(&record.delay, &delayBits, sizeof delayBits);
  record.pad = static_cast<int32_t>(GetU32(in + 4));
  record.state.dwPacketNumber = GetU32(in + 8);
  XINPUT_GAMEPAD& g = record.state.Gamepad;
  g.wButtons = GetU16(in + 12);
  g.bLeftTrigger = in[14];
  g.bRightTrigger = in[15];
  g.sThumbLX = static_cast<int16_t>(GetU16(in + 16));
  g.sThumbLY = static_cast<int16_t>(GetU16(in + 18));
  g.sThumbRX = static_cast<int16_t>(GetU16(in + 20));
  g.sThumbRY = static_cast<int16_t>(GetU16(in + 22));
  return record;
}

bool IsRecordableLevel(int32_t level) { return (level >= 0 && level <= 6) || level == 8; }

float PlaybackDelay(float stored) {
  return std::isfinite(stored) && stored >= 0.0f ? stored : 0.0f;
}

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// ---------------------------------------------------------------- writing

// A recording being written: a temporary file in the recordings folder
// whose name does not end in ".input", so playback never picks it up.
class RecordWriter {
 public:
  bool IsOpen() const { return m_file != nullptr; }

  // Creates the folder when missing and opens the temporary; false (after
  // a report) when the recording cannot start.
  bool Open(const std::string& stem, int32_t level) {
    Close();
    std::error_code error;
    const std::filesystem::path folder(kFolderPath);
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
      std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
      std::fprintf(stderr, "Recording not started: %s is not a folder.\n", kFolderPath);
      return false;
    }
    char path[sizeof kTemporaryTemplate];
    std::memcpy(path, kTemporaryTemplate, sizeof path);
    const int fd = mkostemp(path, O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "Recording not started: %s: %s\n", kTemporaryTemplate,
                   ErrorText(errno).c_str());
      return false;
    }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
      const int e = errno;
      ::close(fd);
      ::unlink(path);
      std::fprintf(stderr, "Recording not started: %s: %s\n", path, ErrorText(e).c_str());
      return false;
    }
    m_temporary = path;
    m_stem = stem;
    m_failed = false;
    unsigned char header[kRecordingHeaderBytes];
    EncodeLevel(level, header);
    Write(header, sizeof header);
    return true;
  }

  void WriteRecord(const InputRecord& record) {
    unsigned char bytes[kRecordBytes];
    EncodeRecord(record, bytes);
    Write(bytes, sizeof bytes);
  }

  // Flushes, syncs, closes and renames the temporary to the first free
  // name; the saved path, or empty (after one report, the temporary
  // removed) when the recording could not be saved whole.
  std::string Finish() {
    if (!m_file) return std::string();
    if (!m_failed && std::fflush(m_file) != 0) Fail("writing", errno);
    if (!m_failed && ::fsync(fileno(m_file)) != 0) Fail("syncing", errno);
    if (std::fclose(m_file) != 0 && !m_failed) Fail("closing", errno);
    m_file = nullptr;
    std::string saved;
    if (!m_failed) saved = Install();
    if (saved.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return saved;
  }

  // Drops an open recording without saving it (nothing is reported).
  void Close() {
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
  }

 private:
  void Write(const void* bytes, size_t size) {
    if (m_failed || !m_file) return;
    if (std::fwrite(bytes, size, 1, m_file) != 1) Fail("writing", errno);
  }

  // Reports the first failure of a recording; later writes are dropped.
  void Fail(const char* what, int error) {
    if (m_failed) return;
    m_failed = true;
    std::fprintf(stderr, "Recording not saved: %s %s failed: %s\n", what, m_temporary.c_str(),
                 ErrorText(error).c_str());
  }

  // Gives the temporary its final name without replacing anything.
  std::string Install() {
    for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
      const std::string name = std::string(kRecordingFolder) + m_stem +
                               (suffix ? "_" + std::to_string(suffix) : std::string()) + ".input";
      if (::renameat2(AT_FDCWD, m_temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) ==
          0) {
        SyncFolder();
        return name;
      }
      int error = errno;
      if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM) {
        // A file system without the no-replace rename: a hard link fails on
        // an existing name just the same.
        if (::link(m_temporary.c_str(), name.c_str()) == 0) {
          ::unlink(m_temporary.c_str());
          SyncFolder();
          return name;
        }
        error = errno;
      }
      if (error == EEXIST) continue;
      Fail("renaming", error);
      return std::string();
    }
    Fail("naming", EEXIST);
    return std::string();
  }

  static void SyncFolder() {
    const int fd = ::open(kFolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
  }

  std::FILE* m_file = nullptr;
  std::string m_temporary;
  std::string m_stem;
  bool m_failed = false;
};

// ---------------------------------------------------------------- reading

bool EndsWithInput(const std::string& name) {
  static const char kSuffix[] = ".input";
  const size_t n = sizeof kSuffix - 1;
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kSuffix[i])
      return false;
  return true;
}

// A recording being played: opened without blocking, read through stdio.
class RecordReader {
 public:
  ~RecordReader() { Close(); }
  bool IsOpen() const { return m_file != nullptr; }
  bool AtEnd() const { return m_atEnd; }
  const std::string& Name() const { return m_name; }

  // Opens a regular file (never blocking, within the recordings' size cap);
  // false, with the reason, otherwise.
  bool Open(const std::string& name, std::string& why) {
    return OpenPath(std::string(kRecordingFolder) + name, name, why);
  }

  // The same for a file anywhere, known by the name given.
  bool OpenPath(const std::string& path, const std::string& name, std::string& why) {
    Close();
    m_file = ContentFile::Open(path.c_str(), ContentFile::kRecordingCap, &why);
    if (!m_file) return false;
    m_name = name;
    m_atEnd = false;
    return true;
  }

  // The level header; false when the file is shorter than it.
  bool ReadLevel(int32_t& level) {
    unsigned char bytes[kRecordingHeaderBytes];
    if (std::fread(bytes, 1, sizeof bytes, m_file) != sizeof bytes) {
      m_atEnd = true;
      return false;
    }
    level = DecodeLevel(bytes);
    return true;
  }

  // The next record; false at the end of the file. A partial record at the
  // end is left unread and counted in partialBytes.
  bool ReadRecord(InputRecord& record, size_t& partialBytes) {
    partialBytes = 0;
    unsigned char bytes[kRecordBytes];
    const size_t got = std::fread(bytes, 1, sizeof bytes, m_file);
    if (got != sizeof bytes) {
      partialBytes = got;
      m_atEnd = true;
      return false;
    }
    record = DecodeRecord(bytes);
    return true;
  }

  void Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_atEnd = false;
  }

 private:
  std::FILE* m_file = nullptr;
  std::string m_name;
  bool m_atEnd = false;
};

// ---------------------------------------------------------------- state

std::tm SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

int RandomChoice(int count) { return Random() % count; }

// The process-wide recorder. Its destruction at process exit (also through
// exit(), as when the window is closed) saves an open recording.
struct Recorder {
  ~Recorder() { FinishRecording(); }

  void FinishRecording() {
    if (!writer.IsOpen()) return;
    const std::string saved = writer.Finish();
    if (!saved.empty() && listener.recordingSaved) listener.recordingSaved(saved);
  }

  // Reports a damaged file once.
  void ReportFile(const std::string& name, const std::string& problem) {
    if (reported.size() >= kMaxReportedFiles) reported.clear();
    if (!reported.insert(name + '\n' + problem).second) return;
    std::fprintf(stderr, "Playback: %s%s %s\n", kRecordingFolder, name.c_str(), problem.c_str());
  }

  bool recording = false;
  bool playback = false;
  // Playing one given file: at its end the pads hold their last states.
  bool single = false;
  RecordWriter writer;
  RecordReader reader;
  float recordTime = 0.0f;
  InputRecord pending;
  std::function<std::tm()> localTime;
  std::function<int(int)> chooser;
  Recording::Listener listener;
  std::set<std::string> reported;
};

Recorder& R() {
  static Recorder recorder;
  return recorder;
}

std::string RecordingStem() {
  Recorder& r = R();
  const std::tm t = r.localTime ? r.localTime() : SystemLocalTime();
  return "inputfile_" + std::to_string(t.tm_year + 1900) + "_" + std::to_string(t.tm_mon + 1) +
         "_" + std::to_string(t.tm_mday) + "_" + std::to_string(t.tm_hour) + "_" +
         std::to_string(t.tm_min) + "_" + std::to_string(t.tm_sec);
}

int Choose(int count) {
  Recorder& r = R();
  const int index = r.chooser ? r.chooser(count) : RandomChoice(count);
  return index >= 0 && index < count ? index : 0;
}

// Reads the next record into the pending one; at the end of the file the
// reader says so (and a partial record is reported once).
void ReadPending() {
  Recorder& r = R();
  size_t partial = 0;
  if (r.reader.ReadRecord(r.pending, partial)) {
    r.pending.delay = PlaybackDelay(r.pending.delay);
    return;
  }
  if (partial > 0)
    r.ReportFile(r.reader.Name(), "ends in a partial record of " + std::to_string(partial) +
                                      " bytes; it is ignored.");
}

void ApplyPending() {
  Recorder& r = R();
  const InputRecord& record = r.pending;
  // A pad index outside 0-3 is read past, not applied.
  if (record.pad < 0 || record.pad > 3) return;
  GamePad* pad = InputHandler::GetGamePad(static_cast<unsigned>(record.pad));
  pad->m_nIndex = static_cast<int8_t>(record.pad);
  pad->SetState(record.state);
  if (r.listener.recordApplied) r.listener.recordApplied(record);
}

// Playback switched on or off; a retry (a recording ended, or none could be
// opened) stays quiet about an empty folder.
void SwitchPlayback(bool retry) {
  Recorder& r = R();
  r.single = false;
  r.recording = false;
  r.playback = !r.playback;
  r.FinishRecording();
  if (!r.playback) {
    r.reader.Close();
    return;
  }
  r.reader.Close();
  r.pending = InputRecord{};
  const std::vector<std::string> candidates = Recording::ListCandidates();
  if (candidates.empty()) {
    if (!retry) std::fprintf(stderr, "Playback: no recordings in %s\n", kRecordingFolder);
    return;
  }
  const std::string& name = candidates[Choose(static_cast<int>(candidates.size()))];
  std::string why;
  if (!r.reader.Open(name, why)) {
    r.ReportFile(name, "cannot be played (" + why + "); skipped.");
    return;
  }
  int32_t level = 0;
  if (!r.reader.ReadLevel(level)) {
    r.ReportFile(name, "is shorter than its level header; skipped.");
    r.reader.Close();
    return;
  }
  if (!IsRecordableLevel(level)) {
    r.ReportFile(name, "names no level (" + std::to_string(level) + "); skipped.");
    r.reader.Close();
    return;
  }
  if (r.listener.playbackStarted) r.listener.playbackStarted(name, level);
  Platform::ChangeLevel(level);
  r.recordTime = 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- the step

void InputHandler::UpdateRecording() {
  Recorder& r = R();
  if (IsKeyReleased(kRecordKey)) ToggleRecording();
  if (IsKeyReleased(kPlaybackKey)) TogglePlayback();
  r.recordTime += g_pFrameRateController ? g_pFrameRateController->GetDt() : kDefaultDt;

  for (int k = 0; k < 4; ++k) {
    GamePad* pad = GetGamePad(static_cast<unsigned>(k));
    pad->m_nIndex = static_cast<int8_t>(k);
    if (!r.playback) pad->Update();
    if (r.recording && pad->m_bChanged) {
      InputRecord record;
      record.delay = r.recordTime;
      record.pad = k;
      record.state = pad->m_CurrentState;
      r.writer.WriteRecord(record);
      r.recordTime = 0.0f;
    }
  }
  if (!r.playback) return;

  // A file of endless zero-delay records would hold one frame for ever:
  // at most kMaxRecordsPerFrame are applied, the rest in the next frames.
  for (int applied = 0; r.reader.IsOpen() && applied < kMaxRecordsPerFrame; ++applied) {
    if (r.pending.delay - r.recordTime > 0.0f) break;
    if (r.reader.AtEnd()) break;
    ApplyPending();
    ReadPending();
    r.recordTime = 0.0f;  // time beyond the delay is not carried over
  }
  if (!r.reader.IsOpen() || r.reader.AtEnd()) {
    if (r.single) {
      r.reader.Close();  // playback stays on: the pads keep their states
      return;
    }
    SwitchPlayback(true);
    SwitchPlayback(true);
  }
}

void InputHandler::ToggleRecording() {
  Recorder& r = R();
  r.playback = false;
  r.single = false;
  r.recording = !r.recording;
  if (!r.recording) {
    r.FinishRecording();
    return;
  }
  r.reader.Close();
  r.FinishRecording();
  if (!r.writer.Open(RecordingStem(), Platform::CurrentLevel())) {
    r.recording = false;
    return;
  }
  r.recordTime = 0.0f;
}

void InputHandler::TogglePlayback() { SwitchPlayback(false); }

// ---------------------------------------------------------------- queries

namespace Recording {

bool IsRecording() { return R().recording; }
bool IsPlaying() { return R().playback; }

std::vector<std::string> ListCandidates() {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(kFolderPath, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!EndsWithInput(name)) continue;
    std::error_code typeError;
    if (!std::filesystem::is_regular_file(it->path(), typeError)) continue;  // links followed
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() > kMaxRecordingCandidates) names.resize(kMaxRecordingCandidates);
  return names;
}

void SetLocalTime(std::function<std::tm()> localTime) { R().localTime = std::move(localTime); }
void SetChooser(std::function<int(int)> chooser) { R().chooser = std::move(chooser); }
void SetListener(Listener listener) { R().listener = std::move(listener); }

bool PlayFile(const std::string& path, int32_t& level, std::string& why) {
  Recorder& r = R();
  r.recording = false;
  r.FinishRecording();
  r.playback = false;
  r.single = false;
  if (!r.reader.OpenPath(path, path, why)) return false;
  if (!r.reader.ReadLevel(level)) {
    r.reader.Close();
    why = "shorter than its level header";
    return false;
  }
  r.playback = true;
  r.single = true;
  r.pending = InputRecord{};
  r.recordTime = 0.0f;
  return true;
}

void Reset() {
  Recorder& r = R();
  r.FinishRecording();
  r.reader.Close();
  r.recording = false;
  r.playback = false;
  r.single = false;
  r.recordTime = 0.0f;
  r.pending = InputRecord{};
  r.reported.clear();
}

}  // namespace Recording

}  // namespace Input
