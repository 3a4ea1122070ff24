// The menus' speed with the real browser, the game's pages and the real
// renderer on its surfaceless back end (run from the source tree; Release):
//   PageChange/W/H   from a "ChangeUI" text to the end of the copy that puts
//                    the new page's first picture into its texture, over 50
//                    switches among the eleven pages: median and 90th
//                    percentile (counters), and the time until the overlay
//                    shows the page at all (its last picture, when it had
//                    one);
//   KeyToPicture/W/H from a menu key's press (Down and Up in turn, read by
//                    the menus' input poll as in the game) to the end of the
//                    copy that puts the main menu's changed picture into
//                    its texture, over 30 presses: median and 90th
//                    percentile;
//   IdleUpdate       the menu system's Update with the main menu idle;
//   AllPagesLoaded   from PostInit until every page's window is there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "graphics/dx11/KivoDX11.h"
#include "menus/KivoAwesomium.h"
#include "platform/InputHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The real back end, noting when each texture was last written.
class TimedRenderer : public Kivo::KivoDX11 {
 public:
  void Unmap(const Kivo::ResourceHandle& handle) override {
    KivoDX11::Unmap(handle);
    if (handle.type == Kivo::Texture) written[handle.index] = Clock::now();
  }
  std::map<int, Clock::time_point> written;
};

class QuietHost : public MenuHost {
 public:
  QuietHost(Kivo::Renderer* renderer, int w, int h) : m_renderer(renderer), m_w(w), m_h(h) {}
  Kivo::Renderer* GetRenderer() override { return m_renderer; }
  void SetUITexture(const Kivo::ResourceHandle& texture) override {
    if (texture != overlay) overlaySince = Clock::now();
    overlay = texture;
  }
  int GetClientWidth() override { return m_w; }
  int GetClientHeight() override { return m_h; }
  bool IsWindowActive() override { return true; }
  int GetCurrentLevel() override { return 0; }
  bool IsPaused() override { return false; }
  void SetPaused(bool) override {}
  void ChangeLevel(int) override {}
  void PlayMusic(const std::string&) override {}
  void StopAllSounds() override {}
  void PauseAll() override {}
  void ResumeAll() override {}
  Kivo::ResourceHandle overlay;
  Clock::time_point overlaySince;

 private:
  Kivo::Renderer* m_renderer;
  int m_w, m_h;
};

