#pragma once
// The pacing of the host's loops (device I/O, evaluation) on the host clock,
// and a thread that runs a loop's step whenever it falls due.
#include <functional>
#include <string>
#include <thread>

#include "fbsdk/fbtime.h"
#include "fbsdk/host/clock.h"
#include "ravlo/thread_safety.h"

namespace animhost {

// When the steps of a loop fall due: on a grid of one period from the first
// step. A step that is due runs once; steps missed while the loop was late are
// dropped, not run in a burst, and the grid stays where it was. A period that
// is not positive is taken as one tick. Not synchronised: one caller at a time.
class LoopSchedule {
 public:
  explicit LoopSchedule(ORSDK2015::FBTime period);

  ORSDK2015::FBTime GetPeriod() const { return mPeriod; }
  // True when a step is due at now; it then counts as run. The first call
  // after construction or Restart is always due.
  bool TakeDue(ORSDK2015::FBTime now);
  // When the next step falls due; meaningful after the first TakeDue.
  ORSDK2015::FBTime GetNextDue() const { return mNextDue; }
  void Restart() { mStarted = false; }

 private:
  ORSDK2015::FBTime mPeriod;
  ORSDK2015::FBTime mNextDue;
  bool mStarted = false;
};

// A thread that runs a step whenever its schedule says so, reading the host
// clock; between steps it waits (at most one period of real time, so that a
// manual clock moved by a test is noticed). Start and Stop from one thread;
// the schedule is the thread's alone while it runs.
class LoopThread {
 public:
  LoopThread(std::string name, const ORSDK2015::host::Clock& clock, LoopSchedule& schedule, std::function<void()> step);
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;
  ~LoopThread();

  void Start() EXCLUDES(mMutex);
  // Returns once the thread has ended; a step in progress finishes first.
  void Stop() EXCLUDES(mMutex);
  bool IsRunning() const { return mThread.joinable(); }

 private:
  void Run() EXCLUDES(mMutex);

  const std::string mName;
  const ORSDK2015::host::Clock& mClock;
  LoopSchedule& mSchedule;
  const std::function<void()> mStep;
  ravlo::Mutex mMutex;
  ravlo::CondVar mWake;
  bool mStopping GUARDED_BY(mMutex) = false;
  std::thread mThread;
};

}  // namespace animhost
