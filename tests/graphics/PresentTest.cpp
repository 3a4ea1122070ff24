// Presentation into a real window: runs `vtool gpu-smoke --window` under a
// private Xvfb server and checks that the picture's top row is shown at the
// top of the "Vantorel" window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

TEST(Present, TopRowOfTheBackBufferAppearsAtTheTopOfTheWindow) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TestSupport::TempDir dir;
  std::string out = (dir.Path() / "out.txt").string();
  std::string command = "LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 800x600x24' " +
                        std::string(VANTOREL_BINARY_DIR) + "/bin/vtool gpu-smoke --window > " + out + " 2>&1";
  int status = std::system(command.c_str());
  std::string text = TestSupport::ReadFile(out);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("\"Vantorel\" (presented)"), std::string::npos) << text;
  EXPECT_NE(text.find("top row at the top:    yes"), std::string::npos) << text;
}
