#pragma once
// Small helpers shared by the tests: temporary folders, captured streams,
// working-folder switches, paths into the source tree, commands and child
// processes.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace TestSupport {

// The repository root and the run folder `game/` of the source tree.
std::filesystem::path SourceDir();
std::filesystem::path GameDir();

// A fresh temporary folder removed (with its contents) on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  std::string Str() const { return m_path.string(); }

 private:
  std::filesystem::path m_path;
};

// Changes the working folder for its lifetime.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path m_old;
};

// Captures what is written to stdout or stderr (file descriptor level, so C
// stdio, iostreams and child writes are all caught) until Stop().
class CaptureFd {
 public:
  explicit CaptureFd(int fd);  // 1 or 2
  ~CaptureFd();
  // What was written so far; the capture goes on.
  std::string Peek() const;
  std::string Stop();

 private:
  int m_fd;
  int m_saved = -1;
  std::string m_file;
  bool m_stopped = false;
};

void WriteFile(const std::filesystem::path& path, const std::string& text);
std::string ReadFile(const std::filesystem::path& path);

// Runs a shell command; returns what it wrote on stdout and stderr, and
// its exit status (-1 when it did not exit) in *status. With `errors` (a
// file, "/dev/null" to drop them) stderr goes there and only stdout comes
// back.
std::string RunCommand(const std::string& command, int* status, const std::string& errors = "");

// The text's lines, without their line feeds ("a\nb" and "a\nb\n" are both
// {"a", "b"}).
std::vector<std::string> Lines(const std::string& text);

// Runs f in a child process that is ended after a few seconds; returns its
// exit code, or 100 plus the signal that ended it (SIGALRM: it hung).
int Bounded(const std::function<int()>& f);

}  // namespace TestSupport
