// The browser process and its pipe; the profile folders are in Profiles.cpp.
//
// Contents:
//   - starting: the owner of pipe ends, the spawn (fork and exec) and the
//     handshake (the reader, the decoder, the first questions)
//   - stopping: waiting for the exit, reaping the helpers, the profile
//   - commands and their answers
//   - the reader: splitting the pipe, dialogs, the limits on page messages
//   - the decoder
//   - helpers: surrogate escapes, base64, PNG and JPEG, unpremultiplying
#include "compat/webview/internal/Browser.h"
#include "compat/report/Report.h"
#include "compat/webview/FileUrl.h"
#include "compat/webview/Profiles.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <stb/stb_image.h>

extern char** environ;

namespace webview::detail {

namespace {

using Clock = std::chrono::steady_clock;

// --------------------------------------------------------------- starting

int MoveAbove(int fd, int floor) {
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, floor);
  return moved;
}

// One file descriptor, closed when its owner goes unless handed on first.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : m_fd(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : m_fd(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      Reset();
      m_fd = other.Release();
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { Reset(); }

  int get() const { return m_fd; }
  int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void Reset() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd = -1;
};

// A pipe whose ends close on exec.
struct Pipe {
  OwnedFd read;
  OwnedFd write;

  bool Open(std::string& error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      error = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    read = OwnedFd(ends[0]);
    write = OwnedFd(ends[1]);
    return true;
  }
};

// The browser process as the spawn step leaves it: its pid (set as soon as
// there is a process, even one whose exec failed) and our ends of its pipes.
struct Child {
  pid_t pid = 0;
  OwnedFd commands;  // we write; the browser reads it as its fd 3
  OwnedFd events;    // we read; the browser writes it as its fd 4
  OwnedFd errors;    // we read; the browser's stderr, unless it logs to ours
};

// How the browser is started: whether its log goes to our stderr (else we
// keep its end, to say why it failed), and whether it may reach a network.
struct LaunchOptions {
  bool log = false;
  bool offline = false;
};

// Starts the browser at path on the profile folder, its DevTools pipe on
// fds 3 and 4; true once it runs (its exec succeeded). Every pipe end not
// handed out in child is closed on the way out, whatever the path.
bool Launch(const std::string& path, const std::string& profile, const LaunchOptions& options, Child& child,
            std::string& error) {
  const bool log = options.log;
  Pipe commands, events, status, errors;
  if (!commands.Open(error) || !events.Open(error) || !status.Open(error)) return false;
  if (!log && !errors.Open(error)) return false;

  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = {
      path,
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--hide-scrollbars",
      "--mute-audio",
      "--force-device-scale-factor=1",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--disable-extensions",
      "--disable-sync",
      "--disable-breakpad",
      "--disable-crash-reporter",
  };
  // Root cannot run the browser's sandbox; anyone else keeps it.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  // No name or address resolves: whatever a page opens that the request
  // filter does not see (a connection of its own), and the browser's own
  // look-ups, reach no network.
  if (options.offline) args.push_back("--host-resolver-rules=MAP * ~NOTFOUND");
  // The browser's own first tab stays behind the views' tabs all along.
  args.push_back("about:blank");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The browser's own temporary files go into the profile too, so that
  // removing the profile leaves nothing of it behind.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
  env.push_back("TMPDIR=" + profile);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // A dead pipe must not kill the game: writes report EPIPE instead.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // The browser dies with us, however we end (the game may leave without
    // ever reaching its shutdown).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    int in = MoveAbove(commands.read.get(), 10);
    int out = MoveAbove(events.write.get(), 10);
    int rc = dup2(in, 3) < 0 || dup2(out, 4) < 0;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      if (!log) dup2(null, 1);
    }
    if (!log) dup2(errors.write.get(), 2);
    if (rc == 0) execve(argv[0], argv.data(), envp.data());
    int err = errno;
    (void)!write(status.write.get(), &err, sizeof err);
    _exit(127);
  }
  // The group is also set from here so that it exists before we rely on it.
  setpgid(pid, pid);
  child.pid = pid;
  child.commands = std::move(commands.write);
  child.events = std::move(events.read);
  child.errors = std::move(errors.read);
  // The child's ends are its own now; ours of the status pipe must be
  // closed for its end of file to come when the exec succeeds.
  commands.read.Reset();
  events.write.Reset();
  errors.write.Reset();
  status.write.Reset();

  int err = 0;
  ssize_t got;
  do {
    got = read(status.read.get(), &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof err)) {
    error = "cannot run " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace

Browser::~Browser() { Stop(); }

bool Browser::Start(const std::string& path, bool log, std::string& error) {
  return Spawn(path, log, error) && AwaitReady(error);
}

// Three steps: the profile folder, the process, and the handshake begun
// (AwaitReady waits for its answers).
bool Browser::Spawn(const std::string& path, bool log, std::string& error) {
  m_log = log;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorTail.clear();
  }
  m_exitStatus = -1;
  if (access(path.c_str(), X_OK) != 0) {
    error = "cannot run " + path + ": " + std::strerror(errno);
    return false;
  }
  m_profile = MakeProfile(error);
  if (m_profile.empty()) return false;

  Child child;
  const bool running = Launch(path, m_profile, {log, m_offline}, child, error);
  if (child.pid > 0) {
    m_pid = child.pid;
    AddLiveBrowser(m_pid, m_profile);
  }
  if (!running) {
    Stop();
    return false;
  }
  m_commandFd = child.commands.Release();
  m_eventFd = child.events.Release();
  m_errorFd = child.errors.Release();
  if (m_errorFd >= 0) fcntl(m_errorFd, F_SETFL, fcntl(m_errorFd, F_GETFL) | O_NONBLOCK);
  // A browser slow to read its commands must not hold up whoever sends one.
  fcntl(m_commandFd, F_SETFL, fcntl(m_commandFd, F_GETFL) | O_NONBLOCK);
  BeginHandshake();
  return true;
}

