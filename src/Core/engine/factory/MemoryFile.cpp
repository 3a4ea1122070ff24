/*
 * Wraps a string's own bytes in a stdio stream through fmemopen, with stream locking left to the
 * caller.
 */
#include "Core/engine/factory/MemoryFile.h"

#include <cstdio>
#include <stdio_ext.h>

bool OpenInMemory(File& file, std::string& text) {
  file.Close();
  if (text.empty()) return false;
  std::FILE* memory = ::fmemopen(text.data(), text.size(), "r");
  if (!memory) return false;
  __fsetlocking(memory, FSETLOCKING_BYCALLER);
  file.m_file = memory;
  return true;
}
