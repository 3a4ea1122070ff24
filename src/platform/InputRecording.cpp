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
// when that name is taken, "_1", "_2", ... goes before ".input". What a run
// recorded before it was killed is kept as inputfile_Y_M_D_h_m_s_partial
// .input by the next start or recording.
//
// Contents:
//   - the format: encoding and decoding field by field
//   - writing: the temporary, the checked writes, the flush once a second,
//     the rename that replaces nothing
//   - leftovers: the temporaries of writers that are gone
//   - reading: candidates, opening without blocking, the header and records
//   - the state machine: UpdateRecording, ToggleRecording, TogglePlayback
#include "platform/InputRecording.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Base/math/Random.h"
#include "Base/util/debug/ReportSink.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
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

bool IsRecordableLevel(int32_t level) {
  return level == Platform::kMainMenuLevel || Platform::IsArena(level) || level == Platform::kNoLevel;
}

float PlaybackDelay(float stored) {
  return std::isfinite(stored) && stored >= 0.0f ? stored : 0.0f;
}

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// ---------------------------------------------------------------- writing

// Temporaries are named ".recording-PID-STEM-XXXXXX": hidden, not ending in
// ".input" (playback never picks them up), and saying whose they are and
// what the recording would be called.
constexpr char kTemporaryPrefix[] = ".recording-";
constexpr size_t kTemporaryRandomChars = 6;
// Suffix of a recording kept from a run that ended before saving it.
constexpr const char* kPartialSuffix = "_partial";
// Written data reaches the file at least this often, so a run that is
// killed keeps what it recorded up to then.
constexpr std::chrono::seconds kFlushInterval{1};

void SyncFolder() {
  const int fd = ::open(kFolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Gives a file in the recordings folder the first free name of
// STEM[_N].input without replacing anything: the name, or empty with the
// error in `error`.
std::string InstallAs(const std::string& from, const std::string& stem, int& error) {
  error = 0;
  for (int suffix = 0; suffix <= kMaxNameSuffix; ++suffix) {
    const std::string name = std::string(kRecordingFolder) + stem +
                             (suffix ? "_" + std::to_string(suffix) : std::string()) + ".input";
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      SyncFolder();
      return name;
    }
    error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EPERM) {
      // A file system without the no-replace rename: a hard link fails on
      // an existing name just the same.
      if (::link(from.c_str(), name.c_str()) == 0) {
        ::unlink(from.c_str());
        SyncFolder();
        return name;
      }
      error = errno;
    }
    if (error != EEXIST) return std::string();
  }
  error = EEXIST;
  return std::string();
}

