#pragma once
// The creators through which the host makes the device and its panel, and the
// functions that register them. The plug-in module calls the registrations
// from its load-time initialisers (RavloMobuOptical.cpp); a test process that
// links the plug-in's objects calls them itself.
#include <fbsdk/fbsdk.h>

ORSDK2015::HIObject RegisterDeviceFRAVLO_DEVICE_OPTICAL__CLASSCreate(ORSDK2015::HIObject owner, const char* name,
                                                                     void* data);
// The panel of the device that the host passes as data.
ORSDK2015::HIObject RegisterDeviceLayoutFRAVLO_DEVICE_OPTICAL__LAYOUT(ORSDK2015::HIObject owner, const char* name,
                                                                      void* data);

// Each registry entry is made once per process, however often these run.
void FBModuleRavloSimpleDeviceOptical();
void FBModuleRavloDeviceOpticalLayout();
