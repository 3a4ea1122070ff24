#pragma once
// The menu system with the real browser, driven in process: a recording
// host stands in for graphics, the window, the game logic, audio and
// physics; a recording renderer makes the page textures; a probe system
// logs every text broadcast. Pages come from a run folder: the game's own
// (game/) or small fixture pages written into a temporary one.
//
// The trace is on for these tests: page calls are read from it
// ("trace MS call FUNCTION ARGS").
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "RecordingRenderer.h"
#include "TestSupport.h"
#include "menus/JSCall.h"
#include "menus/KivoAwesomium.h"
#include "platform/InputHandler.h"

namespace menutest {

// A recording renderer whose mapped texture has the texture's own size.
class TextureRenderer : public gputest::RecordingRenderer {
 public:
  void CreateTexture(Kivo::ResourceHandle& handle, const void* data, const int2& size,
                     Kivo::DataFormat format) override {
    RecordingRenderer::CreateTexture(handle, data, size, format);
    sizes[handle.index] = size;
  }
  void* MapTexture(const Kivo::ResourceHandle& texture, uint32_t* rowPitch) override {
    RecordingRenderer::MapTexture(texture, rowPitch);
    const int2 size = sizes.count(texture.index) ? sizes[texture.index] : int2(1, 1);
    pixels.resize(static_cast<size_t>(size.x) * size.y * 4);
    if (rowPitch) *rowPitch = static_cast<uint32_t>(size.x) * 4;
    return pixels.data();
  }
  std::map<int, int2> sizes;
  std::vector<uint8_t> pixels;
};

// Everything the menus ask of the game, recorded as text lines.
class RecordingHost : public MenuHost {
 public:
  Kivo::Renderer* GetRenderer() override { return &renderer; }
  void SetUITexture(const Kivo::ResourceHandle& texture) override { overlay = texture; }
  void SetUICoversWindow(bool c) override { covers = c; }
  void MarkUIChanged() override { ++changes; }
  int GetClientWidth() override { return width; }
  int GetClientHeight() override { return height; }
  bool IsWindowActive() override { return active; }
  int GetCurrentLevel() override { return level; }
  bool IsPaused() override { return paused; }
  void SetPaused(bool p) override {
    paused = p;
    calls.push_back(p ? "SetPaused 1" : "SetPaused 0");
  }
  void ChangeLevel(int l) override {
    level = l;
    calls.push_back("ChangeLevel " + std::to_string(l));
  }
  void PlayMusic(const std::string& name) override { calls.push_back("PlayMusic " + name); }
  void StopAllSounds() override { calls.push_back("StopAllSounds"); }
  void PauseAll() override { calls.push_back("PauseAll"); }
  void ResumeAll() override { calls.push_back("ResumeAll"); }
  void OnPageShown(const std::string& name) override { shown.push_back(name); }
  void OnTextRefused(const std::string& page, const std::string& reason) override {
    refused.push_back(page + ": " + reason);
  }

  TextureRenderer renderer;
  Kivo::ResourceHandle overlay;
  bool covers = false;  // the overlay said to cover the window opaquely
  int changes = 0;      // new pictures copied into the overlay's texture
  int width = 640;
  int height = 360;
  bool active = true;
  int level = 8;
  bool paused = false;
  std::vector<std::string> calls;
  std::vector<std::string> shown;
  std::vector<std::string> refused;
};

// The start of the text a page sends back for MenuTest::RoundTrip.
constexpr const char* kEndMarker = "Audio Probe end ";

// Logs every text command broadcast to the systems; the round trips' end
// markers apart.
class Probe : public Core::ISystem {
 public:
  void Update(float) override {}
  void ReceiveMessage(Core::Message* message) override {
    if (message->m_id != Core::kText) return;
    const std::string& text = static_cast<Core::MessageUI*>(message)->m_text;
    if (text.compare(0, std::strlen(kEndMarker), kEndMarker) == 0) markers.insert(text);
    else texts.push_back(text);
  }
  std::string GetName() override { return "Probe"; }
  std::vector<std::string> texts;
  std::set<std::string> markers;
};

inline std::filesystem::path PageFolder(const std::filesystem::path& run) {
  return run / "UserInterface" / "MorvaneUI" / "GameMenus";
}

class MenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { setenv("VANTOREL_TRACE", "1", 1); }