struct Menus {
  Menus(int w, int h) {
    std::filesystem::current_path(std::string(VANTOREL_SOURCE_DIR) + "/game");
    renderer.SetClientSizeWithoutWindow(int2(w, h));
    renderer.Initialize();
    engine = new Engine();
    auto quiet = std::make_unique<QuietHost>(&renderer, w, h);
    host = quiet.get();
    menus = new KivoAwesomium(std::move(quiet));
    engine->AddSystem(menus);
  }
  ~Menus() { delete engine; }
  bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      menus->Update(1.0f / 60.0f);
      if (done()) return true;
      usleep(500);
    }
    return false;
  }
  bool AllWindows() {
    for (const PageRecord& record : menus->GetPages()) {
      const std::string file = "/" + record.GetName() + ".html";
      const std::string& url = record.GetView()->url();
      if (url.size() < file.size() || url.compare(url.size() - file.size(), file.size(), file) != 0) return false;
      if (!record.GetView()
               ->ExecuteJavascriptWithResult(webview::WebString::CreateFromUTF8("window", 6), webview::WebString())
               .IsObject())
        return false;
    }
    return true;
  }
  void Show(const std::string& page) {
    Core::MessageUI text("ChangeUI " + page);
    engine->Broadcast(&text);
  }
  TimedRenderer renderer;
  Engine* engine;
  KivoAwesomium* menus;
  QuietHost* host;
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// The menus at the benchmark's size with every page's window there; null
// (the benchmark skipped) when the pages did not load.
std::unique_ptr<Menus> LoadedMenus(benchmark::State& state) {
  auto m = std::make_unique<Menus>(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  m->menus->PostInit();
  if (m->RunUntil([&] { return m->AllWindows(); }, 30000)) return m;
  state.SkipWithError("the pages did not load");
  return nullptr;
}

void BM_PageChange(benchmark::State& state) {
  std::unique_ptr<Menus> loaded = LoadedMenus(state);
  if (!loaded) return;
  Menus& m = *loaded;
  const std::vector<std::string>& names = KivoAwesomium::PageNames();
  std::vector<double> copied, shown;
  for (auto _ : state) {
    copied.clear();
    shown.clear();
    size_t next = 0;
    for (int i = 0; i < 50; ++i) {
      next = (next + 4) % names.size();  // every page in turn, never the one shown
      const std::string page = names[next];
      const Clock::time_point start = Clock::now();
      m.Show(page);
      PageRecord& record = const_cast<PageRecord&>(m.menus->GetPages()[static_cast<size_t>(m.menus->GetPagePosition(page))]);
      bool onScreen = false;
      m.RunUntil(
          [&] {
            AwesomiumD3DSurface* surface = record.GetSurface();
            if (!surface) return false;
            if (!onScreen && m.host->overlay == surface->GetTexture()) {
              onScreen = true;
              shown.push_back(MsBetween(start, m.host->overlaySince));
            }
            auto it = m.renderer.written.find(surface->GetTexture().index);
            if (it == m.renderer.written.end() || it->second < start) return false;
            copied.push_back(MsBetween(start, it->second));
            return true;
          },
          5000);
    }
  }
  state.counters["copy_median_ms"] = Percentile(copied, 0.5);
  state.counters["copy_p90_ms"] = Percentile(copied, 0.9);
  state.counters["shown_median_ms"] = Percentile(shown, 0.5);
  state.counters["shown_p90_ms"] = Percentile(shown, 0.9);
  state.counters["switches"] = static_cast<double>(copied.size());
}
BENCHMARK(BM_PageChange)->Args({1366, 768})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeyToPicture(benchmark::State& state) {
  std::unique_ptr<Menus> loaded = LoadedMenus(state);
  if (!loaded) return;
  Menus& m = *loaded;
  m.Show("MainMenu");
  PageRecord& record = const_cast<PageRecord&>(m.menus->GetPages()[static_cast<size_t>(m.menus->GetPagePosition("MainMenu"))]);
  // One frame of the game's input and menus: the last frame's keys
  // latched, this frame's key set (as the window's events do), then the
  // menus' update, whose poll reads the key's edge.
  const auto frame = [&](int key = 0, bool down = false) {
    Input::InputHandler::UpdateKeyboard();
    if (key) Input::InputHandler::SetKey(key, down);
    m.menus->Update(1.0f / 60.0f);
  };
  const auto lastWrite = [&] {
    AwesomiumD3DSurface* surface = record.GetSurface();
    if (!surface) return Clock::time_point();
    auto it = m.renderer.written.find(surface->GetTexture().index);
    return it == m.renderer.written.end() ? Clock::time_point() : it->second;
  };
  // Settled: no new picture for half a second (the menu's entry and each
  // move animate for a while).
  const auto settle = [&] {
    Clock::time_point seen = lastWrite(), quietSince = Clock::now();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end && Clock::now() - quietSince < std::chrono::milliseconds(500)) {
      frame();
      if (lastWrite() != seen) seen = lastWrite(), quietSince = Clock::now();
      usleep(1000);
    }
  };
  settle();
  std::vector<double> took;
  for (auto _ : state) {
    took.clear();
    for (int i = 0; i < 30; ++i) {
      const int key = i % 2 ? 0x26 : 0x28;  // Up, Down
      const Clock::time_point start = Clock::now();
      frame(key, true);
      frame(key, false);
      const Clock::time_point end = start + std::chrono::seconds(5);
      while (lastWrite() < start && Clock::now() < end) {
        usleep(500);
        frame();
      }
      if (lastWrite() >= start) took.push_back(MsBetween(start, lastWrite()));
      settle();
    }
  }
  state.counters["key_median_ms"] = Percentile(took, 0.5);
  state.counters["key_p90_ms"] = Percentile(took, 0.9);
  state.counters["presses"] = static_cast<double>(took.size());
}
BENCHMARK(BM_KeyToPicture)->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleUpdate(benchmark::State& state) {
  Menus m(1366, 768);
  m.menus->PostInit();
  m.RunUntil([&] { return m.AllWindows(); }, 30000);
  m.Show("MainMenu");
  m.RunUntil([] { return false; }, 2000);  // the page settles
  for (auto _ : state) m.menus->Update(1.0f / 60.0f);
}
BENCHMARK(BM_IdleUpdate)->Unit(benchmark::kMicrosecond);

void BM_AllPagesLoaded(benchmark::State& state) {
  for (auto _ : state) {
    Menus m(1366, 768);
    const Clock::time_point start = Clock::now();
    m.menus->PostInit();
    const bool loaded = m.RunUntil([&] { return m.AllWindows(); }, 30000);
    const double ms = MsBetween(start, Clock::now());
    state.SetIterationTime(ms / 1000.0);
    state.counters["loaded_ms"] = loaded ? ms : -1.0;
  }
}
BENCHMARK(BM_AllPagesLoaded)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
