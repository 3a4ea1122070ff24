#pragma once
// Model files that could cost far more to load than their size, as anyone
// can put them in models/: thousands of tiny chunks, a hundred chunks that
// reuse one large vertex array (held once), vertices that are not numbers,
// index counts that are not in threes. Each comes with what loading it must
// give.
#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

struct ModelCase {
  const char* name;     // the file's stem
  std::string bytes;
  uint64_t budgetUsed;  // of the shared budget, before this file
  bool loaded;
  size_t subMeshes;     // when loaded
  const char* report;   // a piece of its report, which begins with the file's name
};

// count chunks of one vertex and three indices each (104 bytes a chunk).
std::string ManyChunks(int count);
// One chunk of vertices vertices, then reusers chunks that reuse them.
std::string ReusedVertices(int vertices, int reusers);

// The table; big: the sizes the faults were found with (tens of MB), else
// sizes that show the same limits quickly.
std::vector<ModelCase> Cases(bool big);

}  // namespace hostile