  void TearDown() override {
    StopCapture();
    delete engine;  // deletes the menus: the browser goes
    engine = nullptr;
    ResetInput();
    m_cwd.reset();
  }

  // Writes fixture pages (name -> HTML) into a fresh run folder; the ones
  // not given get `fallback` (no page at all when empty).
  void WritePages(const std::map<std::string, std::string>& pages, const std::string& fallback) {
    for (const std::string& name : KivoAwesomium::PageNames()) {
      auto it = pages.find(name);
      const std::string html = it != pages.end() ? it->second : fallback;
      if (!html.empty()) TestSupport::WriteFile(PageFolder(m_run.Path()) / (name + ".html"), html);
    }
    m_cwd = std::make_unique<TestSupport::ScopedCwd>(m_run.Path());
  }

  // Runs in the game's run folder, with its own pages.
  void UseGamePages() { m_cwd = std::make_unique<TestSupport::ScopedCwd>(TestSupport::GameDir()); }

  // The engine with the menus and the probe; PostInit when asked.
  void Build(bool postInit = true) {
    engine = new Engine();
    auto recording = std::make_unique<RecordingHost>();
    host = recording.get();
    menus = new KivoAwesomium(std::move(recording));
    engine->AddSystem(menus);
    probe = new Probe();
    engine->AddSystem(probe);
    if (postInit) menus->PostInit();
  }

