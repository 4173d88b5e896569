/*
 * Runs one recording over a set of devices. Begin keeps the devices in record mode with their
 * output nodes, tells each node through Notify and points it at the take's curves; End goes over
 * the same list, undoes this and writes the take's local span. Notify hands a plug-in's failure to
 * mOnFault and returns normally, so one device does not stop the others. A device has to leave
 * through Forget before it is deleted, since the list holds plain pointers.
 */
#include "recorder.h"

#include <algorithm>
#include <unordered_set>

#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/curve_keys.h"
#include "fbsdk/host/plugin_call.h"
#include "fbsdk/host/take_animation.h"

using namespace ORSDK2015;

namespace animhost {
namespace {

std::vector<FBAnimationNode*> OutputNodes(const FBDevice& device) {
  std::vector<FBAnimationNode*> nodes;
  host::Access::ForEachOutputNode(device, [&nodes](FBAnimationNode& node) { nodes.push_back(&node); });
  return nodes;
}

// The take's animation of the property that the node drives, or null.
FBAnimationNode* AnimationFor(FBAnimationNode& node, FBTake& take) {
  const FBModelTemplate* bindingTemplate = host::Access::BindingTemplate(node);
  FBModel* model = bindingTemplate ? bindingTemplate->Model.Get() : nullptr;
  if (!model) return nullptr;
  const FBString property = node.DataType.Get();
  if (!model->PropertyFind(property)) return nullptr;
  return host::GetTakeAnimation(take, *model, property, take.GetCurrentLayer(), true);
}

}  // namespace

void Recorder::Notify(FBDevice& device, FBAnimationNode& node, bool init) {
  const char* call = init ? "RecordingInitAnimation" : "RecordingDoneAnimation";
  const host::Status called = host::CallPlugin(device, "device", call, [&] {
    if (init) {
      device.RecordingInitAnimation(&node);
    } else {
      device.RecordingDoneAnimation(&node);
    }
  });
  if (!called && mOnFault) mOnFault(device, call, called);
}

void Recorder::Begin(const std::vector<FBDevice*>& devices, FBTake* take, FBTime localStart) {
  mActive = true;
  mTake = take;
  mStart = localStart;
  mDevices.clear();
  for (FBDevice* device : devices) {
    if (!device->RecordMode) continue;
    host::Access::SetValue(device->Recording, true);
    // The nodes are listed before the first of them is notified, so a node that the device adds in
    // its callback is not part of this recording.
    RecordedDevice recorded{device, OutputNodes(*device)};
    for (FBAnimationNode* node : recorded.nodes) {
      Notify(*device, *node, true);
      FBAnimationNode* animation = take ? AnimationFor(*node, *take) : nullptr;
      // The room for the first keys is made here, not in the first sample.
      for (int c = 0; animation && c < animation->GetDataSize(); ++c) host::PrepareForKeys(*animation->GetFCurve(c));
      // Without a take the nodes are notified but their animation is left alone; with one, a null
      // animation is handed over too.
      if (take) host::Access::SetAnimationToRecord(*node, animation);
    }
    mDevices.push_back(std::move(recorded));
  }
}

void Recorder::End(FBTime localStop) {
  // A second End, or one without a Begin, does nothing, so no node is told twice.
  if (!mActive) return;
  mActive = false;
  if (mTake) mTake->LocalTimeSpan = FBTimeSpan(mStart, localStop);
  for (RecordedDevice& recorded : mDevices) {
    // Nodes destroyed since Begin (a device's Done) are not touched again.
    const std::vector<FBAnimationNode*> current = OutputNodes(*recorded.device);
    // The pointers kept since Begin are only compared with the present ones; one that is not found
    // may dangle and must not be followed.
    const std::unordered_set<FBAnimationNode*> alive(current.begin(), current.end());
    for (FBAnimationNode* node : recorded.nodes) {
      if (!alive.count(node)) continue;
      Notify(*recorded.device, *node, false);
      host::Access::SetAnimationToRecord(*node, nullptr);
    }
    host::Access::SetValue(recorded.device->Recording, false);
  }
  mDevices.clear();
  mTake = nullptr;
}

void Recorder::Forget(const FBDevice& device) {
  std::erase_if(mDevices, [&device](const RecordedDevice& recorded) { return recorded.device == &device; });
}

}  // namespace animhost
