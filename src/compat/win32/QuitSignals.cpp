#include "compat/win32/internal/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "compat/report/Report.h"

namespace win32sdl {

namespace {

// What a signal handler touches: lock-free atomics and the pipe's write end.
std::atomic<int> g_lastSignal{0};
std::atomic<bool> g_heard{false};
int g_wakeWrite = -1;

struct sigaction g_previous[2];
const int kSignals[2] = {SIGTERM, SIGINT};

void OnQuitSignal(int signal, siginfo_t* info, void* context);

void InstallOurs(int signal) {
  struct sigaction ours {};
  ours.sa_sigaction = OnQuitSignal;
  ours.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&ours.sa_mask);
  sigaction(signal, &ours, nullptr);
}

void OnQuitSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  g_heard.store(false);
  g_lastSignal.store(signal);
  const char byte = 1;
  (void)!write(g_wakeWrite, &byte, 1);
  // SDL's own handler next: it asks the pump to hand out a quit request.
  // It puts itself back in place as it runs, so ours goes back in front.
  const struct sigaction& previous = g_previous[signal == SIGTERM ? 0 : 1];
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler) {
    previous.sa_handler(signal);
  }
  InstallOurs(signal);
  errno = saved;
}

// Waits for signals; one the pump does not hear in time ends the process.
void Watch(int wakeRead) {
  for (;;) {
    char bytes[16];
    const ssize_t n = read(wakeRead, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuitSignalGraceMs);
    // More signals meanwhile wait in the pipe for the next round.
    while (!g_heard.load() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (g_heard.load()) continue;
    const int signal = g_lastSignal.load();
    compat::Report("Quitting: %s was not heard within %d ms (the game is busy); ending now\n", strsignal(signal),
                   kQuitSignalGraceMs);
    // The quick-exit handlers end the browser and remove its profile; the
    // game's own state is left as a crash would leave it.
    std::quick_exit(kUnheardQuitStatus);
  }
}

}  // namespace

void WatchQuitSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      compat::Report("Quit signals: no pipe for the watch (%s); a busy game may not hear them\n",
                     std::strerror(errno));
      return;
    }
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    g_wakeWrite = fds[1];
    std::thread(Watch, fds[0]).detach();
    for (int i = 0; i < 2; ++i) {
      sigaction(kSignals[i], nullptr, &g_previous[i]);
      // Only behind a handler: an ignored signal stays ignored, and the
      // default action ends the process by itself.
      const bool handled = (g_previous[i].sa_flags & SA_SIGINFO) ||
                           (g_previous[i].sa_handler != SIG_DFL && g_previous[i].sa_handler != SIG_IGN);
      if (handled) InstallOurs(kSignals[i]);
    }
  });
}

void QuitRequestHeard() { g_heard.store(true); }

}  // namespace win32sdl
