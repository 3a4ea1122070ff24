// The editor-drive scripts in tests/editor/scripts, run by the same driver
// as `vtool editor-drive`, on a copy of the game's content.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "EditorFixture.h"

namespace fs = std::filesystem;

namespace edtest {
namespace {

class DriveTest : public EditorTest {
 protected:
  void SetUp() override {
    fs::copy(TestSupport::GameDir() / "content" / "data", m_dir.Path() / "content" / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    m_engine->LoadLevel("Sample");
    ASSERT_EQ(m_engine->GetCurrentLevelName(), "Sample");
    StartEditor();
  }
  // Runs the script file; the exit code and what it printed.
  int Run(const std::string& script, std::string* printed) {
    std::ifstream in(fs::path(VANTOREL_SOURCE_DIR) / "tests" / "editor" / "scripts" / script);
    EXPECT_TRUE(in.good()) << script;
    return RunText(in, printed);
  }
  int RunText(std::istream& in, std::string* printed) {
    std::FILE* out = std::tmpfile();
    const int status = m_ui->RunScript(in, out);
    std::rewind(out);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) printed->append(buffer, n);
    std::fclose(out);
    return status;
  }
};

TEST_F(DriveTest, SaveAsScriptWritesTheNewLevel) {
  std::string printed;
  EXPECT_EQ(Run("save-as.txt", &printed), 0) << printed;
  EXPECT_NE(printed.find("editor-drive: 8 steps ok"), std::string::npos) << printed;
  EXPECT_EQ(Slurp("levels/DriveDemo.level"), "Sample\n");
  EXPECT_EQ(m_engine->GetCurrentLevelName(), "Sample");
}

TEST_F(DriveTest, UndoScriptPutsTheFloatBack) {
  std::string printed;
  EXPECT_EQ(Run("undo.txt", &printed), 0) << printed;
  EXPECT_NE(printed.find("step 1: menu Editor > Editor ON ok"), std::string::npos) << printed;
  EXPECT_NE(printed.find("steps ok"), std::string::npos) << printed;
  EXPECT_EQ(Editor::History().Count(), 0);
}

TEST_F(DriveTest, AFailingStepSaysWhatTheWindowShowed) {
  std::istringstream script("menu Editor > Editor ON\nclick \"Factory\" \"No such button\"\nframes 1\n");
  std::string printed;
  EXPECT_EQ(RunText(script, &printed), 1);
  EXPECT_NE(printed.find("step 2: click \"Factory\" \"No such button\" FAILED"), std::string::npos) << printed;
  EXPECT_NE(printed.find("button \" Create Space \""), std::string::npos) << printed;
  EXPECT_EQ(printed.find("step 3"), std::string::npos) << printed;

  std::string error;
  for (const char* bad : {"jump", "click \"only one\"", "type \"open", "frames -1", "key Hyper"})
    EXPECT_FALSE(m_ui->Step(bad, &error)) << bad;
}

// A script with a line that is no step is malformed: status 2, as the
// driver's header says, and not one step runs (the editor stays off).
TEST_F(DriveTest, AMalformedScriptRunsNothingAndSaysSo) {
  for (const char* bad : {"jump", "click \"only one\"", "type \"open", "frames -1", "frames x", "key Hyper",
                          "expect-file", "menu"}) {
    SCOPED_TRACE(bad);
    std::istringstream script(std::string("menu Editor > Editor ON\n") + bad + "\nframes 1\n");
    std::string printed;
    EXPECT_EQ(RunText(script, &printed), 2);
    EXPECT_NE(printed.find(std::string("step 2: ") + bad + " MALFORMED: "), std::string::npos) << printed;
    EXPECT_EQ(printed.find(" ok"), std::string::npos) << printed;
    EXPECT_FALSE(Editor::InGameEditor::IsEditorOn());
  }
}

// Inside quotes \" is a double quote and \\ a backslash: typed names with
// either reach the dialog, which refuses them, and so can the texts
// expected.
TEST_F(DriveTest, QuotedStepsTakeEscapedQuotesAndBackslashes) {
  std::istringstream script(R"(menu Editor > Editor ON
click "Factory" " Save object to new archetype   "
click " Save obj to new archetype " "##ArchetypeName"
type "Q\"T"
click " Save obj to new archetype " " Save "
expect " Save obj to new archetype " "Not a valid archetype name: \"Q\"T\""
click " Save obj to new archetype " "##ArchetypeName"
key Backspace
key Backspace
key Backspace
type "Q\\T"
click " Save obj to new archetype " " Save "
expect " Save obj to new archetype " "Not a valid archetype name: \"Q\\T\""
)");
  std::string printed;
  EXPECT_EQ(RunText(script, &printed), 0) << printed;
  EXPECT_FALSE(fs::exists(Data("archetypes/Q\"T.arche")));
}

}  // namespace
}  // namespace edtest
