#include "compat/webview/WebCore.h"

#include <algorithm>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include "compat/webview/Browser.h"

namespace webview {

using detail::Json;

namespace {
WebCore* g_core = nullptr;
const char* kDefaultBrowser = "/usr/lib/chromium/chromium";
}  // namespace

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
  const char* env = std::getenv("VANTOREL_WEBVIEW_LOG");
  m_verbose = (env && *env) || config.log_level == kLogLevel_Verbose;
  std::string path = config.browser_path;
  if (path.empty()) {
    const char* chosen = std::getenv("VANTOREL_CHROMIUM");
    path = chosen && *chosen ? chosen : kDefaultBrowser;
  }
  auto browser = std::make_unique<detail::Browser>();
  std::string error;
  if (browser->Start(path, m_verbose, error))
    m_browser = std::move(browser);
  else
    ReportUnavailable(error);
}

WebCore::~WebCore() {
  while (!m_views.empty()) m_views.back()->Destroy();
  if (m_browser) m_browser->Stop();
}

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
  if (m_reported) return;
  m_reported = true;
  std::fprintf(stderr, "HTML menus unavailable: %s\n", why.c_str());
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
  if (!IsAvailable()) return view;

  // A tab of the browser's one window (a window of its own per view costs
  // three times as long to make); its size comes from the metrics below.
  auto created = m_browser->Call("Target.createTarget", {{"url", "about:blank"}});
  if (!created || !created->contains("targetId")) {
    if (m_verbose) std::fprintf(stderr, "webview: a page could not be made\n");
    return view;
  }
  view->m_targetId = created->value("targetId", "");
  // The new page is held until the first Update (see WebView::Navigate).
  auto attached =
      m_browser->TakeEvent("Target.attachedToTarget", "targetInfo", "targetId", view->m_targetId);
  if (!attached || !attached->contains("sessionId")) {
    m_browser->Send("Target.closeTarget", {{"targetId", view->m_targetId}});
    if (m_verbose) std::fprintf(stderr, "webview: a page could not be reached\n");
    return view;
  }
  view->m_session = attached->value("sessionId", "");
  view->m_paused = attached->value("waitingForDebugger", false);
  view->m_slot = std::make_shared<detail::FrameSlot>();
  m_browser->RouteFrames(view->m_session, view->m_slot);
  const std::string& s = view->m_session;
  m_browser->Send("Page.enable", Json::object(), s);
  m_browser->Send("Runtime.enable", Json::object(), s);
  m_browser->Send("Emulation.setDeviceMetricsOverride",
                  {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}},
                  s);
  view->m_shown = false;
  view->SetShown(true);
  return view;
}

void WebCore::Update() {
  for (WebView* v : m_views)
    if (v->m_paused || v->m_hasPendingUrl || !v->m_awaited.empty()) v->Navigate();
  if (!m_browser || !m_browser->HasWork()) return;
  m_browser->ClearWork();

  std::deque<detail::Event> events = m_browser->TakeEvents();
  for (const auto& e : events) HandleEvent(e.session, e.method, &e.params);

  // Handlers above may have destroyed views; walk a copy of the ids.
  std::vector<int> ids;
  ids.reserve(m_views.size());
  for (WebView* v : m_views) ids.push_back(v->m_id);
  for (int id : ids)
    if (WebView* v = FindView(id))
      if (v->TakeFrame()) v->PaintLastFrame();
}

void WebCore::HandleEvent(const std::string& session, const std::string& method,
                          const void* rawParams) {
  const Json& params = *static_cast<const Json*>(rawParams);
  if (method == "Vantorel.browserGone") {
    ReportUnavailable("the browser exited");
    std::vector<WebView*> views = m_views;
    for (WebView* v : views) v->Crashed({});
    return;
  }
  if (method == "Target.attachedToTarget") {
    // Pages we did not make (opened by a page, workers): let them run, and
    // leave them alone.
    const std::string other = params.value("sessionId", "");
    if (params.value("waitingForDebugger", false))
      m_browser->Send("Runtime.runIfWaitingForDebugger", Json::object(), other);
    m_browser->Send("Target.detachFromTarget", {{"sessionId", other}});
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

  if (method == "Runtime.bindingCalled") {
    if (params.value("name", "") != detail::kBindingName || !view->m_handler) return;
    Json call = Json::parse(params.value("payload", ""), nullptr, false);
    if (!call.is_object()) return;
    const std::string object = call.value("o", ""), name = call.value("m", "");
    WebView::Global* global = view->FindGlobal(object);
    if (!global) return;
    bool hasReturn = false, known = false;
    for (const auto& m : global->methods)
      if (m.first == name) known = true, hasReturn = m.second;
    if (!known) return;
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
    if (hasReturn)
      view->m_handler->OnMethodCallWithReturnValue(view, global->remoteId, methodName, args);
    else
      view->m_handler->OnMethodCall(view, global->remoteId, methodName, args);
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

}  // namespace webview