void Browser::BeginHandshake() {
  m_wakeFd = eventfd(0, EFD_CLOEXEC);
  m_alive = true;
  // Named, so that what the pages cost can be told apart in a profile.
  m_reader = std::thread([this] {
    pthread_setname_np(pthread_self(), "web-reader");
    ReaderLoop();
  });
  m_decoder = std::thread([this] {
    pthread_setname_np(pthread_self(), "web-decoder");
    DecoderLoop();
  });

  // Both go out now and are read once the browser is up; only AwaitReady
  // waits for the answers.
  m_spawnedAt = Clock::now();
  m_versionDone = m_attachDone = false;
  m_versionAsked = Post("Browser.getVersion", Json::object());
  // New pages wait for us before running anything: everything a page must
  // have from its first script on is in place before it starts.
  m_attachAsked = Post("Target.setAutoAttach",
                       {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
}

bool Browser::AwaitReady(std::string& error) {
  const auto left = [&] {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_spawnedAt);
    return static_cast<int>(std::max<long long>(1, kStartAnswerMs - waited.count()));
  };
  std::optional<Json> version, attach;
  if (!m_versionAsked || !Wait(m_versionAsked, left(), &version) || !version) {
    // A browser that exits at once may leave our question unwritten (its
    // pipe closed) before the reader has seen its end: its exit tells.
    const bool exited = Gone() || WaitExit(kExitNoticeMs);
    Stop();
    error = exited ? ExitReason("the browser exited at start-up") : "the browser did not answer";
    return false;
  }
  if (!m_attachAsked || !Wait(m_attachAsked, left(), &attach) || !attach) {
    error = "the browser refused to hand over its pages";
    Stop();
    return false;
  }
  return true;
}

Browser::Readiness Browser::CheckReady(std::string& error) {
  if (m_versionDone && m_attachDone) return Readiness::kReady;
  if (Gone()) return Readiness::kWaiting;  // its end comes as Vantorel.browserGone
  for (auto [asked, done] : {std::pair<int*, bool*>{&m_versionAsked, &m_versionDone},
                             std::pair<int*, bool*>{&m_attachAsked, &m_attachDone}}) {
    if (*done) continue;
    std::optional<Json> answer;
    if (!*asked || !Poll(*asked, &answer)) continue;
    if (!answer) {
      error = asked == &m_versionAsked ? "the browser did not answer" : "the browser refused to hand over its pages";
      return Readiness::kFailed;
    }
    *done = true;
  }
  if (m_versionDone && m_attachDone) return Readiness::kReady;
  if (Clock::now() - m_spawnedAt > std::chrono::milliseconds(kStartAnswerMs)) {
    error = "the browser did not answer";
    return Readiness::kFailed;
  }
  return Readiness::kWaiting;
}

// --------------------------------------------------------------- stopping

bool Browser::WaitExit(int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    siginfo_t info{};
    // WNOWAIT: the process stays a zombie, so its group id cannot be reused
    // while we still send signals to the group.
    if (waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == m_pid) {
        // How it ended, before anything of ours (SIGKILL in Reap) can be
        // taken for it.
        if (m_exitStatus < 0)
          m_exitStatus = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : info.si_status;
        return true;
      }
    } else if (errno == ECHILD) {
      return true;
    }
    if (Clock::now() >= end) return false;
    usleep(5000);
  }
}

