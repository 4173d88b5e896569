#pragma once
// Visual components and layouts. This is the part the device panel needs to
// exist and be identified; regions and controls come with the panel.
#include <memory>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

class FBDevice;

namespace detail {
class LayoutState;
}

class FBSDK_API FBVisualComponent : public FBComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBVisualComponent(HIObject object = nullptr);
};

class FBSDK_API FBLayout : public FBVisualComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBLayout(HIObject object = nullptr);
};

// The panel of one device; the host creates it through the creator registered
// under the device's registered class name in "UI_Associated_ClassName".
class FBSDK_API FBDeviceLayout : public FBLayout {
 private:
  std::unique_ptr<detail::LayoutState> mState;

  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBDeviceLayout(FBDevice* device);
  ~FBDeviceLayout() override;

  FBPropertyDevice Device;  // read-only: the device this panel shows; null once the device is deleted
};

}  // namespace ORSDK2015
