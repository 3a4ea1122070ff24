#include "Core/engine/factory/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdio_ext.h>

#include "Base/util/debug/ReportAssert.h"

namespace {

std::atomic<unsigned int> s_tempCounter{0};

const char* const kTempTag = ".tmp.";
const char* const kBackupTag = ".bak.";
const char* const kJournalTag = ".log.";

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

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The names of this process's temporaries and backups still in use; any
// other of its own that a folder holds was left by a failed clean-up.
std::set<std::string>& InUse() {
  static std::set<std::string> names;
  return names;
}

// A new hidden name beside path: ".<file><tag><pid>.<n>", marked in use.
std::string SideName(const std::string& path, const char* tag) {
  const std::string::size_type slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = "." + NameOf(path) + tag + std::to_string(::getpid()) + "." +
                           std::to_string(s_tempCounter.fetch_add(1));
  InUse().insert(name);
  return folder + name;
}

void Release(const std::string& sidePath) { InUse().erase(NameOf(sidePath)); }

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: some file systems refuse to sync folders
  ::close(fd);
}

// Writes all of the bytes; false on any failure.
bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Copies the bytes of from into a new file at to (used where the file
// system gives no hard links); false, with nothing left at to, on failure.
bool CopyFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!WriteAll(out, buffer, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  return ok;
}

// Keeps the current version of path as a backup beside it: a hard link
// where the file system has them, a copy otherwise. Empty on failure.
std::string MakeBackup(const std::string& path) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string backup = SideName(path, kBackupTag);
    if (::link(path.c_str(), backup.c_str()) == 0) return backup;
    const bool taken = errno == EEXIST;
    if (!taken && CopyFile(path, backup)) return backup;
    Release(backup);
    if (!taken) break;
  }
  return std::string();
}

