/*
 * Implements the default behaviour of a device: its state properties, its output animation nodes
 * and the storing of its template bindings. The constructor hooks the properties to a forwarder
 * and registers the device with the runtime, and the destructor undoes this in steps. Output nodes
 * belong to the device and are listed under mNodesMutex, but are deleted after it is released.
 * Bindings read by FbxRetrieve wait in DeviceState until TakeStoredTemplateBindings collects them.
 */
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "component_list.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/template_bindings.h"
#include "identity.h"
#include "runtime_state.h"

namespace ORSDK2015 {
namespace detail {

class DeviceState {
 public:
  // Forwards the change events of the state properties to OnStatusChange.
  class StatusForwarder final : public ICallback {
   public:
    explicit StatusForwarder(FBDevice& device) : mDevice(device) {}
    // Listeners get the device as the sender, not the property that changed.
    void Forward(HISender /*sender*/, HKEvent event) { host::Access::Fire(mDevice.OnStatusChange, &mDevice, event); }

   private:
    FBDevice& mDevice;
  };

  explicit DeviceState(FBDevice& device) : forwarder(device) {}
  TrackedAccessor<FBModel> bindingRoot;
  StatusForwarder forwarder;
  host::PendingTemplateBindings storedBindings;  // user-interface thread
};

}  // namespace detail

FBSDK_DEFINE_IDENTITY(FBDevice, FBBox)

FBDevice::FBDevice(const char* name, HIObject object)
    : FBBox(name, object),
      mState(std::make_unique<detail::DeviceState>(*this)),
      Online(this, "Online"),
      Recording(this, "Recording", false, true),
      RecordMode(this, "RecordMode"),
      Status(this, "Status"),
      Information(this, "Information"),
      HardwareVersionInfo(this, "HardwareVersionInfo"),
      SamplingPeriod(this, "SamplingPeriod"),
      ModelTemplate(this, detail::ListKind::kDeviceTemplates),
      ModelBindingRoot(this, "ModelBindingRoot") {
  host::Access::SetAccessor(ModelBindingRoot, &mState->bindingRoot);
  // The cast turns a StatusForwarder member into a pointer to an ICallback member, which is valid
  // only because it is registered together with a StatusForwarder object. SamplingPeriod is not in
  // the list below, so its changes are not forwarded.
  const auto forward = static_cast<FBCallback>(&detail::DeviceState::StatusForwarder::Forward);
  for (FBProperty* state : std::initializer_list<FBProperty*>{&Online, &Recording, &RecordMode, &Status, &Information,
                                                              &HardwareVersionInfo}) {
    state->OnChange.Add(&mState->forwarder, forward);
  }
  if (const auto& runtime = detail::ComponentAccess::Runtime(*this)) runtime->AddDevice(this);
}

FBDevice::~FBDevice() {
  HostDetach();
  DestroyOutputNodes();
  // The accessor lives in mState, so the property has to let go of it before the members are
  // destroyed.
  host::Access::SetAccessor(ModelBindingRoot, nullptr);
}

void FBDevice::HostDetach() {
  if (const auto& runtime = detail::ComponentAccess::Runtime(*this)) runtime->RemoveDevice(this);
  FBBox::HostDetach();
}

// The list is copied and emptied under the lock and the nodes are deleted outside it, so nothing
// that FBDelete runs finds mNodesMutex held by this method.
void FBDevice::DestroyOutputNodes() {
  std::vector<FBAnimationNode*> nodes;
  {
    ravlo::MutexLock lock(mNodesMutex);
    nodes = mOutputNodes.Items();
    mOutputNodes.Clear();
  }
  for (FBAnimationNode* node : nodes) {
    node->mOwnerDevice = nullptr;
    node->FBDelete();
  }
}

bool FBDevice::DeviceOperation(kDeviceOperations operation) {
  switch (operation) {
    case kOpInit:
      return true;
    case kOpStart:
      Online = true;
      return true;
    case kOpStop:
      Online = false;
      return true;
    case kOpReset:
      // The result of the stop is ignored; a reset reports only whether the start worked.
      DeviceOperation(kOpStop);
      return DeviceOperation(kOpStart);
    case kOpDone:
      Online = false;
      return true;
    case kOpAutoDetect:
      break;
  }
  return false;
}

void FBDevice::DeviceIONotify(kDeviceIOs /*action*/, FBDeviceNotifyInfo& /*info*/) {}

bool FBDevice::AnimationNodeNotify(FBAnimationNode* /*node*/, FBEvaluateInfo* /*info*/) { return false; }

void FBDevice::DeviceTransportNotify(kTransportMode /*mode*/, FBTime /*time*/, FBTime /*systemTime*/) {}

bool FBDevice::ModelTemplateBindNotify(FBModel* /*model*/, int /*index*/, FBModelTemplate* /*modelTemplate*/) {
  return true;
}

bool FBDevice::ModelTemplateUnBindNotify(int /*index*/, FBModelTemplate* /*modelTemplate*/) { return true; }

bool FBDevice::RecordingInitAnimation(FBAnimationNode* /*node*/) { return true; }

bool FBDevice::RecordingDoneAnimation(FBAnimationNode* /*node*/) { return true; }

namespace {

bool CarriesData(kFbxObjectStore phase) { return (static_cast<int>(phase) & kFbxObjectStoreData) != 0; }

}  // namespace

bool FBDevice::FbxStore(FBFbxObject* record, kFbxObjectStore phase) {
  if (!record || !CarriesData(phase)) return true;
  // Live bindings win over stored ones. Once the stored ones have been taken they are empty, so a
  // device without bindings then writes an empty set.
  host::StoredTemplateBindings bindings = host::CollectTemplateBindings(*this);
  // Bindings read and not restored yet (no Init since) are kept as read.
  host::WriteTemplateBindings(bindings.empty() ? mState->storedBindings.bindings : bindings, *record);
  return true;
}

// Only parks the bindings; nothing is bound here. A read error does not fail the load: its message
// is kept in problem for whoever takes the bindings, and a good read clears an earlier one.
bool FBDevice::FbxRetrieve(FBFbxObject* record, kFbxObjectStore phase) {
  if (!record || !CarriesData(phase)) return true;
  host::PendingTemplateBindings& stored = mState->storedBindings;
  const host::Status read = host::ReadTemplateBindings(*record, stored.bindings);
  stored.problem = read ? std::string() : read.message();
  return true;
}

FBAnimationNode* FBDevice::AnimationNodeOutCreate(int userId, const char* name, const char* dataType,
                                                  bool /*globalInfo*/, double* min, double* max, bool /*userData*/) {
  auto* node = new FBAnimationNode(name, dataType, userId, min, max, mOutputValuesMutex);
  // Set before the node enters the list, where other threads can reach it.
  node->mOwnerDevice = this;
  {
    ravlo::MutexLock lock(mNodesMutex);
    mOutputNodes.Add(node);
  }
  detail::StructureChanged();
  return node;
}

// Returns false for null, for a node already gone and for one that is not in this device's list.
// Removal happens under the lock, so of two callers with the same node only one goes on to delete
// it.
bool FBDevice::AnimationNodeDestroy(FBAnimationNode* node) {
  {
    ravlo::MutexLock lock(mNodesMutex);
    // A node already gone is refused, not read.
    if (!node || !FBGetFBObject(reinterpret_cast<HIObject>(static_cast<FBComponent*>(node))) ||
        !mOutputNodes.Remove(node))
      return false;
  }
  node->mOwnerDevice = nullptr;
  node->FBDelete();
  return true;
}

// Appends to roots without clearing it, and skips models already there. Templates with models A,
// none and A plus a binding root B add A, then B.
void FBDevice::ModelBindingRootsList(FBArrayTemplate<FBModel*>& roots) {
  const auto addOnce = [&roots](FBModel* model) {
    if (model && roots.Find(model) < 0) roots.Add(model);
  };
  for (int i = 0; i < ModelTemplate.GetCount(); ++i) {
    if (FBModelTemplate* root = ModelTemplate[i]) addOnce(root->Model);
  }
  addOnce(ModelBindingRoot);
}

namespace host {

// Leaves an empty set behind, so each stored set is handed out once.
PendingTemplateBindings Access::TakeStoredTemplateBindings(FBDevice& device) {
  return std::exchange(device.mState->storedBindings, PendingTemplateBindings{});
}

int Access::OutputNodeCount(const FBDevice& device) {
  ravlo::MutexLock lock(device.mNodesMutex);
  return static_cast<int>(device.mOutputNodes.Count());
}

// The lock is held while visit runs, which keeps listed nodes from being removed meanwhile. For
// the same reason visit must not create, destroy or count this device's output nodes.
void Access::ForEachOutputNode(const FBDevice& device, const std::function<void(FBAnimationNode&)>& visit) {
  ravlo::MutexLock lock(device.mNodesMutex);
  for (FBAnimationNode* node : device.mOutputNodes.Slots()) {
    if (node) visit(*node);
  }
}

}  // namespace host

}  // namespace ORSDK2015
