#pragma once
// One offscreen page: a browser tab of a fixed size whose pictures reach a
// Surface, with script calls both ways and keyboard and mouse injection.
// All operations are made on the thread that runs WebCore::Update, and none
// of them waits for the page longer than a frame's budget: the tab is made,
// and a new page is loaded, over the following Updates; a page that stops
// answering is reported ("HTML page N not responding") and left as it is.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compat/webview/JSValue.h"
#include "compat/webview/Surface.h"
#include "compat/webview/WebString.h"

namespace webview {

class WebCore;
namespace detail {
struct FrameSlot;
}

enum MouseButton { kMouseButton_Left = 0, kMouseButton_Middle, kMouseButton_Right };

// A key event built from a Windows keyboard message: 256 (key down),
// 257 (key up) or 258 (character, one UTF-16 unit in wParam). Modifier keys
// held at the time are read from SDL's keyboard state.
class WebKeyboardEvent {
 public:
  enum Type { kTypeKeyDown, kTypeKeyUp, kTypeChar };
  enum Modifiers { kModAltKey = 1, kModControlKey = 2, kModMetaKey = 4, kModShiftKey = 8 };

  WebKeyboardEvent() = default;
  WebKeyboardEvent(unsigned int msg, uintptr_t wparam, intptr_t lparam);

  Type type = kTypeKeyDown;
  int modifiers = 0;
  int virtual_key_code = 0;
  int native_key_code = 0;
  char16_t text = 0;  // kTypeChar: the UTF-16 unit
  bool is_auto_repeat = false;
  bool is_valid = false;  // false for messages that are not key messages
};

class WebView {
 public:
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Closes the page and frees the view (its surface through the factory).
  void Destroy();

  int id() const { return m_id; }
  // What reports call the page ("HTML page NAME: ..."); until a name is
  // given, its number.
  void set_name(const std::string& name) { m_name = name; }
  std::string name() const;
  int width() const { return m_width; }
  int height() const { return m_height; }

  // Null until the first picture of the page arrived.
  Surface* surface() { return m_surface; }

  // "file:///UserInterface/..." names UserInterface/... under the working
  // folder when no such folder exists at the root. Such a page is content:
  // a file that is not a regular file, or is larger than the page cap, is
  // reported and not loaded.
  void LoadURL(const WebURL& url);
  void SetTransparent(bool transparent);
  bool IsTransparent() const { return m_transparent; }
  void Focus();
  void Unfocus();
  void Resize(int width, int height);

  // Only the shown view gets new pictures; the others keep their last one
  // and cost nothing. One view is shown at a time: showing one, or making a
  // new one (views start shown), hides the view shown before.
  void SetShown(bool shown);
  bool IsShown() const { return m_shown; }

  void InjectKeyboardEvent(const WebKeyboardEvent& event);
  // The pointer stays at the page's top-left corner.
  void InjectMouseDown(MouseButton button);
  void InjectMouseUp(MouseButton button);

  // "window" gives the page's window object (undefined while no document is
  // ready) without asking the page; other scripts are evaluated in the page
  // and give their value when it is a string, number or boolean. The answer
  // is waited for kAnswerBudgetMs at most: later it gives undefined, and
  // while that answer is still owed the page is not asked again.
  JSValue ExecuteJavascriptWithResult(const WebString& script, const WebString& frame_xpath);
  static constexpr int kAnswerBudgetMs = 16;

  // A global object of that name in this page and every page it loads
  // later; its methods come from JSObject::SetCustomMethod.
  JSValue CreateGlobalJavascriptObject(const WebString& name);

  void set_js_method_handler(JSMethodHandler* handler) { m_handler = handler; }
  // While a method handler runs: whether the call came from the view's own
  // document, not from a document embedded in it (a frame).
  bool call_from_top_document() const { return m_callFromTop; }
  JSMethodHandler* js_method_handler() { return m_handler; }

  // Whether the page's last picture covers the view with opaque pixels
  // (false before the first one).
  bool IsOpaque() const { return m_frameOpaque && m_frameWidth >= m_width && m_frameHeight >= m_height; }

  // True while a page asked for has not reached the browser yet: the tab is
  // being made, or the page waits for its settings to be taken.
  bool IsLoadPending() const {
    return m_stage == Stage::kCreating || m_stage == Stage::kAttaching ||
           (m_stage == Stage::kReady && m_hasPendingUrl);
  }

  // True after the page's renderer crashed or the browser went away.
  bool IsCrashed() const { return m_crashed; }

