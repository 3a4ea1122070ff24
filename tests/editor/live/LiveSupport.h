#pragma once
// Shared by the tests of the live editor: a run folder (a copy of game/ with
// the fixture level "EditorDemo" added), the probe's list as StartEditor
// writes it, and waiting for a condition with a time limit.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace livetest {

// A temporary copy of game/ plus tests/editor/live/data under
// content/data/.
class RunFolder {
 public:
  RunFolder();
  const std::filesystem::path& Path() const { return m_dir.Path(); }
  std::filesystem::path Data(const std::string& rel) const { return Path() / "content" / "data" / rel; }
  // Every regular file below content/data with its bytes.
  std::vector<std::pair<std::string, std::string>> DataFiles() const;
  // Files named like a writer's temporary ("*.tmp.*") anywhere in the folder.
  std::vector<std::string> Temporaries() const;

 private:
  TestSupport::TempDir m_dir;
};

// One item of the probe's list.
struct Item {
  std::string window, kind, label, value;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool visible = false;
  float CentreX() const { return (x0 + x1) * 0.5f; }
  float CentreY() const { return (y0 + y1) * 0.5f; }
};

// The list StartEditor wrote to VANTOREL_EDITOR_PROBE ("frame N", then one
// item a line, tab-separated).
struct ProbeList {
  int frame = -1;
  std::vector<Item> items;

  bool Read(const std::string& path);
  // The first item of the window with that label (and kind, when given).
  const Item* Find(const std::string& window, const std::string& label, const std::string& kind = "") const;
  // The first item of any open menu ("##Menu_..") with that label.
  const Item* FindInMenus(const std::string& label) const;
  bool HasWindow(const std::string& name) const { return Find(name, name) != nullptr; }
  // Every line of the list, for failure messages.
  std::string Describe() const;
};

// Calls test every 20 ms until it holds or the seconds are up.
bool WaitUntil(double seconds, const std::function<bool()>& test);

}  // namespace livetest
