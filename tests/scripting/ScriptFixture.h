#pragma once
// A run folder for script tests: a temporary working folder holding the
// game's start-up script under content/lua/ and the fixture scripts the
// test asks for.
#include <filesystem>
#include <string>

#include "../support/TestSupport.h"

namespace ScriptTest {

inline std::filesystem::path Fixture(const std::string& name) {
  return TestSupport::SourceDir() / "tests/scripting/fixtures" / name;
}

class RunFolder {
 public:
  RunFolder() : m_cwd(m_dir.Path()) {
    namespace fs = std::filesystem;
    fs::create_directories(ScriptRoot());
    fs::copy(TestSupport::GameDir() / "content/lua/engine", ScriptRoot() / "engine",
             fs::copy_options::recursive);
  }
  std::filesystem::path ScriptRoot() const { return m_dir.Path() / "content/lua"; }
  // Copies a fixture file or folder to content/lua/<as>.
  void Add(const std::string& fixture, const std::string& as) {
    namespace fs = std::filesystem;
    fs::path to = ScriptRoot() / as;
    fs::create_directories(to.parent_path());
    fs::copy(Fixture(fixture), to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  const std::filesystem::path& Path() const { return m_dir.Path(); }

 private:
  TestSupport::TempDir m_dir;
  TestSupport::ScopedCwd m_cwd;
};

}  // namespace ScriptTest
