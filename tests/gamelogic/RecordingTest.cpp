// Gamepad recording and playback over SDL's virtual controllers, with
// frames of exactly 1/60 s and the game's level links played by the test:
// the bytes a recording holds, a recording replayed, the pace of playback,
// damaged and hostile recordings, and recordings never lost or overwritten.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../platform/VirtualPad.h"
#include "Core/engine/Engine.h"
#include "Core/engine/FrameRateController.h"
#include "Core/engine/Message.h"
#include "TestSupport.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"
#include "platform/InputRecording.h"

namespace {

namespace fs = std::filesystem;
using Input::InputHandler;
using Input::InputRecord;
using platform_test::VirtualPad;

constexpr int kRecord = 0x36;
constexpr int kPlay = 0x37;
constexpr float kDt = 1.0f / 60.0f;

int64_t SteppingClock() {
  static int64_t now = 0;
  now += 16666667;
  return now;
}

struct World {
  int level = Platform::kNoLevel;
  std::vector<int> changes;  // every level change asked for
};
World& TheWorld() {
  static World world;
  return world;
}

std::string Bytes(const std::vector<InputRecord>& records, int32_t level, size_t partial = 0) {
  std::string out(Input::kRecordingHeaderBytes, '\0');
  Input::EncodeLevel(level, reinterpret_cast<unsigned char*>(&out[0]));
  for (const InputRecord& r : records) {
    unsigned char b[Input::kRecordBytes];
    Input::EncodeRecord(r, b);
    out.append(reinterpret_cast<char*>(b), sizeof b);
  }
  out.append(partial, '\x7f');
  return out;
}

InputRecord Rec(float delay, int pad, uint16_t buttons = 0, int16_t lx = 0) {
  InputRecord r;
  r.delay = delay;
  r.pad = pad;
  r.state.dwPacketNumber = static_cast<uint32_t>(100 + pad);
  r.state.Gamepad.wButtons = buttons;
  r.state.Gamepad.sThumbLX = lx;
  return r;
}

std::vector<InputRecord> Decode(const std::string& bytes) {
  std::vector<InputRecord> records;
  for (size_t at = Input::kRecordingHeaderBytes; at + Input::kRecordBytes <= bytes.size(); at += Input::kRecordBytes)
    records.push_back(Input::DecodeRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
  return records;
}

bool SameState(const XINPUT_STATE& a, const XINPUT_STATE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class Recording : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }

  void SetUp() override {
    TheWorld() = World{};
    Platform::GameLinks& links = Platform::Links();
    links.GetCurrentLevel = [] { return TheWorld().level; };
    links.ChangeLevel = [](int level) {
      TheWorld().level = level;
      TheWorld().changes.push_back(level);
    };
    Input::Recording::Reset();
    Input::Recording::SetLocalTime([] {
      std::tm t{};
      t.tm_year = 125;
      t.tm_mon = 0;
      t.tm_mday = 5;
      t.tm_hour = 9;
      t.tm_min = 3;
      t.tm_sec = 7;
      return t;
    });
    engine = new Engine();
    frc = new FrameRateController(&SteppingClock);
    engine->AddSystem(new InputHandler());
    for (int k = 0; k < 256; ++k) InputHandler::SetKey(k, false);
    Frame();  // every later frame is exactly 1/60 s
    for (unsigned k = 0; k < 4; ++k) *InputHandler::GetGamePad(k) = GamePad{};
  }

  void TearDown() override {
    Input::Recording::Reset();
    Input::Recording::SetListener({});
    Input::Recording::SetLocalTime(nullptr);
    Input::Recording::SetChooser(nullptr);
    pads.clear();
    InputHandler::UpdateRecording();  // frees the pads' slots
    delete engine;
    delete frc;
    Platform::Links() = Platform::GameLinks{};
  }

  void Frame() {
    ++frame;
    engine->Update();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Down in one frame, up in the next: it acts in the second.
  void Press(int key) {
    InputHandler::SetKey(key, true);
    Frame();
    InputHandler::SetKey(key, false);
    Frame();
  }
  VirtualPad& Attach() {
    pads.push_back(std::make_unique<VirtualPad>());
    return *pads.back();
  }
  static GamePad& Pad(unsigned k) { return *InputHandler::GetGamePad(k); }
  // A recording ('6' to '6') in which the pad's A goes down (or up).
  void RecordAPress(VirtualPad& pad) {
    Press(kRecord);
    pressed = !pressed;
    pad.Button(SDL_CONTROLLER_BUTTON_A, pressed);
    Frame();
    Press(kRecord);
  }
  bool pressed = false;

  static fs::path Folder() { return fs::path("content/Input"); }
  static std::vector<std::string> Saved() {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(Folder(), e)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Read(const std::string& name) { return TestSupport::ReadFile(Folder() / name); }
  static void Put(const std::string& name, const std::string& bytes) { TestSupport::WriteFile(Folder() / name, bytes); }

  TestSupport::TempDir dir;
  TestSupport::ScopedCwd cwd{dir.Path()};
  Engine* engine = nullptr;
  FrameRateController* frc = nullptr;
  std::vector<std::unique_ptr<VirtualPad>> pads;
  int frame = 0;
};

const char* const kName = "inputfile_2025_1_5_9_3_7.input";

// ---------------------------------------------------------------- bytes

TEST_F(Recording, OnlyPadTwoChanging) {
  VirtualPad& p0 = Attach();
  Attach();
  VirtualPad& p2 = Attach();
  Frame();  // the pads connect
  (void)p0;
  Press(kRecord);
  ASSERT_TRUE(Input::Recording::IsRecording());
  Frame();
  p2.Axis(SDL_CONTROLLER_AXIS_LEFTX, 20000);
  Frame();
  p2.Button(SDL_CONTROLLER_BUTTON_A, true);
  Frame();
  Press(kRecord);
  ASSERT_EQ(Saved(), std::vector<std::string>{kName});
  const std::string bytes = Read(kName);
  ASSERT_EQ(bytes.size(), 4u + 2u * 24u);
  EXPECT_EQ(Input::DecodeLevel(reinterpret_cast<const unsigned char*>(bytes.data())), 8);
  const std::vector<InputRecord> records = Decode(bytes);
  EXPECT_EQ(records[0].pad, 2);
  EXPECT_EQ(records[1].pad, 2);
  EXPECT_FLOAT_EQ(records[0].delay, 3 * kDt);  // the start frame and one more passed first
  EXPECT_FLOAT_EQ(records[1].delay, kDt);
  EXPECT_EQ(records[0].state.Gamepad.sThumbLX, 20000);
  EXPECT_EQ(records[1].state.Gamepad.wButtons, XINPUT_GAMEPAD_A);
  EXPECT_NE(records[0].state.dwPacketNumber, records[1].state.dwPacketNumber);
}

TEST_F(Recording, TwoPadsInOneFrameAndPadsThatSayNothing) {
  struct Case {
    const char* name;
    int level;
    std::vector<int> change;  // pads changed in one frame
    bool unplugOne;
    std::vector<int> pads;    // pads of the records, in order
  };
  const Case cases[] = {
      {"pads 0 and 3 together", 1, {0, 3}, false, {0, 3}},
      {"untouched and unplugged pads", 8, {}, true, {}},
      {"made in Level3", 3, {1}, false, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TheWorld().level = c.level;
    for (int k = 0; k < 4; ++k) Attach();
    Frame();
    Press(kRecord);
    if (c.unplugOne) pads[1]->Detach();
    for (int k : c.change) pads[k]->Button(SDL_CONTROLLER_BUTTON_X, true);
    Frames(3);
    TestSupport::CaptureFd err(2);
    Press(kRecord);
    const std::string reported = err.Stop();
    if (c.pads.empty()) {
      // Nothing to replay: not saved, and said so.
      EXPECT_TRUE(Saved().empty());
      EXPECT_EQ(reported, "Recording not saved: no pad changed while it ran.\n");
      pads.clear();
      Frame();
      continue;
    }
    ASSERT_EQ(Saved().size(), 1u);
    const std::string bytes = Read(Saved()[0]);
    EXPECT_EQ(Input::DecodeLevel(reinterpret_cast<const unsigned char*>(bytes.data())), c.level);
    const std::vector<InputRecord> records = Decode(bytes);
    ASSERT_EQ(bytes.size(), 4 + 24 * records.size());
    std::vector<int> seen;
    for (const InputRecord& r : records) seen.push_back(r.pad);
    EXPECT_EQ(seen, c.pads);
    if (records.size() == 2) {
      EXPECT_GT(records[0].delay, 0.0f);
      EXPECT_EQ(records[1].delay, 0.0f);
    }
    fs::remove_all(Folder());
    pads.clear();
    Frame();
  }
}

// ---------------------------------------------------------------- replay

TEST_F(Recording, ARecordingReplaysFrameForFrame) {
  VirtualPad& a = Attach();
  VirtualPad& b = Attach();
  VirtualPad& c = Attach();
  Frame();
  TheWorld().level = 4;
  InputHandler::SetKey(kRecord, true);
  Frame();
  InputHandler::SetKey(kRecord, false);
  // Every pad changes in the first recorded frame.
  a.Axis(SDL_CONTROLLER_AXIS_LEFTX, 1000);
  b.Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000);
  c.Button(SDL_CONTROLLER_BUTTON_B, true);
  std::vector<std::vector<XINPUT_STATE>> recorded;
  std::mt19937 random(7);
  for (int f = 0; f < 300; ++f) {
    Frame();
    ASSERT_TRUE(Input::Recording::IsRecording());
    recorded.push_back({Pad(0).m_CurrentState, Pad(1).m_CurrentState, Pad(2).m_CurrentState});
    // A scripted mix of sticks, triggers and buttons for the next frame.
    const int step = f % 7;
    if (step == 0) a.Axis(SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(static_cast<int>(random() % 65535) - 32767));
    if (step == 2) b.Axis(SDL_CONTROLLER_AXIS_RIGHTX, static_cast<Sint16>(static_cast<int>(random() % 65535) - 32767));
    if (step == 3) c.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, static_cast<Sint16>(static_cast<int>(random() % 32767)));
    if (step == 5) a.Button(SDL_CONTROLLER_BUTTON_Y, f % 2 == 0);
    if (f % 11 == 0) b.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, f % 22 == 0);
  }
  Press(kRecord);  // the key-down frame is recorded too
  ASSERT_EQ(Saved().size(), 1u);
  pads.clear();
  Frame();
  TheWorld().level = 0;
  TheWorld().changes.clear();

  std::vector<std::vector<XINPUT_STATE>> replayed;
  InputHandler::SetKey(kPlay, true);
  Frame();
  InputHandler::SetKey(kPlay, false);
  Frame();  // playback starts: the level, then the neutral record on pad 0
  ASSERT_TRUE(Input::Recording::IsPlaying());
  ASSERT_FALSE(TheWorld().changes.empty());
  EXPECT_EQ(TheWorld().changes[0], 4);
  XINPUT_STATE zero{};
  EXPECT_TRUE(SameState(Pad(0).m_CurrentState, zero));
  for (size_t f = 0; f < recorded.size(); ++f) {
    Frame();
    for (unsigned k = 0; k < 3; ++k)
      ASSERT_TRUE(SameState(Pad(k).m_CurrentState, recorded[f][k])) << "frame " << f << " pad " << k;
  }
}

TEST_F(Recording, PlaybackKeepsThePace) {
  // Pad 7 is read past; a partial record at the end is left alone.
  Put("a.input", Bytes({Rec(0.05f, 0, 1), Rec(0.0f, 1, 2), Rec(0.02f, 7, 3), Rec(0.01f, 2, 4)}, 1, 10));
  std::vector<std::pair<int, int>> applied;  // frame, pad
  std::vector<int> starts;
  Input::Recording::Listener listener;
  listener.recordApplied = [&](const InputRecord& r) { applied.emplace_back(frame, r.pad); };
  listener.playbackStarted = [&](const std::string&, int level) {
    EXPECT_EQ(level, 1);
    starts.push_back(frame);
  };
  Input::Recording::SetListener(listener);
  TestSupport::CaptureFd err(2);
  InputHandler::TogglePlayback();
  const int p0 = frame + 1;
  Frames(7);
  const std::string reported = err.Stop();
  const std::vector<std::pair<int, int>> expected = {
      {p0, 0},      // the neutral record
      {p0 + 3, 0},  // 0.05 s: reached in the third frame
      {p0 + 3, 1},  // delay 0: the same frame
      {p0 + 6, 2},  // 0.02 s (pad 7, read past), then 0.01 s
  };
  EXPECT_EQ(applied, expected);
  // The first file started before the frames; the next one in the frame of
  // its last record.
  EXPECT_EQ(starts, (std::vector<int>{p0 - 1, p0 + 6}));
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  EXPECT_NE(reported.find("a.input ends in a partial record of 10 bytes"), std::string::npos) << reported;
}

// ---------------------------------------------------------------- hostile

TEST_F(Recording, DamagedAndHostileRecordings) {
  const std::string big = Bytes(std::vector<InputRecord>((1 << 20) / 24, Rec(0.0f, 1)), 2);
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* message;  // on stderr, or "" for none
    int maxPerFrame;      // records applied in a frame at most
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"empty", [] { Put("x.input", ""); }, "x.input is shorter than its level header", 0},
      {"three bytes", [] { Put("x.input", "abc"); }, "x.input is shorter than its level header", 0},
      {"level 1234", [] { Put("x.input", Bytes({Rec(0, 0)}, 1234)); }, "x.input names no level (1234)", 0},
      {"level -5", [] { Put("x.input", Bytes({Rec(0, 0)}, -5)); }, "x.input names no level (-5)", 0},
      {"level 7", [] { Put("x.input", Bytes({Rec(0, 0)}, 7)); }, "x.input names no level (7)", 0},
      {"partial record", [] { Put("x.input", Bytes({}, 1, 23)); }, "partial record of 23 bytes", 1},
      {"pads 9 and -1", [] { Put("x.input", Bytes({Rec(0, 9), Rec(0, -1)}, 1)); }, "", 1},
      {"NaN, infinite and negative delays", [&] { Put("x.input", Bytes({Rec(nan, 0), Rec(inf, 1), Rec(-inf, 2), Rec(-1, 3)}, 1)); },
       "", 5},
      {"1 MB of zero delays", [&] { Put("x.input", big); }, "", Input::kMaxRecordsPerFrame},
      {"a folder", [] { fs::create_directories(Folder() / "x.input"); }, "Playback: no recordings in content/Input/", 0},
      {"a FIFO", [] { fs::create_directories(Folder()); ASSERT_EQ(mkfifo("content/Input/x.input", 0600), 0); },
       "Playback: no recordings in content/Input/", 0},
      {"a link to /dev/zero", [] { fs::create_directories(Folder()); fs::create_symlink("/dev/zero", Folder() / "x.INPUT"); },
       "Playback: no recordings in content/Input/", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    c.make();
    std::map<int, int> perFrame;
    Input::Recording::Listener listener;
    listener.recordApplied = [&](const InputRecord& r) {
      ++perFrame[frame];
      EXPECT_TRUE(r.pad >= 0 && r.pad <= 3);
    };
    Input::Recording::SetListener(listener);
    TestSupport::CaptureFd err(2);
    InputHandler::TogglePlayback();
    Frames(5);
    const std::string reported = err.Stop();
    EXPECT_TRUE(Input::Recording::IsPlaying());
    if (*c.message) {
      EXPECT_NE(reported.find(c.message), std::string::npos) << reported;
    } else {
      EXPECT_EQ(reported, "");
    }
    // Reported once, not on every retry.
    if (*c.message) {
      EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
    }
    int most = 0;
    for (const auto& f : perFrame) most = std::max(most, f.second);
    EXPECT_LE(most, c.maxPerFrame);
    if (c.maxPerFrame == Input::kMaxRecordsPerFrame) {
      EXPECT_EQ(most, c.maxPerFrame);
    }
    Input::Recording::Reset();
    Input::Recording::SetListener({});
  }
}