void Browser::Reap() {
  if (m_pid <= 0) return;
  kill(-m_pid, SIGKILL);  // helpers left in the group
  int st;
  pid_t reaped;
  while ((reaped = waitpid(m_pid, &st, 0)) < 0 && errno == EINTR) {
  }
  if (reaped == m_pid && m_exitStatus < 0) m_exitStatus = st;
  // Helpers exit with the browser; give them a moment so nothing is left
  // writing into the profile folder we are about to remove.
  auto end = Clock::now() + std::chrono::seconds(3);
  while (GroupHasLiveMembers(m_pid) && Clock::now() < end) usleep(5000);
  m_pid = 0;
}

void Browser::Stop() {
  const bool wasAlive = m_alive.exchange(false);
  if (m_pid > 0) {
    if (wasAlive && !m_gone) Send("Browser.close", Json::object());
    if (!WaitExit(3000)) {
      kill(m_pid, SIGTERM);
      if (!WaitExit(1000)) kill(m_pid, SIGKILL);
      WaitExit(3000);
    }
    Reap();
  }
  if (m_reader.joinable()) {
    m_stopReader = true;
    uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
    m_reader.join();
    m_stopReader = false;
  }
  if (m_decoder.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_decodeMutex);
      m_stopDecoder = true;
    }
    m_decodeCv.notify_all();
    m_decoder.join();
    m_decodeQueue.clear();
    m_stopDecoder = false;
  }
  {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    m_outgoing.clear();
    for (int* fd : {&m_commandFd, &m_eventFd, &m_wakeFd, &m_errorFd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& p : m_pending) p.second->done = true;
    m_pending.clear();
    m_slots.clear();
    m_events.clear();
  }
  m_cv.notify_all();
  if (!m_profile.empty()) {
    RemoveTree(m_profile);
    ForgetLiveBrowser(m_profile);
    m_profile.clear();
  }
}

std::string Browser::OwnReason() const {
  std::string tail;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    tail = m_errorTail;
  }
  // The browser's log lines read "[pid:tid:time:LEVEL:file:line] text";
  // its own last word on why it stopped is its last fatal line.
  const size_t at = tail.rfind(":FATAL:");
  if (at == std::string::npos) return std::string();
  const size_t start = tail.find("] ", at);
  const size_t end = tail.find('\n', at);
  if (start == std::string::npos || (end != std::string::npos && start > end)) return std::string();
  std::string reason = tail.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  return reason.substr(0, 300);
}

std::string Browser::ExitReason(const std::string& what) const {
  std::string how;
  if (m_exitStatus >= 0 && WIFSIGNALED(m_exitStatus))
    how = "killed by signal " + std::to_string(WTERMSIG(m_exitStatus));
  else if (m_exitStatus >= 0 && WIFEXITED(m_exitStatus))
    how = "status " + std::to_string(WEXITSTATUS(m_exitStatus));
  const std::string own = OwnReason();
  if (!own.empty()) return what + ": " + own;
  return how.empty() ? what : what + " (" + how + ")";
}

// --------------------------------------------------------------- commands

bool Browser::Write(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  if (m_commandFd < 0 || m_gone) return false;
  if (m_outgoing.size() + text.size() + 1 > kMaxQueuedCommands) {
    if (m_log) compat::Report("webview: the browser reads no commands; one dropped\n");
    return false;
  }
  const bool idle = m_outgoing.empty();
  m_outgoing.append(text.c_str(), text.size() + 1);  // with the terminating NUL
  // Behind others already queued it goes out with them, from the reader.
  if (!idle) return true;
  if (!FlushLocked()) return false;
  if (!m_outgoing.empty()) {
    uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
  }
  return true;
}

