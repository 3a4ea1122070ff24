// The leak check at the end of a program that has the GL driver open, with
// a thread-local block of a dynamically loaded library 16 bytes past a page
// boundary (the driver's compiler library's block lands there about once in
// 256 runs of a program that compiles shaders): the check runs through,
// reports what leaked, and the program ends as it would have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

TEST(ExitLeakCheck, RunsThroughAThreadLocalBlockSixteenBytesPastAPage) {
  // The driver's own one-time allocations are the suppressed ones.
  setenv("LSAN_OPTIONS", "suppressions=" VANTOREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
  struct Case {
    const char* args;
    bool leaks;
  };
  const Case cases[] = {{"", false}, {"leak", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaks ? "a leak" : "no leak");
    int status = -1;
    const std::string out = TestSupport::RunCommand(
        std::string("'") + LEAK_CHECK_CHILD + "' '" + LEAK_CHECK_MODULE + "' " + c.args, &status);
    if (out.find("no leak check in this build") != std::string::npos) GTEST_SKIP() << "built without the sanitizers";
    // The layout that ended the check was made.
    ASSERT_NE(out.find("block at page+16\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("LeakSanitizer has encountered a fatal error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Tracer caught signal"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR: LeakSanitizer: detected memory leaks") != std::string::npos, c.leaks) << out;
    if (c.leaks) {
      EXPECT_NE(out.find("7 byte(s) leaked in 1 allocation(s)"), std::string::npos) << out;
      EXPECT_NE(status, 0);
    } else {
      EXPECT_EQ(status, 0) << out;
    }
  }
}

}  // namespace
