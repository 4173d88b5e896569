// The plug-in library: its library object, its entry points and the
// load-time initialisers that register the device and its panel. Only the
// plug-in module holds this unit, so that a process registers the classes
// once, when it loads the module.
#include <fbsdk/fbsdk.h>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalRegistration.h"
#include "RavloMobuOpticalUI.h"

using namespace ORSDK2015;

// Entry points that the library keeps to itself: the host reaches the
// plug-in through the registrations below.
int LIBRARY_INIT() { return 1; }

void EntryPointRavloMobuOptical(kFBDllOperation operation) {
  if (operation != kFBDllLoad) return;
  FBModuleRavloSimpleDeviceOptical();
  FBModuleRavloDeviceOpticalLayout();
}

void KdsoInitRavloMobuOptical() {
  FBModuleRavloSimpleDeviceOptical();
  FBModuleRavloDeviceOpticalLayout();
}

void KdsoDoneRavloMobuOptical() {}

// Load-time initialisers, in the order of their definitions here:
// registration, the library object, then the type ids (the panel's first).
// The reader's default address comes before them all: its strings carry a
// higher initialisation priority (RavloMobuOpticalDefaults.cpp), whatever
// the order in which the units are linked.
namespace {

struct LoadTimeRegistration {
  LoadTimeRegistration() { KdsoInitRavloMobuOptical(); }
} gLoadTimeRegistration;

FBLibrary RavloMobuOpticalGlobalFBLibrary;

struct LoadTimeTypeIds {
  LoadTimeTypeIds() {
    RavloDeviceOpticalLayout::TypeInfo = FBPlug::mGlobalTypeInfo++;
    RavloSimpleDeviceOptical::TypeInfo = FBPlug::mGlobalTypeInfo++;
  }
} gLoadTimeTypeIds;

}  // namespace
