#pragma once
// The pages' way into the engine: every page's script object "Kivo" has the
// method "DispatchMsg", and each call arrives here (inside WebCore::Update)
// to be broadcast as a text command. The rule: page texts are outside
// input. A call counts only when it names a live page's "Kivo" object from
// that page's own view and document (not a frame in it), and its text is
// broadcast only when the view shows one of the game's page files (its
// real path) and the text passes CheckPageText; anything
// else is refused with a report (at most one line per page a second).
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "compat/webview/JSValue.h"
#include "compat/webview/WebView.h"

class JSHandler : public webview::JSMethodHandler {
 public:
  // Told of every refused text (page name, reason), after its report.
  using RefusalListener = std::function<void(const std::string& page, const std::string& reason)>;

  // `pagesRoot`: the folder whose files are the game's pages (absolute,
  // no trailing "/").
  explicit JSHandler(std::string pagesRoot);

  // A page's "Kivo" object (its view and the object's remote id); a page
  // of the same name added before is replaced.
  void AddPage(const std::string& name, const webview::WebView* view, unsigned int remoteId);
  void ForgetPage(const std::string& name);
  size_t PageCount() const { return m_pages.size(); }

  void SetRefusalListener(RefusalListener listener) { m_listener = std::move(listener); }
  // Reports refusals held back by the one-line-a-second limit once their
  // second is over; called once a frame.
  void FlushReports();

  void OnMethodCall(webview::WebView* caller, unsigned int remoteId,
                    const webview::WebString& methodName, const webview::JSArray& args) override;
  webview::JSValue OnMethodCallWithReturnValue(webview::WebView* caller, unsigned int remoteId,
                                               const webview::WebString& methodName,
                                               const webview::JSArray& args) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Page {
    std::string name;
    int viewId;
    unsigned int remoteId;
    Clock::time_point lastReport;
    bool reported = false;
    long long heldBack = 0;  // refusals not reported since lastReport
  };

  void Refuse(Page& page, const std::string& reason);

  std::string m_pagesRoot;
  std::vector<Page> m_pages;
  RefusalListener m_listener;
};
