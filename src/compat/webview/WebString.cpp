/*
 * Copies text in and out by byte count, with no check that it is valid UTF-8.
 */
#include "compat/webview/WebString.h"

#include <algorithm>
#include <cstring>

namespace webview {

WebString WebString::CreateFromUTF8(const char* data, unsigned int length) {
  WebString s;
  if (data && length > 0) s.m_utf8.assign(data, length);
  return s;
}

unsigned int WebString::ToUTF8(char* dest, unsigned int length) const {
  const auto size = static_cast<unsigned int>(m_utf8.size());
  if (!dest || length == 0) return size;
  // Cuts by bytes: "aé" (3 bytes) into length 2 ends inside the é.
  const unsigned int n = std::min(size, length);
  std::memcpy(dest, m_utf8.data(), n);
  return n;
}

}  // namespace webview
