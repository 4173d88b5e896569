// One host-only call per REFUSED_CALL value, compiled against the plug-in
// headers alone: each must fail to compile (check_refused.cmake).
#include <fbsdk/fbsdk.h>

using namespace ORSDK2015;

void Try(FBDevice& device, FBAnimationNode& node, FBFbxObject& record, FBScene& scene) {
  (void)device;
  (void)node;
  (void)record;
  (void)scene;
#if REFUSED_CALL == 0  // the control: the rest of this file compiles
#elif REFUSED_CALL == 1
  device.SetObjectStatus(kFBStatusStoring, true);
#elif REFUSED_CALL == 2
  device.Recording.HostSet(true);
#elif REFUSED_CALL == 3
  device.Status.SetAccessor(nullptr);
#elif REFUSED_CALL == 4
  device.OnStatusChange.Fire(&device, nullptr);
#elif REFUSED_CALL == 5
  (void)record.GetRecord();
#elif REFUSED_CALL == 6
  (void)scene.GetModels();
#elif REFUSED_CALL == 7
  (void)scene.FindModelByLabelName("Bob:RootNode");
#elif REFUSED_CALL == 8
  node.SetAnimationToRecord(nullptr);
#elif REFUSED_CALL == 9
  (void)node.GetBindingTemplate();
#elif REFUSED_CALL == 10
  (void)device.GetSamplesReceived();
#elif REFUSED_CALL == 11
  device.ForEachAnimationNodeOut([](FBAnimationNode&) {});
#else
#error unknown REFUSED_CALL
#endif
}
