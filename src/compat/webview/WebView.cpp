// Contents:
//   - helpers: script literals, call arguments, paths
//   - the view's life: sending, destroying, crashing
//   - loading: LoadURL and the tab's stages (Attach, Advance, the
//     not-responding report, Navigate), page events
//   - settings and pictures: transparency, focus, screencast, size, frames
//   - input: keys and mouse buttons
//   - script calls both ways, with the page-side stub of custom methods
#include "compat/webview/WebView.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "compat/files/ContentFile.h"
#include "compat/report/Report.h"
#include "compat/webview/internal/Browser.h"
#include "compat/webview/FileUrl.h"
#include "compat/webview/internal/KeyNames.h"
#include "compat/webview/WebCore.h"

namespace webview {

using detail::Json;

// ---------------------------------------------------------------- helpers

namespace {

// A JavaScript string literal of any text (JSON's, with every non-ASCII
// character escaped so that no line separator can end the literal).
std::string Literal(const std::string& text) {
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

Json Argument(const JSValue& v) {
  switch (v.kind()) {
    case JSValue::Kind::Null: return {{"value", nullptr}};
    case JSValue::Kind::Boolean: return {{"value", v.ToBoolean()}};
    case JSValue::Kind::Integer: return {{"value", v.ToInteger()}};
    case JSValue::Kind::Double: {
      double d = v.ToDouble();
      if (std::isfinite(d)) return {{"value", d}};
      return {{"unserializableValue", v.ToString().utf8()}};
    }
    case JSValue::Kind::String: return {{"value", v.ToString().utf8()}};
    default: return Json::object();  // undefined
  }
}

// Calls a function of window (o null) or of window[o] by name, with the
// names and arguments handed over as values, never as script text.
const char* kInvoke =
    "function(o,n){var t=o===null?window:window[o];"
    "if(t&&typeof t[n]==='function')t[n].apply(t,Array.prototype.slice.call(arguments,2));}";

// Of the JPEG pictures of opaque pages: text and thin lines stay clean.
constexpr int kJpegQuality = 92;

// A page owing an answer this long is reported as not responding.
constexpr auto kNotRespondingAfter = std::chrono::seconds(10);

// Pictures that stop coming this long after a change ask for the page's
// current one, and an ask not answered is made again after the second
// time (see WebView::AskForSettledPicture).
constexpr auto kSettledAfter = std::chrono::milliseconds(150);
constexpr auto kSettledRetryAfter = std::chrono::seconds(2);

// The path of a file address with its %XX escapes decoded, as the browser
// reads it.
std::string PercentDecoded(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    int hi, lo;
    if (path[i] == '%' && i + 2 < path.size() && (hi = HexDigitValue(path[i + 1])) >= 0 &&
        (lo = HexDigitValue(path[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

}  // namespace

WebView::WebView(WebCore* core, int id, int width, int height)
    : m_core(core), m_id(id), m_width(width), m_height(height) {}

WebView::~WebView() = default;

std::string WebView::name() const { return m_name.empty() ? std::to_string(m_id) : m_name; }

// -------------------------------------------------------- the view's life

void WebView::Send(const std::string& method, const void* params) {
  if (m_session.empty() || !m_core->m_browser) return;
  m_core->m_browser->Send(method, *static_cast<const Json*>(params), m_session);
}

void WebView::SendAwaited(const std::string& method, const void* params) {
  if (m_session.empty() || !m_core->m_browser) return;
  if (int id = m_core->m_browser->Post(method, *static_cast<const Json*>(params), m_session))
    m_awaited.push_back({id, Clock::now()});
}

void WebView::ForgetOwed() {
  std::vector<int> ids;
  for (const Owed& o : m_awaited) ids.push_back(o.id);
  for (const Owed* o : {&m_evaluate, &m_probe})
    if (o->id) ids.push_back(o->id);
  if (m_core->m_browser) m_core->m_browser->Forget(ids);
  m_awaited.clear();
  m_evaluate = m_probe = {};
}

bool WebView::Owes() const {
  return m_stage == Stage::kCreating || m_stage == Stage::kAttaching || !m_awaited.empty() ||
         m_evaluate.id || m_probe.id;
}

void WebView::Destroy() {
  m_core->ForgetView(this);
  ForgetOwed();
  if (m_core->m_browser) {
    // A tab still being made is closed once it is there.
    if (m_stage == Stage::kCreating) m_core->m_orphans.push_back(m_creating.id);
    if (!m_session.empty()) m_core->m_browser->RouteFrames(m_session, nullptr);
    if (!m_targetId.empty() && !m_crashed)
      m_core->m_browser->Send("Target.closeTarget", {{"targetId", m_targetId}});
  }
  DropSurface();
  delete this;
}

void WebView::DropSurface() {
  if (m_surface) m_core->m_factory->DestroySurface(m_surface);
  m_surface = nullptr;
}

void WebView::Crashed(const std::string& why) {
  if (m_crashed) return;
  m_crashed = true;
  if (!why.empty()) compat::Report("HTML page %s lost: %s\n", name().c_str(), why.c_str());
  if (m_core->m_browser && !m_session.empty()) m_core->m_browser->RouteFrames(m_session, nullptr);
  if (m_stage == Stage::kCreating && m_core->m_browser) m_core->m_browser->Forget({m_creating.id});
  ForgetOwed();
  m_stage = Stage::kInert;
  m_session.clear();
  m_contextId = 0;
  DropSurface();
}

// ---------------------------------------------------------------- loading

void WebView::LoadURL(const WebURL& url) {
  std::string address = url.address().utf8();
  // The game's pages are addressed from the root of the content tree; here
  // that tree is the working folder.
  const std::string prefix = "file:///UserInterface/";
  if (address.compare(0, prefix.size(), prefix) == 0) {
    const std::string path = address.substr(7);
    std::string file = PercentDecoded(path.substr(0, path.find_first_of("?#")));
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      const std::string cwd = std::filesystem::current_path(ec).string();
      address = "file://" + cwd + path;
      file = cwd + file;
    }
    file = std::filesystem::path(file).lexically_normal().string();
    // A page is content like any other file of the game: a FIFO, a device
    // or a huge file would hang or swamp the browser. A missing page is
    // left to the browser, which shows a failed load.
    struct stat info;
    if (stat(file.c_str(), &info) == 0) {
      std::string why;
      std::FILE* page = ContentFile::Open(file.c_str(), ContentFile::kPageCap, &why);
      if (!page) {
        compat::Report("HTML page %s: cannot load %s: %s\n", name().c_str(), file.c_str(), why.c_str());
        return;
      }
      std::fclose(page);
    }
  }
  // Sent once the page has taken what was asked for it before (global
  // objects, transparency), so that the new document has them from its
  // first script on.
  m_pendingUrl = address;
  m_hasPendingUrl = true;
}

void WebView::Attach(const std::string& session, bool paused) {
  m_session = session;
  m_paused = paused;
  m_stage = Stage::kReady;
  m_slot = std::make_shared<detail::FrameSlot>();
  m_core->m_browser->RouteFrames(m_session, m_slot);
  // Everything asked for while the tab was being made goes out now, in the
  // order it would have gone out had the tab been there all along.
  Json none = Json::object();
  Send("Page.enable", &none);
  Send("Runtime.enable", &none);
  Json metrics = {
      {"width", m_width}, {"height", m_height}, {"deviceScaleFactor", 1}, {"mobile", false}};
  Send("Emulation.setDeviceMetricsOverride", &metrics);
  // Every load of the page waits for the core's filter; in place before
  // the page's first navigation.
  if (m_core->FiltersLoads()) {
    Json patterns = {{"patterns", Json::array({{{"urlPattern", "*"}}})}};
    SendAwaited("Fetch.enable", &patterns);
    // What the filter never sees, the connections a page opens itself
    // (WebSocket, WebTransport, peer connections), finds no network; the
    // network events name them for the report of refused loads.
    SendAwaited("Network.enable", &none);
    Json offline = {{"offline", true}, {"latency", 0}, {"downloadThroughput", -1}, {"uploadThroughput", -1}};
    SendAwaited("Network.emulateNetworkConditions", &offline);
  }
  if (m_transparencySet) SetTransparent(m_transparent);
  for (const Global& g : m_globals) {
    SendGlobal(g.name);
    for (const auto& m : g.methods) SendCustomMethod(g.name, m.first);
  }
  if (m_focus >= 0) {
    Json focus = {{"enabled", m_focus == 1}};
    Send("Emulation.setFocusEmulationEnabled", &focus);
  }
  // A transparent view shows nothing of the blank tab (see Navigate).
  if (m_transparent && m_hasPendingUrl) HoldFrames(true);
  if (m_shown) {
    m_core->m_browser->Send("Target.activateTarget", {{"targetId", m_targetId}});
    StartScreencast();
  }
}

void WebView::Advance() {
  if (m_stage == Stage::kInert) return;
  detail::Browser& browser = *m_core->m_browser;
  if (m_stage == Stage::kCreating) {
    std::optional<Json> made;
    if (browser.Poll(m_creating.id, &made)) {
      if (made && made->contains("targetId")) {
        m_targetId = made->value("targetId", "");
        m_stage = Stage::kAttaching;  // reached in WebCore::SettleUnclaimed
      } else {
        if (m_core->Verbose()) compat::Report("webview: a page could not be made\n");
        m_stage = Stage::kInert;
      }
    }
  } else if (m_stage == Stage::kReady) {
    for (auto it = m_awaited.begin(); it != m_awaited.end();)
      it = browser.Poll(it->id) ? m_awaited.erase(it) : it + 1;
    for (Owed* o : {&m_evaluate, &m_probe})
      if (o->id && browser.Poll(o->id)) *o = {};
    // Scripts for new documents count only once the browser has answered:
    // sent and forgotten, they were sometimes missing from the document of
    // a load that followed at once.
    if (m_awaited.empty()) Navigate();
  }
  CheckResponding();
  if (m_loadsHeldBack) LoadsRefused(0, {});
  AskForSettledPicture();
}

void WebView::AskForSettledPicture() {
  // The browser skips the pictures a page makes while earlier ones are
  // still on their way to us, the last picture of a change included: once
  // pictures stop coming, a fresh start of the screencast sends the page as
  // it is now. Asked again until the answer is the picture we have (the
  // page had stopped changing), or again after a while when none comes.
  if (!m_settling || !m_shown || m_stage != Stage::kReady || m_awaitCommit || m_awaitLoad) return;
  const auto wait = m_settledAsked ? kSettledRetryAfter : kSettledAfter;
  if (Clock::now() - m_lastPictureAt < wait) return;
  StopScreencast();
  StartScreencast();
  m_settledAsked = true;
  m_lastPictureAt = Clock::now();
}

void WebView::CheckResponding() {
  if (!Owes()) {
    m_reportedHang = false;
    return;
  }
  if (m_reportedHang) return;
  Clock::time_point oldest = Clock::time_point::max();
  if (m_stage == Stage::kCreating || m_stage == Stage::kAttaching) oldest = m_creating.since;
  for (const Owed& o : m_awaited) oldest = std::min(oldest, o.since);
  for (const Owed* o : {&m_evaluate, &m_probe})
    if (o->id) oldest = std::min(oldest, o->since);
  if (Clock::now() - oldest < kNotRespondingAfter) return;
  // Left as it is: whatever waits for the page goes out if it ever answers.
  compat::Report("HTML page %s not responding\n", name().c_str());
  m_reportedHang = true;
}

void WebView::Navigate() {
  if (m_paused) {
    m_paused = false;
    Json none = Json::object();
    Send("Runtime.runIfWaitingForDebugger", &none);
  }
  if (!m_hasPendingUrl) return;
  m_hasPendingUrl = false;
  // Until the new document has loaded, the tab may show white: the blank
  // page it was made with, painted before our settings reached it,
  // or the new document before its first own paint. A transparent view
  // would flash that white over the game, so it keeps its picture until
  // then (see PageEvent).
  if (m_transparent && m_slot) {
    HoldFrames(true);
    m_awaitCommit = true;
    m_awaitLoad = false;
  }
  Json params = {{"url", m_pendingUrl}};
  Send("Page.navigate", &params);
}

void WebView::HoldFrames(bool hold) {
  std::lock_guard<std::mutex> lock(m_slot->mutex);
  m_slot->hold = hold;
  m_slot->fresh = false;
}

void WebView::PageEvent(const std::string& method, const void* rawParams) {
  const Json& params = *static_cast<const Json*>(rawParams);
  // The address of the document in the main frame, as committed.
  if (method == "Page.frameNavigated") {
    const Json& frame = params.value("frame", Json::object());
    if (frame.is_object() && !frame.contains("parentId")) {
      m_url = frame.value("url", "");
      // A new document: whether it is opaque is not known yet.
      if (m_jpeg) {
        m_jpeg = false;
        if (m_shown) {
          StopScreencast();
          StartScreencast();
        }
      }
    }
  } else if (method == "Page.navigatedWithinDocument") {
    if (params.value("frameId", "") == m_targetId) m_url = params.value("url", "");
  }
  if (!m_awaitCommit && !m_awaitLoad) return;
  bool done = false;
  if (method == "Page.frameNavigated") {
    const Json& frame = params.value("frame", Json::object());
    if (frame.is_object() && !frame.contains("parentId") && m_awaitCommit) {
      m_awaitCommit = false;
      m_awaitLoad = true;
    }
  } else if (method == "Page.loadEventFired") {
    done = m_awaitLoad;
  } else if (method == "Page.frameStoppedLoading") {
    // A document that stopped loading without a load event (the blank
    // page's own stop may still be queued behind the navigation: only one
    // after the commit counts).
    done = m_awaitLoad && params.value("frameId", "") == m_targetId;
  }
  if (!done) return;
  m_awaitCommit = m_awaitLoad = false;
  HoldFrames(false);
  // Pictures come only when the page changes: the ones dropped may have
  // been its last, so ask for the current one.
  if (m_shown) {
    StopScreencast();
    StartScreencast();
  }
}

// -------------------------------------------------- settings and pictures

void WebView::SetTransparent(bool transparent) {
  m_transparent = transparent;
  m_transparencySet = true;
  Json params = Json::object();
  if (transparent) params["color"] = {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}};
  // Taken by the page before a pending load goes out (see Navigate).
  SendAwaited("Emulation.setDefaultBackgroundColorOverride", &params);
}

void WebView::Focus() {
  m_focus = 1;
  Json params = {{"enabled", true}};
  Send("Emulation.setFocusEmulationEnabled", &params);
}

void WebView::Unfocus() {
  m_focus = 0;
  Json params = {{"enabled", false}};
  Send("Emulation.setFocusEmulationEnabled", &params);
}

void WebView::StartScreencast() {
  if (!m_shown) return;
  // A PNG picture of a whole window takes Chromium and us several times as
  // long to make and read as a JPEG one.
  Json params = {{"format", m_jpeg ? "jpeg" : "png"},
                 {"quality", kJpegQuality},
                 {"maxWidth", m_width},
                 {"maxHeight", m_height},
                 {"everyNthFrame", 1}};
  Send("Page.startScreencast", &params);
}

void WebView::StopScreencast() {
  Json params = Json::object();
  Send("Page.stopScreencast", &params);
}

void WebView::SetShown(bool shown) {
  if (shown == m_shown) return;
  m_shown = shown;
  if (!shown) {
    StopScreencast();
    return;
  }
  // Pages are tabs of one browser window, and only the tab in front paints:
  // the view shown before steps back and keeps its last picture.
  for (WebView* other : m_core->m_views)
    if (other != this && other->m_shown) {
      other->m_shown = false;
      other->StopScreencast();
    }
  if (!m_session.empty() && m_core->m_browser)
    m_core->m_browser->Send("Target.activateTarget", {{"targetId", m_targetId}});
  StartScreencast();
}

void WebView::Resize(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  Json metrics = {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}};
  Send("Emulation.setDeviceMetricsOverride", &metrics);
  if (m_shown) {
    StopScreencast();
    StartScreencast();
  }
  // The old surface goes at once; the new one shows the last picture until
  // the page has painted at its new size.
  if (m_surface) {
    DropSurface();
    m_surface = m_core->m_factory->CreateSurface(this, width, height);
    PaintLastFrame();
  }
}

bool WebView::TakeFrame() {
  if (!m_slot) return false;
  std::lock_guard<std::mutex> lock(m_slot->mutex);
  if (!m_slot->fresh) return false;
  m_slot->fresh = false;
  m_lastPictureAt = Clock::now();
  // The picture we have again (the browser sends a page's picture again
  // when its screencast starts): nothing to paint, and when it answers
  // AskForSettledPicture, the page has settled.
  const bool answer = m_settledAsked;
  m_settledAsked = false;
  if (m_slot->width == m_frameWidth && m_slot->height == m_frameHeight && m_slot->pixels == m_frame) {
    if (answer) m_settling = false;
    return false;
  }
  m_settling = true;
  m_frame.swap(m_slot->pixels);
  m_frameWidth = m_slot->width;
  m_frameHeight = m_slot->height;
  m_frameOpaque = m_slot->opaque;
  if (m_frameOpaque && !m_jpeg && m_core->JpegWhenOpaque()) {
    m_jpeg = true;
    if (m_shown) {
      StopScreencast();
      StartScreencast();
    }
  }
  return true;
}

void WebView::LoadsRefused(long long count, const std::string& first) {
  // A load refused before our navigation committed was that navigation:
  // the page stays, and so do its pictures.
  if (count > 0 && m_awaitCommit) {
    m_awaitCommit = false;
    HoldFrames(false);
  }
  const Clock::time_point now = Clock::now();
  if (count > 0 && m_loadsHeldBack == 0 && now - m_lastLoadReport >= std::chrono::seconds(1)) {
    compat::Report("HTML page %s: refused to load %s: outside the pages' folder\n", name().c_str(),
                   first.c_str());
    m_lastLoadReport = now;
    count -= 1;
  }
  m_loadsHeldBack += count;
  if (m_loadsHeldBack > 0 && now - m_lastLoadReport >= std::chrono::seconds(1)) {
    compat::Report("HTML page %s: %lld more loads refused\n", name().c_str(), m_loadsHeldBack);
    m_lastLoadReport = now;
    m_loadsHeldBack = 0;
  }
}

void WebView::PaintLastFrame() {
  if (m_frame.empty() || m_crashed) return;
  if (!m_surface) m_surface = m_core->m_factory->CreateSurface(this, m_width, m_height);
  if (!m_surface) return;
  // The renderer's picture may differ from our size: Paint clips to both.
  Rect rect{0, 0, m_frameWidth, m_frameHeight};
  m_surface->Paint(m_frame.data(), m_frameWidth * 4, rect, rect);
}

// ------------------------------------------------------------------ input

void WebView::InjectKeyboardEvent(const WebKeyboardEvent& event) {
  if (!event.is_valid || m_session.empty()) return;
  if (event.type == WebKeyboardEvent::kTypeChar) {
    unsigned int cp = event.text;
    if (cp >= 0xD800 && cp <= 0xDBFF) {  // first half of a pair: wait for the second
      m_highSurrogate = event.text;
      return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (!m_highSurrogate) return;
      cp = 0x10000 + ((m_highSurrogate - 0xD800u) << 10) + (cp - 0xDC00u);
    }
    m_highSurrogate = 0;
    const std::string text = detail::Utf8FromCodePoint(cp);
    Json params = {{"type", "char"},
                   {"text", text},
                   {"unmodifiedText", text},
                   {"key", text},
                   {"modifiers", event.modifiers}};
    Send("Input.dispatchKeyEvent", &params);
    return;
  }
  std::string key, code;
  detail::KeyNames(event.virtual_key_code,
                   (event.modifiers & WebKeyboardEvent::kModShiftKey) != 0, key, code);
  Json params = {{"type", event.type == WebKeyboardEvent::kTypeKeyDown ? "rawKeyDown" : "keyUp"},
                 {"windowsVirtualKeyCode", event.virtual_key_code},
                 {"nativeVirtualKeyCode", event.native_key_code},
                 {"key", key},
                 {"code", code},
                 {"autoRepeat", event.is_auto_repeat},
                 {"modifiers", event.modifiers}};
  Send("Input.dispatchKeyEvent", &params);
}

void WebView::InjectMouseDown(MouseButton button) {
  static const char* names[] = {"left", "middle", "right"};
  Json params = {{"type", "mousePressed"}, {"x", 0},         {"y", 0},
                 {"button", names[button]}, {"clickCount", 1}};
  Send("Input.dispatchMouseEvent", &params);
}

void WebView::InjectMouseUp(MouseButton button) {
  static const char* names[] = {"left", "middle", "right"};
  Json params = {{"type", "mouseReleased"}, {"x", 0},         {"y", 0},
                 {"button", names[button]},  {"clickCount", 1}};
  Send("Input.dispatchMouseEvent", &params);
}

// ----------------------------------------------------------- script calls

JSValue WebView::ExecuteJavascriptWithResult(const WebString& script, const WebString&) {
  if (m_session.empty()) return JSValue::Undefined();
  if (script.utf8() == "window") {
    // Known without asking the page: a handle on the current document.
    if (!m_contextId) return JSValue::Undefined();
    JSObject window;
    window.m_viewId = m_id;
    window.m_contextId = m_contextId;
    return JSValue(window);
  }
  // A page still owing the answer to an earlier script is not asked again.
  detail::Browser& browser = *m_core->m_browser;
  if (m_evaluate.id) {
    if (!browser.Poll(m_evaluate.id)) return JSValue::Undefined();
    m_evaluate = {};
  }
  const int asked = browser.Post(
      "Runtime.evaluate", {{"expression", script.utf8()}, {"returnByValue", true}}, m_session);
  if (!asked) return JSValue::Undefined();
  std::optional<Json> reply;
  if (!browser.Wait(asked, kAnswerBudgetMs, &reply)) {
    m_evaluate = {asked, Clock::now()};
    return JSValue::Undefined();
  }
  if (!reply || reply->contains("exceptionDetails")) return JSValue::Undefined();
  const Json& result = (*reply)["result"];
  const Json value = result.value("value", Json());
  if (value.is_string()) {
    const std::string& t = value.get_ref<const std::string&>();
    return JSValue(WebString::CreateFromUTF8(t.data(), static_cast<unsigned>(t.size())));
  }
  if (value.is_boolean()) return JSValue(value.get<bool>());
  if (value.is_number_integer() && value.get<long long>() >= INT32_MIN &&
      value.get<long long>() <= INT32_MAX)
    return JSValue(static_cast<int>(value.get<long long>()));
  if (value.is_number()) return JSValue(value.get<double>());
  if (result.value("subtype", "") == "null") return JSValue::Null();
  return JSValue::Undefined();
}

WebView::Global* WebView::FindGlobal(const std::string& name) {
  for (auto& g : m_globals)
    if (g.name == name) return &g;
  return nullptr;
}

JSValue WebView::CreateGlobalJavascriptObject(const WebString& name) {
  const std::string& n = name.utf8();
  Global* global = FindGlobal(n);
  if (!global) {
    m_globals.push_back({n, m_core->NextRemoteId(), {}});
    global = &m_globals.back();
    if (!m_session.empty()) SendGlobal(n);
  }
  // Always an object, even for a view without a page behind it, so that
  // callers waiting for one never wait forever.
  JSObject object;
  object.m_viewId = m_id;
  object.m_globalName = n;
  object.m_remoteId = global->remoteId;
  object.m_type = JSObject::kJSObjectType_Global;
  return JSValue(object);
}

void WebView::SendGlobal(const std::string& name) {
  if (!m_bindingAdded) {
    m_bindingAdded = true;
    Json params = {{"name", detail::kBindingName}};
    Send("Runtime.addBinding", &params);
  }
  const std::string source = "window[" + Literal(name) + "]=window[" + Literal(name) + "]||{};";
  Json onNew = {{"source", source}};
  SendAwaited("Page.addScriptToEvaluateOnNewDocument", &onNew);
  if (!m_paused) {  // a document already running gets it too
    Json now = {{"expression", source}};
    Send("Runtime.evaluate", &now);
  }
}

void WebView::AddCustomMethod(const std::string& object, const std::string& method,
                              bool hasReturn) {
  Global* global = FindGlobal(object);
  if (!global) return;
  for (auto& m : global->methods)
    if (m.first == method) {
      m.second = hasReturn;
      return;
    }
  global->methods.emplace_back(method, hasReturn);
  if (!m_session.empty()) SendCustomMethod(object, method);
}

void WebView::SendCustomMethod(const std::string& object, const std::string& method) {
  // Arguments travel as JSON: strings, numbers, booleans and null as they
  // are, anything else as its text. The page's side keeps to the limits the
  // program enforces anyway, so that a page over them wastes no time of its
  // own or ours on messages that would be thrown away:
  // - a call whose text is larger than L bytes is not sent; a note that one
  //   was refused goes instead. Sizes are UTF-8 bytes, as they reach us; a
  //   text longer in UTF-16 units is larger in bytes too, so the units are
  //   counted first and the bytes only when they could matter;
  // - calls beyond N before the page's next task are dropped, and counted in
  //   one note once that task comes.
  const std::string source =
      std::string("(function(o,m,L,N){var t=window[o]||(window[o]={}),c=0,d=0;"
                  "function flush(){if(d)") +
      detail::kBindingName +
      "(JSON.stringify({o:o,m:m,d:d}));c=d=0;}"
      "t[m]=function(){if(c===0)setTimeout(flush,0);if(++c>N){++d;return;}"
      "var a=[],n=0;for(var i=0;i<arguments.length;++i){"
      "var v=arguments[i],k=typeof v;"
      "if(!(k==='string'||k==='number'||k==='boolean'||v===null))v=String(v);"
      "if(typeof v==='string')n+=v.length;a.push(v);}"
      "var s=n>L?'':JSON.stringify({o:o,m:m,a:a});"
      "if(n>L||(s.length*3>L&&new TextEncoder().encode(s).length>L))"
      "s=JSON.stringify({o:o,m:m,r:1});" +
      detail::kBindingName + "(s);};})(" + Literal(object) + "," + Literal(method) + "," +
      std::to_string(detail::kMaxPageMessage) + "," +
      std::to_string(detail::kMaxPageMessagesPerFrame) + ");";
  Json onNew = {{"source", source}};
  SendAwaited("Page.addScriptToEvaluateOnNewDocument", &onNew);
  if (!m_paused) {
    Json now = {{"expression", source}};
    Send("Runtime.evaluate", &now);
  }
}

void WebView::InvokeFunction(const JSObject& object, const std::string& name, const JSArray& args) {
  if (m_session.empty()) return;
  const bool window = object.type() == JSObject::kJSObjectType_Local;
  const int context = window ? object.m_contextId : m_contextId;
  if (!context) return;
  Json arguments = Json::array();
  arguments.push_back(window ? Json{{"value", nullptr}} : Json{{"value", object.m_globalName}});
  arguments.push_back({{"value", name}});
  for (const JSValue& v : args.items()) arguments.push_back(Argument(v));
  Json params = {{"functionDeclaration", kInvoke},
                 {"executionContextId", context},
                 {"arguments", std::move(arguments)},
                 {"returnByValue", true}};
  // Nothing waits for the answer; one call at a time is followed, to notice
  // a page that no longer answers.
  if (!m_probe.id) {
    if (int id = m_core->m_browser->Post("Runtime.callFunctionOn", std::move(params), m_session))
      m_probe = {id, Clock::now()};
  } else {
    Send("Runtime.callFunctionOn", &params);
  }
}

}  // namespace webview
