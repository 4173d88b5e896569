#pragma once
// The failures of one device's plug-in code that the host caught: counted,
// and shown the first time each call fails, so that a notification that
// throws on every I/O tick does not flood the user.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "fbsdk/fbtime.h"
#include "ravlo/thread_safety.h"

namespace animhost {

class PluginFaults {
 public:
  // Any thread. Counts a failure of the call; true when it is the call's first.
  bool Note(std::string_view call) {
    mCount.fetch_add(1, std::memory_order_relaxed);
    ravlo::MutexLock lock(mMutex);
    for (const std::string& seen : mCalls) {
      if (seen == call) return false;
    }
    mCalls.emplace_back(call);
    return true;
  }
  ORSDK2015::kLongLong GetCount() const { return mCount.load(std::memory_order_relaxed); }

 private:
  std::atomic<ORSDK2015::kLongLong> mCount{0};
  ravlo::Mutex mMutex;
  std::vector<std::string> mCalls GUARDED_BY(mMutex);  // the calls that failed so far
};

}  // namespace animhost