  // The address of the document the view shows now, from the main frame's
  // last committed navigation; empty before the first one.
  const std::string& url() const { return m_url; }

 private:
  friend class WebCore;
  friend class JSObject;
  struct Global {
    std::string name;
    unsigned int remoteId;
    std::vector<std::pair<std::string, bool>> methods;  // name, has return value
  };

  // How far the view's tab is: asked for, made but not yet reached, ready.
  enum class Stage { kInert, kCreating, kAttaching, kReady };
  using Clock = std::chrono::steady_clock;
  // A command whose answer the view is owed, and since when.
  struct Owed {
    int id = 0;
    Clock::time_point since;
  };

  WebView(WebCore* core, int id, int width, int height);
  ~WebView();

  void AddCustomMethod(const std::string& object, const std::string& method, bool hasReturn);
  void InvokeFunction(const JSObject& object, const std::string& name, const JSArray& args);
  void StartScreencast();
  void StopScreencast();
  void PaintLastFrame();
  void DropSurface();
  void Crashed(const std::string& why);
  void Send(const std::string& method, const void* params);  // params: a detail::Json
  // Sent now; the page runs and navigates only once the browser took it.
  void SendAwaited(const std::string& method, const void* params);
  // The tab was made and reached: everything asked for so far goes out.
  void Attach(const std::string& session, bool paused);
  void SendGlobal(const std::string& name);
  void SendCustomMethod(const std::string& object, const std::string& method);
  // Once a frame: takes the answers that came, lets the page run and
  // navigate once it may, and reports a page that stopped answering.
  void Advance();
  void CheckResponding();
  bool Owes() const;
  void ForgetOwed();
  void Navigate();
  void HoldFrames(bool hold);
  // Once pictures of a change stop coming, asks for the page's current one:
  // the last picture of the change may never have been sent.
  void AskForSettledPicture();
  void PageEvent(const std::string& method, const void* params);  // params: a detail::Json
  bool TakeFrame();
  // Loads the browser refused this page; reported at most once a second.
  void LoadsRefused(long long count, const std::string& first);
  Global* FindGlobal(const std::string& name);

  WebCore* m_core;
  int m_id;
  std::string m_name;
  int m_width;
  int m_height;
  std::string m_targetId;
  std::string m_session;  // empty for an inert view
  std::shared_ptr<detail::FrameSlot> m_slot;
  Stage m_stage = Stage::kInert;
  Owed m_creating;  // Target.createTarget, until the tab is reached
  std::string m_pendingUrl;
  std::string m_url;  // committed
  bool m_hasPendingUrl = false;
  bool m_paused = false;  // the page waits until its scripts are in place
  bool m_transparent = false;
  bool m_transparencySet = false;
  int m_focus = -1;  // -1 never asked, 0 unfocused, 1 focused
  // A transparent view's pictures are held back from its navigation until
  // the new document committed, then until it loaded.
  bool m_awaitCommit = false;
  bool m_awaitLoad = false;
  bool m_shown = true;
  bool m_crashed = false;
  bool m_bindingAdded = false;
  int m_contextId = 0;
  bool m_callFromTop = false;
  char16_t m_highSurrogate = 0;
  Surface* m_surface = nullptr;
  JSMethodHandler* m_handler = nullptr;
  std::vector<Global> m_globals;
  std::vector<Owed> m_awaited;  // commands the page must have taken before it runs
  Owed m_evaluate;  // ExecuteJavascriptWithResult's answer that came too late
  Owed m_probe;     // a page call whose answer shows the page still runs
  bool m_reportedHang = false;
  // Messages refused or dropped this frame, reported once after the events.
  long long m_refused = 0;
  long long m_dropped = 0;
  long long m_loadsHeldBack = 0;  // refused loads not reported yet
  Clock::time_point m_lastLoadReport;
  std::vector<unsigned char> m_frame;  // last picture, RGBA straight alpha
  int m_frameWidth = 0;
  int m_frameHeight = 0;
  bool m_frameOpaque = false;
  // A picture came that may not be the page's last state; when the last
  // picture came (or the last ask went); whether the next one answers
  // AskForSettledPicture.
  bool m_settling = false;
  Clock::time_point m_lastPictureAt;
  bool m_settledAsked = false;
  // The page's pictures come as JPEG: a picture of this document was
  // opaque all over, so nothing is lost by leaving alpha out. A new
  // document starts again with lossless pictures.
  bool m_jpeg = false;
};

}  // namespace webview
