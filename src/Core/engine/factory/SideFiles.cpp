/*
 * Names the side files of a save, tells from a name alone which process made it, and wraps the
 * POSIX calls that copy, write and sync them. SideName builds a name from a tag, the process id
 * and a counter and enters it in a registry. WriterOf takes such a name apart again, and
 * WriterIsGone combines its answer with the registry or a probe of the process. A name must stay
 * registered for as long as its file is needed, because Release makes this process's own file
 * count as left over.
 */
#include "Core/engine/factory/internal/SideFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace SideFiles {

// Each tag must stay five characters long, dots included: WriterOf cuts out exactly five to
// compare.
const char* const kTempTag = ".tmp.";
const char* const kBackupTag = ".bak.";
const char* const kJournalTag = ".log.";

namespace {

std::atomic<unsigned int> s_sideCounter{0};

// The names of this process's temporaries, backups and journals still in
// use; any other of its own that a folder holds was left by a failed
// clean-up.
std::set<std::string>& InUse() {
  // Holds bare names without folders, since one journal name serves for the copies in several
  // folders.
  static std::set<std::string> names;
  return names;
}

// Copies the bytes of from into a new file at to (used where the file
// system gives no hard links); false, with nothing left at to, on failure.
bool CopyFile(const std::string& from, const std::string& to) {
  // O_NONBLOCK keeps the open from hanging on a FIFO; the fstat below then turns away whatever is
  // not a regular file.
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
  // The call stands before "&& ok" so that it runs even after a failed copy; for close this also
  // frees the descriptor.
  ok = ::fsync(out) == 0 && ok;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (!ok) ::unlink(to.c_str());
  return ok;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For "/A" the text before the slash is empty, so the root has to be named explicitly.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SideName(const std::string& path, const char* tag) {
  const std::string::size_type slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = "." + NameOf(path) + tag + std::to_string(::getpid()) + "." +
                           std::to_string(s_sideCounter.fetch_add(1));
  // Registered before any file of that name exists, so a clean-up by this process never sees it as
  // left over.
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

bool WriteAll(int fd, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, otherwise the loop could spin without progress.
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

std::string MakeBackup(const std::string& path) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string backup = SideName(path, kBackupTag);
    // The link shares the old file's inode, so a later rename over path leaves the old contents
    // reachable under the backup name.
    if (::link(path.c_str(), backup.c_str()) == 0) return backup;
    const bool taken = errno == EEXIST;
    if (!taken && CopyFile(path, backup)) return backup;
    Release(backup);
    // Only a taken name is worth another try, as the counter gives a new one; a failed copy ends
    // the loop.
    if (!taken) break;
  }
  return std::string();
}

long WriterOf(const std::string& name, std::string* tagOut) {
  if (name.empty() || name[0] != '.') return 0;
  const std::string::size_type lastDot = name.rfind('.');
  if (lastDot == std::string::npos || lastDot + 1 >= name.size()) return 0;
  const std::string::size_type pidDot = name.rfind('.', lastDot - 1);
  // For ".A.tmp.41.7" lastDot is 9 and pidDot is 6, so the tag is the five characters from index
  // 2. A pidDot below 4 would make that start wrap around.
  if (pidDot == std::string::npos || pidDot + 1 >= lastDot || pidDot < 4) return 0;
  for (std::string::size_type i = lastDot + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return 0;
  long pid = 0;
  for (std::string::size_type i = pidDot + 1; i < lastDot; ++i) {
    // Checked before the multiplication, this limits the id to 999999999, which fits a 32-bit
    // pid_t.
    if (name[i] < '0' || name[i] > '9' || pid > 99999999) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  const std::string tag = name.substr(pidDot - 4, 5);
  if (tag != kTempTag && tag != kBackupTag && tag != kJournalTag) return 0;
  if (tagOut) *tagOut = tag;
  return pid;
}

bool WriterIsGone(const std::string& name) {
  const long pid = WriterOf(name);
  // Besides names that are no side files, this stops an id of 0, which kill would take as the
  // caller's whole process group.
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return InUse().count(name) == 0;
  // Signal 0 only probes. EPERM means the process exists under another user, so ESRCH alone proves
  // it gone.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool IsJournal(const std::string& name) {
  std::string tag;
  return WriterOf(name, &tag) > 0 && tag == kJournalTag;
}

bool IsSideNameOf(const std::string& name, const std::string& target, const char* tag, long pid) {
  const std::string prefix = "." + target + tag + std::to_string(pid) + ".";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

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

std::string RelativeFolder(const std::string& from, const std::string& to) {
  char a[PATH_MAX], b[PATH_MAX];
  if (!::realpath(from.c_str(), a) || !::realpath(to.c_str(), b)) return std::string();
  const std::string fromReal = a, toReal = b;
  if (fromReal == toReal) return ".";
  // The root is its own parent in FolderOf, so it would pass as a sibling of "/a"; its empty name
  // rules it out.
  if (FolderOf(fromReal) != FolderOf(toReal) || NameOf(toReal).empty()) return std::string();
  return "../" + NameOf(toReal);
}

std::string Identity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
  // The change time is left out because linking or renaming may alter it, and the identity must
  // survive both.
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + ":" + std::to_string(st.st_mtim.tv_nsec);
}

std::string Shown(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace SideFiles
