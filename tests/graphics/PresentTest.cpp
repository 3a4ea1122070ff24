// Presentation into a real window: runs `vtool gpu-smoke --window` under a
// private Xvfb server and checks that the picture's top row is shown at the
// top of the "Vantorel" window.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "VirtualScreen.h"

TEST(Present, TopRowOfTheBackBufferAppearsAtTheTopOfTheWindow) {
  TestSupport::VirtualScreen screen("800x600x24");
  if (screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
  const std::string command = "DISPLAY=" + screen.Display() + " LIBGL_ALWAYS_SOFTWARE=1 " +
                              std::string(VANTOREL_BINARY_DIR) + "/bin/vtool gpu-smoke --window";
  int status = -1;
  const std::string text = TestSupport::RunCommand(command, &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("\"Vantorel\" (presented)"), std::string::npos) << text;
  EXPECT_NE(text.find("top row at the top:    yes"), std::string::npos) << text;
}
