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
    const ravlo::MutexLock lock(reader.mFrameMutex);
    return use(*reader.mClient);
  }

  static void SetStreamedRecordLimit(RavloDataReader& reader, std::size_t limit) { reader.mMaxStreamedRecords = limit; }

  static void SetConnectRetryPeriod(RavloDataReader& reader, std::chrono::milliseconds period) {
    reader.mPauseAfterConnectAttempt = [period](std::chrono::steady_clock::time_point attemptStart) {
      std::this_thread::sleep_until(attemptStart + period);
    };
  }
  // A millisecond between two attempts, in place of the second in use.
  static void ShortenConnectRetries(RavloDataReader& reader) {
    SetConnectRetryPeriod(reader, std::chrono::milliseconds(1));
  }
};
