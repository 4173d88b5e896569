#pragma once
// The device's settings panel RavloDeviceOpticalLayout. So far its identity
// and its construction for a device; the panel itself comes with its own
// change.
#include <fbsdk/fbsdk.h>

class RavloDeviceOpticalLayout : public ORSDK2015::FBDeviceLayout {
 public:
  static inline int TypeInfo = 0;  // drawn when the plug-in loads
  const char* ClassName() const override { return "RavloDeviceOpticalLayout"; }
  int GetTypeId() const override { return TypeInfo; }
  bool Is(int typeId) const override {
    if (typeId == TypeInfo) return true;
    if (typeId == ORSDK2015::FBDeviceLayout::TypeInfo) return true;
    if (typeId == ORSDK2015::FBLayout::TypeInfo) return true;
    if (typeId == ORSDK2015::FBVisualComponent::TypeInfo) return true;
    return ORSDK2015::FBComponent::Is(typeId);
  }

  explicit RavloDeviceOpticalLayout(ORSDK2015::FBDevice* device) : ORSDK2015::FBDeviceLayout(device) {}
};
