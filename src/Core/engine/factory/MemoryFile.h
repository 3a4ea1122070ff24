#pragma once
// A read stream over text already in memory: the data files are read whole
// (ContentFile), then parsed with many short look-aheads, which a stream
// over memory answers without a system call. The one rule: the text must
// outlive the stream.
#include <string>

#include "Base/util/file/File.h"

// Gives the file a read stream over text. False, with no stream, for an
// empty text or when none could be made.
bool OpenInMemory(File& file, std::string& text);
