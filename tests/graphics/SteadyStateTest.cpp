// A steady frame allocates nothing: frames 61 to 180 of an arena with
// lights, particles and collider outlines, drawn through the real back end,
// make no heap allocation on the engine thread. Every operator new of the
// process is counted while the frames run.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "GraphicsFixture.h"
#include "graphics/GraphicsTypes.h"

namespace {

// Off except during the measured frames, so that start-up, loading and the test framework are not
// counted.
std::atomic<bool> g_counting{false};
pthread_t g_engineThread;
std::atomic<int> g_allocations{0};
// Where the first few counted allocations came from.
constexpr int kKeptTraces = 4;
// Fixed arrays, so that keeping a trace needs no allocation of its own.
void* g_traces[kKeptTraces][24];
int g_traceDepth[kKeptTraces];

// Counts a call only while the flag is on and only on the engine thread; other threads may
// allocate freely. The value before the increment, 0 to 3, is the slot for the trace, and later
// allocations are only counted.
void Count() {
  if (g_counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), g_engineThread)) {
    const int n = g_allocations.fetch_add(1);
    if (n < kKeptTraces) {
      g_counting = false;  // backtrace may allocate the first time
      g_traceDepth[n] = backtrace(g_traces[n], 24);
      g_counting = true;
    }
  }
}

// A request for zero bytes becomes one byte, because malloc(0) may return null and operator new
// must not.
void* Allocate(std::size_t size) {
  Count();
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// Every form, so that nothing mixes these with the library's own.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Uses the throwing path and turns its exception into null, so these calls are counted in the same
// way.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align) {
  void* p = nullptr;
  Count();
  // posix_memalign refuses alignments smaller than a pointer, so a request for 4 is raised to 8 on
  // a 64-bit system. Its memory is released with free, as the deletes below do.
  if (posix_memalign(&p, std::max(sizeof(void*), static_cast<std::size_t>(align)), size == 0 ? 1 : size) != 0)
    throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace gfxtest {
namespace {

TEST(SteadyState, FramesAfterTheFirstSecondAllocateNothing) {
  TestSupport::ScopedCwd cwd(TestSupport::GameDir());
  Scene scene(HeadlessRenderer(int2(320, 180)), int2(320, 180));
  scene.GetEngine().LoadLevel("Level3");
  ASSERT_FALSE(scene.GetEngine().GetGameSpaces().empty());
  // Turns on the collider outlines, so that their lines are part of the measured frames.
  scene.Graphics().ToggleDebugDraw();
  scene.Aim(0, {-20, 6, -20}, {0, 0, 0});
  scene.Aim(1, {20, 6, -20}, {0, 0, 0});
  scene.Aim(2, {-20, 6, 20}, {0, 0, 0});
  scene.Aim(3, {20, 6, 20}, {0, 0, 0});
  // Warm-up: buffers and caches that grow with first use may allocate here without being counted.
  scene.Frames(60);
  // A scene with nothing in it could pass without allocating. These checks make sure that lights,
  // particles and lines are really present.
  EXPECT_GT(scene.Graphics().GetFrameCounts().lights, 0);
  EXPECT_GT(scene.Graphics().GetFrameCounts().particleSystems, 0);
  EXPECT_GT(scene.Graphics().GetDebugLines().GetLineCount(), 0u);

  // The thread is stored before the flag goes up, since Count compares against it as soon as
  // counting is on.
  g_engineThread = pthread_self();
  g_allocations = 0;
  g_counting = true;
  scene.Frames(120);
  // Counting stops before the report is built, as the strings below allocate on this same thread.
  g_counting = false;
  const int counted = g_allocations.load();
  std::string where;
  for (int i = 0; i < std::min(counted, kKeptTraces); ++i) {
    char** symbols = backtrace_symbols(g_traces[i], g_traceDepth[i]);
    where += "allocation " + std::to_string(i) + ":\n";
    for (int k = 0; symbols && k < g_traceDepth[i]; ++k) where += std::string("  ") + symbols[k] + "\n";
    // backtrace_symbols returns a single malloc block that holds the strings too, so one free
    // releases everything.
    std::free(symbols);
  }
  EXPECT_EQ(counted, 0) << where;
}

}  // namespace
}  // namespace gfxtest
