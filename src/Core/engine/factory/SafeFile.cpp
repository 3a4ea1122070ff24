#include "Core/engine/factory/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdio_ext.h>

#include "Base/util/debug/ReportAssert.h"

namespace {

std::atomic<unsigned int> s_tempCounter{0};

const char* const kTempTag = ".tmp.";
const char* const kBackupTag = ".bak.";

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
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) ok = false;
      else done += put;
    }
    if (!ok) break;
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
// ".tmp." or ".bak.", or 0 for any other name.
long WriterOf(const std::string& name) {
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
  return (tag == kTempTag || tag == kBackupTag) ? pid : 0;
}

// True when the writer of the named file is gone: its process no longer
// runs, or it is this process and no save of ours holds the file.
bool WriterIsGone(const std::string& name) {
  const long pid = WriterOf(name);
  if (pid <= 0) return false;
  if (pid == static_cast<long>(::getpid())) return InUse().count(name) == 0;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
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
  for (SafeFile* f : files) {
    if (!f) continue;
    if (!f->m_created || !f->m_finished) return fail(f->m_path);
    struct stat st;
    if (::stat(f->m_path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(f->m_path);
    if (::access(FolderOf(f->m_path).c_str(), W_OK | X_OK) != 0) return fail(f->m_path);
    if (FolderOf(f->m_temp) != FolderOf(f->m_path)) return fail(f->m_path);
    if (!targets.insert(f->m_path).second) return fail(f->m_path);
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

  // 3. The renames; a failure puts back what was already replaced.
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
    dropBackups();
    std::set<std::string> folders;
    for (SafeFile* g : files)
      if (g) folders.insert(FolderOf(g->m_path));
    for (const std::string& folder : folders) SyncFolder(folder);
    return fail(f->m_path);
  }

  std::set<std::string> folders;
  for (SafeFile* f : files)
    if (f) folders.insert(FolderOf(f->m_path));
  for (const std::string& folder : folders) SyncFolder(folder);
  dropBackups();
  return true;
}

void SafeFile::RemoveStale(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!WriterIsGone(name)) continue;
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
    ::unlinkat(dirFd, name.c_str(), 0);
  }
  ::closedir(dir);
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
