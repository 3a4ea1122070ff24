#pragma once
// File addresses as the browser reads them: "file://" with no host, the
// path percent-decoded, the query and fragment cut off. The rule: a file is
// judged by its real path (links followed, "." and ".." resolved), so that
// neither a link nor an escaped ".." leads a check out of its folder.
#include <string>

namespace webview {

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

// The path of a "file://" address, decoded; false for any other address,
// an address with a host, a bad %XX escape or an escaped NUL.
bool FilePathOfUrl(const std::string& url, std::string& path);

// Whether `url` names a file below `folder` (an absolute path): both real
// paths, the file's inside the folder's and not the folder itself.
bool IsFileUnder(const std::string& url, const std::string& folder);

}  // namespace webview
