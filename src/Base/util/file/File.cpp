#include "Base/util/file/File.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Base/util/debug/ReportAssert.h"

File::File() : m_file(nullptr) {}

File::~File() { Close(); }

static bool IsDirectory(std::FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode);
}

void File::Open(const char* path, int mode) {
  const char* modes[] = {"r", "w", "a"};
  if (mode >= 0 && mode <= 2) {
    // Reopening must not leak the stream already held.
    Close();
    m_name = path ? path : "";
    m_file = path ? std::fopen(path, modes[mode]) : nullptr;
    // A folder opens for reading on Linux (reads then fail); treat it as the
    // file that cannot be opened, so a folder standing where a level or
    // archetype file belongs is refused before anything is unloaded.
    if (m_file && IsDirectory(m_file)) Close();
  }
  if (!Validate()) ReportAssert("!Validate()", __FILE__, __LINE__, "File pointer is null!");
}

bool File::Validate() const { return m_file != nullptr && !std::feof(m_file); }

bool File::Exists(const char* path) {
  // Opened without blocking: opening a FIFO that has no writer would wait
  // forever.
  const int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0) return false;
  struct stat info;
  const bool folder = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  ::close(fd);
  return !folder;
}

void File::Close() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

int File::Read(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vfscanf(m_file, format, args);
  va_end(args);
  return result;
}

int File::Write(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = std::vfprintf(m_file, format, args);
  va_end(args);
  return result;
}

int File::Seek(int offset) { return std::fseek(m_file, offset, SEEK_CUR); }

std::string File::ReadUntil(char delimiter) {
  std::string text;
  for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
    if (static_cast<char>(c) == delimiter) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::string File::ReadUntilAny(const char* delimiters) {
  std::string text;
  for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file)) {
    if (c != 0 && std::strchr(delimiters, c) != nullptr) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

std::vector<std::string> ListDirectory(std::string folder) {
  std::vector<std::string> entries;
  if (folder.empty() || (folder.back() != '/' && folder.back() != '\\')) folder += '/';

  // Either separator may end or split the folder's name; the listed names
  // keep the folder as given.
  std::string search = folder;
  std::replace(search.begin(), search.end(), '\\', '/');

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(fs::path(search), ec);
  if (ec) return entries;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name == "." || name == "..") continue;
    entries.push_back(folder + name);
  }
  // The operating system gives no order; callers want a stable one.
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::string StripExtension(std::string path) {
  std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos) return path;
  return path.substr(0, dot);
}

std::string GetFileStem(std::string path) {
  std::string::size_type slash = path.find_last_of("/\\");
  if (slash != std::string::npos) path = path.substr(slash + 1);
  return StripExtension(path);
}
