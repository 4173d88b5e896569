#pragma once
// A device's sample rate: the samples it acknowledged (AckOneSampleReceived)
// over each whole second of host time.
#include <atomic>

#include "fbsdk/fbtime.h"

namespace animhost {

class SampleMeter {
 public:
  // Device I/O context only: the device's acknowledged-sample count at now.
  // Once a second or more has passed since the window opened, the rate
  // becomes the samples of the window per second and a new window opens.
  void Update(ORSDK2015::FBTime now, ORSDK2015::kLongLong samples) {
    if (!mStarted) {
      mStarted = true;
      mWindowStart = now;
      mWindowSamples = samples;
      return;
    }
    const ORSDK2015::FBTime elapsed = now - mWindowStart;
    if (elapsed < ORSDK2015::FBTime::OneSecond) return;
    mRate.store(static_cast<double>(samples - mWindowSamples) / elapsed.GetSecondDouble(), std::memory_order_relaxed);
    mWindowStart = now;
    mWindowSamples = samples;
  }
  // Samples a second over the last whole window; 0 before the first. Any thread.
  double GetRate() const { return mRate.load(std::memory_order_relaxed); }

 private:
  bool mStarted = false;
  ORSDK2015::FBTime mWindowStart;
  ORSDK2015::kLongLong mWindowSamples = 0;
  std::atomic<double> mRate{0.0};
};

}  // namespace animhost