bool Browser::FlushLocked() {
  size_t sent = 0;
  while (sent < m_outgoing.size()) {
    ssize_t n = write(m_commandFd, m_outgoing.data() + sent, m_outgoing.size() - sent);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      m_outgoing.clear();  // the pipe is gone
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  m_outgoing.erase(0, sent);
  return true;
}

void Browser::Send(const std::string& method, Json params, const std::string& session) {
  Json msg = {{"id", m_nextId++}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) msg["sessionId"] = session;
  Write(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
}

int Browser::Post(const std::string& method, Json params, const std::string& session) {
  if (m_gone || m_commandFd < 0) return 0;
  int id = m_nextId++;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending[id] = std::make_shared<Pending>();
  }
  Json msg = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) msg["sessionId"] = session;
  if (!Write(msg.dump(-1, ' ', false, Json::error_handler_t::replace))) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.erase(id);
    return 0;
  }
  return id;
}

bool Browser::Poll(int id, std::optional<Json>* result) {
  return Wait(id, 0, result);
}

bool Browser::Wait(int id, int timeoutMs, std::optional<Json>* result) {
  std::unique_lock<std::mutex> lock(m_mutex);
  auto it = m_pending.find(id);
  if (it == m_pending.end()) {
    if (result) result->reset();
    return true;  // never posted, already taken, or the browser was stopped
  }
  std::shared_ptr<Pending> pending = it->second;
  if (!pending->done && !m_gone && timeoutMs > 0)
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return pending->done || m_gone.load(); });
  if (!pending->done && !m_gone) return false;
  if (result) *result = std::move(pending->result);
  m_pending.erase(id);
  return true;
}

void Browser::Forget(const std::vector<int>& ids) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (int id : ids) m_pending.erase(id);
}

std::optional<Json> Browser::Call(const std::string& method, Json params,
                                  const std::string& session, int timeoutMs) {
  int id = Post(method, std::move(params), session);
  if (!id) return std::nullopt;
  std::optional<Json> result;
  if (!Wait(id, timeoutMs, &result)) {
    Forget({id});
    return std::nullopt;
  }
  return result;
}

void Browser::RouteFrames(const std::string& session, std::shared_ptr<FrameSlot> slot) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (slot)
    m_slots[session] = std::move(slot);
  else
    m_slots.erase(session);
}

std::deque<Event> Browser::TakeEvents() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::deque<Event> out;
  out.swap(m_events);
  for (const auto& [session, counts] : m_counts) {
    if (counts.dropped || counts.refused)
      out.push_back({session, "Vantorel.messagesDropped",
                     {{"dropped", counts.dropped}, {"refused", counts.refused}}});
    if (counts.loadsRefused)
      out.push_back({session, "Vantorel.loadsRefused",
                     {{"count", counts.loadsRefused}, {"url", counts.firstRefusedLoad}}});
  }
  m_counts.clear();
  return out;
}

// ------------------------------------------------------------- the reader

