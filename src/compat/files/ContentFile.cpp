/*
 * Opens and reads content files under a size cap. Open and Read both start from one checked
 * descriptor and differ in what follows: Open wraps it in a stdio stream for the caller to close,
 * while Read drains it into a string and closes it itself. IsRegular looks only at the path, so
 * its answer can be out of date by the time the file is opened.
 */
#include "compat/files/ContentFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContentFile {

namespace {

void SetWhy(std::string* why, std::string text) {
  if (why) *why = std::move(text);
}

// Opens without blocking (a FIFO with no writer would otherwise hang the
// open), then checks what was opened: a name swapped between a check and the
// open cannot slip through.
int OpenChecked(const char* path, std::uint64_t cap, std::string* why) {
  if (!path || !*path) {
    SetWhy(why, "no file name");
    return -1;
  }
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetWhy(why, errno == ENOENT ? std::string("no such file") : std::strerror(errno));
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    SetWhy(why, std::strerror(errno));
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    SetWhy(why, S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
    ::close(fd);
    return -1;
  }
  if (static_cast<std::uint64_t>(info.st_size) > cap) {
    SetWhy(why, "larger than " + DescribeSize(cap));
    ::close(fd);
    return -1;
  }
  // Regular files never block; reads go back to the ordinary mode.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::FILE* Open(const char* path, std::uint64_t cap, std::string* why) {
  int fd = OpenChecked(path, cap, why);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  // Once fdopen succeeds the stream owns the descriptor; after a failure it is still ours to
  // close.
  if (!stream) {
    SetWhy(why, std::strerror(errno));
    ::close(fd);
  }
  return stream;
}

bool Read(const char* path, std::uint64_t cap, std::string& bytes, std::string* why) {
  bytes.clear();
  int fd = OpenChecked(path, cap, why);
  if (fd < 0) return false;
  struct stat info;
  // The size only saves reallocations; the loop reads to end of file whatever it says.
  if (::fstat(fd, &info) == 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      // A signal interrupted the read before any data arrived, so it is simply tried again.
      if (errno == EINTR) continue;
      SetWhy(why, std::strerror(errno));
      ok = false;
      break;
    }
    if (got == 0) break;
    // Checked before appending, so bytes never holds more than cap: with a cap of 100 and 90 bytes
    // held, a read of 20 is refused.
    if (bytes.size() + static_cast<std::size_t>(got) > cap) {
      SetWhy(why, "larger than " + DescribeSize(cap));
      ok = false;
      break;
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // A partly read file is not handed to the caller.
  if (!ok) bytes.clear();
  return ok;
}

bool IsRegular(const char* path) {
  struct stat info;
  return path && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// Uses the largest unit that divides evenly, so nothing is rounded: 1572864 gives "1536 KB" and
// 1500 gives "1500 bytes".
std::string DescribeSize(std::uint64_t bytes) {
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace ContentFile
