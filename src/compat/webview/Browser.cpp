#include "compat/webview/Browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <stb/stb_image.h>

namespace webview::detail {

namespace {

using Clock = std::chrono::steady_clock;

int MoveAbove(int fd, int floor) {
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, floor);
  return moved;
}

// The browser's helpers (renderers, GPU, zygotes) stay in its process group;
// a group member that is not a zombie means something is still running.
bool GroupHasLiveMembers(pid_t group) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* f = std::fopen(("/proc/" + name + "/stat").c_str(), "r");
    if (!f) continue;
    char buf[512];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* close = std::strrchr(buf, ')');
    if (!close) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    if (std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

Browser::~Browser() { Stop(); }

bool Browser::Start(const std::string& path, bool log, std::string& error) {
  m_log = log;
  if (access(path.c_str(), X_OK) != 0) {
    error = "cannot run " + path + ": " + std::strerror(errno);
    return false;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantorel-web-XXXXXX";
  std::vector<char> dir(tmpl.begin(), tmpl.end());
  dir.push_back(0);
  if (!mkdtemp(dir.data())) {
    error = std::string("cannot make a profile folder: ") + std::strerror(errno);
    return false;
  }
  m_profile = dir.data();

  int commands[2], events[2], status[2];
  if (pipe2(commands, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    Stop();
    return false;
  }
  if (pipe2(events, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close(commands[0]);
    close(commands[1]);
    Stop();
    return false;
  }
  if (pipe2(status, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    for (int fd : {commands[0], commands[1], events[0], events[1]}) close(fd);
    Stop();
    return false;
  }

  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> args = {
      path,
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + m_profile,
      "--no-first-run",
      "--no-default-browser-check",
      "--hide-scrollbars",
      "--mute-audio",
      "--force-device-scale-factor=1",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--allow-file-access-from-files",
      "--disable-extensions",
      "--disable-sync",
      "--disable-breakpad",
      "--disable-crash-reporter",
  };
  // Root cannot run the browser's sandbox; anyone else keeps it.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  // The browser's own first tab stays behind the views' tabs all along.
  args.push_back("about:blank");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A dead pipe must not kill the game: writes report EPIPE instead.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    for (int fd : {commands[0], commands[1], events[0], events[1], status[0], status[1]}) close(fd);
    Stop();
    return false;
  }
  if (pid == 0) {
    // The browser dies with us, however we end (the game may leave without
    // ever reaching its shutdown).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    int in = MoveAbove(commands[0], 10);
    int out = MoveAbove(events[1], 10);
    int rc = dup2(in, 3) < 0 || dup2(out, 4) < 0;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      if (!log) {
        dup2(null, 1);
        dup2(null, 2);
      }
    }
    if (rc == 0) execv(argv[0], argv.data());
    int err = errno;
    (void)!write(status[1], &err, sizeof err);
    _exit(127);
  }
  // The group is also set from here so that it exists before we rely on it.
  setpgid(pid, pid);
  m_pid = pid;
  close(commands[0]);
  close(events[1]);
  close(status[1]);
  m_commandFd = commands[1];
  m_eventFd = events[0];

  int err = 0;
  ssize_t got;
  do {
    got = read(status[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(status[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    error = "cannot run " + path + ": " + std::strerror(err);
    Stop();
    return false;
  }

  m_wakeFd = eventfd(0, EFD_CLOEXEC);
  m_alive = true;
  m_reader = std::thread([this] { ReaderLoop(); });
  m_decoder = std::thread([this] { DecoderLoop(); });

  if (!Call("Browser.getVersion", Json::object(), {}, 10000)) {
    error = Gone() ? "the browser exited at start-up" : "the browser did not answer";
    Stop();
    return false;
  }
  // New pages wait for us before running anything: everything a page must
  // have from its first script on is in place before it starts.
  if (!Call("Target.setAutoAttach",
            {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}})) {
    error = "the browser refused to hand over its pages";
    Stop();
    return false;
  }
  return true;
}

bool Browser::WaitExit(int timeoutMs) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    siginfo_t info{};
    // WNOWAIT: the process stays a zombie, so its group id cannot be reused
    // while we still send signals to the group.
    if (waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == m_pid) return true;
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
  while (waitpid(m_pid, &st, 0) < 0 && errno == EINTR) {
  }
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
    uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof one);
    m_reader.join();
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
  for (int* fd : {&m_commandFd, &m_eventFd, &m_wakeFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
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
    std::error_code ec;
    std::filesystem::remove_all(m_profile, ec);
    m_profile.clear();
  }
}

bool Browser::Write(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_writeMutex);
  if (m_commandFd < 0 || m_gone) return false;
  const char* p = text.c_str();
  size_t left = text.size() + 1;  // with the terminating NUL
  while (left > 0) {
    ssize_t n = write(m_commandFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void Browser::Send(const std::string& method, Json params, const std::string& session) {
  Json msg = {{"id", m_nextId++}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) msg["sessionId"] = session;
  Write(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<Json> Browser::Call(const std::string& method, Json params,
                                  const std::string& session, int timeoutMs) {
  if (m_gone || m_commandFd < 0) return std::nullopt;
  int id = m_nextId++;
  auto pending = std::make_shared<Pending>();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending[id] = pending;
  }
  Json msg = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) msg["sessionId"] = session;
  const bool sent = Write(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
  std::unique_lock<std::mutex> lock(m_mutex);
  if (sent)
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return pending->done || m_gone.load(); });
  m_pending.erase(id);
  if (!pending->done) return std::nullopt;
  return pending->result;
}

int Browser::SendAwaited(const std::string& method, Json params, const std::string& session) {
  if (m_gone || m_commandFd < 0) return 0;
  int id = m_nextId++;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending[id] = std::make_shared<Pending>();
  }
  Json msg = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) msg["sessionId"] = session;
  Write(msg.dump(-1, ' ', false, Json::error_handler_t::replace));
  return id;
}

void Browser::Await(const std::vector<int>& ids, int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    if (m_gone) return true;
    for (int id : ids) {
      auto it = m_pending.find(id);
      if (it != m_pending.end() && !it->second->done) return false;
    }
    return true;
  });
  for (int id : ids) m_pending.erase(id);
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
  return out;
}

std::optional<Json> Browser::TakeEvent(const std::string& method, const std::string& key,
                                      const std::string& field, const std::string& value,
                                      int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  std::optional<Json> found;
  m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (auto it = m_events.begin(); it != m_events.end(); ++it) {
      if (!it->session.empty() || it->method != method) continue;
      const Json& inner = it->params.value(key, Json::object());
      if (inner.is_object() && inner.value(field, "") == value) {
        found = std::move(it->params);
        m_events.erase(it);
        return true;
      }
    }
    return m_gone.load();
  });
  return found;
}

void Browser::ReaderLoop() {
  std::string buffer;
  std::vector<char> chunk(1 << 16);
  size_t scanned = 0;
  for (;;) {
    pollfd fds[2] = {{m_eventFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    if (!fds[0].revents) continue;
    ssize_t n = read(m_eventFd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (;;) {
      size_t end = buffer.find('\0', scanned);
      if (end == std::string::npos) {
        scanned = buffer.size();
        break;
      }
      HandleMessage(buffer.data() + start, end - start);
      start = end + 1;
      scanned = start;
    }
    if (start > 0) {
      buffer.erase(0, start);
      scanned -= start;
    }
  }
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
  if (msg.is_discarded() || !msg.is_object()) return;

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
      std::fprintf(stderr, "webview: command %d failed: %s\n", id, msg["error"].dump().c_str());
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
  if (method.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto params = msg.find("params");
    m_events.push_back({std::move(session), std::move(method),
                        params != msg.end() ? std::move(*params) : Json::object()});
  }
  m_work.store(true, std::memory_order_release);
  m_cv.notify_all();
}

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
    std::vector<unsigned char> png, rgba;
    int w = 0, h = 0;
    if (!Base64Decode(encoded, png) || !DecodePng(png, rgba, w, h)) continue;
    Unpremultiply(rgba.data(), rgba.size() / 4);
    {
      std::lock_guard<std::mutex> lock(slot->mutex);
      if (slot->hold) continue;  // taken before the hold began, decoded after
      slot->pixels.swap(rgba);
      slot->width = w;
      slot->height = h;
      slot->fresh = true;
    }
    m_work.store(true, std::memory_order_release);
  }
}

bool Base64Decode(const std::string& in, std::vector<unsigned char>& out) {
  static const auto table = [] {
    std::array<signed char, 256> t{};
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
  }();
  out.clear();
  out.reserve(in.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : in) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (c == '\n' || c == '\r') continue;
    int v = table[static_cast<unsigned char>(c)];
    if (v < 0 || padding > 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xFF));
    }
  }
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

void Unpremultiply(unsigned char* rgba, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, rgba += 4) {
    unsigned a = rgba[3];
    if (a == 255) continue;
    if (a == 0) {
      rgba[0] = rgba[1] = rgba[2] = 0;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      unsigned v = (rgba[c] * 255u + a / 2) / a;
      rgba[c] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
  }
}

}  // namespace webview::detail
