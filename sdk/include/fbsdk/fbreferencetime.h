#pragma once
// The host's reference-time list: named external time lines (such as a
// timecode) with, for each, the last reference time and the system time at
// which it held. A handle on the runtime that was current at construction.
// Thread-safe.
#include <memory>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtime.h"

namespace ORSDK2015 {

namespace detail {
class RuntimeState;
}

class FBSDK_API FBReferenceTime {
 public:
  explicit FBReferenceTime(HIObject object = nullptr);
  FBReferenceTime(const FBReferenceTime&) = delete;
  FBReferenceTime& operator=(const FBReferenceTime&) = delete;
  ~FBReferenceTime();

  // Adds an entry and returns its index, which stays valid until the entry is
  // removed (removing others does not move it); -1 without a runtime or name.
  int Add(const char* name);
  bool Remove(int index);
  // False for an index that is not an entry.
  bool SetTime(int index, FBTime referenceTime, FBTime systemTime);

 private:
  std::shared_ptr<detail::RuntimeState> mRuntime;
};

}  // namespace ORSDK2015
