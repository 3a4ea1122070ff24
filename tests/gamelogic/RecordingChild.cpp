// A child process for the recording tests, run in a scratch run folder. A
// virtual pad is connected, so each recording holds at least its record.
//   recording_child exit    starts a recording and ends the process with
//                           exit(255), as closing the window does
//   recording_child fsize   starts and ends a recording while the process
//                           may write no more than 2 bytes to any file
//   recording_child kill    starts a recording and steps frames until it is
//                           killed
#include <SDL2/SDL.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../platform/VirtualController.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace {

bool ConnectPad() {
  return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 && platform_test::AttachVirtualController("child pad") >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!ConnectPad()) return 5;
  if (std::strcmp(argv[1], "exit") == 0) {
    Input::InputHandler::ToggleRecording();
    Input::InputHandler::UpdateRecording();
    std::exit(255);
  }
  if (std::strcmp(argv[1], "fsize") == 0) {
    // Ignored, the signal leaves the write failing with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2, 2};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    Input::InputHandler::ToggleRecording();
    Input::InputHandler::UpdateRecording();
    Input::InputHandler::ToggleRecording();
    return Input::Recording::IsRecording() ? 4 : 0;
  }
  if (std::strcmp(argv[1], "kill") == 0) {
    Input::InputHandler::ToggleRecording();
    if (!Input::Recording::IsRecording()) return 6;
    std::printf("recording\n");
    std::fflush(stdout);
    for (;;) {
      Input::InputHandler::UpdateRecording();
      SDL_Delay(5);
    }
  }
  return 2;
}