void MessageSplitter::Feed(const char* data, size_t size, const Handler& handler) {
  while (size > 0) {
    const char* nul = static_cast<const char*>(std::memchr(data, '\0', size));
    const size_t part = nul ? static_cast<size_t>(nul - data) : size;
    if (m_skipping) {
      // The rest of a message already dropped for its length.
    } else if (m_buffer.size() + part > m_cap) {
      m_skipping = true;
      ++m_skipped;
      std::string().swap(m_buffer);
    } else if (nul && m_buffer.empty()) {
      handler(data, part);  // whole in this piece: no copy
    } else {
      // Grown by doubling, but never past the cap.
      if (m_buffer.size() + part > m_buffer.capacity())
        m_buffer.reserve(std::min(m_cap, std::max(m_buffer.capacity() * 2, m_buffer.size() + part)));
      m_buffer.append(data, part);
      if (nul) {
        handler(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
      }
    }
    if (!nul) return;
    m_skipping = false;
    // A large message's room is given back rather than kept for good.
    if (m_buffer.capacity() > (size_t{8} << 20)) std::string().swap(m_buffer);
    data = nul + 1;
    size -= part + 1;
  }
}

void Browser::ReadErrors(std::vector<char>& chunk, bool& open) {
  for (;;) {
    const ssize_t n = read(m_errorFd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) open = false;
      return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorTail.append(chunk.data(), static_cast<size_t>(n));
    if (m_errorTail.size() > kErrorTailBytes) m_errorTail.erase(0, m_errorTail.size() - kErrorTailBytes);
  }
}

void Browser::ReaderLoop() {
  MessageSplitter splitter(kMaxBrowserMessage);
  std::vector<char> chunk(1 << 16);
  // The browser's stderr is read all along (a full pipe would stop it),
  // its last lines kept for a report of why it ended.
  bool errorsOpen = m_errorFd >= 0;
  for (;;) {
    bool sending;
    {
      std::lock_guard<std::mutex> lock(m_writeMutex);
      sending = !m_outgoing.empty();
    }
    pollfd fds[4] = {{m_eventFd, POLLIN, 0},
                     {m_wakeFd, POLLIN, 0},
                     {sending ? m_commandFd : -1, POLLOUT, 0},
                     {errorsOpen ? m_errorFd : -1, POLLIN, 0}};
    int r = poll(fds, 4, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[3].revents) ReadErrors(chunk, errorsOpen);
    if (fds[1].revents) {
      uint64_t count;
      (void)!read(m_wakeFd, &count, sizeof count);
      if (m_stopReader) break;
    }
    if (fds[2].revents) {
      std::lock_guard<std::mutex> lock(m_writeMutex);
      FlushLocked();
    }
    if (!fds[0].revents) continue;
    ssize_t n = read(m_eventFd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t skipped = splitter.skipped();
    splitter.Feed(chunk.data(), static_cast<size_t>(n),
                  [this](const char* text, size_t size) { HandleMessage(text, size); });
    if (splitter.skipped() != skipped) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({{}, "Vantorel.messageTooLong", Json::object()});
      }
      m_work.store(true, std::memory_order_release);
    }
  }
  // What it wrote last before it went (a fatal error is written just
  // before the end).
  if (errorsOpen) ReadErrors(chunk, errorsOpen);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gone = true;
    if (m_alive) m_events.push_back({{}, "Vantorel.browserGone", Json::object()});
  }
  m_work.store(true, std::memory_order_release);
  m_cv.notify_all();
}

void Browser::HandleMessage(const char* text, size_t size) {
  Json msg = Json::parse(text, text + size, nullptr, false);
  if (msg.is_discarded()) {
    // A page's text may carry half of a UTF-16 pair, which the browser
    // passes on as an escape that strict JSON refuses.
    std::string repaired(text, size);
    if (ReplaceLoneSurrogateEscapes(repaired)) msg = Json::parse(repaired, nullptr, false);
  }
  if (msg.is_discarded() || !msg.is_object()) {
    if (m_log) compat::Report("webview: unreadable message from the browser\n");
    return;
  }

  auto idIt = msg.find("id");
  if (idIt != msg.end() && idIt->is_number_integer()) {
    int id = idIt->get<int>();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(id);
    if (it != m_pending.end()) {
      auto res = msg.find("result");
      if (res != msg.end()) it->second->result = std::move(*res);
      it->second->done = true;
      m_cv.notify_all();
    } else if (m_log && msg.contains("error")) {
      compat::Report("webview: command %d failed: %s\n", id, msg["error"].dump().c_str());
    }
    return;
  }

  std::string method = msg.value("method", "");
  std::string session = msg.value("sessionId", "");
  if (method == "Page.screencastFrame") {
    Json& params = msg["params"];
    if (!params.is_object()) return;
    // Acknowledge first: the browser sends nothing more until then.
    Send("Page.screencastFrameAck", {{"sessionId", params.value("sessionId", 0)}}, session);
    std::shared_ptr<FrameSlot> slot;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_slots.find(session);
      if (it != m_slots.end()) slot = it->second;
    }
    if (!slot) return;
    auto data = params.find("data");
    if (data == params.end() || !data->is_string()) return;
    bool queue;
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      if (slot->hold) return;
      slot->encoded = std::move(data->get_ref<std::string&>());
      queue = !slot->queued;
      slot->queued = true;
    }
    if (queue) {
      {
        std::lock_guard<std::mutex> lock(m_decodeMutex);
        m_decodeQueue.push_back(std::move(slot));
      }
      m_decodeCv.notify_one();
    }
    return;
  }
  if (method == "Fetch.requestPaused") {
    FilterRequest(session, msg["params"]);
    return;
  }
  if (method == "Network.webSocketCreated" || method == "Network.webTransportCreated") {
    // A connection the page opens itself never passes the request filter:
    // it finds no network (see WebView::Attach), and is reported as a load
    // refused like any other.
    const Json& params = msg["params"];
    const std::string url = params.is_object() ? params.value("url", "") : std::string();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      PageCounts& counts = m_counts[session];
      if (counts.loadsRefused++ == 0) counts.firstRefusedLoad = url.substr(0, 200);
    }
    m_work.store(true, std::memory_order_release);
    return;
  }
  if (method == "Page.javascriptDialogOpening") {
    // A dialog stops the page's scripts until someone answers it, and
    // nobody can see it: answer at once, as a player closing it would.
    // Leaving the page is allowed, so that our own navigations go through.
    const Json& params = msg["params"];
    const bool leave = params.is_object() && params.value("type", "") == "beforeunload";
    Send("Page.handleJavaScriptDialog", {{"accept", leave}}, session);
    if (m_log) compat::Report("webview: dismissed a dialog of a page\n");
    return;
  }
  // Only what the main thread looks at is queued: a page cannot fill the
  // queue with events nobody reads (console messages and the like).
  static const char* const kQueued[] = {
      "Runtime.bindingCalled",          "Runtime.executionContextCreated",
      "Runtime.executionContextDestroyed", "Runtime.executionContextsCleared",
      "Target.attachedToTarget",        "Target.detachedFromTarget",
      "Inspector.targetCrashed",        "Page.frameNavigated",
      "Page.navigatedWithinDocument",   "Page.loadEventFired",
      "Page.frameStoppedLoading"};
  bool queued = false;
  for (const char* name : kQueued) queued = queued || method == name;
  if (!queued) return;
  auto params = msg.find("params");
  if (params == msg.end() || !params->is_object()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (method == "Runtime.bindingCalled") {
      PageCounts& counts = m_counts[session];
      auto payload = params->find("payload");
      if (counts.delivered >= kMaxPageMessagesPerFrame) {
        ++counts.dropped;
        return;
      }
      ++counts.delivered;
      if (payload != params->end() && payload->is_string() &&
          payload->get_ref<const std::string&>().size() > kMaxPageMessage) {
        ++counts.refused;
        return;
      }
    }
    m_events.push_back({std::move(session), std::move(method), std::move(*params)});
  }
  m_work.store(true, std::memory_order_release);
  m_cv.notify_all();
}