TEST_F(Recording, OnlyTheFirst256RecordingsByNameAreChosenFrom) {
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "r%03d.input", i);
    Put(name, Bytes({Rec(1.0f, 0)}, i % 7));
  }
  int offered = 0;
  Input::Recording::SetChooser([&](int count) {
    offered = count;
    return count - 1;
  });
  std::string started;
  Input::Recording::Listener listener;
  listener.playbackStarted = [&](const std::string& file, int) { started = file; };
  Input::Recording::SetListener(listener);
  InputHandler::TogglePlayback();
  EXPECT_EQ(offered, 256);
  EXPECT_EQ(started, "r255.input");
}

TEST_F(Recording, RandomFilesNeverCrashOrHang) {
  std::mt19937 random(20250105);
  TestSupport::CaptureFd err(2);
  for (int i = 0; i < 1000; ++i) {
    std::string bytes(random() % 200, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // Half of them with a level the game knows.
    if (bytes.size() >= 4 && random() % 2) bytes[0] = static_cast<char>(random() % 7), bytes[1] = bytes[2] = bytes[3] = 0;
    Put("random.input", bytes);
    Input::Recording::Reset();
    InputHandler::TogglePlayback();
    Frames(10);
  }
  err.Stop();
  SUCCEED();
}

// ---------------------------------------------------------------- writing

TEST_F(Recording, RecordingsNeverReplaceEachOther) {
  VirtualPad& pad = Attach();
  // Two recordings started in the same second.
  RecordAPress(pad);
  RecordAPress(pad);
  EXPECT_EQ(Saved(), (std::vector<std::string>{kName, "inputfile_2025_1_5_9_3_7_1.input"}));
  // A file and a folder holding the next names stay as they are.
  fs::remove_all(Folder());
  Put(kName, "keep");
  fs::create_directories(Folder() / "inputfile_2025_1_5_9_3_7_1.input");
  RecordAPress(pad);
  EXPECT_EQ(Read(kName), "keep");
  EXPECT_TRUE(fs::is_directory(Folder() / "inputfile_2025_1_5_9_3_7_1.input"));
  EXPECT_EQ(Read("inputfile_2025_1_5_9_3_7_2.input").size(), 4u + 24u);
}

TEST_F(Recording, TheFolderIsMadeWhenMissingAndAFileInItsPlaceStopsRecording) {
  ASSERT_FALSE(fs::exists("content"));
  RecordAPress(Attach());
  EXPECT_EQ(Saved(), std::vector<std::string>{kName});
  fs::remove_all(Folder());
  TestSupport::WriteFile(Folder(), "a file");
  TestSupport::CaptureFd err(2);
  InputHandler::ToggleRecording();
  const std::string reported = err.Stop();
  EXPECT_FALSE(Input::Recording::IsRecording());
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  EXPECT_NE(reported.find("Recording not started"), std::string::npos) << reported;
  EXPECT_EQ(TestSupport::ReadFile(Folder()), "a file");
  EXPECT_EQ(std::distance(fs::directory_iterator("content"), fs::directory_iterator()), 1);
}

// The child's error stream comes back through a pipe: a file would fall
// under the child's file-size limit too.
int RunChild(const std::string& mode, std::string* err) {
  int status = -1;
  *err = TestSupport::RunCommand(std::string(RECORDING_CHILD_PATH) + " " + mode, &status);
  return status;
}

TEST_F(Recording, AFailingWriteLosesOnlyThatRecording) {
  Put("inputfile_2024_12_31_23_59_59.input", Bytes({Rec(0.5f, 1)}, 2));
  Put("other.input", "older");
  const std::string before1 = Read("inputfile_2024_12_31_23_59_59.input");
  std::string err;
  EXPECT_EQ(RunChild("fsize", &err), 0) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("Recording not saved"), std::string::npos) << err;
  EXPECT_EQ(Saved(), (std::vector<std::string>{"inputfile_2024_12_31_23_59_59.input", "other.input"}));
  EXPECT_EQ(Read("inputfile_2024_12_31_23_59_59.input"), before1);
  EXPECT_EQ(Read("other.input"), "older");
}

