// Timings of the web-view layer on the real browser: start-up to the first
// picture, eleven menu-sized pages loaded, a page change reaching the
// surface, the per-frame cost of Update while pages are idle, and what
// hostile pages cost the game: a page flooding messages at load (its first
// picture, each Update meanwhile) and a script asked of a page that hangs.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "WebViewHarness.h"

using namespace webview;
using namespace harness;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

bool LoadedCount(const Recorder& r, size_t n) {
  size_t count = 0;
  for (const auto& m : r.messages) count += m.text.compare(0, 6, "loaded") == 0;
  return count >= n;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto start = Clock::now();
    WebCore::Initialize(QuietConfig());
    Recorder recorder;
    WebView* v = OpenPage(recorder, PageUrl("box.html"), 640, 360);
    bool ok = PumpUntil([&] { return v->surface() != nullptr; });
    state.SetIterationTime(Seconds(start));
    WebCore::Shutdown();
    if (!ok) state.SkipWithError("no picture");
  }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ElevenPagesLoaded(benchmark::State& state) {
  WebCore::Initialize(QuietConfig());
  for (auto _ : state) {
    Recorder recorder;
    std::vector<WebView*> views;
    auto start = Clock::now();
    for (int i = 0; i < 11; ++i) {
      // As the menus do: the page made last is the one shown.
      if (!views.empty()) views.back()->SetShown(false);
      views.push_back(OpenPage(recorder, PageUrl("bridge.html"), 1366, 768));
    }
    bool ok = PumpUntil([&] { return LoadedCount(recorder, 11); });
    state.SetIterationTime(Seconds(start));
    for (WebView* v : views) v->Destroy();
    if (!ok) state.SkipWithError("pages did not load");
  }
  WebCore::Shutdown();
}
BENCHMARK(BM_ElevenPagesLoaded)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PageChangeToSurface(benchmark::State& state) {
  WebCore::Initialize(QuietConfig());
  Recorder recorder;
  WebView* v = OpenPage(recorder, PageUrl("bridge.html"), 1366, 768);
  if (!PumpUntil([&] { return LoadedCount(recorder, 1) && v->surface(); })) {
    state.SkipWithError("page did not load");
    WebCore::Shutdown();
    return;
  }
  PumpFor(300);
  std::vector<double> samples;
  int shade = 0;
  for (auto _ : state) {
    auto* s = static_cast<BitmapSurface*>(v->surface());
    s->set_is_dirty(false);
    shade = (shade + 37) % 256;
    JSArray args;
    for (int c : {shade, 0, 255 - shade}) args.Push(JSValue(c));
    auto start = Clock::now();
    Call(v, "paint", args);
    bool ok = PumpUntil([&] {
      auto* cur = static_cast<BitmapSurface*>(v->surface());
      return cur->is_dirty() && cur->buffer()[0] == shade;
    });
    double t = Seconds(start);
    state.SetIterationTime(t);
    samples.push_back(t);
    if (!ok) {
      state.SkipWithError("the change never arrived");
      break;
    }
  }
  if (!samples.empty()) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2] * 1000.0;
    state.counters["max_ms"] = samples.back() * 1000.0;
  }
  WebCore::Shutdown();
}
BENCHMARK(BM_PageChangeToSurface)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_UpdateWhilePagesIdle(benchmark::State& state) {
  WebCore::Initialize(QuietConfig());
  Recorder recorder;
  std::vector<WebView*> views;
  for (int i = 0; i < 11; ++i) {
    if (!views.empty()) views.back()->SetShown(false);
    views.push_back(OpenPage(recorder, PageUrl("bridge.html"), 1366, 768));
  }
  if (!PumpUntil([&] { return LoadedCount(recorder, 11); })) state.SkipWithError("no load");
  PumpFor(1000);
  for (auto _ : state) WebCore::instance()->Update();
  WebCore::Shutdown();
}
BENCHMARK(BM_UpdateWhilePagesIdle)->Unit(benchmark::kMicrosecond);

void BM_FloodedPageToFirstPicture(benchmark::State& state) {
  // 300,000 messages at load; the page shows once its script is through.
  WebCore::Initialize(QuietConfig());
  std::vector<double> updates;
  for (auto _ : state) {
    Recorder recorder;
    auto start = Clock::now();
    WebView* v = OpenPage(recorder, PageUrl("flood.html"), 640, 360);
    bool ok = PumpUntil([&] {
      auto before = Clock::now();
      WebCore::instance()->Update();
      updates.push_back(Seconds(before));
      return v->surface() != nullptr;
    });
    state.SetIterationTime(Seconds(start));
    v->Destroy();
    if (!ok) state.SkipWithError("no picture");
  }
  if (!updates.empty()) {
    std::sort(updates.begin(), updates.end());
    state.counters["update_max_ms"] = updates.back() * 1000.0;
  }
  WebCore::Shutdown();
}
BENCHMARK(BM_FloodedPageToFirstPicture)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_UpdateWhileAPageFloods(benchmark::State& state) {
  // 20,000 messages past the page's own limits, at game-like frame gaps.
  WebCore::Initialize(QuietConfig());
  Recorder recorder;
  OpenPage(recorder, PageUrl("flood-direct.html"), 640, 360);
  PumpUntil([&] { return !recorder.messages.empty(); });
  // Wall time includes being descheduled on a busy machine; the thread's
  // own CPU time shows what the Update itself cost.
  auto cpuNow = [] {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
  };
  double slowest = 0, slowestCpu = 0;
  for (auto _ : state) {
    usleep(16000);
    auto before = Clock::now();
    const double cpuBefore = cpuNow();
    WebCore::instance()->Update();
    slowestCpu = std::max(slowestCpu, cpuNow() - cpuBefore);
    const double t = Seconds(before);
    slowest = std::max(slowest, t);
    state.SetIterationTime(t);
  }
  state.counters["max_ms"] = slowest * 1000.0;
  state.counters["max_cpu_ms"] = slowestCpu * 1000.0;
  state.counters["messages"] = static_cast<double>(recorder.messages.size());
  WebCore::Shutdown();
}
BENCHMARK(BM_UpdateWhileAPageFloods)->UseManualTime()->Iterations(120)->Unit(benchmark::kMicrosecond);

void BM_ScriptOnAHungPage(benchmark::State& state) {
  // The first script waits out the frame budget; later ones return at once.
  WebCore::Initialize(QuietConfig());
  Recorder recorder;
  WebView* v = OpenPage(recorder, PageUrl("hang.html"), 320, 180);
  if (!PumpUntil([&] { return LoadedCount(recorder, 1); })) state.SkipWithError("no load");
  Call(v, "spin");
  PumpFor(200);
  double slowest = 0;
  for (auto _ : state) {
    auto before = Clock::now();
    v->ExecuteJavascriptWithResult(Web("1+1"), Web(""));
    const double t = Seconds(before);
    slowest = std::max(slowest, t);
    state.SetIterationTime(t);
  }
  state.counters["max_ms"] = slowest * 1000.0;
  WebCore::Shutdown();
}
BENCHMARK(BM_ScriptOnAHungPage)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
