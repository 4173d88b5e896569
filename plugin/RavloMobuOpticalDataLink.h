#pragma once
// The watch over a started stream: a thread of its own that notices within a
// few tens of milliseconds when the reader's connection is gone and, when
// asked to, connects again once a second until the server is back. No host
// context waits for it: the device I/O and evaluation paths only find the
// reader not ready meanwhile, and the user-interface thread only waits for
// the watch to end (End), which takes at most one connect attempt.
//
// The events run on the watch's thread with none of the reader's locks held;
// they must not call Begin or End.
#include <ravlo/thread_safety.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

class RavloDataReader;

class RavloStreamLink {
 public:
  struct Events {
    std::function<void(const std::string& reason)> onLost;  // the connection went
    std::function<void(int attempt)> onAttempt;             // before each attempt, from 1
    std::function<void()> onResumed;                        // connected again, first frame in
  };

  // How often the connection is looked at, and the pace of the attempts.
  static constexpr std::chrono::milliseconds kWatchPeriod{20};
  static constexpr std::chrono::milliseconds kAttemptPeriod{1000};

  RavloStreamLink() = default;
  ~RavloStreamLink() { End(); }
  RavloStreamLink(const RavloStreamLink&) = delete;
  RavloStreamLink& operator=(const RavloStreamLink&) = delete;

  // Watches the reader's connection to hostAndPort until End; reconnect:
  // try to connect again after a loss. Ends a watch running before.
  // User-interface thread; the reader must outlive the watch.
  void Begin(RavloDataReader& reader, std::string hostAndPort, bool reconnect, Events events) EXCLUDES(mMutex);
  // Stops watching and waits for the thread (one connect attempt at most).
  // User-interface thread.
  void End() EXCLUDES(mMutex);
  bool IsWatching() const;

 private:
  void Run();
  // Waits for `period` or for End; false once End was asked.
  bool Sleep(std::chrono::milliseconds period) EXCLUDES(mMutex);
  bool IsEnding() const EXCLUDES(mMutex);
  bool Resume(int& attempt);

  RavloDataReader* mReader = nullptr;
  std::string mHostAndPort;
  bool mReconnect = true;
  Events mEvents;
  mutable ravlo::Mutex mMutex;
  ravlo::CondVar mWake;
  bool mEnding GUARDED_BY(mMutex) = false;
  std::thread mThread;
};
