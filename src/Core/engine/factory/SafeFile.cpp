#include "Core/engine/factory/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdio_ext.h>

#include "Core/engine/factory/internal/SideFiles.h"

using namespace SideFiles;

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
