#pragma once
#include <cstdint>

// Times the frames: the loop runs at a fixed target of 60 frames a second,
// waiting at the end of each frame (asleep, then busily for its last
// kBusyWaitNs), and the measured length of a frame is the dt that every
// system receives in the next one.
class FrameRateController {
 public:
  // The clock returns nanoseconds from a steady origin; tests inject one.
  using Clock = int64_t (*)();

  explicit FrameRateController(Clock clock = nullptr);
  ~FrameRateController();

  void StartFrame();
  void WaitForFrameEnd();
  float GetDt() const { return static_cast<float>(m_dt); }

 private:
  // The end of a frame waited for busily, on the real clock: more than the
  // scheduler's usual lateness in waking a sleeper.
  static constexpr int64_t kBusyWaitNs = 2000000;
  int64_t Sample() const;

  double m_frequency;        // counter ticks a second
  double m_dt = 0.01667;     // seconds; the first frame's dt
  unsigned int m_targetRate = 60;
  int64_t m_now = 0;
  int64_t m_frameStart = 0;
  Clock m_clock;
};

extern FrameRateController* g_pFrameRateController;

// The monotonic clock in nanoseconds (the default counter).
int64_t MonotonicNanoseconds();
