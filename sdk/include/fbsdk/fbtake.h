#pragma once
// Takes: the host's recordings. A take has animation layers, numbered from 0
// (the base layer, which always exists), one of which is current. Thread-safe.
#include <atomic>

#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class RuntimeState;
}

class FBSDK_API FBTake {
 public:
  FBTake(const FBTake&) = delete;
  FBTake& operator=(const FBTake&) = delete;
  ~FBTake();

  FBPropertyString Name;
  FBPropertyTimeSpan LocalTimeSpan;      // span on the local (player) time line
  FBPropertyTimeSpan ReferenceTimeSpan;  // span on the reference (timecode) time line

  int GetLayerCount() const { return mLayerCount.load(std::memory_order_acquire); }
  int GetCurrentLayer() const { return mCurrentLayer.load(std::memory_order_acquire); }
  // False, and nothing changed, for an index that is not a layer.
  bool SetCurrentLayer(int index);
  // Adds a layer above the others and returns its index.
  int CreateNewLayer();

 private:
  friend class detail::RuntimeState;
  explicit FBTake(const char* name);
  std::atomic<int> mLayerCount{1};
  std::atomic<int> mCurrentLayer{0};
};

}  // namespace ORSDK2015
