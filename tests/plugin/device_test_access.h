#pragma once
// The device's private parts that tests and benchmarks read, and its class
// registered in this process under the plug-in's own entries, so that a host
// creates, saves and opens it as it would the loaded plug-in's.
#include <mutex>
#include <string>
#include <vector>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalRegistration.h"
#include "fbsdk/host/registry.h"

class RavloSimpleDeviceOpticalTestAccess {
 public:
  static RavloDataReader* Reader(RavloSimpleDeviceOptical& device) { return device.mDataReader.get(); }
  // The device ends its stream watch before its reader goes; so does this.
  static void DropReader(RavloSimpleDeviceOptical& device) {
    device.mStreamLink.End();
    device.mDataReader.reset();
  }
  static const ModelTemplateMap& BoneTemplates(const RavloSimpleDeviceOptical& device) { return device.mBoneTemplates; }
  static const ModelTemplateMap& MarkerTemplates(const RavloSimpleDeviceOptical& device) {
    return device.mMarkerTemplates;
  }
  static const AnimationNodeMap& BoneTranslationNodes(const RavloSimpleDeviceOptical& device) {
    return device.mBoneTranslationNodes;
  }
  static const AnimationNodeMap& BoneRotationNodes(const RavloSimpleDeviceOptical& device) {
    return device.mBoneRotationNodes;
  }
  static const AnimationNodeMap& MarkerTranslationNodes(const RavloSimpleDeviceOptical& device) {
    return device.mMarkerTranslationNodes;
  }
  static const std::vector<ORSDK2015::FBModel*>& CleanupModels(const RavloSimpleDeviceOptical& device) {
    return device.mCleanupModels;
  }
  static int RootTemplateIndex(const RavloSimpleDeviceOptical& device) { return device.mRootTemplateIndex; }
  static int AnimationNodeCount(const RavloSimpleDeviceOptical& device) { return device.mAnimationNodeCount; }
  static const std::string& ModelName(const RavloSimpleDeviceOptical& device) { return device.mModelName; }
  static bool RestoredFromScene(const RavloSimpleDeviceOptical& device) { return device.mRestoredFromScene; }
  static int ReferenceTimeIndex(const RavloSimpleDeviceOptical& device) { return device.mReferenceTimeIndex; }
  static ORSDK2015::FBTimeSpan RecordSpan(const RavloSimpleDeviceOptical& device) {
    return ORSDK2015::FBTimeSpan(device.mRecordStartTime, device.mRecordStopTime);
  }
  static bool RecordingActive(const RavloSimpleDeviceOptical& device) { return device.mRecordingActive; }
};

namespace device_test {

inline constexpr char kDeviceEntry[] = "Ravlo Stream Device";
inline constexpr char kDeviceClass[] = "RavloDeviceOptical";

// Registers the device as the plug-in's module does when it loads, once per
// process, and gives the class a type id of its own.
inline void RegisterDeviceClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    RavloSimpleDeviceOptical::TypeInfo = ORSDK2015::FBPlug::mGlobalTypeInfo++;
    FBModuleRavloSimpleDeviceOptical();
  });
}

}  // namespace device_test
