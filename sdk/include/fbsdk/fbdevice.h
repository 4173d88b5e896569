#pragma once
// The device base class. The host drives a device from three contexts at
// once: the user-interface thread (DeviceOperation, the model-template
// notifications, FbxStore and FbxRetrieve, the recording notifications), the
// device I/O thread (DeviceIONotify) and evaluation (AnimationNodeNotify).
// What the base keeps is safe to use from all three: its properties (see
// fbproperty.h), the output-node list, the acknowledged-sample counter and
// node values.
#include <atomic>
#include <mutex>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/fbarray.h"
#include "fbsdk/fbfbxobject.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/fbpropertylist.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/slot_list.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015 {

class FBModelTemplate;

namespace detail {
class DeviceState;
// An output node's index in its device's list.
struct OutputSlotOf {
  static std::size_t& Of(FBAnimationNode& node) { return node.mOutputSlot; }
};
}  // namespace detail
namespace host {
struct Access;
}

// DeviceOperation's argument.
enum kDeviceOperations {
  kOpInit = 0,
  kOpStart = 1,
  kOpAutoDetect = 2,
  kOpStop = 3,
  kOpReset = 4,
  kOpDone = 5,
};

// DeviceIONotify's action: reading input while the transport is stopped or
// playing, or writing output.
enum kDeviceIOs {
  kIOStopModeRead = 0,
  kIOPlayModeRead = 1,
  kIOStopModeWrite = 2,
  kIOPlayModeWrite = 3,
};

// DeviceTransportNotify's mode.
enum kTransportMode {
  kModePlay = 0,    // the transport starts playing (or recording)
  kModeJump = 1,    // the current time jumps
  kModeRewind = 2,  // the transport goes back to the start
  kModeStop = 3,    // the transport stops
};

// What the host passes to a device I/O notification: its local (player) time
// and its system time when the notification was made.
class FBDeviceNotifyInfo : public FBEvaluateInfo {
 public:
  using FBEvaluateInfo::FBEvaluateInfo;
};

class FBSDK_API FBDevice : public FBBox {
 private:
  mutable ravlo::Mutex mNodesMutex;
  host::SlotList<FBAnimationNode, detail::OutputSlotOf> mOutputNodes GUARDED_BY(mNodesMutex);
  // The value lock that the output nodes share (FBAnimationNodeWriteLock).
  std::shared_ptr<std::mutex> mOutputValuesMutex = std::make_shared<std::mutex>();
  friend class FBAnimationNodeWriteLock;
  std::atomic<kLongLong> mSamplesReceived{0};
  std::unique_ptr<detail::DeviceState> mState;

  FBSDK_CLASS_IDENTITY()
 public:
  explicit FBDevice(const char* name, HIObject object = nullptr);
  ~FBDevice() override;

  // Base behaviours: Init true; Start sets Online and answers true; Stop
  // clears Online and answers true; Reset is Stop then Start; Done clears
  // Online and answers true; kOpAutoDetect and any other value change nothing
  // and answer false.
  virtual bool DeviceOperation(kDeviceOperations operation);
  // Device I/O thread, once per I/O cycle while the device is online. Base:
  // nothing.
  virtual void DeviceIONotify(kDeviceIOs action, FBDeviceNotifyInfo& info);
  // Evaluation, once per evaluation of the device. Base: nothing, false.
  virtual bool AnimationNodeNotify(FBAnimationNode* node, FBEvaluateInfo* info);
  // User-interface thread, on transport changes. Base: nothing.
  virtual void DeviceTransportNotify(kTransportMode mode, FBTime time, FBTime systemTime);
  // User-interface thread, after a model was bound to (or unbound from) the
  // template at that index of ModelTemplate. Base: true.
  virtual bool ModelTemplateBindNotify(FBModel* model, int index, FBModelTemplate* modelTemplate);
  virtual bool ModelTemplateUnBindNotify(int index, FBModelTemplate* modelTemplate);
  // User-interface thread, before and after the host records a node. Base:
  // true.
  virtual bool RecordingInitAnimation(FBAnimationNode* node);
  virtual bool RecordingDoneAnimation(FBAnimationNode* node);
  // User-interface thread, when a scene is saved or opened, once per phase.
  // Base: in the data phase, the host's part of the record, which a device
  // writes and reads after its own: the models bound to its templates
  // (host/template_bindings.h); the host restores them after the device's
  // next Init. True.
  virtual bool FbxStore(FBFbxObject* record, kFbxObjectStore phase);
  virtual bool FbxRetrieve(FBFbxObject* record, kFbxObjectStore phase);

  // Creates an output node of this device (the device owns it until
  // AnimationNodeDestroy or its own destruction); min and max, when given,
  // bound the values written. globalInfo and userData are accepted and not
  // used by this host.
  FBAnimationNode* AnimationNodeOutCreate(int userId, const char* name, const char* dataType, bool globalInfo = false,
                                          double* min = nullptr, double* max = nullptr, bool userData = false);
  // Destroys an output node of this device; false for any other node.
  bool AnimationNodeDestroy(FBAnimationNode* node);

  // Counts one sample received from the hardware; any thread.
  void AckOneSampleReceived() { mSamplesReceived.fetch_add(1, std::memory_order_relaxed); }

  // Fills the array with the device's binding roots: the models bound to the
  // templates of ModelTemplate, in list order, then ModelBindingRoot, each
  // once. Release the array with FBFree(array).
  void ModelBindingRootsList(FBArrayTemplate<FBModel*>& roots);

  FBPropertyBool Online;      // live flag: the device delivers data
  FBPropertyBool Recording;   // read-only: set by the host while it records this device into a take
  FBPropertyBool RecordMode;  // the user has set the device to record
  FBPropertyString Status;
  FBPropertyString Information;
  FBPropertyString HardwareVersionInfo;
  FBPropertyTime SamplingPeriod;
  FBPropertyListModelTemplate ModelTemplate;  // the device's root templates
  FBPropertyModel ModelBindingRoot;
  // Fires after Online, Recording, RecordMode, Status, Information or
  // HardwareVersionInfo changed; the sender is the device.
  FBPropertyEvent OnStatusChange;

 protected:
  void HostDetach() override;

 private:
  friend class FBAnimationNode;
  friend struct host::Access;  // the sample count and the output nodes
  void DestroyOutputNodes();
};

}  // namespace ORSDK2015
