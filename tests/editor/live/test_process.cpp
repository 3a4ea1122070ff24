// StartEditor as a whole process on a private 1920 x 1080 X server, in a
// copy of game/ with the level "EditorDemo" added, driven from outside as a
// designer would: xdotool clicks where the probe file says the editor drew
// its widgets, and the X server shows what each window holds. The pictures
// go to artifacts/editor-live/. Then the ways the process ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ArenaView.h"
#include "LiveSupport.h"
#include "VirtualScreen.h"
#include "XTools.h"

namespace fs = std::filesystem;
using livetest::Item;
using livetest::ProbeList;
using livetest::RunFolder;
using livetest::WaitUntil;

namespace {

constexpr uint32_t kBackground = 0x3A95A1;
// How soon a closed window ends the process. The sanitizers' own work at
// exit (the leak scan over the GL driver's heap) takes seconds of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kEndSeconds = 15.0;
#else
constexpr double kEndSeconds = 2.0;
#endif

// StartEditor running in a run folder, its error stream kept in a file.
class EditorProcess {
 public:
  EditorProcess(const std::string& display, const fs::path& folder, const std::string& probe)
      : m_errors((folder / "stderr.txt").string()) {
    m_pid = fork();
    if (m_pid != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int err = open(m_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (err >= 0) dup2(err, 2);
    if (null >= 0) dup2(null, 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!probe.empty()) setenv("VANTOREL_EDITOR_PROBE", probe.c_str(), 1);
    // X11 and the GL driver keep one-time allocations to the end.
    setenv("LSAN_OPTIONS", "suppressions=" VANTOREL_SOURCE_DIR "/tests/lsan.supp:print_suppressions=0", 0);
    execl(VANTOREL_START_EDITOR, VANTOREL_START_EDITOR, static_cast<char*>(nullptr));
    _exit(127);
  }
  ~EditorProcess() {
    if (m_pid > 0 && m_status == kRunning) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  bool Started() const { return m_pid > 0; }
  void Signal(int signal) { kill(m_pid, signal); }
  // The exit status once it has ended within the time; -1 when it still
  // runs, -2 when it did not exit normally.
  int Wait(double seconds) {
    WaitUntil(seconds, [&] { return Poll(); });
    return m_status == kRunning ? -1 : m_status;
  }
  bool Running() { return !Poll(); }
  std::string Errors() const { return TestSupport::ReadFile(m_errors); }

 private:
  static constexpr int kRunning = -100;
  bool Poll() {
    if (m_status != kRunning) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return true;
  }

  pid_t m_pid = -1;
  int m_status = kRunning;
  std::string m_errors;
};

class EditorSession : public testing::Test {
 protected:
  void SetUp() override {
    if (m_screen.Display().empty()) GTEST_SKIP() << "no Xvfb";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xdotool";
    m_x = std::make_unique<xtest::XConnection>(m_screen.Display());
    ASSERT_TRUE(m_x->Ok());
  }

  // Starts StartEditor and waits for both windows (and the probe).
  void Start(bool probe = true) {
    m_probePath = probe ? (m_run.Path() / "probe.txt").string() : "";
    m_process = std::make_unique<EditorProcess>(m_screen.Display(), m_run.Path(), m_probePath);
    ASSERT_TRUE(m_process->Started());
    ASSERT_TRUE(WaitUntil(60, [&] {
      m_editor = m_x->FindWindow("Kivo Editor");
      m_game = m_x->FindWindow("Vantorel");
      return (m_editor && m_game) || !m_process->Running();
    }));
    ASSERT_TRUE(m_process->Running()) << m_process->Errors();
    ASSERT_NE(m_editor, 0u);
    ASSERT_NE(m_game, 0u);
    if (probe) {
      ASSERT_TRUE(Fresh()) << m_process->Errors();
    }
  }

  // Waits for a list newer than the last one read (the editor has drawn
  // again after what the test did).
  bool Fresh(double seconds = 10) {
    const int after = m_probe.frame;
    return WaitUntil(seconds, [&] { return m_probe.Read(m_probePath) && m_probe.frame > after; });
  }
  bool WaitFor(const std::function<bool(const ProbeList&)>& test, double seconds = 10) {
    return WaitUntil(seconds, [&] { return m_probe.Read(m_probePath) && test(m_probe); });
  }
  const Item* Wait(const std::string& window, const std::string& label, const std::string& kind = "") {
    const Item* item = nullptr;
    WaitFor([&](const ProbeList& p) { return (item = p.Find(window, label, kind)) != nullptr && item->visible; });
    return item;
  }

  void Xdo(const std::string& arguments) { ASSERT_EQ(xtest::Xdo(m_screen.Display(), arguments), 0) << arguments; }
  void MoveInEditor(float x, float y) {
    Xdo(xtest::MoveCommand(*m_x, m_editor, x, y));
  }
  void ClickItem(const Item& item) {
    MoveInEditor(item.CentreX(), item.CentreY());
    ASSERT_TRUE(Fresh());
    Xdo("click 1");
    ASSERT_TRUE(Fresh());
  }
  void Click(const std::string& window, const std::string& label, const std::string& kind = "") {
    const Item* item = Wait(window, label, kind);
    ASSERT_NE(item, nullptr) << window << " / " << label << "\n" << m_probe.Describe();
    const Item copy = *item;
    ClickItem(copy);
  }
  // Menu names, then the entry: "File", "Open Level", "EditorDemo".
  void Menu(const std::vector<std::string>& path) {
    Click("##MainMenuBar", path[0]);
    for (size_t i = 1; i < path.size(); ++i) {
      const Item* item = nullptr;
      WaitFor([&](const ProbeList& p) { return (item = p.FindInMenus(path[i])) != nullptr; });
      ASSERT_NE(item, nullptr) << path[i] << "\n" << m_probe.Describe();
      const Item copy = *item;
      if (copy.kind == "menu") {
        // A submenu opens when the mouse rests on it.
        MoveInEditor(copy.CentreX(), copy.CentreY());
        ASSERT_TRUE(Fresh());
        ASSERT_TRUE(Fresh());
      } else {
        ClickItem(copy);
      }
    }
  }
  // A press held over two frames in the game window (at client pixels): a
  // press and release inside one frame is no click for the game. Frames are
  // slow under the sanitizers, so the press lasts until the editor has drawn
  // twice. The game takes in the pointer's arrival first: a press that
  // reaches it in the same frame as the move from the editor window can be
  // taken for the editor's. (The list last read may be long outdated, and
  // the first wait after the move then ends at once: the list is read anew
  // before the move.)
  void ClickGame(int x, int y) {
    ASSERT_TRUE(Fresh());
    Xdo(xtest::MoveCommand(*m_x, m_game, static_cast<float>(x), static_cast<float>(y)));
    ASSERT_TRUE(Fresh());
    ASSERT_TRUE(Fresh());
    Xdo("mousedown 1");
    ASSERT_TRUE(Fresh());
    ASSERT_TRUE(Fresh());
    Xdo("mouseup 1");
    ASSERT_TRUE(Fresh());
    ASSERT_TRUE(Fresh());
  }
  // Waits until the editor has drawn a frame with its windows shown (or
  // hidden), then one more: the game window has drawn after the switch.
  void WaitEditorWindows(bool shown) {
    ASSERT_TRUE(WaitFor([shown](const ProbeList& p) { return (p.Find("Hierarchy", "Hierarchy") != nullptr) == shown; }))
        << m_probe.Describe();
    ASSERT_TRUE(Fresh());
    ASSERT_TRUE(Fresh());
  }

  void Shot(const std::string& name) {
    xtest::Image screen;
    if (m_x->Read(0, &screen)) xtest::WritePng(screen, xtest::ArtifactDir() + "/" + name + ".png");
  }
  xtest::Image Read(unsigned long window) {
    xtest::Image image;
    EXPECT_TRUE(m_x->Read(window, &image));
    return image;
  }

  // The text of the level's space file now.
  std::string SpaceFile() { return TestSupport::ReadFile(m_run.Data("spaces/EditorDemo.space")); }

  TestSupport::VirtualScreen m_screen{"1920x1080x24"};
  RunFolder m_run;
  std::unique_ptr<xtest::XConnection> m_x;
  std::unique_ptr<EditorProcess> m_process;
  std::string m_probePath;
  ProbeList m_probe;
  unsigned long m_editor = 0;
  unsigned long m_game = 0;
};

// The y of an object's translation in a space file's text; NaN when absent.
float TranslationY(const std::string& space, const std::string& object) {
  const size_t at = space.find("name std::string \"" + object + "\"");
  if (at == std::string::npos) return std::nanf("");
  const size_t translation = space.find("translation float4", at);
  const size_t y = space.find("y float ", translation);
  if (translation == std::string::npos || y == std::string::npos) return std::nanf("");
  return std::strtof(space.c_str() + y + 8, nullptr);
}

// The number of pure white pixels in the square of half size r around (x, y).
int WhiteAround(const xtest::Image& image, int x, int y, int r) {
  int white = 0;
  for (int j = y - r; j <= y + r; ++j)
    for (int i = x - r; i <= x + r; ++i) white += image.At(i, j) == 0xFFFFFFu;
  return white;
}

TEST_F(EditorSession, ADesignerOpensPicksSavesAndClosesALevel) {
  Start();
  // start: the two windows; the editor's client area 1280 x 800 at
  // (100, 100), its background under the bar, only "Editor" in the bar.
  xtest::Placement at;
  ASSERT_TRUE(m_x->GetPlacement(m_editor, &at));
  EXPECT_EQ(at.x, 100);
  EXPECT_EQ(at.y, 100);
  EXPECT_EQ(at.width, 1280);
  EXPECT_EQ(at.height, 800);
  ASSERT_TRUE(Fresh());
  EXPECT_EQ(Read(m_editor).At(640, 400), kBackground);
  std::set<std::string> bar;
  for (const Item& item : m_probe.items)
    if (item.window == "##MainMenuBar" && item.kind == "menu") bar.insert(item.label);
  EXPECT_EQ(bar, std::set<std::string>{"Editor"}) << m_probe.Describe();
  Shot("session-1-start");

  // Editor > Editor ON: the five windows at their places, drawn.
  Menu({"Editor", "Editor ON"});
  WaitEditorWindows(true);
  const struct {
    const char* name;
    float x, y;
  } windows[] = {{"Hierarchy", 15, 50}, {"Factory", 320, 50}, {"Inspector", 830, 50},
                 {"History", 320, 455}, {"Project", 625, 50}};
  const xtest::Image on = Read(m_editor);
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    const Item* item = m_probe.Find(w.name, w.name);
    ASSERT_NE(item, nullptr) << m_probe.Describe();
    EXPECT_EQ(item->x0, w.x);
    EXPECT_EQ(item->y0, w.y);
    EXPECT_NE(on.At(static_cast<int>(w.x) + 20, static_cast<int>(w.y) + 5), kBackground);
  }
  Shot("session-2-editor-on");

  // File > Open Level > EditorDemo: its space and objects in the Hierarchy.
  Menu({"File", "Open Level", "EditorDemo"});
  Click("Hierarchy", "EditorDemo", "tree");
  EXPECT_NE(Wait("Hierarchy", "Target", "button"), nullptr) << m_probe.Describe();
  EXPECT_NE(Wait("Hierarchy", "Ball", "button"), nullptr) << m_probe.Describe();
  // Ball selected from the Hierarchy, so that picking has something to change.
  Click("Hierarchy", "Ball", "button");
  EXPECT_TRUE(WaitFor([](const ProbeList& p) { return p.Find("Inspector", "Ball", "header") != nullptr; }))
      << m_probe.Describe();
  Shot("session-3-opened");

  // A click on "Target" in the game window selects it: the Inspector names
  // it, and a white box outlines it. (Camera 0 sits at the origin looking
  // along +z; the 2-unit box at (8.3, 0, 20) is drawn around (1650, 540).)
  ClickGame(1650, 540);
  EXPECT_TRUE(WaitFor([](const ProbeList& p) { return p.Find("Inspector", "Target", "header") != nullptr; }))
      << m_probe.Describe();
  ASSERT_TRUE(Fresh());
  ASSERT_TRUE(Fresh());
  const xtest::Image picked = Read(m_game);
  EXPECT_GT(WhiteAround(picked, 1650, 540, 90), 40);
  Shot("session-4-picked");

  // A click on the empty sky keeps it.
  ClickGame(1650, 150);
  ASSERT_TRUE(Fresh());
  EXPECT_NE(m_probe.Find("Inspector", "Target", "header"), nullptr);

  // An edit: Target renamed "Crate" through the Inspector's dialog; the
  // Hierarchy follows at once, the file on disk only when saved.
  Click("Inspector", " Change Name ");
  Click(" Change Name ", "##NewName");
  Xdo("windowfocus --sync " + std::to_string(m_editor));
  Xdo("type --delay 40 Crate");
  EXPECT_TRUE(WaitFor([](const ProbeList& p) {
    const Item* field = p.Find(" Change Name ", "##NewName");
    return field && field->value == "Crate";
  })) << m_probe.Describe();
  Click(" Change Name ", " Change ");
  EXPECT_NE(Wait("Hierarchy", "Crate", "button"), nullptr) << m_probe.Describe();
  EXPECT_NE(SpaceFile().find("\"Target\""), std::string::npos);
  Shot("session-5-renamed");

  // Save Level twice, a second apart: written with the edit, the same bytes
  // (physics does not step while on), no temporaries.
  const auto written = fs::last_write_time(m_run.Data("spaces/EditorDemo.space"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  Menu({"File", "Save Level"});
  Click("Confirm Save Level", " Save ");
  ASSERT_TRUE(WaitUntil(5, [&] { return fs::last_write_time(m_run.Data("spaces/EditorDemo.space")) != written; }));
  const std::string first = SpaceFile();
  EXPECT_NE(first.find("name std::string \"Crate\""), std::string::npos) << first;
  EXPECT_EQ(first.find("\"Target\""), std::string::npos) << first;
  const std::string firstLevel = TestSupport::ReadFile(m_run.Data("levels/EditorDemo.level"));
  EXPECT_EQ(firstLevel, "EditorDemo\n");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto once = fs::last_write_time(m_run.Data("spaces/EditorDemo.space"));
  Menu({"File", "Save Level"});
  Click("Confirm Save Level", " Save ");
  ASSERT_TRUE(WaitUntil(5, [&] { return fs::last_write_time(m_run.Data("spaces/EditorDemo.space")) != once; }));
  EXPECT_EQ(SpaceFile(), first);
  EXPECT_TRUE(m_run.Temporaries().empty());

  // Editor OFF for a second, ON again, Save Level: the Ball has fallen.
  Menu({"Editor", "Editor OFF"});
  WaitEditorWindows(false);
  const xtest::Image off = Read(m_game);
  Shot("session-6-editor-off");
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Menu({"Editor", "Editor ON"});
  WaitEditorWindows(true);
  Menu({"File", "Save Level"});
  Click("Confirm Save Level", " Save ");
  ASSERT_TRUE(WaitUntil(5, [&] { return SpaceFile() != first; }));
  EXPECT_LT(TranslationY(SpaceFile(), "Ball"), TranslationY(first, "Ball"));

  // One full view from camera 0 while on, four quarter views while off:
  // Target where each view draws it.
  ASSERT_TRUE(Fresh());
  ASSERT_TRUE(Fresh());
  const xtest::Image single = Read(m_game);
  auto differs = [](const xtest::Image& a, const xtest::Image& b, int x, int y, int r) {
    int count = 0;
    for (int j = y - r; j <= y + r; ++j)
      for (int i = x - r; i <= x + r; ++i) count += a.At(i, j) != b.At(i, j);
    return count;
  };
  // The target's places: (1650, 540) in the full view; in each quarter
  // (825, 270) shifted by (960, 540) steps. The left quarters' places lie
  // under the editor window, whose pixels the X server does not keep for
  // the game window below; the right quarters' are in sight.
  const int quarters[2][2] = {{1785, 270}, {1785, 810}};
  for (const auto& q : quarters) EXPECT_GT(differs(single, off, q[0], q[1], 20), 100) << q[0] << "," << q[1];
  EXPECT_GT(differs(single, off, 1650, 540, 20), 100);

  // Save As "Blocked" where a folder stands: refused, said so, nothing
  // changed on disk. The name typed into the dialog reaches only the
  // dialog: the game window shows the same picture.
  fs::create_directories(m_run.Data("levels/Blocked.level"));
  const auto before = m_run.DataFiles();
  Menu({"File", "Save As.."});
  Click("Level Name", "##SaveAsName");
  Xdo("windowfocus --sync " + std::to_string(m_editor));
  Xdo("type --delay 40 Blocked");
  EXPECT_TRUE(WaitFor([](const ProbeList& p) {
    const Item* field = p.Find("Level Name", "##SaveAsName");
    return field && field->value == "Blocked";
  })) << m_probe.Describe();
  ASSERT_TRUE(Fresh());
  EXPECT_EQ(differs(Read(m_game), single, 960, 540, 400), 0);
  Click("Level Name", " Save ");
  Click("Confirm Save Level", " Save ");
  const std::string refusal = "Could not save level \"Blocked\"; the files on disk are unchanged.";
  EXPECT_TRUE(WaitFor([&](const ProbeList& p) { return p.Find("Confirm Save Level", refusal) != nullptr; }))
      << m_probe.Describe();
  // Shown whole: the dialog is as wide as what it says.
  ASSERT_TRUE(Fresh());
  const Item* dialog = m_probe.Find("Confirm Save Level", "Confirm Save Level", "window");
  const Item* said = m_probe.Find("Confirm Save Level", refusal);
  ASSERT_TRUE(dialog && said) << m_probe.Describe();
  EXPECT_LE(said->x1, dialog->x1) << m_probe.Describe();
  Shot("session-7-refused");
  EXPECT_NE(m_process->Errors().find("Blocked"), std::string::npos) << m_process->Errors();
  EXPECT_EQ(m_run.DataFiles(), before);
  EXPECT_TRUE(m_run.Temporaries().empty());

  // The editor window's close box ends the process at once.
  ASSERT_TRUE(m_x->SendDeleteWindow(m_editor));
  EXPECT_EQ(m_process->Wait(kEndSeconds), 255) << m_process->Errors();
}

// A designer opens each arena with the editor on, lets frames pass and
// saves without an edit: the level holds still as authored while the editor
// is on (physics, effects and the game's rules alike), so every level and
// space file stays byte for byte as committed. (A running effect changes
// its file in the first frame already; frames of the whole game are slow
// here, so ten of them are waited for. editor_level_file_tests waits two
// seconds of frames with the same systems.)
TEST_F(EditorSession, ArenasSavedWithoutAnEditStayAsCommitted) {
  Start();
  const auto before = m_run.DataFiles();
  Menu({"Editor", "Editor ON"});
  WaitEditorWindows(true);
  auto inode = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  for (const char* arena : {"Level1", "Level2", "Level3", "Level4", "Level5", "Level6"}) {
    SCOPED_TRACE(arena);
    const fs::path space = m_run.Data(std::string("spaces/") + arena + ".space");
    const ino_t file = inode(space);
    Menu({"File", "Open Level", arena});
    ASSERT_TRUE(WaitFor([&](const ProbeList& p) { return p.Find("Hierarchy", arena, "header") != nullptr; }))
        << m_probe.Describe();
    const int opened = m_probe.frame;
    ASSERT_TRUE(WaitFor([&](const ProbeList& p) { return p.frame >= opened + 10; }, 120));
    Menu({"File", "Save Level"});
    Click("Confirm Save Level", " Save ");
    ASSERT_TRUE(WaitUntil(10, [&] { return inode(space) != file; })) << "not saved";
    // The dialog closes after the save; the picture shows the arena saved.
    EXPECT_TRUE(WaitFor([](const ProbeList& p) { return !p.HasWindow("Confirm Save Level"); }))
        << m_probe.Describe();
    ASSERT_TRUE(Fresh());
    Shot(std::string("arena-saved-") + arena);
    // (Compared whole: a failure names the file, not its thousands of lines.)
    for (const std::string& rel : {std::string("levels/") + arena + ".level", std::string("spaces/") + arena + ".space"})
      EXPECT_TRUE(TestSupport::ReadFile(m_run.Data(rel)) ==
                  TestSupport::ReadFile(TestSupport::GameDir() / "content" / "data" / rel))
          << rel << " differs from the committed file";
  }
  EXPECT_TRUE(m_run.DataFiles() == before) << "a data file changed";
  EXPECT_TRUE(m_run.Temporaries().empty());
}

// One view of an arena and the clicks made in it: each names the object
// expected to be selected, clicked where the level's data and the camera
// say it is drawn; "" is a click on the sky, which keeps the selection.
struct PickView {
  const char* focus;  // "" the camera as the level opened; else Focus on this object
  float distance;     // the focus distance typed first
  std::vector<std::string> clicks;
};

struct ArenaPicks {
  const char* level;
  std::vector<PickView> views;
};

void PrintTo(const ArenaPicks& arena, std::ostream* out) { *out << arena.level; }

class ArenaPicking : public EditorSession, public testing::WithParamInterface<ArenaPicks> {
 protected:
  // Types the distance into the Factory's focus distance field.
  void SetFocusDistance(float distance) {
    Click("Factory", " ", "input");
    Xdo("windowfocus --sync " + std::to_string(m_editor));
    Xdo("key ctrl+a");
    Xdo("type --delay 40 " + std::to_string(static_cast<int>(distance)));
    Xdo("key Return");
    EXPECT_TRUE(WaitFor([distance](const ProbeList& p) {
      const Item* field = p.Find("Factory", " ", "input");
      return field && std::strtof(field->value.c_str(), nullptr) == distance;
    })) << m_probe.Describe();
  }
  // Presses "Focus" on the object's row of the Hierarchy.
  void Focus(const std::string& object) {
    const Item* row = Wait("Hierarchy", object, "button");
    ASSERT_NE(row, nullptr) << object << "\n" << m_probe.Describe();
    const Item* focus = nullptr;
    for (const Item& item : m_probe.items)
      if (item.window == "Hierarchy" && item.label == "Focus" && item.visible && item.x0 > row->x0 &&
          item.CentreY() > row->y0 && item.CentreY() < row->y1)
        focus = &item;
    ASSERT_NE(focus, nullptr) << object << "\n" << m_probe.Describe();
    const Item copy = *focus;
    ClickItem(copy);
  }
};

// A designer opens an arena with the editor on and clicks in the game
// window: the object drawn under the cursor is selected and outlined, a
// click on the sky keeps the selection. The camera as the level opens rests
// at the origin, on the top face of the arena's floor, which comes first in
// the level; Focus then shows the arena from among its cover. The pictures
// (artifacts/editor-live/pick-*.png) show each selection outlined.
TEST_P(ArenaPicking, AClickInTheGameWindowSelectsWhatIsDrawnThere) {
  const ArenaPicks& arena = GetParam();
  const std::string level = arena.level;
  std::vector<arenaview::Box> boxes;
  std::string why;
  ASSERT_TRUE(arenaview::ReadBoxes(TestSupport::ReadFile(m_run.Data("spaces/" + level + ".space")), &boxes, &why))
      << why;
  Start();
  Menu({"Editor", "Editor ON"});
  WaitEditorWindows(true);
  Menu({"File", "Open Level", level});
  ASSERT_TRUE(WaitFor([&](const ProbeList& p) { return p.Find("Hierarchy", level, "header") != nullptr; }))
      << m_probe.Describe();
  // The space's rows, each with its Focus button.
  Click("Hierarchy", level, "tree");
  std::string selected = boxes.front().name;  // the level's first object, selected as it opens
  ASSERT_TRUE(WaitFor([&](const ProbeList& p) { return p.Find("Inspector", selected, "header") != nullptr; }))
      << m_probe.Describe();

  xtest::Placement game, editor;
  ASSERT_TRUE(m_x->GetPlacement(m_game, &game));
  ASSERT_TRUE(m_x->GetPlacement(m_editor, &editor));
  // The game window's pixels that the editor window leaves in sight, a
  // little away from its edges.
  constexpr int kClear = 8;
  auto clickable = [&](int x, int y) {
    const int sx = game.x + x, sy = game.y + y;
    return sx < editor.x - kClear || sx >= editor.x + editor.width + kClear || sy < editor.y - kClear ||
           sy >= editor.y + editor.height + kClear;
  };
  arenaview::Vec3 eye;  // camera 0 rests at the origin until Focus moves it
  int shot = 0;
  for (const PickView& view : arena.views) {
    arenaview::View model = arenaview::AtRest(eye, game.width, game.height);
    if (*view.focus) {
      SetFocusDistance(view.distance);
      Focus(view.focus);
      const arenaview::Box* focused = nullptr;
      for (const arenaview::Box& box : boxes)
        if (box.name == view.focus) focused = &box;
      ASSERT_NE(focused, nullptr) << view.focus;
      model = arenaview::Focused(*focused, view.distance, game.width, game.height);
      eye = model.eye;
    }
    for (const std::string& click : view.clicks) {
      const std::string what = click.empty() ? "the sky" : click;
      SCOPED_TRACE(what + (*view.focus ? std::string(" after Focus on ") + view.focus : " as opened"));
      int x = 0, y = 0;
      ASSERT_TRUE(arenaview::FindPixel(boxes, model, click, clickable, &x, &y)) << what << " is not in sight";
      ClickGame(x, y);
      if (!click.empty()) selected = click;
      EXPECT_TRUE(WaitFor([&](const ProbeList& p) { return p.Find("Inspector", selected, "header") != nullptr; }))
          << "clicked at " << x << "," << y << "\n" << m_probe.Describe();
      ASSERT_TRUE(Fresh());
      Shot("pick-" + level + "-" + std::to_string(++shot) + "-" + (click.empty() ? "sky" : click));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arenas, ArenaPicking,
    testing::Values(ArenaPicks{"Level1",
                               {{"", 0.0f, {"Wall1", "Cover8", ""}}, {"Cover6", 10.0f, {"Cover1", "Floor1", "Beacon1"}}}},
                    ArenaPicks{"Level2",
                               {{"", 0.0f, {"Wall1", "Pillar2", ""}}, {"Pillar1", 12.0f, {"Crate1", "Floor1", "Pillar1"}}}}),
    [](const testing::TestParamInfo<ArenaPicks>& info) { return std::string(info.param.level); });

TEST_F(EditorSession, ClosingTheGameWindowEndsTheProcessWith255) {
  Start(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(m_x->SendDeleteWindow(m_game));
  EXPECT_EQ(m_process->Wait(kEndSeconds), 255) << m_process->Errors();
}

TEST_F(EditorSession, SigtermEndsTheProcessWith255) {
  Start(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  m_process->Signal(SIGTERM);
  EXPECT_EQ(m_process->Wait(kEndSeconds), 255) << m_process->Errors();
}

}  // namespace