TEST_F(Recording, ARecordingOpenAtTheEndIsSaved) {
  Attach();
  InputHandler::ToggleRecording();
  Frame();  // the pad connects: a record
  engine->Shutdown();  // the input system's shutdown
  EXPECT_FALSE(Input::Recording::IsRecording());
  ASSERT_EQ(Saved(), std::vector<std::string>{kName});
  // A process that ends through exit(), as the window's close box does.
  fs::remove_all(Folder());
  std::string err;
  EXPECT_EQ(RunChild("exit", &err), 255) << err;
  std::vector<std::string> saved = Saved();
  ASSERT_EQ(saved.size(), 1u) << err;
  EXPECT_EQ(saved[0].rfind("inputfile_", 0), 0u);
  EXPECT_EQ(Read(saved[0]).size(), 4u + 24u);
}

// ---------------------------------------------------------------- states

TEST_F(Recording, SwitchingBetweenRecordingAndPlayback) {
  VirtualPad& pad = Attach();
  Put("played.input", Bytes({Rec(10.0f, 0)}, 5));
  // '7' plays it: level 5.
  Press(kPlay);
  EXPECT_TRUE(Input::Recording::IsPlaying());
  EXPECT_EQ(TheWorld().level, 5);
  // '6' stops playback and records in the level playback loaded.
  Press(kRecord);
  EXPECT_FALSE(Input::Recording::IsPlaying());
  EXPECT_TRUE(Input::Recording::IsRecording());
  pad.Button(SDL_CONTROLLER_BUTTON_B, true);
  // '7' saves the recording and plays.
  Press(kPlay);
  EXPECT_FALSE(Input::Recording::IsRecording());
  EXPECT_TRUE(Input::Recording::IsPlaying());
  ASSERT_EQ(Saved(), (std::vector<std::string>{kName, "played.input"}));
  EXPECT_EQ(Input::DecodeLevel(reinterpret_cast<const unsigned char*>(Read(kName).data())), 5);
}

