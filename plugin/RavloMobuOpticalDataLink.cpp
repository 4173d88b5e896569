/*
 * Runs one background thread that polls the reader's connection and, when it drops, reports the
 * loss and can reconnect. Begin stores the settings and starts Run, which hands a loss to Resume.
 * The pauses between polls and attempts go through Sleep, so End cuts them short by setting
 * mEnding and waking it.
 */
#include "RavloMobuOpticalDataLink.h"

#include "RavloMobuOpticalData.h"

void RavloStreamLink::Begin(RavloDataReader& reader, std::string hostAndPort, bool reconnect, Events events) {
  // Joins the old thread first, because Run reads the members set below without the lock.
  End();
  mReader = &reader;
  mHostAndPort = std::move(hostAndPort);
  mReconnect = reconnect;
  mEvents = std::move(events);
  {
    const ravlo::MutexLock lock(mMutex);
    mEnding = false;
  }
  mThread = std::thread([this] { Run(); });
}

void RavloStreamLink::End() {
  {
    const ravlo::MutexLock lock(mMutex);
    mEnding = true;
  }
  mWake.NotifyAll();
  if (mThread.joinable()) mThread.join();
}

bool RavloStreamLink::IsWatching() const { return mThread.joinable(); }

bool RavloStreamLink::IsEnding() const {
  const ravlo::MutexLock lock(mMutex);
  return mEnding;
}

bool RavloStreamLink::Sleep(std::chrono::milliseconds period) {
  const auto deadline = std::chrono::steady_clock::now() + period;
  const ravlo::MutexLock lock(mMutex);
  // A wake without mEnding goes back to waiting for the same deadline.
  while (!mEnding && mWake.WaitUntil(mMutex, deadline)) {
  }
  return !mEnding;
}

void RavloStreamLink::Run() {
  while (Sleep(kWatchPeriod)) {
    if (mReader->IsConnected()) continue;
    if (mEvents.onLost) mEvents.onLost(mReader->GetConnectionErrorText());
    if (!mReconnect) {
      // Idles until End, so the loss is reported once.
      while (Sleep(kAttemptPeriod)) {
      }
      return;
    }
    int attempt = 0;
    if (!Resume(attempt)) return;
  }
}

// Connects again once a second; true once connected with a frame in, false
// when End was asked first.
bool RavloStreamLink::Resume(int& attempt) {
  for (;;) {
    const auto attemptStart = std::chrono::steady_clock::now();
    if (mEvents.onAttempt) mEvents.onAttempt(++attempt);
    if (mReader->TryConnect(mHostAndPort)) {
      mReader->WaitForFrame(RavloDataReader::FIRST_FRAME_TIMEOUT, [this] { return IsEnding(); });
      if (IsEnding()) return false;
      if (mReader->IsConnected()) {
        if (mEvents.onResumed) mEvents.onResumed();
        return true;
      }
    }
    const auto waited = std::chrono::steady_clock::now() - attemptStart;
    // An attempt that failed after 300 ms leaves 700 to wait; one of 1500 gives -500, raised to 0
    // below.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(kAttemptPeriod - waited);
    if (!Sleep(std::max(rest, std::chrono::milliseconds(0)))) return false;
  }
}
