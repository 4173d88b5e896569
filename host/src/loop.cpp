/*
 * Runs a step at a fixed period on a thread of its own. The schedule keeps a grid of due times;
 * the loop asks it whether a step is due, runs the step without holding the mutex, then sleeps
 * until the next grid point. Stop sets a flag under the mutex, wakes the sleeper and joins the
 * thread.
 */
#include "animhost/loop.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

using ORSDK2015::FBTime;

namespace animhost {

// TakeDue divides by the period, so zero or a negative one becomes one tick.
LoopSchedule::LoopSchedule(FBTime period) : mPeriod(period > FBTime(0) ? period : FBTime(1)) {}

bool LoopSchedule::TakeDue(FBTime now) {
  if (!mStarted) {
    mStarted = true;
    mNextDue = now + mPeriod;
    return true;
  }
  if (now < mNextDue) return false;
  // The next grid point after now.
  const ORSDK2015::kLongLong missed = (now - mNextDue).Get() / mPeriod.Get();
  // Steps that were missed are dropped, not made up: with period 10, due 20 and now 47, missed is
  // 2 and the next due time is 50.
  mNextDue = mNextDue + mPeriod * (missed + 1);
  return true;
}

LoopThread::LoopThread(std::string name, const ORSDK2015::host::Clock& clock, LoopSchedule& schedule,
                       std::function<void()> step)
    : mName(std::move(name)), mClock(clock), mSchedule(schedule), mStep(std::move(step)) {}

LoopThread::~LoopThread() { Stop(); }

void LoopThread::Start() {
  if (mThread.joinable()) return;
  {
    ravlo::MutexLock lock(mMutex);
    mStopping = false;
  }
  mThread = std::thread(&LoopThread::Run, this);
}

void LoopThread::Stop() {
  if (!mThread.joinable()) return;
  {
    ravlo::MutexLock lock(mMutex);
    mStopping = true;
  }
  mWake.NotifyAll();
  // Waits for a running step to finish, so the step itself must not call Stop.
  mThread.join();
}

void LoopThread::Run() {
  // Shown by debuggers and top; the kernel keeps 15 characters.
  pthread_setname_np(pthread_self(), mName.substr(0, 15).c_str());
  const auto ticksToNanoseconds = [](FBTime time) {
    return std::chrono::nanoseconds(time.Get() / (FBTime::kTicksPerSecond / 1'000'000'000));
  };
  for (;;) {
    {
      ravlo::MutexLock lock(mMutex);
      if (mStopping) return;
    }
    if (mSchedule.TakeDue(mClock.Now())) mStep();
    const FBTime untilDue = mSchedule.GetNextDue() - mClock.Now();
    // A step that overran gives a negative time, hence no sleep; a clock that jumped back costs
    // one period at most.
    const FBTime wait = std::clamp(untilDue, FBTime(0), mSchedule.GetPeriod());
    // The flag is tested under the lock that the wait releases, so a Stop since the last look is
    // not slept through.
    ravlo::MutexLock lock(mMutex);
    // A wake without a Stop only brings the next look at the schedule early.
    if (!mStopping && wait > FBTime(0)) mWake.WaitFor(mMutex, ticksToNanoseconds(wait));
  }
}

}  // namespace animhost