// What the menus would show for a level: a replay takes the game to its
// level the way a player choosing it in the menus gets there.
TEST_F(Recording, PlaybackShowsTheLevelAsTheMenusWould) {
  // The menus as far as a replay needs them: the texts they are sent, the
  // main menu's page loading its level, the pause flag and the audio.
  struct Menus : public Core::ISystem {
    void Update(float) override {}
    std::string GetName() override { return "Menus"; }
    void ReceiveMessage(Core::Message* message) override {
      if (message->m_id != Core::kText) return;
      const std::string& text = static_cast<Core::MessageUI*>(message)->m_text;
      texts.push_back(text);
      if (text == "ChangeUI MainMenu") Platform::Links().ChangeLevel(Platform::kMainMenuLevel);
      if (text == "Action unPause") paused = false;
    }
    std::vector<std::string> texts;
    bool paused = false;
    int resumed = 0;
  };
  static Menus* menus = nullptr;
  menus = new Menus;
  engine->AddSystem(menus);
  Platform::Links().IsPaused = [] { return menus->paused; };
  Platform::Links().ResumeAll = [] { ++menus->resumed; };
  using Texts = std::vector<std::string>;
  const struct {
    int recorded;  // the recording's level
    int from;      // the level playback starts in
    bool paused;
    Texts texts;
    std::vector<int> changes;
  } rows[] = {
      {2, Platform::kMainMenuLevel, false, {"ChangeUI HUD"}, {2}},
      {5, 3, false, {"ChangeUI HUD"}, {5}},
      {3, 1, true, {"Action unPause", "ChangeUI HUD"}, {3}},
      // The main menu's page loads the main menu: once, not twice.
      {Platform::kMainMenuLevel, 4, false, {"ChangeUI MainMenu"}, {0}},
      {Platform::kMainMenuLevel, 4, true, {"Action unPause", "ChangeUI MainMenu"}, {0}},
      {Platform::kNoLevel, 2, false, {}, {Platform::kNoLevel}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "level " << row.recorded << " from " << row.from);
    Input::Recording::Reset();
    fs::remove_all(Folder());
    Put("replay.input", Bytes({Rec(10.0f, 0)}, row.recorded));
    TheWorld() = World{};
    TheWorld().level = row.from;
    menus->texts.clear();
    menus->paused = row.paused;
    menus->resumed = 0;
    Press(kPlay);
    ASSERT_TRUE(Input::Recording::IsPlaying());
    EXPECT_EQ(menus->texts, row.texts);
    EXPECT_EQ(TheWorld().changes, row.changes);
    EXPECT_FALSE(menus->paused && row.recorded != Platform::kNoLevel);
    EXPECT_EQ(menus->resumed, row.paused ? 1 : 0);
  }
  Input::Recording::Reset();
}

