/*
 * Gives tests throwaway surroundings and a view of what code and commands print. The scoped types
 * change process-wide state, such as the working folder or an output descriptor, and put it back
 * in their destructors, so nested ones must end in reverse order. Captured text and command output
 * come back as raw bytes, which can then be split into lines for comparison.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TestSupport {

fs::path SourceDir() { return fs::path(VANTOREL_SOURCE_DIR); }
fs::path GameDir() { return SourceDir() / "game"; }

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "vantorel-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  m_path = made ? fs::path(made) : fs::temp_directory_path();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write permission first so tests that lock folders still clean up.
  for (auto it = fs::recursive_directory_iterator(m_path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(m_path, ec);
}

ScopedCwd::ScopedCwd(const fs::path& dir) : m_old(fs::current_path()) {
  fs::current_path(dir);
}
ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(m_old, ec);
}

CaptureFd::CaptureFd(int fd) : m_fd(fd) {
  // Text already buffered belongs to the old target and must not land in the capture.
  fflush(nullptr);
  char name[] = "/tmp/vantorel-capture-XXXXXX";
  int tmp = mkstemp(name);
  m_file = name;
  m_saved = dup(fd);
  dup2(tmp, fd);
  close(tmp);
}

CaptureFd::~CaptureFd() {
  if (!m_stopped) Stop();
}

std::string CaptureFd::Peek() const {
  if (m_stopped) return {};
  fflush(nullptr);
  return ReadFile(m_file);
}

std::string CaptureFd::Stop() {
  if (m_stopped) return {};
  // Flush while the descriptor still points at the file, or the last buffered text would reach the
  // restored stream.
  fflush(nullptr);
  dup2(m_saved, m_fd);
  close(m_saved);
  m_stopped = true;
  std::string text = ReadFile(m_file);
  unlink(m_file.c_str());
  return text;
}

void WriteFile(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A file that can't be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string RunCommand(const std::string& command, int* status, const std::string& errors) {
  std::string out;
  *status = -1;
  // Appended to the command text, so in a list or pipeline it covers the last command only.
  const std::string redirect = errors.empty() ? " 2>&1" : " 2>'" + errors + "'";
  std::FILE* pipe = popen((command + redirect).c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// An empty text gives no lines, while a blank line counts: "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int Bounded(const std::function<int()>& f) {
  // Otherwise the child would inherit buffered text and print it again.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(20);
    const int code = f();
    std::fflush(nullptr);
    // Skips the exit handlers and static destructors of the copied test process. Only the low 8
    // bits of the code reach the parent.
    _exit(code);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  // SIGALRM is 14 on Linux, so a hang gives 114.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace TestSupport
