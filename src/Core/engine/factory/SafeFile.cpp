/*
 * Saves a file by writing a temporary one and renaming it over the target, so a reader finds the
 * old text or the new, not a half-written mix. Begin creates the temporary file and opens m_file
 * on it, Finish flushes and closes it, and Install does the rename; they must run in that order.
 * When Finish or Install fails, or the object dies before Install, Abandon deletes the temporary
 * file and the target stays as it was.
 */
#include "Core/engine/factory/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>

#include "Base/util/debug/ReportAssert.h"
#include "Core/engine/factory/internal/SideFiles.h"

using namespace SideFiles;

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Root passes access even on a file without write bits, so the mode is tested first.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0;
}

bool ReportReadOnly(const std::vector<std::string>& paths) {
  bool any = false;
  for (const std::string& path : paths) {
    if (!IsReadOnlyFile(path)) continue;
    REPORT("%s is read-only: not saved", path.c_str());
    any = true;
  }
  return any;
}

SafeFile::SafeFile(std::string path) : m_path(std::move(path)), m_target(m_path) {}

// Relies on what Begin found: until it runs, m_target equals m_path and the plain path comes back.
std::string SafeFile::Described() const {
  if (m_deadLink) return m_path + " (a link that leads to no file)";
  if (m_target != m_path) return m_path + " (a link to " + m_target + ")";
  return m_path;
}

SafeFile::~SafeFile() {
  if (m_created) Abandon();
}

bool SafeFile::Begin() {
  // A link is followed: the file it leads to is replaced, the link stays.
  m_target = m_path;
  m_deadLink = false;
  struct stat st;
  if (::lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (!::realpath(m_path.c_str(), real)) {
      m_deadLink = true;
      return false;
    }
    m_target = real;
  }
  const bool replaces = ::stat(m_target.c_str(), &st) == 0;
  // A target that does not exist yet is fine; a folder or device is refused.
  if (replaces && (!S_ISREG(st.st_mode) || IsReadOnlyFile(m_target))) return false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = SideName(m_target, kTempTag);
    const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      Release(m_temp);
      if (errno == EEXIST) continue;
      return false;
    }
    // The new version keeps the permissions of the file it replaces (from
    // the start: its text is no more readable than the old one's).
    if (replaces && ::fchmod(fd, st.st_mode & 07777) != 0) {
      ::close(fd);
      ::unlink(m_temp.c_str());
      Release(m_temp);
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
  // ok stands last so that each step runs even after an earlier one failed.
  ok = std::fflush(stream) == 0 && ok;
  ok = ::fsync(::fileno(stream)) == 0 && ok;
  // Cleared before fclose, which ends the stream even when it fails; Abandon would otherwise close
  // it twice.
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
  // Checked again because rename needs write permission on the folder, not the file, and would
  // replace a read-only target.
  if (IsReadOnlyFile(m_target) || std::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    Abandon();
    return false;
  }
  Release(m_temp);
  m_created = false;
  m_finished = false;
  SyncFolder(FolderOf(m_target));
  return true;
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
