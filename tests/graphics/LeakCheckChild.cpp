// A program of ours with the GL driver open (a surfaceless device) that
// makes the thread-local block of a library it loads land 16 bytes past a
// page boundary, where the driver's compiler library's block lands now and
// then, and then ends normally: its leak check at exit has to run through.
//   leak_check_child MODULE [leak]
// Prints "block at page+N" (the block's offset in its page) and exits 0;
// with "leak" it also drops one allocation, which the check must report.
// Prints "no leak check in this build" when built without the sanitizers.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "compat/d3d11/D3D11.h"

namespace {

constexpr uintptr_t kPage = 4096;
// Where the sanitizer runtime's guess at an old glibc header goes wrong.
constexpr uintptr_t kPastThePage = 16;
// The module's thread-local block: malloc makes it in this size class.
constexpr size_t kBlockBytes = 40;
constexpr int kMostChunks = 1 << 14;
// Kept for the rest of the process: reachable, so no leak.
void* g_chunks[kMostChunks];
// Where the leaking run drops its allocation.
void* volatile g_dropped = nullptr;

}  // namespace

int main(int argc, char** argv) {
#if !defined(__SANITIZE_ADDRESS__)
  std::puts("no leak check in this build");
  return 0;
#endif
  if (argc < 2 || argc > 3) return 2;
  const bool leak = argc == 3 && std::string(argv[2]) == "leak";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  d3d11::DevicePtr device;
  std::shared_ptr<d3d11::DeviceContext> context;
  std::string error;
  if (d3d11::CreateDevice(nullptr, &device, &context, &error) != d3d11::S_OK) {
    std::fprintf(stderr, "no GL device: %s\n", error.c_str());
    return 3;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  auto block = module ? reinterpret_cast<void* (*)()>(dlsym(module, "ThreadLocalBlock")) : nullptr;
  if (!block) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 4;
  }
  // The allocator hands out the chunks of one size class at rising
  // addresses one stride apart: chunks of the block's size are taken until
  // the next one would start 16 bytes past a page. The block comes next.
  uintptr_t previous = 0;
  for (int i = 0; i < kMostChunks; ++i) {
    g_chunks[i] = std::malloc(kBlockBytes);
    const uintptr_t at = reinterpret_cast<uintptr_t>(g_chunks[i]);
    if (previous != 0 && at > previous && (at + (at - previous)) % kPage == kPastThePage) break;
    previous = at;
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(block());
  std::printf("block at page+%lu\n", static_cast<unsigned long>(at % kPage));
  if (leak) {
    g_dropped = std::malloc(7);
    g_dropped = nullptr;
  }
  return 0;
}
