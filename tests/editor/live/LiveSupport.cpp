/*
 * Prepares a private copy of the game to run, parses the probe's text into items, and polls for
 * conditions. Reading goes from Read through Split to Unescape, and the Find methods then search
 * the stored items. Read reports trouble as false instead of throwing, so it can be called
 * repeatedly inside WaitUntil.
 */
#include "LiveSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace livetest {

RunFolder::RunFolder() {
  // Both copies throw on failure, which ends construction. The fixture data must come second,
  // because its overwrite option lets it replace game files of the same name.
  fs::copy(TestSupport::GameDir(), Path(), fs::copy_options::recursive);
  // What a previous run of the game left in the source folder does not come along.
  std::error_code error;
  fs::remove(Path() / "imgui.ini", error);
  fs::copy(TestSupport::SourceDir() / "tests" / "editor" / "live" / "data", Path() / "content" / "data",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::vector<std::pair<std::string, std::string>> RunFolder::DataFiles() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(Path() / "content" / "data"))
    if (entry.is_regular_file())
      files.emplace_back(fs::relative(entry.path(), Path()).string(), TestSupport::ReadFile(entry.path()));
  // Directory iteration has no fixed order; sorting makes two lists comparable with ==.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> RunFolder::Temporaries() const {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(Path())) {
    const std::string name = entry.path().filename().string();
    // The trailing dot matters: "a.tmp.1" is found, "a.tmp" is not.
    if (name.find(".tmp.") != std::string::npos) found.push_back(name);
  }
  return found;
}

namespace {

std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    // Any other escaped character stands for itself, so two backslashes become one.
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Cuts at real tabs first and unescapes each piece afterwards, so an escaped tab stays inside its
// field. Adjacent tabs give an empty field, and an empty line gives one empty field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(Unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

bool ProbeList::Read(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::vector<std::string> head = Split(line);
  if (head.size() != 2 || head[0] != "frame") return false;
  frame = std::atoi(head[1].c_str());
  // Cleared only once the header is accepted, so a missing file or bad header leaves the previous
  // list. A bad item line further down returns false with the new frame and a partial list, so use
  // the contents only after true.
  items.clear();
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line);
    if (f.size() != 9) return false;
    Item item;
    item.window = f[0];
    item.kind = f[1];
    item.label = f[2];
    item.value = f[3];
    item.x0 = std::strtof(f[4].c_str(), nullptr);
    item.y0 = std::strtof(f[5].c_str(), nullptr);
    item.x1 = std::strtof(f[6].c_str(), nullptr);
    item.y1 = std::strtof(f[7].c_str(), nullptr);
    item.visible = f[8] == "1";
    items.push_back(item);
  }
  return true;
}

// The result points into items and is invalid after the next Read.
const Item* ProbeList::Find(const std::string& window, const std::string& label, const std::string& kind) const {
  for (const Item& item : items)
    if (item.window == window && item.label == label && (kind.empty() || item.kind == kind)) return &item;
  return nullptr;
}

const Item* ProbeList::FindInMenus(const std::string& label) const {
  for (const Item& item : items)
    if (item.window.rfind("##Menu_", 0) == 0 && item.label == label) return &item;
  return nullptr;
}

std::string ProbeList::Describe() const {
  std::ostringstream text;
  text << "probe frame " << frame << "\n";
  for (const Item& item : items)
    text << "  [" << item.window << "] " << item.kind << " \"" << item.label << "\""
         << (item.value.empty() ? "" : " = " + item.value) << " (" << item.x0 << "," << item.y0 << ")-("
         << item.x1 << "," << item.y1 << ")" << (item.visible ? "" : " hidden") << "\n";
  return text.str();
}

// The condition is tried before the clock, so it runs at least once even with 0 seconds, and again
// after each sleep. A slow test call is not interrupted. The steady clock keeps changes of the
// system time from affecting the limit.
bool WaitUntil(double seconds, const std::function<bool()>& test) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace livetest