  // One frame of the menus: the input latch, then the menus' update.
  void Frame() {
    Input::InputHandler::UpdateMouse();
    Input::InputHandler::UpdateKeyboard();
    menus->Update(1.0f / 60.0f);
  }

  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      menus->Update(1.0f / 60.0f);
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      usleep(2000);
    }
  }
  void RunFor(int ms) { RunUntil([] { return false; }, ms); }

  // A script's value in a page's view: an integer, or `otherwise` when the
  // page gave none (no document yet, or still owing an earlier answer).
  static int Evaluate(webview::WebView* view, const std::string& script, int otherwise = -1) {
    const webview::JSValue value = view->ExecuteJavascriptWithResult(
        webview::WebString::CreateFromUTF8(script.data(), static_cast<unsigned>(script.size())),
        webview::WebString());
    return value.IsInteger() ? value.ToInteger() : otherwise;
  }

  // The same, asked until the page answers (-1 if it never does).
  int Ask(webview::WebView* view, const std::string& script, int timeoutMs = 15000) {
    int answer = -1;
    RunUntil([&] { return (answer = Evaluate(view, script)) >= 0; }, timeoutMs);
    return answer;
  }

  // The end of "nothing more came": every page that can talk sends an end
  // marker, and this waits until all have arrived. A page's texts arrive in
  // the order it sent them, and the engine's earlier calls reach a page
  // before the script that sends the marker, so every text sent before now
  // (or in answer to anything done before now) is in the probe by then.
  // Waiting for an absence is waiting for this, never for a time.
  bool RoundTrip(int timeoutMs = 20000) {
    const int round = ++m_round;
    std::set<std::string> expected;
    std::set<int> answered;
    return RunUntil(
        [&] {
          size_t views = 0;
          for (const PageRecord& record : menus->GetPages()) {
            webview::WebView* view = record.GetView();
            if (!view) continue;
            ++views;
            if (answered.count(view->id())) continue;
            // Only a page's own document is heard (anything else is refused).
            const std::string marker = kEndMarker + std::to_string(round) + " " + std::to_string(view->id());
            const int sent = Evaluate(
                view, "(/\\/" + record.GetName() + "\\.html$/.test(location.pathname) &&"
                      " typeof Kivo === 'object' && typeof Kivo.DispatchMsg === 'function')"
                      " ? (Kivo.DispatchMsg('" + marker + "'), 1) : 0");
            if (sent < 0) continue;  // asked again next time
            answered.insert(view->id());
            if (sent == 1) expected.insert(marker);
          }
          if (answered.size() < views) return false;
          for (const std::string& marker : expected)
            if (!probe->markers.count(marker)) return false;
          return true;
        },
        timeoutMs);
  }

  // Waits until the shown page's own document is there, has loaded (its
  // scripts ran) and knows it is shown (what it does on being shown is
  // done).
  bool WaitForShownPage(int timeoutMs = 20000) {
    return RunUntil(
        [&] {
          const std::string name = menus->GetCurrentPageName();
          const int position = menus->GetPagePosition(name);
          if (position < 0) return false;
          webview::WebView* view = menus->GetPages()[static_cast<size_t>(position)].GetView();
          const std::string file = "/" + name + ".html";
          if (!view || view->url().size() < file.size() ||
              view->url().compare(view->url().size() - file.size(), file.size(), file) != 0)
            return false;
          if (!menus->GetWindowObject().IsObject()) return false;
          const std::string ready = "document.readyState + ' ' + document.visibilityState";
          const webview::JSValue state = view->ExecuteJavascriptWithResult(
              webview::WebString::CreateFromUTF8(ready.data(), static_cast<unsigned>(ready.size())),
              webview::WebString());
          return state.IsString() && ToStdString(state.ToString()) == "complete visible";
        },
        timeoutMs);
  }
  // Shows a page and waits for its document.
  bool Show(const std::string& name) {
    Broadcast("ChangeUI " + name);
    return WaitForShownPage();
  }

  void Broadcast(const std::string& text) {
    Core::MessageUI message(text);
    engine->Broadcast(&message);
  }

  // The texts broadcast since the last call.
  std::vector<std::string> TakeTexts() {
    std::vector<std::string> texts;
    texts.swap(probe->texts);
    return texts;
  }
  bool WaitForText(const std::string& text, int timeoutMs = 10000) {
    return RunUntil(
        [&] {
          for (const auto& t : probe->texts)
            if (t == text) return true;
          return false;
        },
        timeoutMs);
  }

  // stderr from now on, for the trace and reports.
  void StartCapture() {
    StopCapture();
    m_capture = std::make_unique<TestSupport::CaptureFd>(2);
  }
  // The capture so far.
  std::string PeekCapture() const { return m_capture ? m_capture->Peek() : std::string(); }
  std::string StopCapture() {
    if (!m_capture) return std::string();
    std::string text = m_capture->Stop();
    m_capture.reset();
    return text;
  }
  // The page calls in captured trace text, as "FUNCTION ARGS".
  static std::vector<std::string> Calls(const std::string& trace) {
    std::vector<std::string> calls;
    size_t at = 0;
    while ((at = trace.find("trace ", at)) != std::string::npos) {
      const size_t end = trace.find('\n', at);
      const std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
      const size_t kind = line.find(' ', 6);
      if (kind != std::string::npos && line.compare(kind + 1, 5, "call ") == 0) calls.push_back(line.substr(kind + 6));
      at = end == std::string::npos ? trace.size() : end;
    }
    return calls;
  }

  static void ResetInput() {
    for (int key = 0; key < 256; ++key) Input::InputHandler::SetKey(key, false);
    Input::InputHandler::UpdateKeyboard();
    for (unsigned i = 0; i < 4; ++i) {
      GamePad* pad = Input::InputHandler::GetGamePad(i);
      *pad = GamePad();
      pad->m_nIndex = static_cast<int8_t>(i);
    }
  }

  TestSupport::TempDir m_run;
  std::unique_ptr<TestSupport::ScopedCwd> m_cwd;
  std::unique_ptr<TestSupport::CaptureFd> m_capture;
  Engine* engine = nullptr;
  KivoAwesomium* menus = nullptr;
  RecordingHost* host = nullptr;
  Probe* probe = nullptr;
  int m_round = 0;
};

}  // namespace menutest
