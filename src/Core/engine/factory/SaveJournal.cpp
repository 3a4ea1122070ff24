#include "Core/engine/factory/internal/SaveJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/factory/SafeFile.h"
#include "Core/engine/factory/internal/SideFiles.h"

using namespace SideFiles;

namespace {

// A journal: NUL-terminated fields, the head, then five per replaced file
// (its folder as seen from the journal's folder, its name, its temporary,
// its backup or nothing for a file the save creates, and the identity of the
// temporary, which the target has once it is replaced), then the end mark.
// A journal without the end mark was cut short while it was written, before
// any file was replaced.
const char kJournalHead[] = "vantorel save journal 1";
const char kJournalEnd[] = "end";
constexpr size_t kJournalFields = 5;
constexpr uint64_t kJournalCap = 1 << 20;

// One file of a save as its journal names it, resolved from the folder the
// journal lies in.
struct JournalEntry {
  std::string folder;  // the target's folder
  std::string target, temp, backup;  // full paths; backup empty for a new file
  std::string written;  // the identity of what the save wrote

  // The save's rename of this file has happened (and nothing replaced it since).
  bool Replaced() const { return !Exists(temp) && Identity(target) == written; }
};

// The text of one copy of the journal, for the folder with index `at`.
std::string JournalText(const std::vector<SaveJournal::File>& files, const std::vector<std::string>& folders,
                        const std::vector<std::string>& relativeFromHere) {
  std::string text(kJournalHead, sizeof kJournalHead);
  for (const SaveJournal::File& file : files) {
    size_t b = 0;
    while (b < folders.size() && folders[b] != FolderOf(file.target)) ++b;
    for (const std::string& field : {relativeFromHere[b], NameOf(file.target), NameOf(file.temp),
                                     file.backup.empty() ? std::string() : NameOf(file.backup), file.written})
      text.append(field.c_str(), field.size() + 1);
  }
  text.append(kJournalEnd, sizeof kJournalEnd);
  return text;
}

// One copy of a journal opened and locked by a program that would act on
// it. The writer holds the lock while it lives; taking it proves the writer
// gone, whatever process has its id now.
class JournalLock {
 public:
  enum class State {
    kTaken,        // ours: the writer is gone
    kHeld,         // the writer (or another program finishing its save) holds it
    kGone,         // no such copy any more
    kUnsupported,  // the file system gives no locks: the writer's process id must tell
  };

  explicit JournalLock(const std::string& path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0) {
      m_state = errno == ENOENT ? State::kGone : State::kUnsupported;
      return;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      m_state = errno == EWOULDBLOCK ? State::kHeld : State::kUnsupported;
      return;
    }
    // Between opening and locking, the program that held it may have
    // finished the save and removed the copy.
    struct stat locked, named;
    const bool same = ::fstat(m_fd, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                      locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    m_state = same ? State::kTaken : State::kGone;
  }
  ~JournalLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;

  State Get() const { return m_state; }
  int Fd() const { return m_fd; }
  // True when the copy at path is the file this lock opened.
  bool Is(const std::string& path) const {
    struct stat mine, other;
    return m_fd >= 0 && ::fstat(m_fd, &mine) == 0 && ::lstat(path.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
  }

 private:
  int m_fd = -1;
  State m_state = State::kGone;
};

// Reads one copy of a journal from the folder (the open copy fd, or the
// copy at its name when fd < 0); false when it is not a whole journal of
// that writer naming only its own files in the folder or its siblings.
bool ReadJournal(const std::string& folder, const std::string& name, int fd, long pid,
                 std::vector<JournalEntry>& out, bool& cutShort) {
  cutShort = false;
  const bool own = fd < 0;
  if (own) fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kJournalCap;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::pread(fd, &text[done], text.size() - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    text.resize(done);
  }
  if (own) ::close(fd);
  if (!ok) return false;
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\0') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  if (fields.empty() || fields.front() != kJournalHead) return false;
  if (fields.back() != kJournalEnd || start != text.size()) {
    cutShort = true;
    return false;
  }
  if ((fields.size() - 2) % kJournalFields != 0) return false;
  for (size_t i = 1; i + 1 < fields.size(); i += kJournalFields) {
    const std::string& dir = fields[i];
    const std::string& target = fields[i + 1];
    const std::string& temp = fields[i + 2];
    const std::string& backup = fields[i + 3];
    const std::string& written = fields[i + 4];
    const bool sibling = dir.compare(0, 3, "../") == 0 && IsPlainFileName(dir.substr(3));
    if ((dir != "." && !sibling) || !IsPlainFileName(target) || !IsSideNameOf(temp, target, kTempTag, pid) ||
        (!backup.empty() && !IsSideNameOf(backup, target, kBackupTag, pid)) || written.empty())
      return false;
    JournalEntry entry;
    entry.folder = dir == "." ? folder : folder + "/" + dir;
    entry.target = entry.folder + "/" + target;
    entry.temp = entry.folder + "/" + temp;
    entry.backup = backup.empty() ? std::string() : entry.folder + "/" + backup;
    entry.written = written;
    out.push_back(std::move(entry));
  }
  return !out.empty();
}

}  // namespace

bool SaveJournal::Write(const std::vector<File>& files, const std::vector<std::string>& folders,
                        const std::vector<std::vector<std::string>>& relative) {
  if (files.empty()) return false;
  bool journalled = false;
  for (int attempt = 0; attempt < 16 && !journalled; ++attempt) {
    m_name = NameOf(SideName(files.back().target, kJournalTag));
    bool taken = false;
    journalled = true;
    for (size_t a = 0; a < folders.size() && journalled; ++a) {
      const std::string text = JournalText(files, folders, relative[a]);
      const std::string path = folders[a] + "/" + m_name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        taken = errno == EEXIST;
        journalled = false;
        break;
      }
      // Held until Remove. A program that opened the empty copy in the
      // instant before may hold it instead: it takes the copy for one cut
      // short and removes it, and this save tries another name. Where the
      // file system gives no locks, the writer's process id tells.
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        ::unlink(path.c_str());
        taken = true;
        journalled = false;
        break;
      }
      m_copies.push_back(path);
      m_locks.push_back(fd);
      journalled = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    }
    if (!journalled) {
      Remove();
      if (!taken) break;
    }
  }
  if (!journalled) return false;
  for (const std::string& folder : folders) SyncFolder(folder);
  return true;
}

