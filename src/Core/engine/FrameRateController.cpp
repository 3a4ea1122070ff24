#include "Core/engine/FrameRateController.h"

#include <cerrno>
#include <ctime>

FrameRateController* g_pFrameRateController = nullptr;

int64_t MonotonicNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

FrameRateController::FrameRateController(Clock clock)
    : m_frequency(1e9), m_clock(clock ? clock : &MonotonicNanoseconds) {
  g_pFrameRateController = this;
}

FrameRateController::~FrameRateController() {
  if (g_pFrameRateController == this) g_pFrameRateController = nullptr;
}

int64_t FrameRateController::Sample() const { return m_clock(); }

void FrameRateController::StartFrame() { m_frameStart = Sample(); }

void FrameRateController::WaitForFrameEnd() {
  // The end of the frame is waited for busily, since sleeping overshoots by
  // the scheduler's granularity; but only its last moment: a frame with
  // little to do (an idle menu) would otherwise keep a core busy doing
  // nothing. A slow frame takes one sample and goes on.
  const double frameLength = 1.0 / static_cast<double>(m_targetRate);
  if (m_clock == &MonotonicNanoseconds) {
    const int64_t wake = m_frameStart + static_cast<int64_t>(frameLength * m_frequency) - kBusyWaitNs;
    if (Sample() < wake) {
      const timespec at{static_cast<time_t>(wake / 1000000000LL), static_cast<long>(wake % 1000000000LL)};
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
      }
    }
  }
  do {
    m_now = Sample();
    m_dt = static_cast<double>(m_now - m_frameStart) / m_frequency;
  } while (m_dt < frameLength);
}
