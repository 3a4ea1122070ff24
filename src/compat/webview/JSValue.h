#pragma once
// Script values exchanged with pages: plain C++ values; objects are handles
// naming a view and a script object in it, never live references.
#include <string>
#include <vector>

#include "compat/webview/WebString.h"

namespace webview {

class JSValue;
class JSArray;
class WebView;

// A script object in a view: the page's window (from
// ExecuteJavascriptWithResult) or a global object the program created.
class JSObject {
 public:
  enum Type { kJSObjectType_Local, kJSObjectType_Global };

  JSObject() = default;

  unsigned int remote_id() const { return m_remoteId; }
  Type type() const { return m_type; }

  // Calls the object's function `name` with the arguments. Fire-and-forget:
  // the page runs it a moment later and the result is always undefined; a
  // missing function or a page gone away is silently ignored.
  JSValue Invoke(const WebString& name, const JSArray& args);

  // Global objects only: gives the object a method that, called by the
  // page, reaches the view's JSMethodHandler inside WebCore::Update.
  void SetCustomMethod(const WebString& name, bool has_return_value);

 private:
  friend class WebView;
  int m_viewId = 0;
  int m_contextId = 0;       // window objects: the document's script context
  std::string m_globalName;  // global objects: their name in window
  unsigned int m_remoteId = 0;
  Type m_type = kJSObjectType_Local;
};

class JSValue {
 public:
  enum class Kind { Undefined, Null, Boolean, Integer, Double, String, Object };

  JSValue() = default;
  JSValue(bool value);
  JSValue(int value);
  JSValue(double value);
  JSValue(const WebString& value);
  JSValue(const JSObject& value);
  JSValue(const char*) = delete;  // would silently become a boolean

  static const JSValue& Undefined();
  static const JSValue& Null();

  Kind kind() const { return m_kind; }
  bool IsUndefined() const { return m_kind == Kind::Undefined; }
  bool IsNull() const { return m_kind == Kind::Null; }
  bool IsBoolean() const { return m_kind == Kind::Boolean; }
  bool IsInteger() const { return m_kind == Kind::Integer; }
  bool IsDouble() const { return m_kind == Kind::Double; }
  bool IsNumber() const { return IsInteger() || IsDouble(); }
  bool IsString() const { return m_kind == Kind::String; }
  bool IsObject() const { return m_kind == Kind::Object; }

  // Conversions in the script language's manner (numbers as text, objects
  // as "[object Object]", undefined as "undefined").
  WebString ToString() const;
  int ToInteger() const;
  double ToDouble() const;
  bool ToBoolean() const;

  // An empty object when the value is not an object.
  JSObject& ToObject();
  const JSObject& ToObject() const;

 private:
  Kind m_kind = Kind::Undefined;
  bool m_bool = false;
  int m_int = 0;
  double m_double = 0.0;
  WebString m_string;
  JSObject m_object;
};

class JSArray {
 public:
  JSArray() = default;
  unsigned int size() const { return static_cast<unsigned int>(m_items.size()); }
  void Push(const JSValue& item) { m_items.push_back(item); }
  void Clear() { m_items.clear(); }
  JSValue& operator[](unsigned int index) { return m_items[index]; }
  const JSValue& operator[](unsigned int index) const { return m_items[index]; }
  const std::vector<JSValue>& items() const { return m_items; }

 private:
  std::vector<JSValue> m_items;
};

// Receives the calls of custom methods (JSObject::SetCustomMethod), always on
// the thread that runs WebCore::Update.
class JSMethodHandler {
 public:
  virtual void OnMethodCall(WebView* caller, unsigned int remote_object_id,
                            const WebString& method_name, const JSArray& args) = 0;
  // Methods made with has_return_value: the page cannot wait for an answer
  // from us, so the value returned here never reaches it.
  virtual JSValue OnMethodCallWithReturnValue(WebView* caller, unsigned int remote_object_id,
                                              const WebString& method_name,
                                              const JSArray& args) = 0;
  virtual ~JSMethodHandler() = default;
};

}  // namespace webview
