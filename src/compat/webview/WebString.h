#pragma once
// Text handed across the web-view boundary. Held as UTF-8; callers read it
// back with the two-call protocol of ToUTF8 (ask the length, then fill).
#include <string>

namespace webview {

class WebString {
 public:
  WebString() = default;
  static WebString CreateFromUTF8(const char* data, unsigned int length);

  bool IsEmpty() const { return m_utf8.empty(); }

  // Writes at most `length` bytes of UTF-8 (no terminator) into `dest` and
  // returns how many were written; with a null `dest` or a zero `length` it
  // writes nothing and returns the full UTF-8 length.
  unsigned int ToUTF8(char* dest, unsigned int length) const;

  bool operator==(const WebString& other) const { return m_utf8 == other.m_utf8; }
  bool operator!=(const WebString& other) const { return m_utf8 != other.m_utf8; }

  // The bytes themselves, for this layer's own use.
  const std::string& utf8() const { return m_utf8; }

 private:
  std::string m_utf8;
};

// A page address.
class WebURL {
 public:
  WebURL() = default;
  explicit WebURL(const WebString& url) : m_address(url) {}
  const WebString& address() const { return m_address; }
  bool IsEmpty() const { return m_address.IsEmpty(); }

 private:
  WebString m_address;
};

}  // namespace webview
