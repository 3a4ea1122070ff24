#pragma once
// One call of a page function from the engine: arguments collected first,
// then Invoke on a target, normally the shown page's window object
// (KivoAwesomium::GetWindowObject). The page runs the function a moment
// later; its result never comes back. Every call the engine makes into a
// page passes through Invoke, the one place to watch them (the trace).
//
//   JSCall call;
//   call.SetObject(g_pKivoAwesomium->GetWindowObject());
//   call.PushInt(2);
//   call.PushInt(1);
//   call.Invoke("togglePlayerDead");
#include <string>

#include "compat/webview/JSValue.h"
#include "compat/webview/WebString.h"

// The bytes of a page text as UTF-8 (empty for an empty text).
std::string ToStdString(const webview::WebString& text);

class JSCall {
 public:
  JSCall() = default;

  void SetObject(const webview::JSValue& target) { m_target = target; }
  void PushInt(int value);
  void PushString(const std::string& value);
  void PushCString(const char* value);  // null pushes an empty text

  // Calls the target's function `name` with the arguments and empties them;
  // when the target is not an object nothing is called and the arguments
  // stay for the next Invoke.
  void Invoke(const std::string& name);

  const webview::JSArray& Arguments() const { return m_args; }

 private:
  webview::JSArray m_args;
  webview::JSValue m_target;
};
