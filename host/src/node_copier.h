#pragma once
// The evaluation's copy of device output nodes into bound models: each node's
// value goes to the property named by its data type ("Lcl Translation",
// "Lcl Rotation") on the model bound to the template that binds the node,
// once the device has written the node.
#include <cstdint>
#include <memory>
#include <vector>

#include "animhost/evaluation_tap.h"
#include "fbsdk/fbanimation.h"
#include "fbsdk/fbproperty.h"

namespace animhost {

struct HostDevice;

// Evaluation context only, with the scene lock held. The table from nodes to
// properties is rebuilt when the scene's structure (host::GetStructureVersion)
// or the device list has changed since the last copy, so that a node or model
// that is gone is never touched and a model that was deleted is skipped. A
// tap, when given, gets every value copied (a model whose node is not
// written yet: its current value).
class NodeCopier {
 public:
  void Copy(const std::vector<std::unique_ptr<HostDevice>>& devices, std::uint64_t devicesVersion,
            ORSDK2015::host::Runtime& runtime, ORSDK2015::FBTime localTime, EvaluationTap* tap);

 private:
  struct Binding {
    ORSDK2015::FBAnimationNode* node;
    ORSDK2015::FBPropertyVector3d* target;
  };
  void Rebuild(const std::vector<std::unique_ptr<HostDevice>>& devices);

  std::vector<Binding> mBindings;
  std::vector<TappedValue> mTapTable;  // one per binding
  std::uint64_t mTableVersion = 0;     // counts rebuilds
  bool mBuilt = false;
  std::uint64_t mStructureVersion = 0;
  std::uint64_t mDevicesVersion = 0;
};

}  // namespace animhost
