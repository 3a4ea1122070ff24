// A child process for the recording tests, run in a scratch run folder:
//   recording_child exit    starts a recording and ends the process with
//                           exit(255), as closing the window does
//   recording_child fsize   starts and ends a recording while the process
//                           may write no more than 2 bytes to any file
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "exit") == 0) {
    Input::InputHandler::ToggleRecording();
    std::exit(255);
  }
  if (std::strcmp(argv[1], "fsize") == 0) {
    // Ignored, the signal leaves the write failing with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2, 2};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    Input::InputHandler::ToggleRecording();
    Input::InputHandler::ToggleRecording();
    return Input::Recording::IsRecording() ? 4 : 0;
  }
  return 2;
}
