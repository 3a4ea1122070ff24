/*
 * Converts script values from one kind to another and passes calls on script objects to the view
 * that holds them. A JSValue carries a kind tag beside one member for each kind of payload, and
 * the conversions switch on that tag. A JSObject holds only ids and a name, so Invoke and
 * SetCustomMethod look the view up through WebCore::instance() on every call and do nothing when
 * either lookup yields null.
 */
#include "compat/webview/JSValue.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "compat/webview/WebCore.h"

namespace webview {

namespace {

WebString Text(const std::string& s) {
  return WebString::CreateFromUTF8(s.data(), static_cast<unsigned int>(s.size()));
}

// Numbers as the script language prints them, for the common cases: whole
// numbers without a point, others in the shortest form that reads back.
std::string NumberText(double v) {
  // NaN and the infinities go first, since printf would spell them "nan" and "inf".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Below 1e21 a whole number has at most 21 digits, so with its sign it fits the buffer; 1e21
  // itself goes on to the loop and prints as "1e+21".
  if (v == std::floor(v) && std::fabs(v) < 1e21) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return std::string(buf) == "-0" ? "0" : buf;
  }
  char buf[40];
  // Seventeen significant digits identify any double, so the last round always reads back: 0.1
  // stops at precision 1, 0.25 at 2, because "0.2" is another number.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace

JSValue::JSValue(bool value) : m_kind(Kind::Boolean), m_bool(value) {}
JSValue::JSValue(int value) : m_kind(Kind::Integer), m_int(value) {}
JSValue::JSValue(double value) : m_kind(Kind::Double), m_double(value) {}
JSValue::JSValue(const WebString& value) : m_kind(Kind::String), m_string(value) {}
JSValue::JSValue(const JSObject& value) : m_kind(Kind::Object), m_object(value) {}

const JSValue& JSValue::Undefined() {
  static const JSValue value;
  return value;
}

const JSValue& JSValue::Null() {
  static const JSValue value = [] {
    JSValue v;
    v.m_kind = Kind::Null;
    return v;
  }();
  return value;
}

WebString JSValue::ToString() const {
  switch (m_kind) {
    case Kind::Undefined: return Text("undefined");
    case Kind::Null: return Text("null");
    case Kind::Boolean: return Text(m_bool ? "true" : "false");
    case Kind::Integer: return Text(std::to_string(m_int));
    case Kind::Double: return Text(NumberText(m_double));
    case Kind::String: return m_string;
    case Kind::Object: return Text("[object Object]");
  }
  return WebString();
}

int JSValue::ToInteger() const {
  switch (m_kind) {
    case Kind::Boolean: return m_bool ? 1 : 0;
    case Kind::Integer: return m_int;
    case Kind::Double:
      // Converting a double outside the int range is undefined, hence the test; the cast drops the
      // fraction, so -2.7 gives -2 while 3e9 gives 0.
      if (std::isfinite(m_double) && std::fabs(m_double) < 2147483648.0)
        return static_cast<int>(m_double);
      return 0;
    case Kind::String: return std::atoi(m_string.utf8().c_str());
    default: return 0;
  }
}

double JSValue::ToDouble() const {
  switch (m_kind) {
    case Kind::Boolean: return m_bool ? 1.0 : 0.0;
    case Kind::Integer: return m_int;
    case Kind::Double: return m_double;
    case Kind::String: return std::strtod(m_string.utf8().c_str(), nullptr);
    default: return 0.0;
  }
}

bool JSValue::ToBoolean() const {
  switch (m_kind) {
    case Kind::Boolean: return m_bool;
    case Kind::Integer: return m_int != 0;
    // NaN compares unequal to zero and would otherwise count as true.
    case Kind::Double: return m_double != 0.0 && !std::isnan(m_double);
    // Only the empty string is false; "0" and "false" are true.
    case Kind::String: return !m_string.IsEmpty();
    case Kind::Object: return true;
    default: return false;
  }
}

// Writing through this reference leaves the kind as it was.
JSObject& JSValue::ToObject() { return m_object; }
const JSObject& JSValue::ToObject() const { return m_object; }

JSValue JSObject::Invoke(const WebString& name, const JSArray& args) {
  if (WebCore* core = WebCore::instance())
    if (WebView* view = core->FindView(m_viewId)) view->InvokeFunction(*this, name.utf8(), args);
  return JSValue::Undefined();
}

void JSObject::SetCustomMethod(const WebString& name, bool has_return_value) {
  if (m_type != kJSObjectType_Global) return;
  if (WebCore* core = WebCore::instance())
    if (WebView* view = core->FindView(m_viewId))
      view->AddCustomMethod(m_globalName, name.utf8(), has_return_value);
}

}  // namespace webview
