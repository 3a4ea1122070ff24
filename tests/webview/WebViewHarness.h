#pragma once
// Helpers shared by the web-view tests and benchmarks: a quiet configuration,
// a method handler that records what pages send, pumping the core until
// something happens, and looking for the browser's processes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "compat/webview/Profiles.h"
#include "compat/webview/WebCore.h"

namespace harness {

using namespace webview;

inline std::string Text(const WebString& s) {
  // The two-call protocol: length first, then the bytes.
  unsigned int n = s.ToUTF8(nullptr, 0);
  std::string out(n, '\0');
  if (n) s.ToUTF8(&out[0], n);
  return out;
}

inline WebString Web(const std::string& s) {
  return WebString::CreateFromUTF8(s.data(), static_cast<unsigned>(s.size()));
}

// A core configuration without the browser's own log lines.
inline WebConfig QuietConfig() {
  WebConfig config;
  config.log_level = kLogLevel_None;
  return config;
}

inline std::string PageUrl(const std::string& name) {
  return "file://" + std::string(VANTOREL_SOURCE_DIR) + "/tests/webview/pages/" + name;
}

struct Message {
  WebView* view;
  unsigned int remoteId;
  std::string method;
  std::string text;  // argument 0 as text, empty without arguments
  size_t argCount;
};

class Recorder : public JSMethodHandler {
 public:
  void OnMethodCall(WebView* caller, unsigned int id, const WebString& method,
                    const JSArray& args) override {
    messages.push_back({caller, id, Text(method), args.size() ? Text(args[0].ToString()) : "",
                        args.size()});
  }
  JSValue OnMethodCallWithReturnValue(WebView* caller, unsigned int id, const WebString& method,
                                      const JSArray& args) override {
    OnMethodCall(caller, id, method, args);
    return JSValue::Undefined();
  }
  bool Has(const std::string& text) const {
    for (const auto& m : messages)
      if (m.text == text) return true;
    return false;
  }
  bool HasPrefix(const std::string& prefix) const {
    for (const auto& m : messages)
      if (m.text.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  std::vector<Message> messages;
};

// Runs WebCore::Update until `done` holds or the time is up; true if it held.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    WebCore::instance()->Update();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(1000);
  }
}

inline void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

// The end of "nothing more came" from a page: a script run in it after
// everything sent to it before. Once it has answered, every call made to
// the page before has run, and what those calls sent has been delivered (a
// page's messages and answers come in the order it sent them; the last
// ones are handed over by one more update).
inline bool RoundTrip(WebView* view, int timeoutMs = 20000) {
  if (!PumpUntil([&] { return view->ExecuteJavascriptWithResult(Web("1"), Web("")).IsInteger(); }, timeoutMs))
    return false;
  WebCore::instance()->Update();
  return true;
}

// Makes a view that reports to `recorder` and loads `page` (or nothing).
inline WebView* OpenPage(Recorder& recorder, const std::string& url, int width, int height,
                         unsigned int* remoteId = nullptr) {
  WebView* view = WebCore::instance()->CreateWebView(width, height, nullptr, kWebViewType_Offscreen);
  view->LoadURL(WebURL(Web(url)));
  view->SetTransparent(true);
  JSValue kivo = view->CreateGlobalJavascriptObject(Web("Kivo"));
  kivo.ToObject().SetCustomMethod(Web("DispatchMsg"), false);
  view->set_js_method_handler(&recorder);
  if (remoteId) *remoteId = kivo.ToObject().remote_id();
  return view;
}

inline void Call(WebView* view, const std::string& function, const JSArray& args = JSArray()) {
  JSValue window = view->ExecuteJavascriptWithResult(Web("window"), Web(""));
  if (window.IsObject()) window.ToObject().Invoke(Web(function), args);
}

// Whether any process of the browser's group is still running (zombies,
// which nobody may reap inside a container, do not count).
using webview::detail::GroupHasLiveMembers;

}  // namespace harness
