#include "VirtualScreen.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

VirtualScreen::VirtualScreen(const std::string& geometry, const std::vector<std::string>& options) {
  int fds[2];
  if (pipe(fds) != 0) return;
  // The argument list is made before the fork: the child only execs.
  const std::string fd = std::to_string(fds[1]);
  // -noreset: by default the server starts over each time its last client
  // leaves, and a client that connects meanwhile is turned away; a test
  // that reads the screen while the game starts would make the game fail
  // to open its window.
  std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-screen", "0", geometry, "-nolisten", "tcp", "-noreset"};
  words.insert(words.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    // The server goes with the test, however the test ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (m_pid < 0) {
    close(fds[0]);
    return;
  }
  // Xvfb writes its display number once it accepts connections.
  pollfd p{fds[0], POLLIN, 0};
  std::string number;
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) m_display = ":" + number;
}

VirtualScreen::~VirtualScreen() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
}

}  // namespace TestSupport