TEST_F(Recording, KeysActOnReleaseOneFrameLate) {
  InputHandler::SetKey(kRecord, true);
  Frames(5);  // held
  EXPECT_FALSE(Input::Recording::IsRecording());
  InputHandler::SetKey(kRecord, false);  // released after the frame's input
  EXPECT_FALSE(Input::Recording::IsRecording());
  Frame();
  EXPECT_TRUE(Input::Recording::IsRecording());
  // The keypad's 6 is another key.
  InputHandler::SetKey(0x66, true);
  Frame();
  InputHandler::SetKey(0x66, false);
  Frame();
  EXPECT_TRUE(Input::Recording::IsRecording());
}

TEST_F(Recording, NoRecordingsToPlay) {
  TestSupport::CaptureFd err(2);
  Press(kPlay);
  Frames(10);
  const std::string reported = err.Stop();
  EXPECT_TRUE(Input::Recording::IsPlaying());
  EXPECT_EQ(reported, "Playback: no recordings in content/Input/\n");
  EXPECT_TRUE(TheWorld().changes.empty());
}

// ---------------------------------------------------------------- killed runs

// A recording whose run was killed: what it recorded up to its last flush
// (at most a second old) is kept by the next start under a name that says
// so, and no temporary stays behind. A running recorder's file is left alone.
TEST_F(Recording, KilledRecordingsLeaveNoTemporaryAndKeepWhatTheyRecorded) {
  // A recording child in the background, killed at the latest when the
  // test leaves.
  struct Child {
    explicit Child(const char* mode) {
      const std::string command = std::string("exec ") + RECORDING_CHILD_PATH + " " + mode + " 2>/dev/null & echo $!";
      out = popen(command.c_str(), "r");
      long id = 0;
      EXPECT_EQ(std::fscanf(out, "%ld", &id), 1);
      pid = static_cast<pid_t>(id);
    }
    ~Child() {
      if (pid > 0) kill(pid, SIGKILL);
      if (out) pclose(out);
    }
    FILE* out = nullptr;
    pid_t pid = -1;
  };
  auto temporaries = [] {
    std::vector<fs::path> found;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(Folder(), e))
      if (entry.path().filename().string().rfind(".recording-", 0) == 0) found.push_back(entry.path());
    return found;
  };
  // Waits until the child's temporary holds its first record (a failure
  // after a minute: the recording never reached its file).
  auto recorded = [&](pid_t pid) {
    const std::string mine = ".recording-" + std::to_string(pid) + "-";
    for (int wait = 0; wait < 6000; ++wait) {
      for (const fs::path& t : temporaries()) {
        std::error_code e;
        if (t.filename().string().rfind(mine, 0) == 0 && fs::file_size(t, e) >= 4 + 24) return true;
      }
      if (kill(pid, 0) != 0) return false;
      usleep(10000);
    }
    return false;
  };
  // Kills the child and waits until it is gone (or a zombie).
  auto killed = [](Child& child) {
    kill(child.pid, SIGKILL);
    pclose(child.out);
    child.out = nullptr;
    const std::string stat = "/proc/" + std::to_string(child.pid) + "/stat";
    child.pid = -1;
    for (;;) {
      const std::string text = TestSupport::ReadFile(stat);
      const size_t close = text.rfind(')');
      if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' || text[close + 2] == 'X')
        return;
      usleep(10000);
    }
  };
  auto partials = [] {
    std::vector<std::string> found;
    for (const std::string& name : Saved())
      if (name.find("_partial") != std::string::npos) found.push_back(name);
    return found;
  };
  fs::create_directories(Folder());
  // Each recording started keeps what the one killed before it holds.
  for (int run = 0; run < 3; ++run) {
    Child child("kill");
    EXPECT_TRUE(recorded(child.pid)) << "run " << run;
    killed(child);
  }
  EXPECT_EQ(temporaries().size(), 1u);
  EXPECT_EQ(partials().size(), 2u);
  // One killed before anything reached its file, and one from a build that
  // did not name its writer.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  Put(".recording-" + std::to_string(gone) + "-inputfile_2025_1_5_9_3_8-AbCd12", Bytes({}, 1));
  Put(".recording-Xy12Zz", "");

  TestSupport::CaptureFd err(2);
  InputHandler().Initialize();  // the input system's start
  const std::string reported = err.Stop();
  EXPECT_TRUE(temporaries().empty());
  const std::vector<std::string> kept = partials();
  ASSERT_EQ(kept.size(), 3u);
  for (const std::string& name : kept) {
    SCOPED_TRACE(name);
    const std::string bytes = Read(name);
    EXPECT_EQ((bytes.size() - 4) % 24, 0u);
    EXPECT_GE(bytes.size(), 4u + 24u);
  }
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1) << reported;
  EXPECT_NE(reported.find("kept as content/Input/inputfile_"), std::string::npos) << reported;

  // A recording still being made is left alone, by a start as by this
  // process's recordings; once its writer is gone the next recording keeps it.
  Child running("kill");
  ASSERT_TRUE(recorded(running.pid));
  InputHandler().Initialize();
  InputHandler::ToggleRecording();
  EXPECT_EQ(temporaries().size(), 2u);
  InputHandler::ToggleRecording();
  killed(running);
  InputHandler::ToggleRecording();
  EXPECT_EQ(temporaries().size(), 1u);
  EXPECT_EQ(partials().size(), 4u);
  InputHandler::ToggleRecording();
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(Recording, SavedRecordingsGetTheModeOfTheGamesOtherFiles) {
  VirtualPad& pad = Attach();
  for (const mode_t mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    fs::remove_all(Folder());
    const mode_t old = umask(mask);
    RecordAPress(pad);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((Folder() / kName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// A recording played from a path names that path in its reports.
TEST_F(Recording, AFileAnywhereIsReportedByItsPath) {
  const fs::path file = fs::absolute(dir.Path() / "elsewhere.input");
  TestSupport::WriteFile(file, Bytes({Rec(0.0f, 1)}, 1, 5));
  int32_t level = 0;
  std::string why;
  TestSupport::CaptureFd err(2);
  ASSERT_TRUE(Input::Recording::PlayFile(file.string(), level, why)) << why;
  Frames(3);
  EXPECT_EQ(err.Stop(), "Playback: " + file.string() + " ends in a partial record of 5 bytes; it is ignored.\n");
}

// During playback each pad steps its frames as a poll does: a button held
// since its record reads as held, and a stick pushed past the menus'
// threshold ticks them once, however long it stays there.
TEST_F(Recording, AStateHeldInARecordingIsHeldNotPressedAgain) {
  XINPUT_STATE pushed{};
  pushed.dwPacketNumber = 1;
  pushed.Gamepad.wButtons = XINPUT_GAMEPAD_A;
  pushed.Gamepad.sThumbLY = 32767;
  InputRecord press{0.1f, 0, pushed};
  InputRecord release = press;
  release.delay = 1.0f;
  release.state.dwPacketNumber = 2;
  release.state.Gamepad = XINPUT_GAMEPAD{};
  Put("held.input", Bytes({press, release}, 1));
  InputHandler::TogglePlayback();
  int presses = 0, ticks = 0, held = 0;
  // The press comes in frame 7, its release a second later; the next
  // replay (the same file) presses again in frame 74.
  for (int f = 0; f < 70; ++f) {
    Frame();
    presses += Pad(0).IsButtonTriggered(XINPUT_GAMEPAD_A);
    held += Pad(0).IsButtonDown(XINPUT_GAMEPAD_A);
    ticks += Pad(0).m_PrevLeftStick.y <= 0.9f && Pad(0).GetLeftStick().y > 0.9f;
  }
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(ticks, 1);
  EXPECT_NEAR(held, 60, 1);
}

}  // namespace
