#pragma once
// A progress display that an operation shows while it runs. The host records
// every caption, text and percentage set, and the display's end when the
// object is destroyed, in its runtime's progress log (host/runtime.h).
#include <memory>

#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class ProgressState;
}

class FBSDK_API FBProgress {
 private:
  std::unique_ptr<detail::ProgressState> mState;

 public:
  FBProgress();
  FBProgress(const FBProgress&) = delete;
  FBProgress& operator=(const FBProgress&) = delete;
  ~FBProgress();

  FBPropertyString Caption;
  FBPropertyString Text;
  FBPropertyInt Percent;  // 0 to 100

  // True once the user asked to cancel the operation that shows this display
  // (host/runtime.h: RuntimeOptions::isCancelRequested). Any thread.
  bool UserRequestCancell() const;
};

}  // namespace ORSDK2015
