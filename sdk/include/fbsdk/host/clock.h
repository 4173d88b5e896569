#pragma once
// The host's system clock: time since the host started. The real one follows
// the monotonic clock; the manual one moves only when told to, so that tests
// control every time the host and the devices see. Both are thread-safe.
#include <atomic>
#include <chrono>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtime.h"

namespace ORSDK2015::host {

class FBSDK_API Clock {
 public:
  virtual ~Clock();
  virtual FBTime Now() const = 0;
};

class FBSDK_API SteadyClock : public Clock {
 public:
  SteadyClock();
  FBTime Now() const override;

 private:
  std::chrono::steady_clock::time_point mStart;
};

class FBSDK_API ManualClock : public Clock {
 public:
  explicit ManualClock(FBTime start = FBTime());
  FBTime Now() const override;
  void Set(FBTime time);
  void Advance(FBTime by);

 private:
  std::atomic<kLongLong> mTicks;
};

}  // namespace ORSDK2015::host
