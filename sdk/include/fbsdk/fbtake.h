#pragma once
// Takes: the host's recordings. A take has animation layers, numbered from 0
// (the base layer, which always exists), one of which is current. The keys a
// take holds belong to model properties, one animation per property and
// layer; the host reaches them through host/take_animation.h. Thread-safe.
#include <atomic>
#include <memory>

#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class RuntimeState;
class TakeState;
}  // namespace detail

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
  friend class detail::TakeState;
  explicit FBTake(const char* name);
  std::atomic<int> mLayerCount{1};
  std::atomic<int> mCurrentLayer{0};
  std::unique_ptr<detail::TakeState> mState;
};

}  // namespace ORSDK2015
