#pragma once
// A match without a window, a GPU, a browser or sound output, for tools and
// tests: the game's systems as the entry assembles them (the pads fed by a
// recording exactly as playback feeds them, physics, the game logic, audio
// on a silent device, the cameras and the animation of the effects the
// rules wait for), frames of exactly 1/60 s run back to back, and a record
// of everything a player would hear or read besides the picture: the sounds
// played, the texts broadcast and the HUD page's functions called.
//
// The one rule: there is one match at a time in a process (the engine and
// the systems are process-wide), and it runs in the current folder, which
// must be laid out like the game's run folder.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Engine;
class FrameRateController;

class HeadlessMatch {
 public:
  struct Event {
    int frame = 0;        // 0 before the first frame, then 1, 2, ...
    std::string kind;     // "sound", "text" or "call"
    std::string detail;   // the event's name, the text, or the function and its arguments
  };

  // With a draw size, the graphics system also draws every frame offscreen
  // at that size (tools and tests that look at the views); without one it
  // keeps only its cameras and the effects the rules wait for.
  explicit HeadlessMatch(int drawWidth = 0, int drawHeight = 0);
  // Shuts the systems down in order.
  ~HeadlessMatch();
  HeadlessMatch(const HeadlessMatch&) = delete;
  HeadlessMatch& operator=(const HeadlessMatch&) = delete;

  // Sends "ChangeLevel NAME"; true when an arena is then loaded.
  bool Load(const std::string& level);
  // Replays the recording on the four pads from the next frame on (its
  // level is read, not loaded); false, with the reason, when it cannot be
  // read.
  bool PlayRecording(const std::string& path, int& level, std::string& why);

  // Keyboard and mouse: applied in the next frame right after the input
  // system's step, where the window would pump them in, so a key pressed
  // reads as triggered in that frame.
  void QueueKey(int key, bool down);
  void QueueMouseLeft(bool down);
  void QueueMousePosition(int x, int y);

  // One frame of 1/60 s.
  void Frame();
  // Frames until the game is back at the main menu or the time is up;
  // true when it came back.
  bool RunToMainMenu(double maxSeconds);

  int Frames() const { return m_frame; }
  static double Seconds(int frame) { return frame / 60.0; }
  bool AtMainMenu() const;
  Engine& GetEngine() { return *m_engine; }

  const std::vector<Event>& Events() const { return m_events; }
  void ClearEvents() { m_events.clear(); }
  // Told of each event as it happens.
  std::function<void(const Event&)> onEvent;
  // The last "displayWinner" argument, or "none".
  const std::string& Winner() const { return m_winner; }

  // Bullet components (shots and bursts) in every space now, and the most
  // at the end of any frame so far.
  int CountBullets() const;
  int BulletsPeak() const { return m_bulletsPeak; }
  // Milliseconds of physics plus game logic (the physics step with its
  // contact messages, the game-logic manager and system, the effect
  // animation while nothing is drawn) of every frame so far.
  const std::vector<double>& FrameCosts() const { return m_costs; }

 private:
  void Record(const char* kind, const std::string& detail);
  void ApplyQueuedInput();

  struct QueuedInput {
    enum Kind { kKey, kMouseLeft, kMousePosition } kind;
    int a;
    int b;
  };

  Engine* m_engine = nullptr;
  bool m_drawn = false;
  std::vector<QueuedInput> m_queuedInput;
  std::unique_ptr<FrameRateController> m_frc;
  int m_frame = 0;
  std::vector<Event> m_events;
  std::string m_winner = "none";
  int m_bulletsPeak = 0;
  std::vector<double> m_costs;
};
