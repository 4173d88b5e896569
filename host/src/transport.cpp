/*
 * Derives the player's local time from the host clock instead of counting it up: a stopped player
 * stands at mOrigin, a playing one adds the clock time passed since mStartSystem. Start notes that
 * clock time and Stop folds the elapsed time into mOrigin, so the next Start goes on from there.
 */
#include "transport.h"

using ORSDK2015::FBTime;
using ORSDK2015::host::Clock;
using ORSDK2015::host::Runtime;

namespace animhost {

// Started at local time 5 s when the clock read 100 s, the player is at 8 s when the clock reads
// 103 s.
FBTime Transport::LocalAtLocked(FBTime system) const { return mPlaying ? mOrigin + (system - mStartSystem) : mOrigin; }

TransportTimes Transport::Now(const Clock& clock, Runtime& runtime) {
  ravlo::MutexLock lock(mMutex);
  const FBTime system = clock.Now();
  const FBTime local = LocalAtLocked(system);
  if (mPlaying) runtime.SetLocalTime(local);
  return TransportTimes{local, system, mPlaying};
}

TransportTimes Transport::Start(const Clock& clock, Runtime& runtime) {
  ravlo::MutexLock lock(mMutex);
  const FBTime system = clock.Now();
  if (!mPlaying) {
    mPlaying = true;
    mStartSystem = system;
    runtime.SetLocalTime(mOrigin);
  }
  return TransportTimes{LocalAtLocked(system), system, true};
}

TransportTimes Transport::Stop(const Clock& clock, Runtime& runtime) {
  ravlo::MutexLock lock(mMutex);
  const FBTime system = clock.Now();
  if (mPlaying) {
    // Has to come before mPlaying is cleared, since LocalAtLocked answers the old origin for a
    // stopped player.
    mOrigin = LocalAtLocked(system);
    mPlaying = false;
    runtime.SetLocalTime(mOrigin);
  }
  return TransportTimes{mOrigin, system, false};
}

void Transport::Reset() {
  ravlo::MutexLock lock(mMutex);
  mPlaying = false;
  mOrigin = FBTime();
  mStartSystem = FBTime();
}

}  // namespace animhost
