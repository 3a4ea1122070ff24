#pragma once
// Writes a data file whole or not at all: the text goes to a temporary file
// in the target's folder, every write and the close are checked, the data
// is flushed to disk, and only then is the temporary renamed over the
// target. On any failure the temporary is removed and the old file stays as
// it was.
#include <string>

#include "Base/util/file/File.h"

class SafeFile {
 public:
  explicit SafeFile(std::string path);
  ~SafeFile();  // removes the temporary unless committed
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // Creates the temporary; false when it cannot be created or something
  // other than a regular file stands at the target.
  bool Begin();
  // The stream to write to (valid after Begin).
  File& Stream() { return m_file; }
  // Checks every write, flushes, syncs and closes the temporary; false on
  // any failure (the temporary is then removed).
  bool Finish();
  // Renames the finished temporary over the target; false on failure.
  bool Install();
  // Finish, then Install.
  bool Commit() { return Finish() && Install(); }

  const std::string& Path() const { return m_path; }

 private:
  void Abandon();

  std::string m_path;
  std::string m_temp;
  File m_file;
  bool m_created = false;
  bool m_finished = false;
};

// True when the file exists as a regular file or anything else at path.
bool PathExists(const std::string& path);

// Replaces an open read stream by one over a copy of its contents in
// memory (the data files are small and read with many short look-aheads).
// storage must outlive the stream. Leaves the file as it was on failure.
void ReadIntoMemory(File& file, std::string& storage);
