// vtool web-smoke: one page in the web-view layer (640x360 unless --size),
// end to end.
// Loads the page, waits for its first picture, calls a page function, prints
// every Kivo.DispatchMsg text, and writes the last picture as a PNG.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "Command.h"
#include "compat/webview/WebCore.h"

namespace {

using namespace webview;
using Clock = std::chrono::steady_clock;

WebString Web(const std::string& s) {
  return WebString::CreateFromUTF8(s.data(), static_cast<unsigned>(s.size()));
}

// Asks for the length with a null buffer first, then fills a string of that size. An empty text
// skips the second call.
std::string Text(const WebString& s) {
  unsigned int n = s.ToUTF8(nullptr, 0);
  std::string out(n, '\0');
  if (n) s.ToUTF8(&out[0], n);
  return out;
}

class Printer : public JSMethodHandler {
 public:
  // Prints the first argument alone, or nothing after the colon when the page passes none. The
  // flush makes each message appear at once even when stdout is a pipe.
  void OnMethodCall(WebView*, unsigned int, const WebString& method, const JSArray& args) override {
    std::printf("%s: %s\n", Text(method).c_str(), args.size() ? Text(args[0].ToString()).c_str() : "");
    std::fflush(stdout);
  }
  // Calls that expect an answer print the same way, and the page gets undefined back.
  JSValue OnMethodCallWithReturnValue(WebView* v, unsigned int id, const WebString& method,
                                      const JSArray& args) override {
    OnMethodCall(v, id, method, args);
    return JSValue::Undefined();
  }
};

// Measured on the steady clock, so a change of the system time cannot distort it.
long long Ms(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// Updates the core about every 2 ms until done() holds or the time is up; a null done runs the
// full time. It doesn't tell which of the two ended it, so callers test their condition again
// afterwards. With ms at 0 or below, no update happens.
void Pump(WebCore* core, int ms, const std::function<bool()>& done) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    core->Update();
    if (done && done()) return;
    usleep(2000);
  }
}

int WebSmoke(const vtool::Args& args) {
  if (args.empty() || args[0].compare(0, 2, "--") == 0) {
    std::fprintf(stderr,
                 "usage: vtool web-smoke FILE.html [--size W H] [--out frame.png] [--call FUNCTION [ARG...]] "
                 "[--wait MS]\n");
    return 2;
  }
  std::string url = args[0];
  if (url.find("://") == std::string::npos) {
    std::error_code ec;
    url = "file://" + std::filesystem::absolute(url, ec).lexically_normal().string();
  }
  const std::string out = vtool::Option(args, "--out", "");
  const int wait = std::atoi(vtool::Option(args, "--wait", "500").c_str());
  int width = 640, height = 360;
  // --size takes two separate words, so it is parsed here by hand; the last one given wins. A word
  // that is no number becomes 0 and fails the range test below.
  for (size_t i = 0; i + 2 < args.size(); ++i)
    if (args[i] == "--size") {
      width = std::atoi(args[i + 1].c_str());
      height = std::atoi(args[i + 2].c_str());
    }
  if (width < 16 || height < 16 || width > 7680 || height > 4320) {
    std::fprintf(stderr, "web-smoke: a size from 16x16 to 7680x4320, please\n");
    return 2;
  }
  // --call FUNCTION ARG...: the words up to the next option; "int:N" is the
  // number N, anything else a string.
  std::string function;
  JSArray callArgs;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--call" || i + 1 >= args.size()) continue;
    function = args[i + 1];
    // For example, "--call show int:3 hi --wait 100" calls show with the number 3 and the string
    // "hi", stopping at --wait.
    for (size_t j = i + 2; j < args.size() && args[j].compare(0, 2, "--") != 0; ++j) {
      if (args[j].compare(0, 4, "int:") == 0)
        callArgs.Push(JSValue(std::atoi(args[j].c_str() + 4)));
      else
        callArgs.Push(JSValue(Web(args[j])));
    }
  }

  // Started before the core is initialized, so the first-picture time includes bringing up the web
  // layer.
  auto start = Clock::now();
  WebConfig config;
  config.log_level = kLogLevel_None;
  WebCore* core = WebCore::Initialize(config);
  Printer printer;
  WebView* view = core->CreateWebView(width, height, nullptr, kWebViewType_Offscreen);
  view->LoadURL(WebURL(Web(url)));
  view->SetTransparent(true);
  JSValue kivo = view->CreateGlobalJavascriptObject(Web("Kivo"));
  kivo.ToObject().SetCustomMethod(Web("DispatchMsg"), false);
  // The view is given a pointer to the local printer, so each return from here on shuts the core
  // down first.
  view->set_js_method_handler(&printer);

  // surface() stays null until there is a picture. The later steps dereference it unchecked, so a
  // page that shows nothing within 15 seconds ends the run here.
  Pump(core, 15000, [&] { return view->surface() != nullptr; });
  if (!view->surface()) {
    std::fprintf(stderr, "web-smoke: no picture from %s\n", url.c_str());
    WebCore::Shutdown();
    return 1;
  }
  // Timings and errors go to stderr, which leaves stdout to the page's own messages.
  std::fprintf(stderr, "web-smoke: first picture after %lld ms\n", Ms(start));

  if (!function.empty()) {
    // The page's window exists once its document is ready.
    Pump(core, 5000, [&] {
      return view->ExecuteJavascriptWithResult(Web("window"), Web("")).IsObject();
    });
    // Asked again because the wait above may have ended on its time limit.
    JSValue window = view->ExecuteJavascriptWithResult(Web("window"), Web(""));
    if (window.IsObject()) {
      auto called = Clock::now();
      // Cleared before the call, so that a dirty flag seen later means a repaint since then. Left
      // set by an earlier picture, it would end the wait at once.
      static_cast<BitmapSurface*>(view->surface())->set_is_dirty(false);
      window.ToObject().Invoke(Web(function), callArgs);
      Pump(core, 2000, [&] { return static_cast<BitmapSurface*>(view->surface())->is_dirty(); });
      if (static_cast<BitmapSurface*>(view->surface())->is_dirty())
        std::fprintf(stderr, "web-smoke: page changed %lld ms after the call\n", Ms(called));
    } else {
      std::fprintf(stderr, "web-smoke: the page has no window to call %s on\n", function.c_str());
    }
  }
  // Runs the whole --wait time, so late messages still print and late repaints still reach the
  // PNG.
  Pump(core, wait, nullptr);

  int rc = 0;
  if (!out.empty()) {
    auto* surface = static_cast<BitmapSurface*>(view->surface());
    // Four bytes a pixel in rows without padding: 640x360 takes 921600 bytes, with a stride of
    // 2560.
    std::vector<unsigned char> pixels(static_cast<size_t>(surface->width()) * surface->height() * 4);
    surface->CopyTo(pixels.data(), surface->width() * 4, 4, true, false);
    if (!stbi_write_png(out.c_str(), surface->width(), surface->height(), 4, pixels.data(),
                        surface->width() * 4)) {
      std::fprintf(stderr, "web-smoke: cannot write %s\n", out.c_str());
      // Only the exit code changes, so the shutdown below still runs.
      rc = 1;
    }
  }
  auto closing = Clock::now();
  WebCore::Shutdown();
  std::fprintf(stderr, "web-smoke: shut down in %lld ms\n", Ms(closing));
  return rc;
}

vtool::Register r{"web-smoke",
                  "web-smoke FILE.html [--size W H] [--out frame.png] [--call FUNCTION [ARG|int:N...]] [--wait MS]",
                  WebSmoke};

}  // namespace
