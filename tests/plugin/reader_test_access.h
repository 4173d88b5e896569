#pragma once
// The reader's private parts that tests and benchmarks need: its client, and
// the pause between connect attempts (one second in use, which they do not
// wait for).
#include <RavloDataStreamSDK/Client.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "RavloMobuOpticalData.h"

class RavloDataReaderTestAccess {
 public:
  static bool HasConnected(const RavloDataReader& reader) { return reader.mHasConnected; }
  // Runs `use` on the reader's client under the reader's frame lock.
  template <class Use>
  static auto WithClient(RavloDataReader& reader, Use use) {
    const std::lock_guard<std::mutex> lock(reader.mFrameMutex);
    return use(*reader.mClient);
  }

  static void SetStreamedRecordLimit(RavloDataReader& reader, std::size_t limit) { reader.mMaxStreamedRecords = limit; }

  static void SetConnectRetryPeriod(RavloDataReader& reader, std::chrono::milliseconds period) {
    reader.mPauseAfterConnectAttempt = [period](std::chrono::steady_clock::time_point attemptStart) {
      std::this_thread::sleep_until(attemptStart + period);
    };
  }
  // A millisecond after an attempt that failed; after one that connected,
  // until the client holds a frame (two seconds at most): the second in use
  // is what lets the first frames arrive before Start looks for one.
  static void PauseUntilTheFirstFrame(RavloDataReader& reader) {
    reader.mPauseAfterConnectAttempt = [&reader](std::chrono::steady_clock::time_point attemptStart) {
      if (!reader.IsConnected()) {
        std::this_thread::sleep_until(attemptStart + std::chrono::milliseconds(1));
        return;
      }
      const auto deadline = attemptStart + std::chrono::seconds(2);
      while (!HoldsAFrame(reader) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
  }

 private:
  static bool HoldsAFrame(RavloDataReader& reader) {
    return WithClient(reader, [](RavloDataStreamSDK::CPP::Client& client) {
      return client.GetFrame().Result == RavloDataStreamSDK::CPP::Result::Success;
    });
  }
};