// A fresh temporary for a recording named stem, created with the mode every
// file the game writes gets (0666 less the umask); -1 with errno set.
int CreateTemporary(const std::string& stem, std::string& path) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long counter = 0;
  const std::string base =
      std::string(kRecordingFolder) + kTemporaryPrefix + std::to_string(::getpid()) + "-" + stem + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count()) ^ (++counter * 0x9E3779B97F4A7C15ull);
    path = base;
    for (size_t i = 0; i < kTemporaryRandomChars; ++i) {
      path += kChars[seed % (sizeof kChars - 1)];
      seed /= sizeof kChars - 1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A recording being written: a temporary file in the recordings folder,
// renamed to its final name when it ends.
class RecordWriter {
 public:
  bool IsOpen() const { return m_file != nullptr; }
  const std::string& Temporary() const { return m_temporary; }

  // Creates the folder when missing and opens the temporary; false (after
  // a report) when the recording cannot start.
  bool Open(const std::string& stem, int32_t level) {
    Close();
    std::error_code error;
    const std::filesystem::path folder(kFolderPath);
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
      std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) {
      ReportError("Recording not started: %s is not a folder.\n", kFolderPath);
      return false;
    }
    std::string path;
    const int fd = CreateTemporary(stem, path);
    if (fd < 0) {
      ReportError("Recording not started: %s: %s\n", path.c_str(), ErrorText(errno).c_str());
      return false;
    }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
      const int e = errno;
      ::close(fd);
      ::unlink(path.c_str());
      ReportError("Recording not started: %s: %s\n", path.c_str(), ErrorText(e).c_str());
      return false;
    }
    m_temporary = path;
    m_stem = stem;
    m_failed = false;
    m_records = 0;
    m_unflushed = false;
    m_flushedAt = std::chrono::steady_clock::now();
    unsigned char header[kRecordingHeaderBytes];
    EncodeLevel(level, header);
    Write(header, sizeof header);
    return true;
  }

  void WriteRecord(const InputRecord& record) {
    unsigned char bytes[kRecordBytes];
    EncodeRecord(record, bytes);
    Write(bytes, sizeof bytes);
    ++m_records;
  }

  // Hands what was written to the file once the interval has passed.
  void FlushIfDue() {
    if (!m_file || m_failed || !m_unflushed) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_flushedAt < kFlushInterval) return;
    m_flushedAt = now;
    m_unflushed = false;
    if (std::fflush(m_file) != 0) Fail("writing", errno);
  }

  // Flushes, syncs, closes and renames the temporary to the first free
  // name; the saved path, or empty (after one report, the temporary
  // removed) when the recording could not be saved whole or holds nothing.
  std::string Finish() {
    if (!m_file) return std::string();
    if (!m_failed && m_records == 0) {
      ReportError("Recording not saved: no pad changed while it ran.\n");
      Close();
      return std::string();
    }
    if (!m_failed && std::fflush(m_file) != 0) Fail("writing", errno);
    if (!m_failed && ::fsync(fileno(m_file)) != 0) Fail("syncing", errno);
    if (std::fclose(m_file) != 0 && !m_failed) Fail("closing", errno);
    m_file = nullptr;
    std::string saved;
    if (!m_failed) {
      int error = 0;
      saved = InstallAs(m_temporary, m_stem, error);
      if (saved.empty()) Fail(error == EEXIST ? "naming" : "renaming", error);
    }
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
    m_unflushed = true;
  }

  // Reports the first failure of a recording; later writes are dropped.
  void Fail(const char* what, int error) {
    if (m_failed) return;
    m_failed = true;
    ReportError("Recording not saved: %s %s failed: %s\n", what, m_temporary.c_str(),
                ErrorText(error).c_str());
  }

  std::FILE* m_file = nullptr;
  std::string m_temporary;
  std::string m_stem;
  bool m_failed = false;
  long m_records = 0;
  bool m_unflushed = false;
  std::chrono::steady_clock::time_point m_flushedAt;
};

// ---------------------------------------------------------------- leftovers

// The writer's process id and the recording's stem in a temporary's name;
// false for names of another shape (the pid-less temporaries of builds
// that never said whose they were: their writer counts as gone).
bool ParseTemporary(const std::string& name, long& pid, std::string& stem) {
  pid = 0;
  stem.clear();
  const std::string rest = name.substr(sizeof kTemporaryPrefix - 1);
  const size_t dash = rest.find('-');
  const size_t last = rest.rfind('-');
  if (dash == std::string::npos || dash == 0 || last <= dash + 1 || rest.size() - last - 1 != kTemporaryRandomChars)
    return false;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9' || pid > 99999999) return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  stem = rest.substr(dash + 1, last - dash - 1);
  return stem.find('/') == std::string::npos;
}

// Whether the process is gone: it does not exist, or it ended and nobody
// has collected it yet.
bool WriterGone(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stat) return false;
  char text[512];
  const size_t n = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  text[n] = '\0';
  const char* close = std::strrchr(text, ')');
  return close && (close[1] == ' ') && (close[2] == 'Z' || close[2] == 'X');
}

std::string StemAt(const std::tm& t) {
  return "inputfile_" + std::to_string(t.tm_year + 1900) + "_" + std::to_string(t.tm_mon + 1) + "_" +
         std::to_string(t.tm_mday) + "_" + std::to_string(t.tm_hour) + "_" + std::to_string(t.tm_min) + "_" +
         std::to_string(t.tm_sec);
}

