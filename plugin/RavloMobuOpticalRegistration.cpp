// The device's and the panel's creators and registry entries.
#include "RavloMobuOpticalRegistration.h"

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalUI.h"

using namespace ORSDK2015;

namespace {

// Used in three places that have to agree: the name each created device carries, the device's
// storable entry and the panel's entry. Change it only here.
constexpr char REGISTERED_CLASS_NAME[] = "RavloDeviceOptical";
constexpr char DEVICE_DESCRIPTION[] = "Ravlo Mocap Device";
constexpr char LAYOUT_DESCRIPTION[] = "RavloDeviceOptical Device Layout";
constexpr char ICON_FILE[] = "RavloOpticalDevice.tif";

}  // namespace

// Both device entries below use this creator. The result is the new device's handle, or null when
// FBCreate fails.
HIObject RegisterDeviceFRAVLO_DEVICE_OPTICAL__CLASSCreate(HIObject /*owner*/, const char* name, void* /*data*/) {
  auto* device = new RavloSimpleDeviceOptical(name);
  // Both fields are set before FBCreate, so creation already sees them.
  device->mAllocated = true;
  device->mRegisteredClassName = REGISTERED_CLASS_NAME;
  if (device->FBCreate()) return device->GetHIObject();
  delete device;
  return nullptr;
}

HIObject RegisterDeviceLayoutFRAVLO_DEVICE_OPTICAL__LAYOUT(HIObject /*owner*/, const char* /*name*/, void* data) {
  // The cast does not check the device's kind; the layout's FBCreate answers false without an
  // optical device, and the result is then null.
  auto* device = static_cast<FBDevice*>(FBGetFBObject(static_cast<HIObject>(data), false));
  auto* layout = new RavloDeviceOpticalLayout(device);
  layout->mAllocated = true;
  if (layout->FBCreate()) return layout->GetHIObject();
  delete layout;
  return nullptr;
}

void FBModuleRavloSimpleDeviceOptical() {
  // A function-local static is initialised on the first call only, so later calls register nothing
  // again.
  static const bool deviceEntry = FBObject_Register("Boxes/Devices", "Ravlo Stream Device", DEVICE_DESCRIPTION,
                                                    RegisterDeviceFRAVLO_DEVICE_OPTICAL__CLASSCreate, true, ICON_FILE);
  static const bool storableEntry =
      FBObject_Register("FbxStorable/Device", REGISTERED_CLASS_NAME, DEVICE_DESCRIPTION,
                        RegisterDeviceFRAVLO_DEVICE_OPTICAL__CLASSCreate, true, ICON_FILE);
  (void)deviceEntry;
  (void)storableEntry;
}

void FBModuleRavloDeviceOpticalLayout() {
  // Filed under the device's class name, not the layout's own.
  static const bool layoutEntry =
      FBObject_Register("UI_Associated_ClassName", REGISTERED_CLASS_NAME, LAYOUT_DESCRIPTION,
                        RegisterDeviceLayoutFRAVLO_DEVICE_OPTICAL__LAYOUT, true, ICON_FILE);
  (void)layoutEntry;
}
