#pragma once
// Writing values to and reading them from real text files through File.
#include <string>

#include "Base/reflection/Reflection.h"
#include "Base/registration/Registration.h"
#include "Base/util/file/File.h"
#include "../support/TestSupport.h"

class TextIo {
 public:
  TextIo() { RegisterAllTypes(); }

  std::string Path(const std::string& name = "value.txt") const {
    return (m_dir.Path() / name).string();
  }

  // The text the value's record writes at depth 0.
  std::string Write(Variable value) const {
    const std::string path = Path("written.txt");
    File file;
    file.Open(path.c_str(), File::WriteMode);
    value.Serialize(&file);
    file.Close();
    return TestSupport::ReadFile(path);
  }

  // Reads the value from a file holding exactly the text.
  void Read(const std::string& text, Variable value, const std::string& name = "read.txt") const {
    const std::string path = Path(name);
    TestSupport::WriteFile(path, text);
    File file;
    file.Open(path.c_str(), File::ReadMode);
    value.Deserialize(&file);
  }

 private:
  TestSupport::TempDir m_dir;
};
