/*
 * Fills a temporary folder with regular files, a folder, a FIFO and symbolic links, then runs one
 * table of names and caps through both opening and reading. The two must agree on whether a path
 * is accepted and give the same reason when it is not. A few direct checks on contents, file kind
 * and size wording follow.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "../support/TestSupport.h"
#include "compat/files/ContentFile.h"

namespace {

using TestSupport::TempDir;
using TestSupport::WriteFile;

// Every way a content file can be hostile, and what opening it answers.
TEST(ContentFile, OpensOnlyRegularFilesWithinTheCap) {
  TempDir dir;
  const std::string root = dir.Str() + "/";
  WriteFile(root + "level.level", "Level1\n");
  WriteFile(root + "big.space", std::string(2048, 'x'));
  ASSERT_EQ(0, mkdir((root + "folder.space").c_str(), 0755));
  ASSERT_EQ(0, mkfifo((root + "fifo.space").c_str(), 0644));
  // Links are judged by their target: this one leads to a device and is refused, while the next
  // leads to a regular file and opens.
  ASSERT_EQ(0, symlink("/dev/zero", (root + "zero.space").c_str()));
  ASSERT_EQ(0, symlink((root + "level.level").c_str(), (root + "link.level").c_str()));

  // The cap is in bytes and inclusive: the 2048-byte file is refused at 1024 but opens at 2048.
  // The reason stays empty on success.
  struct Case {
    const char* name;
    std::uint64_t cap;
    bool opens;
    const char* why;
  } cases[] = {
      {"level.level", 1024, true, ""},
      {"link.level", 1024, true, ""},
      {"big.space", 1024, false, "larger than 1 KB"},
      {"big.space", 2048, true, ""},
      {"folder.space", 1024, false, "a folder, not a file"},
      {"fifo.space", 1024, false, "not a regular file"},
      {"zero.space", 1024, false, "not a regular file"},
      {"missing.space", 1024, false, "no such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root + c.name;
    std::string why;
    std::FILE* f = ContentFile::Open(path.c_str(), c.cap, &why);
    EXPECT_EQ(c.opens, f != nullptr);
    EXPECT_EQ(c.why, why);
    // The caller owns the returned stream and has to close it.
    if (f) std::fclose(f);

    std::string bytes, whyRead;
    EXPECT_EQ(c.opens, ContentFile::Read(path.c_str(), c.cap, bytes, &whyRead));
    EXPECT_EQ(c.why, whyRead);
    if (!c.opens) {
      EXPECT_TRUE(bytes.empty());
    }
  }
  std::string bytes;
  // The reason argument may be left out.
  ASSERT_TRUE(ContentFile::Read((root + "level.level").c_str(), 1024, bytes));
  EXPECT_EQ("Level1\n", bytes);
  EXPECT_TRUE(ContentFile::IsRegular((root + "link.level").c_str()));
  EXPECT_FALSE(ContentFile::IsRegular((root + "fifo.space").c_str()));
  EXPECT_EQ("64 MB", ContentFile::DescribeSize(ContentFile::kTextCap));
}

}  // namespace
