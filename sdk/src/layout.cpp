#include "component_list.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/host/access.h"
#include "identity.h"

namespace ORSDK2015 {
namespace detail {

class LayoutState {
 public:
  TrackedAccessor<FBDevice> device;
};

}  // namespace detail

FBSDK_DEFINE_IDENTITY(FBVisualComponent, FBComponent)
FBSDK_DEFINE_IDENTITY(FBLayout, FBVisualComponent)
FBSDK_DEFINE_IDENTITY(FBDeviceLayout, FBLayout)

FBVisualComponent::FBVisualComponent(HIObject object) : FBComponent(object) {}

FBLayout::FBLayout(HIObject object) : FBVisualComponent(object) {}

FBDeviceLayout::FBDeviceLayout(FBDevice* device)
    : FBLayout(nullptr), mState(std::make_unique<detail::LayoutState>()), Device(this, "Device", nullptr, true) {
  host::Access::SetAccessor(Device, &mState->device);
  host::Access::SetValue(Device, device);
}

FBDeviceLayout::~FBDeviceLayout() { host::Access::SetAccessor(Device, nullptr); }

}  // namespace ORSDK2015
