#pragma once
// File: the owner of one C stdio stream through which every text file of the
// engine is written and read, plus small folder and file-name helpers.
#include <cstdio>
#include <string>
#include <vector>

class File {
 public:
  enum Mode { ReadMode = 0, WriteMode = 1, AppendMode = 2 };

  File();
  // Closes the stream if the user has not.
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // mode 0 reads, 1 writes (creates or empties), 2 appends; text mode. Any
  // other mode leaves the stream as it was. Reports when no stream is open
  // afterwards or it is already at its end; returns normally in every case.
  void Open(const char* path, int mode);
  // True when a stream is open and not at its end.
  bool Validate() const;
  static bool Exists(const char* path);
  void Close();

  // scanf and printf on the stream; they return what those return.
  int Read(const char* format, ...) __attribute__((format(scanf, 2, 3)));
  int Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Moves by offset bytes from the current position; 0 on success.
  int Seek(int offset);
  // Reads up to the delimiter (consumed, not stored) or the end of the file.
  std::string ReadUntil(char delimiter);
  // As ReadUntil, stopping at any character of the set.
  std::string ReadUntilAny(const char* delimiters);

  std::FILE* m_file;
  // What reports call the stream: the path Open was given, or what the
  // owner of an in-memory stream names it.
  std::string m_name;
};

// Full names (folder + "/" + name) of every entry of the folder, sorted by
// name; empty when the folder cannot be read.
std::vector<std::string> ListDirectory(std::string folder);
// The path cut before its last "."; unchanged when it holds none.
std::string StripExtension(std::string path);
// The part after the last "/" or "\", without its last extension.
std::string GetFileStem(std::string path);
