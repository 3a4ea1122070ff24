#include "compat/webview/FileUrl.h"

#include <filesystem>

namespace webview {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// The path with links followed as far as it exists, the rest resolved by
// its names alone.
std::filesystem::path RealPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::weakly_canonical(path, error);
  if (error) real = std::filesystem::path(path).lexically_normal();
  return real;
}

}  // namespace

bool FilePathOfUrl(const std::string& url, std::string& path) {
  const std::string scheme = "file://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  std::string encoded = url.substr(scheme.size());
  // An address with a host names another machine's file.
  if (encoded.empty() || encoded[0] != '/') return false;
  const size_t end = encoded.find_first_of("?#");
  if (end != std::string::npos) encoded.resize(end);
  path.clear();
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      path += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) return false;
    const int high = HexDigitValue(encoded[i + 1]), low = HexDigitValue(encoded[i + 2]);
    if (high < 0 || low < 0) return false;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0') return false;
    path += c;
    i += 2;
  }
  return true;
}

bool IsFileUnder(const std::string& url, const std::string& folder) {
  std::string path;
  if (folder.empty() || !FilePathOfUrl(url, path)) return false;
  const std::filesystem::path file = RealPath(path);
  const std::filesystem::path root = RealPath(folder);
  // Inside means below the root: the root's parts, then at least one more.
  auto f = file.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++f) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (f == file.end() || *f != *r) return false;
  }
  return f != file.end() && !f->empty();
}

}  // namespace webview
