#pragma once
// The handler list behind every FBPropertyEvent.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "fbsdk/fbcallback.h"

namespace ORSDK2015::detail {

class EventHub : public std::enable_shared_from_this<EventHub> {
 public:
  void Add(ICallback* owner, FBCallback handler);
  void Remove(ICallback* owner, FBCallback handler);
  // Removes every handler of the owner (the owner is being destroyed).
  void RemoveOwner(const ICallback* owner);
  int Count() const { return mLiveCount.load(std::memory_order_acquire); }
  void Fire(HISender sender, HKEvent event);

 private:
  struct Entry {
    ICallback* owner;
    FBCallback handler;
    bool removed;
  };
  void RemoveWhereLocked(const ICallback* owner, const FBCallback* handler);
  void CompactLocked();

  // Recursive so that handlers may add and remove handlers; held for a whole
  // dispatch so that Remove on another thread waits for it.
  std::recursive_mutex mMutex;
  std::vector<Entry> mEntries;  // guarded by mMutex
  int mDispatchDepth = 0;       // guarded by mMutex
  std::atomic<int> mLiveCount{0};
};

}  // namespace ORSDK2015::detail
