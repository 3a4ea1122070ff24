/*
 * Builds up a call's arguments as page values and hands them to the target object in one go,
 * converting texts between UTF-8 and the web layer's strings on the way.
 */
#include "menus/JSCall.h"

#include <cstring>
#include <vector>

#include "Core/engine/Trace.h"

using webview::JSValue;
using webview::WebString;

std::string ToStdString(const WebString& text) {
  if (text.IsEmpty()) return std::string();
  // The first call, without a buffer, only measures; the second fills a buffer of that size.
  const unsigned int length = text.ToUTF8(nullptr, 0);
  std::vector<char> buffer(length);
  const unsigned int written = text.ToUTF8(buffer.data(), length);
  return std::string(buffer.data(), written);
}

namespace {

WebString FromUtf8(const char* text, size_t length) {
  return WebString::CreateFromUTF8(text, static_cast<unsigned int>(length));
}

// "call NAME ARG ..." with numbers as numbers and texts as they are.
void TraceCall(const std::string& name, const webview::JSArray& args) {
  std::string line = name;
  for (const JSValue& arg : args.items()) line += " " + ToStdString(arg.ToString());
  Core::TraceLine("call", line);
}

}  // namespace

void JSCall::PushInt(int value) { m_args.Push(JSValue(value)); }

void JSCall::PushString(const std::string& value) {
  m_args.Push(JSValue(FromUtf8(value.data(), value.size())));
}

void JSCall::PushCString(const char* value) {
  if (!value) value = "";
  m_args.Push(JSValue(FromUtf8(value, std::strlen(value))));
}

void JSCall::Invoke(const std::string& name) {
  // Leaves before the trace, so the trace lists no call that had no object to go to.
  if (!m_target.IsObject()) return;
  if (Core::TraceEnabled()) TraceCall(name, m_args);
  m_target.ToObject().Invoke(FromUtf8(name.data(), name.size()), m_args);
  // The target stays set, so the same JSCall can collect arguments for another call at once.
  m_args.Clear();
}
