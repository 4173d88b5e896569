#pragma once
// The player: whether it plays and the local (player) time, which runs with
// the host clock while playing and stands still otherwise.
#include "fbsdk/fbtime.h"
#include "fbsdk/host/clock.h"
#include "fbsdk/host/runtime.h"
#include "ravlo/thread_safety.h"

namespace animhost {

struct TransportTimes {
  ORSDK2015::FBTime local;   // the player's time
  ORSDK2015::FBTime system;  // the host clock's time it was read at
  bool playing = false;
};

// The player's clock; thread-safe. Each call reads the host clock under the
// transport lock and, while playing, publishes the local time to the runtime
// (FBSystem::LocalTime), so that published times never go back while playing.
class Transport {
 public:
  // Any context.
  TransportTimes Now(const ORSDK2015::host::Clock& clock, ORSDK2015::host::Runtime& runtime) EXCLUDES(mMutex);
  // User-interface thread. Start and Stop answer the times they took effect
  // at; they change nothing when already playing or stopped.
  TransportTimes Start(const ORSDK2015::host::Clock& clock, ORSDK2015::host::Runtime& runtime);
  TransportTimes Stop(const ORSDK2015::host::Clock& clock, ORSDK2015::host::Runtime& runtime);
  // Stopped at local time 0, as for a new scene.
  void Reset();

 private:
  ORSDK2015::FBTime LocalAtLocked(ORSDK2015::FBTime system) const REQUIRES(mMutex);

  mutable ravlo::Mutex mMutex;
  bool mPlaying GUARDED_BY(mMutex) = false;
  ORSDK2015::FBTime mOrigin GUARDED_BY(mMutex);       // local time when play started, or where it stands
  ORSDK2015::FBTime mStartSystem GUARDED_BY(mMutex);  // host clock when play started
};

}  // namespace animhost
