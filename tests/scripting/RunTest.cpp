// vtool run over a fixture level and fixture scripts: what the scripts are
// told, in which order, relative to the spaces' objects.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ScriptFixture.h"

namespace {

std::string RunTool(const std::string& arguments, int* status, const std::string& errors = "/dev/null") {
  return TestSupport::RunCommand(std::string(VTOOL_PATH) + " " + arguments, status, errors);
}

class VtoolRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(ScriptTest::Fixture("level/content"), run.Path() / "content",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    run.Add("object_test.lua", "object_test.lua");
    run.Add("probe.lua", "probe.lua");
    run.Add("recorder.lua", "recorder.lua");
  }
  ScriptTest::RunFolder run;
};

TEST_F(VtoolRun, ScriptsHearOfSpacesBeforeTheirObjectsComeAndBeforeTheyGo) {
  int status = -1;
  const std::string out = RunTool("run Sample --frames 3", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out,
            "THIS IS A TEST\n"
            "Set to 5\n"
            "LuaLoaded\n"
            "PostInit\n"
            "space Arena: first object number 0\n"
            "AddGameSpace Arena guid 0\n"
            "space Hud: first object number 0\n"
            "AddGameSpace Hud guid 1\n"
            "space Arena removed: objects still there\n"
            "RemoveGameSpace Arena\n"
            "space Hud removed: objects still there\n"
            "RemoveGameSpace Hud\n");
}

TEST_F(VtoolRun, BrokenStartupScriptStillRuns) {
  run.Add("broken_interface.lua", "engine/includes/interface.lua");
  int status = -1;
  const std::string out = RunTool("run Sample --frames 2", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out.rfind("-- ", 0), 0u) << out;
  EXPECT_EQ(out.find("\n-- "), std::string::npos) << out;
  EXPECT_NE(out.find("Error: script table 'filesystem' is missing\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: script table 'gamespace' is missing\n"), std::string::npos) << out;
}

// The game's own run folder, copied, with one more script that drops the
// functions the engine calls and then guards the globals: each call is an
// "Error: " line and the run ends normally.
TEST(VtoolRunStrict, AStrictGlobalsScriptCannotStopTheGame) {
  namespace fs = std::filesystem;
  TestSupport::TempDir dir;
  fs::copy(TestSupport::GameDir(), dir.Path(), fs::copy_options::recursive);
  fs::copy(ScriptTest::Fixture("strict/strict.lua"), dir.Path() / "content/lua/strict.lua");
  TestSupport::ScopedCwd cwd(dir.Path());
  int status = -1;
  const std::string out = RunTool("run Sample --frames 2", &status, (dir.Path() / "errors.txt").string());
  const std::string errors = TestSupport::ReadFile(dir.Path() / "errors.txt");
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(errors.find("PANIC"), std::string::npos) << errors;
  EXPECT_EQ(out,
            "Error: undefined global LuaLoaded\n"
            "Error: undefined global PostInit\n"
            "Error: undefined global gamespace\n"
            "Error: undefined global gamespace\n");
}

}  // namespace