// One temporary whose writer is gone: its whole records are kept as
// STEM_partial.input, or it is removed when it holds none.
void RecoverTemporary(const std::string& name, const std::string& stem) {
  const std::string path = std::string(kRecordingFolder) + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    // A folder, link or device of that name was put there by someone else.
    if (fd >= 0 || errno == ELOOP) return;
    ::unlink(path.c_str());
    return;
  }
  const off_t size = st.st_size;
  const long records = size >= static_cast<off_t>(kRecordingHeaderBytes)
                           ? static_cast<long>((size - static_cast<off_t>(kRecordingHeaderBytes)) / kRecordBytes)
                           : 0;
  std::string keptStem = stem;
  if (keptStem.empty()) {
    std::tm t{};
    localtime_r(&st.st_mtime, &t);
    keptStem = StemAt(t);
  }
  bool keep = records > 0;
  // A record cut short by the kill is not part of the recording.
  if (keep) keep = ::ftruncate(fd, static_cast<off_t>(kRecordingHeaderBytes + records * kRecordBytes)) == 0 &&
                   ::fsync(fd) == 0;
  ::close(fd);
  if (!keep) {
    ::unlink(path.c_str());
    return;
  }
  int error = 0;
  const std::string kept = InstallAs(path, keptStem + kPartialSuffix, error);
  if (kept.empty()) {
    ReportError("Unfinished recording %s not kept: %s; removed.\n", path.c_str(), ErrorText(error).c_str());
    ::unlink(path.c_str());
    return;
  }
  ReportError("Recording of a run that ended before saving it kept as %s (%ld record%s).\n",
              kept.c_str(), records, records == 1 ? "" : "s");
}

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
  // The file as reports name it.
  const std::string& Path() const { return m_path; }

  // Opens a recording of the folder by its name: a regular file (never
  // blocking, within the recordings' size cap); false, with the reason,
  // otherwise.
  bool Open(const std::string& name, std::string& why) { return OpenPath(std::string(kRecordingFolder) + name, why); }

  // The same for a file anywhere.
  bool OpenPath(const std::string& path, std::string& why) {
    Close();
    m_file = ContentFile::Open(path.c_str(), ContentFile::kRecordingCap, &why);
    if (!m_file) return false;
    m_path = path;
    m_atEnd = false;
    return true;
  }

  // Bytes from here to the end of the file.
  long BytesLeft() const {
    struct stat st {};
    if (!m_file || ::fstat(fileno(m_file), &st) != 0) return 0;
    const long at = std::ftell(m_file);
    return at < 0 ? 0 : static_cast<long>(st.st_size) - at;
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
  std::string m_path;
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

  // Reports a damaged file, named by its path, once.
  void ReportFile(const std::string& path, const std::string& problem) {
    if (!reported.First(path + '\n' + problem)) return;
    ReportError("Playback: %s %s\n", path.c_str(), problem.c_str());
  }

  bool recording = false;
  bool playback = false;
  // At the end of the replay the pads hold their last states and playback
  // stays on, instead of going on to another recording.
  bool holdAtEnd = false;
  RecordWriter writer;
  RecordReader reader;
  float recordTime = 0.0f;
  InputRecord pending;
  // The pending record comes from the file (not the neutral first one).
  bool pendingStored = false;
  // Of the replay being played: frames stepped, stored records applied.
  int replayFrames = 0;
  long replayApplied = 0;
  std::function<std::tm()> localTime;
  std::function<int(int)> chooser;
  Recording::Listener listener;
  ReportOnce reported{kMaxReportedFiles};
};

Recorder& R() {
  static Recorder recorder;
  return recorder;
}

std::string RecordingStem() {
  Recorder& r = R();
  return StemAt(r.localTime ? r.localTime() : SystemLocalTime());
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
    r.pendingStored = true;
    return;
  }
  if (partial > 0)
    r.ReportFile(r.reader.Path(), "ends in a partial record of " + std::to_string(partial) +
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
  if (r.pendingStored) ++r.replayApplied;
  if (r.listener.recordApplied) r.listener.recordApplied(record);
}

// The replay's first pending record: a neutral state for pad 0.
void StartReplay() {
  Recorder& r = R();
  r.pending = InputRecord{};
  r.pendingStored = false;
  r.replayFrames = 0;
  r.replayApplied = 0;
  r.recordTime = 0.0f;
}

void SendText(const char* text) {
  if (!g_pEngine) return;
  Core::MessageUI message(text);
  g_pEngine->Broadcast(&message);
}

// Takes the game to a recording's level the way the menus take a player
// there, so that the replay shows its match as it was played: an arena
// gets the HUD in front, as a choice from the arena list does, and the main
// menu its page, which loads the level itself where there are menus; a
// paused game resumes, as leaving the pause menu does.
void GoToRecordedLevel(int level) {
  const bool shown = Platform::IsArena(level) || level == Platform::kMainMenuLevel;
  if (shown && Platform::IsGamePaused()) {
    SendText("Action unPause");
    Platform::ResumeAllAudio();
  }
  if (Platform::IsArena(level)) {
    SendText("ChangeUI HUD");
  } else if (level == Platform::kMainMenuLevel) {
    SendText("ChangeUI MainMenu");
    if (Platform::CurrentLevel() == Platform::kMainMenuLevel) return;
  }
  Platform::ChangeLevel(level);
}