// The writer's process id in a name ending "<tag><pid>.<n>" with the tag
// ".tmp.", ".bak." or ".log.", or 0 for any other name.
long WriterOf(const std::string& name, std::string* tagOut = nullptr) {
  if (name.empty() || name[0] != '.') return 0;
  const std::string::size_type lastDot = name.rfind('.');
  if (lastDot == std::string::npos || lastDot + 1 >= name.size()) return 0;
  const std::string::size_type pidDot = name.rfind('.', lastDot - 1);
  if (pidDot == std::string::npos || pidDot + 1 >= lastDot || pidDot < 4) return 0;
  for (std::string::size_type i = lastDot + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  long pid = 0;
  for (std::string::size_type i = pidDot + 1; i < lastDot; ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  const std::string tag = name.substr(pidDot - 4, 5);
  if (tag != kTempTag && tag != kBackupTag && tag != kJournalTag) return 0;
  if (tagOut) *tagOut = tag;
  return pid;
}

// True when the writer of the named file is gone: its process no longer
// runs, or it is this process and no save of ours holds the file.
bool WriterIsGone(const std::string& name) {
  const long pid = WriterOf(name);
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return InUse().count(name) == 0;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool IsJournal(const std::string& name) {
  std::string tag;
  return WriterOf(name, &tag) > 0 && tag == kJournalTag;
}

// The names in a folder (without "." and "..").
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool IsRegular(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// How the folder `to` is named from the folder `from` in a journal: "." for
// the same folder, "../NAME" for a sibling; empty for any other.
std::string RelativeFolder(const std::string& from, const std::string& to) {
  char a[PATH_MAX], b[PATH_MAX];
  if (!::realpath(from.c_str(), a) || !::realpath(to.c_str(), b)) return std::string();
  const std::string fromReal = a, toReal = b;
  if (fromReal == toReal) return ".";
  if (FolderOf(fromReal) != FolderOf(toReal) || NameOf(toReal).empty()) return std::string();
  return "../" + NameOf(toReal);
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// True when name is "." + target + tag + pid + "." + a number.
bool IsSideNameOf(const std::string& name, const std::string& target, const char* tag, long pid) {
  const std::string prefix = "." + target + tag + std::to_string(pid) + ".";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Which file a path holds: a renamed file keeps all of these, and a later
// file that happens to get the same inode differs in its times.
std::string Identity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec);
}

// One file of a save as its journal names it, resolved from the folder the
// journal lies in.
struct JournalEntry {
  std::string folder;  // the target's folder
  std::string target, temp, backup;  // full paths; backup empty for a new file
  std::string written;  // the identity of what the save wrote

  // The save's rename of this file has happened (and nothing replaced it since).
  bool Replaced() const { return !Exists(temp) && Identity(target) == written; }
};

// Reads one copy of a journal; false when it is not a whole journal of
// that writer naming only its own files in the folder or its siblings.
bool ReadJournal(const std::string& folder, const std::string& name, long pid, std::vector<JournalEntry>& out,
                 bool& cutShort) {
  cutShort = false;
  const std::string path = folder + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  std::string text;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kJournalCap;
  if (ok) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t got = ::read(fd, &text[done], text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    text.resize(done);
  }
  ::close(fd);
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

// A path as the reports show it ("content/data/spaces/../levels/A" as
// "content/data/levels/A").
std::string Shown(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// Finishes a save whose writer was killed while it replaced its files, from
// one copy of its journal. When every file was replaced the save stands and
// only its backups go. Otherwise each file it had already replaced gets its
// backup back (one it created is removed); then the temporaries and backups
// go, and the journal copies last, so that a recovery killed half-way is
// finished by the next one. False when a file could not be put back
// (everything then stays for a later try).
bool RecoverSave(const std::string& folder, const std::string& name) {
  const long pid = WriterOf(name);
  std::vector<JournalEntry> entries;
  bool cutShort = false;
  if (!ReadJournal(folder, name, pid, entries, cutShort)) {
    // Cut short: no file had been replaced yet; anything else is not ours
    // to follow. Either way what the writer left goes as leftovers.
    if (!cutShort)
      REPORT("%s/%s is not a journal of a save; removed without acting on it", folder.c_str(), name.c_str());
    ::unlink((folder + "/" + name).c_str());
    return true;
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
        return false;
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
  return true;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

SafeFile::SafeFile(std::string path) : m_path(std::move(path)) {}

SafeFile::~SafeFile() {
  if (m_created) Abandon();
}

bool SafeFile::Begin() {
  struct stat st;
  if (::stat(m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = SideName(m_path, kTempTag);
    const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      Release(m_temp);
      if (errno == EEXIST) continue;
      return false;
    }
    std::FILE* stream = ::fdopen(fd, "w");
    if (!stream) {
      ::close(fd);
      ::unlink(m_temp.c_str());
      Release(m_temp);
      return false;
    }
    // One writer, one thread: no per-call stream locking.
    __fsetlocking(stream, FSETLOCKING_BYCALLER);
    m_file.m_file = stream;
    m_created = true;
    return true;
  }
  return false;
}

bool SafeFile::Finish() {
  if (!m_created || !m_file.m_file) return false;
  std::FILE* stream = m_file.m_file;
  bool ok = std::ferror(stream) == 0;
  ok = std::fflush(stream) == 0 && ok;
  ok = ::fsync(::fileno(stream)) == 0 && ok;
  m_file.m_file = nullptr;
  ok = std::fclose(stream) == 0 && ok;
  if (!ok) {
    Abandon();
    return false;
  }
  m_finished = true;
  return true;
}

bool SafeFile::Install() {
  if (!m_created || !m_finished) return false;
  if (std::rename(m_temp.c_str(), m_path.c_str()) != 0) {
    Abandon();
    return false;
  }
  Release(m_temp);
  m_created = false;
  m_finished = false;
  SyncFolder(FolderOf(m_path));
  return true;
}

bool SafeFile::InstallAll(const std::vector<SafeFile*>& files, std::string* failedPath) {
  auto fail = [&](const std::string& path) {
    for (SafeFile* f : files)
      if (f && f->m_created) f->Abandon();
    if (failedPath) *failedPath = path;
    return false;
  };

  // 1. Every target can be replaced: nothing is touched before all are known to be.
  std::set<std::string> targets;
  std::vector<std::string> folders;  // in the order of their first file
  SafeFile* last = nullptr;
  for (SafeFile* f : files) {
    if (!f) continue;
    if (!f->m_created || !f->m_finished) return fail(f->m_path);
    struct stat st;
    if (::stat(f->m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(f->m_path);
    const std::string folder = FolderOf(f->m_path);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return fail(f->m_path);
    if (FolderOf(f->m_temp) != folder) return fail(f->m_path);
    if (!targets.insert(f->m_path).second) return fail(f->m_path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    last = f;
  }
  if (!last) return true;
  // Each folder's journal names the others: they are one folder or siblings.
  std::vector<std::vector<std::string>> relative(folders.size(), std::vector<std::string>(folders.size()));
  for (size_t a = 0; a < folders.size(); ++a)
    for (size_t b = 0; b < folders.size(); ++b) {
      relative[a][b] = RelativeFolder(folders[a], folders[b]);
      if (relative[a][b].empty()) {
        for (SafeFile* f : files)
          if (f && FolderOf(f->m_path) == folders[b]) return fail(f->m_path);
      }
    }

  // 2. The previous versions, kept until the last rename has succeeded.
  std::vector<std::string> backups(files.size());
  auto dropBackups = [&]() {
    for (std::string& b : backups) {
      if (b.empty()) continue;
      ::unlink(b.c_str());
      Release(b);
    }
  };
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    struct stat st;
    if (::lstat(files[i]->m_path.c_str(), &st) != 0) continue;  // a new file
    backups[i] = MakeBackup(files[i]->m_path);
    if (backups[i].empty()) {
      dropBackups();
      return fail(files[i]->m_path);
    }
  }

  // 3. The journal, a copy in every folder of the save: a save killed between
  // its first and its last rename is rolled back from it by the next start
  // or save (RemoveStale).
  std::string journal;
  std::vector<std::string> journals;
  auto dropJournals = [&]() {
    for (const std::string& j : journals) ::unlink(j.c_str());
    if (!journal.empty()) Release(journal);
    journals.clear();
  };
  std::vector<std::string> written(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i]) continue;
    written[i] = Identity(files[i]->m_temp);
    if (written[i].empty()) {
      dropBackups();
      return fail(files[i]->m_path);
    }
  }
  bool journalled = false;
  for (int attempt = 0; attempt < 16 && !journalled; ++attempt) {
    journal = NameOf(SideName(last->m_path, kJournalTag));
    bool taken = false;
    journalled = true;
    for (size_t a = 0; a < folders.size() && journalled; ++a) {
      std::string text(kJournalHead, sizeof kJournalHead);
      for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]) continue;
        const size_t b = static_cast<size_t>(
            std::find(folders.begin(), folders.end(), FolderOf(files[i]->m_path)) - folders.begin());
        for (const std::string& field : {relative[a][b], NameOf(files[i]->m_path), NameOf(files[i]->m_temp),
                                         backups[i].empty() ? std::string() : NameOf(backups[i]), written[i]})
          text.append(field.c_str(), field.size() + 1);
      }
      text.append(kJournalEnd, sizeof kJournalEnd);
      const std::string path = folders[a] + "/" + journal;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        taken = errno == EEXIST;
        journalled = false;
        break;
      }
      journals.push_back(path);
      bool ok = WriteAll(fd, text.data(), text.size());
      ok = ::fsync(fd) == 0 && ok;
      journalled = ::close(fd) == 0 && ok;
    }
    if (!journalled) {
      dropJournals();
      if (!taken) break;
    }
  }
  if (!journalled) {
    dropBackups();
    return fail(last->m_path);
  }
  for (const std::string& folder : folders) SyncFolder(folder);

  // 4. The renames; a failure puts back what was already replaced.
  for (size_t i = 0; i < files.size(); ++i) {
    SafeFile* f = files[i];
    if (!f) continue;
    if (std::rename(f->m_temp.c_str(), f->m_path.c_str()) == 0) {
      Release(f->m_temp);
      f->m_created = false;
      f->m_finished = false;
      continue;
    }
    for (size_t j = i; j-- > 0;) {
      if (!files[j]) continue;
      const std::string& target = files[j]->m_path;
      if (backups[j].empty()) {
        ::unlink(target.c_str());  // it did not exist before this save
      } else if (std::rename(backups[j].c_str(), target.c_str()) == 0) {
        Release(backups[j]);
        backups[j].clear();
      } else {
        // Left in place (and never removed by this process).
        REPORT("%s could not be put back; its previous version is kept as %s", target.c_str(),
               backups[j].c_str());
        backups[j].clear();
      }
    }
    for (const std::string& folder : folders) SyncFolder(folder);
    dropJournals();
    dropBackups();
    return fail(f->m_path);
  }

  // 5. Every file is replaced: the save stands.
  for (const std::string& folder : folders) SyncFolder(folder);
  dropJournals();
  dropBackups();
  return true;
}

void SafeFile::RemoveStale(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  // Saves killed while replacing their files are finished or rolled back
  // first; a writer whose journal stays keeps its files for a later try.
  std::set<long> unfinished;
  for (const std::string& name : Entries(path))
    if (IsJournal(name) && WriterIsGone(name) && !RecoverSave(path, name)) unfinished.insert(WriterOf(name));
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

void SafeFile::Abandon() {
  if (m_file.m_file) {
    std::fclose(m_file.m_file);
    m_file.m_file = nullptr;
  }
  ::unlink(m_temp.c_str());
  Release(m_temp);
  m_created = false;
  m_finished = false;
}

bool OpenInMemory(File& file, std::string& text) {
  file.Close();
  if (text.empty()) return false;
  std::FILE* memory = ::fmemopen(text.data(), text.size(), "r");
  if (!memory) return false;
  __fsetlocking(memory, FSETLOCKING_BYCALLER);
  file.m_file = memory;
  return true;
}