SaveJournal::~SaveJournal() {
  for (int fd : m_locks) ::close(fd);
}

void SaveJournal::Remove() {
  // The copies go before their locks: no program ever finds a copy of a
  // live save unlocked.
  for (const std::string& copy : m_copies) ::unlink(copy.c_str());
  for (int fd : m_locks) ::close(fd);
  if (!m_name.empty()) Release(m_name);
  m_copies.clear();
  m_locks.clear();
}

SaveJournal::Outcome SaveJournal::Recover(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  const JournalLock lock(path);
  switch (lock.Get()) {
    case JournalLock::State::kGone:
      return Outcome::kDone;
    case JournalLock::State::kHeld:
      return Outcome::kWriterAlive;
    case JournalLock::State::kUnsupported:
      if (!WriterIsGone(name)) return Outcome::kWriterAlive;
      break;
    case JournalLock::State::kTaken:
      break;
  }
  const long pid = WriterOf(name);
  std::vector<JournalEntry> entries;
  bool cutShort = false;
  if (!ReadJournal(folder, name, lock.Get() == JournalLock::State::kTaken ? lock.Fd() : -1, pid, entries,
                   cutShort)) {
    // Cut short: no file had been replaced yet; anything else is not ours
    // to follow. Either way what the writer left goes as leftovers.
    if (!cutShort)
      REPORT("%s/%s is not a journal of a save; removed without acting on it", folder.c_str(), name.c_str());
    ::unlink(path.c_str());
    return Outcome::kDone;
  }
  // The copies in the save's other folders are locked too: one held there
  // means another program is finishing this save.
  std::vector<std::unique_ptr<JournalLock>> others;
  for (const JournalEntry& e : entries) {
    const std::string copy = e.folder + "/" + name;
    bool locked = lock.Is(copy);
    for (const auto& other : others) locked = locked || other->Is(copy);
    if (locked) continue;
    others.push_back(std::make_unique<JournalLock>(copy));
    if (others.back()->Get() == JournalLock::State::kHeld) return Outcome::kWriterAlive;
  }
  bool finished = true;
  for (const JournalEntry& e : entries) finished = finished && e.Replaced();
  std::vector<std::string> putBack, removed;
  if (!finished) {
    for (const JournalEntry& e : entries) {
      if (!e.Replaced()) continue;  // the target is still what it was before the save
      if (e.backup.empty()) {
        if (::unlink(e.target.c_str()) == 0) removed.push_back(NameOf(e.target));
      } else if (!IsRegular(e.backup)) {
        REPORT("%s cannot be put back as it was before an interrupted save: its previous version %s is gone",
               Shown(e.target).c_str(), Shown(e.backup).c_str());
      } else if (std::rename(e.backup.c_str(), e.target.c_str()) != 0) {
        REPORT("%s could not be put back as it was before an interrupted save (%s); its previous version "
               "is kept as %s for the next try",
               Shown(e.target).c_str(), std::strerror(errno), Shown(e.backup).c_str());
        return Outcome::kStuck;
      } else {
        putBack.push_back(NameOf(e.target));
      }
    }
  }
  std::set<std::string> folders;
  for (const JournalEntry& e : entries) {
    folders.insert(e.folder);
    if (IsRegular(e.temp)) ::unlink(e.temp.c_str());
    if (!e.backup.empty() && IsRegular(e.backup)) ::unlink(e.backup.c_str());
  }
  for (const std::string& f : folders) SyncFolder(f);
  for (const std::string& f : folders) ::unlink((f + "/" + name).c_str());
  for (const std::string& f : folders) SyncFolder(f);
  if (!putBack.empty() || !removed.empty()) {
    std::string what;
    for (const std::string& n : putBack) what += (what.empty() ? "" : ", ") + n + " put back";
    for (const std::string& n : removed) what += (what.empty() ? "" : ", ") + n + " (new) removed";
    REPORT("The save of %s was interrupted; it is rolled back to the version before that save (%s)",
           Shown(entries.back().target).c_str(), what.c_str());
  }
  return Outcome::kDone;
}

void SafeFile::RemoveStale(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  // Saves killed while replacing their files are finished or rolled back
  // first. A writer whose journal stays (it is alive, or a file of its save
  // could not be put back yet) keeps every file it left.
  std::set<long> unfinished;
  for (const std::string& name : Entries(path))
    if (IsJournal(name) && SaveJournal::Recover(path, name) != SaveJournal::Outcome::kDone)
      unfinished.insert(WriterOf(name));
  const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  for (const std::string& name : Entries(path)) {
    if (!WriterIsGone(name) || unfinished.count(WriterOf(name))) continue;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    ::unlinkat(dirFd, name.c_str(), 0);
  }
  ::close(dirFd);
}