// Playback switched on or off; a retry (a recording ended, or none could be
// opened) stays quiet about an empty folder.
void SwitchPlayback(bool retry) {
  Recorder& r = R();
  r.holdAtEnd = false;
  r.recording = false;
  r.playback = !r.playback;
  r.FinishRecording();
  if (!r.playback) {
    r.reader.Close();
    return;
  }
  r.reader.Close();
  StartReplay();
  const std::vector<std::string> candidates = Recording::ListCandidates();
  if (candidates.empty()) {
    if (!retry) ReportError("Playback: no recordings in %s\n", kRecordingFolder);
    return;
  }
  const std::string& name = candidates[Choose(static_cast<int>(candidates.size()))];
  const std::string path = std::string(kRecordingFolder) + name;
  std::string why;
  if (!r.reader.Open(name, why)) {
    r.ReportFile(path, "cannot be played (" + why + "); skipped.");
    return;
  }
  int32_t level = 0;
  if (!r.reader.ReadLevel(level)) {
    r.ReportFile(path, "is shorter than its level header; skipped.");
    r.reader.Close();
    return;
  }
  if (!IsRecordableLevel(level)) {
    r.ReportFile(path, "names no level (" + std::to_string(level) + "); skipped.");
    r.reader.Close();
    return;
  }
  // Nothing to replay: loading its level would be all it did, again in
  // every frame as playback went on to the next choice.
  const long partial = r.reader.BytesLeft();
  if (partial < static_cast<long>(kRecordBytes)) {
    r.ReportFile(path, partial > 0 ? "has no records (it ends in a partial record of " + std::to_string(partial) +
                                         " bytes); skipped."
                                   : std::string("has no records; skipped."));
    r.reader.Close();
    return;
  }
  if (r.listener.playbackStarted) r.listener.playbackStarted(name, level);
  GoToRecordedLevel(level);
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
    // While a recording plays, each pad still steps its frame as a poll
    // does (a button held since the last record reads as held, not as
    // pressed again); the records then change what they name.
    if (r.playback)
      pad->Hold();
    else
      pad->Update();
    if (r.recording && pad->m_bChanged) {
      InputRecord record;
      record.delay = r.recordTime;
      record.pad = k;
      record.state = pad->m_CurrentState;
      r.writer.WriteRecord(record);
      r.recordTime = 0.0f;
    }
  }
  if (r.recording) r.writer.FlushIfDue();
  if (!r.playback) return;

  const bool replaying = r.reader.IsOpen();
  if (replaying) ++r.replayFrames;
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
    if (r.holdAtEnd || (replaying && r.replayFrames == 1)) {
      // Playback stays on and the pads keep their states. A replay over in
      // its first frame lasted no time: going on would load a level in
      // every frame.
      r.reader.Close();
      r.holdAtEnd = true;
      return;
    }
    if (replaying && r.replayApplied == 0) {
      // It changed no pad: the next one starts in the next frame, not in
      // this one.
      r.reader.Close();
      return;
    }
    SwitchPlayback(true);
    SwitchPlayback(true);
  }
}

void InputHandler::ToggleRecording() {
  Recorder& r = R();
  r.playback = false;
  r.holdAtEnd = false;
  r.recording = !r.recording;
  if (!r.recording) {
    r.FinishRecording();
    return;
  }
  r.reader.Close();
  r.FinishRecording();
  Recording::RecoverUnfinished();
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
  r.holdAtEnd = false;
  if (!r.reader.OpenPath(path, why)) return false;
  if (!r.reader.ReadLevel(level)) {
    r.reader.Close();
    why = "shorter than its level header";
    return false;
  }
  r.playback = true;
  r.holdAtEnd = true;
  StartReplay();
  return true;
}

void RecoverUnfinished() {
  Recorder& r = R();
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(kFolderPath, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, sizeof kTemporaryPrefix - 1, kTemporaryPrefix) == 0) names.push_back(name);
  }
  for (const std::string& name : names) {
    if (std::string(kRecordingFolder) + name == r.writer.Temporary()) continue;  // ours, being written
    long pid = 0;
    std::string stem;
    const bool named = ParseTemporary(name, pid, stem);
    // A writer still running keeps its file (another of our own files is
    // a leftover of an earlier process that had our id).
    if (named && pid != static_cast<long>(::getpid()) && !WriterGone(pid)) continue;
    RecoverTemporary(name, named ? stem : std::string());
  }
}

void Reset() {
  Recorder& r = R();
  r.FinishRecording();
  r.reader.Close();
  r.recording = false;
  r.playback = false;
  r.holdAtEnd = false;
  StartReplay();
  r.reported.Forget();
}

}  // namespace Recording

}  // namespace Input
