/*
 * Lets the game's pages send texts to the engine as messages. AddPage ties a page's name to its
 * view and script object, and OnMethodCall uses that pair to find the caller, then checks the
 * frame, address and text before it broadcasts. What fails goes to Refuse, which limits the error
 * reports of each page. FlushReports has to be called regularly, or refusals held back at the end
 * of a burst are not reported.
 */
#include "menus/internal/JSHandler.h"

#include <cstdio>
#include <string>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/engine/Trace.h"
#include "menus/JSCall.h"
#include "menus/internal/PageText.h"

using webview::JSArray;
using webview::JSValue;
using webview::WebString;
using webview::WebView;

namespace {

const WebString& DispatchMsgName() {
  static const WebString name = WebString::CreateFromUTF8("DispatchMsg", 11);
  return name;
}

constexpr std::chrono::seconds kReportInterval(1);

}  // namespace

JSHandler::JSHandler(std::string pagesRoot) : m_pagesRoot(std::move(pagesRoot)) {}

void JSHandler::AddPage(const std::string& name, const WebView* view, unsigned int remoteId) {
  // Keeps one entry per name, so a page made again under its old name is matched by its new ids
  // alone.
  ForgetPage(name);
  Page page;
  page.name = name;
  page.viewId = view ? view->id() : 0;
  page.remoteId = remoteId;
  m_pages.push_back(page);
}

void JSHandler::ForgetPage(const std::string& name) {
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (m_pages[i].name == name) {
      m_pages.erase(m_pages.begin() + static_cast<long>(i));
      return;
    }
}

// The trace and the listener get every refusal; only the error report is limited. With refusals at
// 0, 0.2, 0.5 and 1.2 seconds and no flush between, the first is reported, two are held back, and
// the fourth is reported with "2 more refused before".
void JSHandler::Refuse(Page& page, const std::string& reason) {
  Core::TraceLine("refused", page.name + " " + reason);
  const Clock::time_point now = Clock::now();
  if (page.reported && now - page.lastReport < kReportInterval) {
    ++page.heldBack;
  } else {
    if (page.heldBack > 0)
      ReportError("HTML page %s: refused DispatchMsg (%s); %lld more refused before\n",
                  page.name.c_str(), reason.c_str(), page.heldBack);
    else
      ReportError("HTML page %s: refused DispatchMsg (%s)\n", page.name.c_str(), reason.c_str());
    page.reported = true;
    page.lastReport = now;
    page.heldBack = 0;
  }
  if (m_listener) m_listener(page.name, reason);
}

void JSHandler::FlushReports() {
  const Clock::time_point now = Clock::now();
  for (Page& page : m_pages) {
    if (page.heldBack == 0 || now - page.lastReport < kReportInterval) continue;
    ReportError("HTML page %s: refused DispatchMsg %lld more times\n", page.name.c_str(),
                page.heldBack);
    // A flush counts as a report, so the next refusal within a second of it is held back again.
    page.lastReport = now;
    page.heldBack = 0;
  }
}

void JSHandler::OnMethodCall(WebView* caller, unsigned int remoteId, const WebString& methodName,
                             const JSArray& args) {
  // Another method, another object or another view: not a page's own call.
  if (!caller || methodName != DispatchMsgName()) return;
  Page* page = nullptr;
  for (Page& candidate : m_pages)
    if (candidate.remoteId == remoteId && candidate.viewId == caller->id()) page = &candidate;
  if (!page) return;

  // A frame in the page may show anything; only the page itself speaks.
  if (!caller->call_from_top_document()) {
    Refuse(*page, "from a frame in the page");
    return;
  }
  // Read at each call, so a view that has moved on to another address is refused even though its
  // ids still match.
  const std::string address = caller->url();
  if (!IsGamePageUrl(address, m_pagesRoot)) {
    Refuse(*page, "not a game page: " + Printable(address, 60));
    return;
  }
  if (args.size() == 0) {
    Refuse(*page, "no text");
    return;
  }
  // Only the first argument counts, turned into text whatever its type; further ones are ignored.
  const std::string text = ToStdString(args[0].ToString());
  const std::string reason = CheckPageText(text);
  if (!reason.empty()) {
    Refuse(*page, reason);
    return;
  }
  if (!g_pEngine) return;
  Core::MessageUI message(text);
  g_pEngine->Broadcast(&message);
}

JSValue JSHandler::OnMethodCallWithReturnValue(WebView* caller, unsigned int remoteId,
                                              const WebString& methodName, const JSArray& args) {
  // The page gets undefined whether its text was broadcast, refused or ignored.
  OnMethodCall(caller, remoteId, methodName, args);
  return JSValue::Undefined();
}