void Browser::FilterRequest(const std::string& session, const Json& params) {
  if (!params.is_object()) return;
  const std::string requestId = params.value("requestId", "");
  const Json& request = params.value("request", Json::object());
  const std::string url = request.is_object() ? request.value("url", "") : std::string();
  if (!m_filter || m_filter(url)) {
    Send("Fetch.continueRequest", {{"requestId", requestId}}, session);
    return;
  }
  // Aborted, not failed: a failed navigation would show the browser's
  // error page in the view; an aborted one leaves the page as it was.
  Send("Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}}, session);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    PageCounts& counts = m_counts[session];
    if (counts.loadsRefused++ == 0) counts.firstRefusedLoad = url.substr(0, 200);
  }
  m_work.store(true, std::memory_order_release);
}

// ------------------------------------------------------------ the decoder

void Browser::DecoderLoop() {
  for (;;) {
    std::shared_ptr<FrameSlot> slot;
    {
      std::unique_lock<std::mutex> lock(m_decodeMutex);
      m_decodeCv.wait(lock, [&] { return m_stopDecoder || !m_decodeQueue.empty(); });
      if (m_stopDecoder) return;
      slot = std::move(m_decodeQueue.front());
      m_decodeQueue.pop_front();
    }
    std::string encoded;
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      encoded.swap(slot->encoded);
      slot->queued = false;
    }
    std::vector<unsigned char> bytes, rgba;
    int w = 0, h = 0;
    bool opaque = false;
    if (!Base64Decode(encoded, bytes) || !DecodePicture(bytes, rgba, w, h, opaque)) continue;
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      if (slot->hold) continue;  // taken before the hold began, decoded after
      slot->pixels.swap(rgba);
      slot->width = w;
      slot->height = h;
      slot->opaque = opaque;
      slot->fresh = true;
    }
    m_work.store(true, std::memory_order_release);
  }
}

// ---------------------------------------------------------------- helpers

