#include "Core/engine/FrameRateController.h"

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
  // A busy wait on purpose: sleeping would overshoot the frame by the
  // scheduler's granularity. A slow frame takes one sample and goes on.
  const double frameLength = 1.0 / static_cast<double>(m_targetRate);
  do {
    m_now = Sample();
    m_dt = static_cast<double>(m_now - m_frameStart) / m_frequency;
  } while (m_dt < frameLength);
}
