#pragma once
// The web-view core: one headless browser process, started at Initialize (or
// ahead of it by Prestart) and gone at Shutdown (or with our process,
// however it ends), serving every view. Everything a page does reaches the
// program inside Update, and nothing a page does can make a call of this
// layer wait past a frame's budget; only Initialize waits, once, for the
// browser to start (a browser started again after it was lost is not waited
// for). A quit through exit() ends the browser and removes its profile too;
// a profile left by a run that was killed is removed at the next Initialize.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "compat/webview/JSValue.h"
#include "compat/webview/Surface.h"
#include "compat/webview/WebString.h"
#include "compat/webview/WebView.h"

namespace webview {

namespace detail {
class Browser;
}

class WebSession;  // never made: CreateWebView takes null

enum LogLevel { kLogLevel_None = 0, kLogLevel_Normal, kLogLevel_Verbose };
enum WebViewType { kWebViewType_Offscreen = 0, kWebViewType_Window };

struct WebConfig {
  // kLogLevel_None keeps the browser and this layer silent unless the
  // environment variable VANTOREL_WEBVIEW_LOG is set to a non-empty value.
  LogLevel log_level = kLogLevel_Normal;
  // The browser executable; empty: $VANTOREL_CHROMIUM, else
  // /usr/lib/chromium/chromium.
  std::string browser_path;
  // When set (an absolute folder), pages load files from this folder only:
  // a navigation or any load of another file, or of anything from the
  // network, is refused (the page stays as it was) and reported. Addresses
  // that name no place (data:, blob:, about:) stay allowed.
  std::string content_folder;
  // Pictures of a page whose last picture was opaque all over come as JPEG
  // (several times faster to make and read; colours may be off by a few
  // units) until its next document. Pages with any transparency stay
  // lossless, their pixels exact.
  bool jpeg_when_opaque = false;
  // How many times the browser is started again when it goes away while
  // running (killed, crashed): said on stderr with the reason ("HTML menus:
  // the browser exited (...); starting it again (1 of 3)"). Its views are
  // left inert for their owner to make again (see browser_starts). With no
  // start left, the loss is said as the browser's absence ("HTML menus
  // unavailable: ...").
  int restarts = 0;
};

class WebCore {
 public:
  // Starts the process-wide core (or returns the running one). Never null:
  // when the browser cannot be started the core says so once on stderr
  // ("HTML menus unavailable: ...") and its views do nothing. Call it from
  // the thread that lives as long as the program: the browser is killed
  // when that thread ends.
  static WebCore* Initialize(const WebConfig& config);
  // Starts the browser process now without waiting for it, so that its
  // start-up overlaps the program's own; the next Initialize takes it over
  // and waits only for what is left of its start. Same thread rule as
  // Initialize. Nothing is said here when it cannot start: Initialize
  // says it.
  static void Prestart(const WebConfig& config);
  // Closes every view and the browser, and removes its profile folder.
  static void Shutdown();
  static WebCore* instance();

  void set_surface_factory(SurfaceFactory* factory);
  SurfaceFactory* surface_factory() const { return m_factory; }

  WebView* CreateWebView(int width, int height, WebSession* session = nullptr,
                         WebViewType type = kWebViewType_Offscreen);

  // Delivers what the pages did since the last call: new pictures into
  // surfaces, custom method calls to the handlers, crashes.
  void Update();

  // Whether the browser runs; its process id (0 if none) and profile folder.
  bool IsAvailable() const;
  int browser_pid() const;
  const std::string& profile_path() const;
  // How many browsers were started (0 without one). It goes up when a lost
  // browser is started again: every view made before is inert from then on.
  int browser_starts() const { return m_starts; }
  // Why the browser is not running ("the browser exited (killed by signal
  // 9)", "cannot run ..."); empty while it runs.
  const std::string& unavailable_reason() const { return m_unavailableReason; }

 private:
  friend class WebView;
  friend class JSObject;

  explicit WebCore(const WebConfig& config);
  ~WebCore();

  WebView* FindView(int id);
  void ForgetView(WebView* view);
  void ReportUnavailable(const std::string& why);
  // Makes a browser as the configuration asks (not started yet).
  std::unique_ptr<detail::Browser> NewBrowser() const;
  // Ends the browser (it went away or failed to start): every view turns
  // inert, and it is reaped.
  void DropBrowser();
  // The running browser went away: its views turn inert, and it is started
  // again while restarts are left.
  void BrowserLost();
  // Starts the browser again, saying why, while restarts are left; else
  // says that the menus are unavailable and why.
  void StartAgain(const std::string& why);
  void HandleEvent(const std::string& session, const std::string& method, const void* params);
  void HandleMethodCall(WebView* view, const void* params);
  // Pages the browser handed over that no view has claimed yet.
  void SettleUnclaimed();
  bool Creating() const;
  unsigned int NextRemoteId() { return m_nextRemoteId++; }
  bool Verbose() const { return m_verbose; }
  bool FiltersLoads() const;
  bool JpegWhenOpaque() const { return m_jpegWhenOpaque; }

  std::unique_ptr<detail::Browser> m_browser;
  BitmapSurfaceFactory m_defaultFactory;
  SurfaceFactory* m_factory = &m_defaultFactory;
  std::vector<WebView*> m_views;
  // A page the browser attached to us: target, session, paused at start.
  struct Unclaimed {
    std::string target;
    std::string session;
    bool paused;
  };
  // Attached pages whose view does not know its target yet.
  std::vector<Unclaimed> m_unclaimed;
  // Tabs asked for by views destroyed before the tab was made: closed once made.
  std::vector<int> m_orphans;
  int m_nextViewId = 1;
  unsigned int m_nextRemoteId = 1;
  bool m_reported = false;
  std::string m_unavailableReason;
  // As configured: the executable, the content folder, the restarts.
  std::string m_path;
  std::string m_contentFolder;
  int m_restarts = 0;
  int m_restartsMade = 0;
  int m_starts = 0;
  // A browser started again has not answered its first questions yet.
  bool m_starting = false;
  bool m_verbose = false;
  bool m_jpegWhenOpaque = false;
};

}  // namespace webview
