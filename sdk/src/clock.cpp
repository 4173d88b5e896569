/*
 * Supplies time as FBTime from two sources: SteadyClock measures from its own construction, and
 * ManualClock holds an atomic tick value that moves only through Set and Advance.
 */
#include "fbsdk/host/clock.h"

namespace ORSDK2015::host {

Clock::~Clock() = default;

SteadyClock::SteadyClock() : mStart(std::chrono::steady_clock::now()) {}

FBTime SteadyClock::Now() const {
  const auto elapsed = std::chrono::steady_clock::now() - mStart;
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // Nine ticks a nanosecond; saturates after about 32 years.
  return FBTime(nanoseconds) * 9;
}

ManualClock::ManualClock(FBTime start) : mTicks(start.Get()) {}

FBTime ManualClock::Now() const { return FBTime(mTicks.load(std::memory_order_acquire)); }

void ManualClock::Set(FBTime time) { mTicks.store(time.Get(), std::memory_order_release); }

void ManualClock::Advance(FBTime by) {
  kLongLong current = mTicks.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the sum is formed again and no concurrent advance is
  // lost.
  while (!mTicks.compare_exchange_weak(current, (FBTime(current) + by).Get(), std::memory_order_acq_rel)) {
  }
}

}  // namespace ORSDK2015::host