namespace {

// The unit of a \uXXXX escape starting at `at`, or -1.
long EscapedUnit(const std::string& s, size_t at) {
  if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
  long unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int v = HexDigitValue(s[i]);
    if (v < 0) return -1;
    unit = unit * 16 + v;
  }
  return unit;
}

}  // namespace

bool ReplaceLoneSurrogateEscapes(std::string& json) {
  bool changed = false;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\') continue;
    const long unit = EscapedUnit(json, i);
    if (unit < 0) {
      ++i;  // any other escape: its second character is not a quote's end
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long next = EscapedUnit(json, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;  // a whole pair
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      json.replace(i + 2, 4, "fffd");
      changed = true;
    }
    i += 5;
  }
  return changed;
}

bool Base64Decode(const std::string& in, std::vector<unsigned char>& out) {
  static const auto table = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
  }();
  // Written into room made once: a picture is megabytes of text.
  out.resize(in.size() / 4 * 3 + 3);
  unsigned char* to = out.data();
  const unsigned char* from = reinterpret_cast<const unsigned char*>(in.data());
  const unsigned char* end = from + in.size();
  // Whole groups of four plain characters, the bulk of the text.
  while (end - from >= 4) {
    const int a = table[from[0]], b = table[from[1]], c = table[from[2]], d = table[from[3]];
    if ((a | b | c | d) < 0) break;
    const uint32_t group = (static_cast<uint32_t>(a) << 18) | (static_cast<uint32_t>(b) << 12) |
                           (static_cast<uint32_t>(c) << 6) | static_cast<uint32_t>(d);
    to[0] = static_cast<unsigned char>(group >> 16);
    to[1] = static_cast<unsigned char>(group >> 8);
    to[2] = static_cast<unsigned char>(group);
    to += 3;
    from += 4;
  }
  // The rest one character at a time: line breaks, padding, the end.
  uint32_t acc = 0;
  int bits = 0;
  size_t padding = 0;
  for (; from < end; ++from) {
    const unsigned char c = *from;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (c == '\n' || c == '\r') continue;
    int v = table[c];
    if (v < 0 || padding > 0) {
      out.clear();
      return false;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *to++ = static_cast<unsigned char>((acc >> bits) & 0xFF);
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return padding <= 2;
}

bool DecodePng(const std::vector<unsigned char>& png, std::vector<unsigned char>& rgba, int& width,
               int& height) {
  if (png.empty() || png.size() > static_cast<size_t>(INT32_MAX)) return false;
  int channels = 0;
  unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                                &height, &channels, 4);
  if (!pixels) return false;
  rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(pixels);
  return true;
}

namespace {

// A JPEG picture straight into RGBA rows (libjpeg-turbo: several times
// faster than a generic reader on the full-window pictures of the menus).
struct JpegErrors {
  jpeg_error_mgr base;
  jmp_buf escape;
};

bool DecodeJpeg(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& rgba, int& width,
                int& height) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = [](j_common_ptr common) {
    longjmp(reinterpret_cast<JpegErrors*>(common->err)->escape, 1);
  };
  errors.base.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&info);
  if (setjmp(errors.escape)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width > 16384 || info.image_height > 16384) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  const size_t stride = static_cast<size_t>(width) * 4;
  rgba.resize(stride * static_cast<size_t>(height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgba.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool DecodePicture(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& rgba, int& width,
                   int& height, bool& opaque) {
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    opaque = true;
    return DecodeJpeg(bytes, rgba, width, height);
  }
  if (!DecodePng(bytes, rgba, width, height)) return false;
  opaque = Unpremultiply(rgba.data(), rgba.size() / 4);
  return true;
}

bool Unpremultiply(unsigned char* rgba, size_t pixels) {
  // The division of every colour value by every alpha, made once.
  static const auto* divided = [] {
    auto* table = new std::array<std::array<unsigned char, 256>, 256>();
    for (unsigned a = 1; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) {
        const unsigned v = (c * 255u + a / 2) / a;
        (*table)[a][c] = static_cast<unsigned char>(v > 255 ? 255 : v);
      }
    return table;
  }();
  bool opaque = true;
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    const unsigned a = rgba[3];
    if (a == 255) continue;
    opaque = false;
    const auto& row = (*divided)[a];  // all zeros for alpha 0
    rgba[0] = row[rgba[0]];
    rgba[1] = row[rgba[1]];
    rgba[2] = row[rgba[2]];
  }
  return opaque;
}

}  // namespace webview::detail
