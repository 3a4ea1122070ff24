#include "compat/webview/WebCore.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "compat/report/Report.h"
#include "compat/webview/internal/Browser.h"
#include "compat/webview/FileUrl.h"

namespace webview {

using detail::Json;

namespace {
WebCore* g_core = nullptr;
const char* kDefaultBrowser = "/usr/lib/chromium/chromium";

// A browser started ahead of Initialize, with the executable and log
// setting it was started with.
struct Prestarted {
  std::unique_ptr<detail::Browser> browser;
  std::string path;
  bool log = false;
  bool offline = false;
};
// Never destroyed: a browser never taken over is ended by the exit
// handler of the browsers (Browser.cpp), not by a static destructor.
Prestarted& Early() {
  static auto* early = new Prestarted;
  return *early;
}

bool LogsFor(const WebConfig& config) {
  const char* env = std::getenv("VANTOREL_WEBVIEW_LOG");
  return (env && *env) || config.log_level == kLogLevel_Verbose;
}

// Pages load files of the content folder only (see WebConfig).
detail::Browser::RequestFilter ContentFilter(const std::string& folder) {
  return [folder](const std::string& url) {
    for (const char* inert : {"data:", "blob:", "about:"})
      if (url.compare(0, std::strlen(inert), inert) == 0) return true;
    return IsFileUnder(url, folder);
  };
}

std::string BrowserPath(const WebConfig& config) {
  if (!config.browser_path.empty()) return config.browser_path;
  const char* chosen = std::getenv("VANTOREL_CHROMIUM");
  return chosen && *chosen ? chosen : kDefaultBrowser;
}
}  // namespace

void WebCore::Prestart(const WebConfig& config) {
  Prestarted& early = Early();
  if (g_core || early.browser) return;
  auto browser = std::make_unique<detail::Browser>();
  std::string error;
  early.path = BrowserPath(config);
  early.log = LogsFor(config);
  early.offline = !config.content_folder.empty();
  browser->set_offline(early.offline);
  if (browser->Spawn(early.path, early.log, error)) early.browser = std::move(browser);
}

WebCore* WebCore::Initialize(const WebConfig& config) {
  if (!g_core) g_core = new WebCore(config);
  return g_core;
}

void WebCore::Shutdown() {
  delete g_core;
  g_core = nullptr;
}

WebCore* WebCore::instance() { return g_core; }

WebCore::WebCore(const WebConfig& config) {
  m_verbose = LogsFor(config);
  m_jpegWhenOpaque = config.jpeg_when_opaque;
  m_path = BrowserPath(config);
  m_contentFolder = config.content_folder;
  m_restarts = std::max(0, config.restarts);
  Prestarted& early = Early();
  // The early start serves only the browser this configuration asks for.
  std::unique_ptr<detail::Browser> browser;
  if (early.browser && early.path == m_path && early.log == m_verbose &&
      early.offline == !m_contentFolder.empty()) {
    browser = std::move(early.browser);
    if (!m_contentFolder.empty()) browser->SetRequestFilter(ContentFilter(m_contentFolder));
  }
  early.browser.reset();
  const bool spawned = static_cast<bool>(browser);
  if (!spawned) browser = NewBrowser();
  std::string error;
  if (spawned ? browser->AwaitReady(error) : browser->Start(m_path, m_verbose, error)) {
    m_browser = std::move(browser);
    m_starts = 1;
  } else {
    ReportUnavailable(error);
  }
}

std::unique_ptr<detail::Browser> WebCore::NewBrowser() const {
  auto browser = std::make_unique<detail::Browser>();
  if (!m_contentFolder.empty()) {
    browser->set_offline(true);
    browser->SetRequestFilter(ContentFilter(m_contentFolder));
  }
  return browser;
}

WebCore::~WebCore() {
  while (!m_views.empty()) m_views.back()->Destroy();
  if (m_browser) m_browser->Stop();
}

bool WebCore::FiltersLoads() const { return m_browser && m_browser->HasRequestFilter(); }

bool WebCore::IsAvailable() const { return m_browser && m_browser->Alive() && !m_browser->Gone(); }

int WebCore::browser_pid() const { return m_browser ? m_browser->pid() : 0; }

const std::string& WebCore::profile_path() const {
  static const std::string none;
  return m_browser ? m_browser->profile() : none;
}

void WebCore::set_surface_factory(SurfaceFactory* factory) {
  m_factory = factory ? factory : &m_defaultFactory;
}

void WebCore::ReportUnavailable(const std::string& why) {
  m_unavailableReason = why;
  if (m_reported) return;
  m_reported = true;
  compat::Report("HTML menus unavailable: %s\n", why.c_str());
}

void WebCore::DropBrowser() {
  std::vector<WebView*> views = m_views;
  for (WebView* v : views) v->Crashed({});
  m_unclaimed.clear();
  m_orphans.clear();
  m_starting = false;
  // Reaped here, so that how it ended is known (and its profile goes).
  m_browser->Stop();
}

void WebCore::BrowserLost() {
  const char* what = m_starting ? "the browser exited at start-up" : "the browser exited";
  DropBrowser();
  StartAgain(m_browser->ExitReason(what));
}

void WebCore::StartAgain(const std::string& why) {
  if (m_restartsMade >= m_restarts) {
    ReportUnavailable(why);
    return;
  }
  ++m_restartsMade;
  compat::Report("HTML menus: %s; starting it again (%d of %d)\n", why.c_str(), m_restartsMade, m_restarts);
  std::unique_ptr<detail::Browser> browser = NewBrowser();
  std::string error;
  // Not waited for: its views are made at once and their commands go out
  // as the browser reads them; Update follows its first answers.
  if (!browser->Spawn(m_path, m_verbose, error)) {
    ReportUnavailable(error);
    return;
  }
  m_browser = std::move(browser);
  m_starting = true;
  ++m_starts;
}

WebView* WebCore::FindView(int id) {
  for (WebView* v : m_views)
    if (v->m_id == id) return v;
  return nullptr;
}

void WebCore::ForgetView(WebView* view) {
  m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

WebView* WebCore::CreateWebView(int width, int height, WebSession*, WebViewType) {
  width = std::max(1, width);
  height = std::max(1, height);
  auto* view = new WebView(this, m_nextViewId++, width, height);
  m_views.push_back(view);
  // Views start shown: the one shown before steps back now, the new one
  // paints once its tab is there.
  view->m_shown = false;
  view->SetShown(true);
  if (!IsAvailable()) return view;

  // A tab of the browser's one window (a window of its own per view costs
  // three times as long to make); its size comes with the view's settings
  // once the tab is reached (WebView::Attach). Nothing waits for it here.
  if (int id = m_browser->Post("Target.createTarget", {{"url", "about:blank"}})) {
    view->m_stage = WebView::Stage::kCreating;
    view->m_creating = {id, WebView::Clock::now()};
  }
  return view;
}

bool WebCore::Creating() const {
  if (!m_orphans.empty()) return true;
  for (const WebView* v : m_views)
    if (v->m_stage == WebView::Stage::kCreating) return true;
  return false;
}

void WebCore::SettleUnclaimed() {
  for (auto it = m_unclaimed.begin(); it != m_unclaimed.end();) {
    WebView* owner = nullptr;
    for (WebView* v : m_views)
      if (v->m_stage == WebView::Stage::kAttaching && v->m_targetId == it->target) owner = v;
    if (owner) {
      owner->Attach(it->session, it->paused);
      it = m_unclaimed.erase(it);
    } else {
      ++it;
    }
  }
  // While a tab we asked for may still be among them, the others wait.
  if (Creating()) return;
  for (const Unclaimed& page : m_unclaimed) {
    // Pages we did not make (opened by a page): let them run, and leave
    // them alone.
    if (page.paused) m_browser->Send("Runtime.runIfWaitingForDebugger", Json::object(), page.session);
    m_browser->Send("Target.detachFromTarget", {{"sessionId", page.session}});
  }
  m_unclaimed.clear();
}

void WebCore::Update() {
  if (!m_browser) return;
  if (m_starting) {
    std::string error;
    const detail::Browser::Readiness ready = m_browser->CheckReady(error);
    if (ready == detail::Browser::Readiness::kReady) {
      m_starting = false;
    } else if (ready == detail::Browser::Readiness::kFailed) {
      DropBrowser();
      StartAgain(error);
      return;
    }
  }
  if (!m_orphans.empty()) {
    for (auto it = m_orphans.begin(); it != m_orphans.end();) {
      std::optional<Json> made;
      if (!m_browser->Poll(*it, &made)) {
        ++it;
        continue;
      }
      if (made && made->contains("targetId"))
        m_browser->Send("Target.closeTarget", {{"targetId", made->value("targetId", "")}});
      it = m_orphans.erase(it);
    }
  }
  // Views may crash in Advance, but none is destroyed there.
  for (WebView* v : m_views) v->Advance();
  if (!m_unclaimed.empty()) SettleUnclaimed();
  if (!m_browser->HasWork()) return;
  m_browser->ClearWork();

  std::deque<detail::Event> events = m_browser->TakeEvents();
  for (const auto& e : events) HandleEvent(e.session, e.method, &e.params);
  if (!m_unclaimed.empty()) SettleUnclaimed();

  // Handlers above may have destroyed views; walk a copy of the ids.
  std::vector<int> ids;
  ids.reserve(m_views.size());
  for (WebView* v : m_views) ids.push_back(v->m_id);
  for (int id : ids) {
    WebView* v = FindView(id);
    if (!v) continue;
    if (v->m_refused)
      compat::Report("HTML page %s: %lld message%s over %zu KB refused\n", v->name().c_str(), v->m_refused,
                     v->m_refused == 1 ? "" : "s", detail::kMaxPageMessage >> 10);
    if (v->m_dropped)
      compat::Report("HTML page %s: %lld message%s dropped (more than %d in one frame)\n",
                     v->name().c_str(), v->m_dropped, v->m_dropped == 1 ? "" : "s",
                     detail::kMaxPageMessagesPerFrame);
    v->m_refused = v->m_dropped = 0;
    if (v->TakeFrame()) v->PaintLastFrame();
  }
}

void WebCore::HandleEvent(const std::string& session, const std::string& method,
                          const void* rawParams) {
  const Json& params = *static_cast<const Json*>(rawParams);
  if (method == "Vantorel.browserGone") {
    BrowserLost();
    return;
  }
  if (method == "Vantorel.messageTooLong") {
    compat::Report("HTML pages: a message from the browser over %zu MB dropped\n",
                   detail::kMaxBrowserMessage >> 20);
    return;
  }
  if (method == "Target.attachedToTarget") {
    const Json& info = params.value("targetInfo", Json::object());
    m_unclaimed.push_back({info.is_object() ? info.value("targetId", "") : std::string(),
                           params.value("sessionId", ""), params.value("waitingForDebugger", false)});
    return;
  }
  if (method == "Target.detachedFromTarget") {
    // A page closed by anyone but us (we forget a view before closing it).
    std::string detached = params.value("sessionId", "");
    for (WebView* v : m_views)
      if (!detached.empty() && v->m_session == detached) {
        v->Crashed("the page was closed");
        break;
      }
    return;
  }
  if (session.empty()) return;
  WebView* view = nullptr;
  for (WebView* v : m_views)
    if (v->m_session == session) view = v;
  if (!view) return;

  if (method == "Vantorel.messagesDropped") {
    view->m_dropped += params.value("dropped", 0LL);
    view->m_refused += params.value("refused", 0LL);
  } else if (method == "Vantorel.loadsRefused") {
    view->LoadsRefused(params.value("count", 0LL), params.value("url", ""));
  } else if (method == "Runtime.bindingCalled") {
    HandleMethodCall(view, &params);
  } else if (method == "Runtime.executionContextCreated") {
    const Json& ctx = params.value("context", Json::object());
    const Json& aux = ctx.value("auxData", Json::object());
    if (aux.value("isDefault", false) && aux.value("frameId", "") == view->m_targetId)
      view->m_contextId = ctx.value("id", 0);
  } else if (method == "Runtime.executionContextDestroyed") {
    if (params.value("executionContextId", -1) == view->m_contextId) view->m_contextId = 0;
  } else if (method == "Runtime.executionContextsCleared") {
    view->m_contextId = 0;
  } else if (method == "Inspector.targetCrashed") {
    view->Crashed("the page crashed");
  } else {
    view->PageEvent(method, &params);
  }
}

void WebCore::HandleMethodCall(WebView* view, const void* rawParams) {
  const Json& params = *static_cast<const Json*>(rawParams);
  if (params.value("name", "") != detail::kBindingName || !view->m_handler) return;
  std::string payload = params.value("payload", "");
  Json call = Json::parse(payload, nullptr, false);
  // Half of a UTF-16 pair in a text arrives as the replacement character.
  if (call.is_discarded() && detail::ReplaceLoneSurrogateEscapes(payload))
    call = Json::parse(payload, nullptr, false);
  if (!call.is_object()) return;
  const std::string object = call.value("o", ""), name = call.value("m", "");
  WebView::Global* global = view->FindGlobal(object);
  if (!global) return;
  bool hasReturn = false, known = false;
  for (const auto& m : global->methods)
    if (m.first == name) known = true, hasReturn = m.second;
  if (!known) return;
  // Notes of the page's own side: a message too large to send, messages
  // beyond the number allowed before its next task.
  if (call.contains("r") || call.contains("d")) {
    if (call.contains("r")) ++view->m_refused;
    const Json& dropped = call.value("d", Json(0));
    if (dropped.is_number_integer() && dropped.get<long long>() > 0)
      view->m_dropped += std::min<long long>(dropped.get<long long>(), INT32_MAX);
    return;
  }
  JSArray args;
  auto a = call.find("a");
  if (a != call.end() && a->is_array()) {
    for (const Json& v : *a) {
      if (v.is_string()) {
        const std::string& t = v.get_ref<const std::string&>();
        args.Push(JSValue(WebString::CreateFromUTF8(t.data(), static_cast<unsigned>(t.size()))));
      } else if (v.is_boolean()) {
        args.Push(JSValue(v.get<bool>()));
      } else if (v.is_number_integer() && v.get<long long>() >= INT32_MIN &&
                 v.get<long long>() <= INT32_MAX) {
        args.Push(JSValue(static_cast<int>(v.get<long long>())));
      } else if (v.is_number()) {
        args.Push(JSValue(v.get<double>()));
      } else if (v.is_null()) {
        args.Push(JSValue::Null());
      } else {
        args.Push(JSValue::Undefined());
      }
    }
  }
  const WebString methodName =
      WebString::CreateFromUTF8(name.data(), static_cast<unsigned>(name.size()));
  // A frame's document gets the binding too; the handler is told which
  // document called.
  view->m_callFromTop = view->m_contextId != 0 && params.value("executionContextId", -1) == view->m_contextId;
  if (hasReturn)
    view->m_handler->OnMethodCallWithReturnValue(view, global->remoteId, methodName, args);
  else
    view->m_handler->OnMethodCall(view, global->remoteId, methodName, args);
}

}  // namespace webview
