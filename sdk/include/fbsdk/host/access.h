#pragma once
// What only the host may do to the SDK's objects. A plug-in compiles against
// the headers of fbsdk/ and cannot reach these: the members behind them are
// private to the classes, which let this one struct in.
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/fbcallback.h"
#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbfbxobject.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/fbscene.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/fbx_record.h"
#include "fbsdk/host/template_bindings.h"

namespace ORSDK2015::host {

struct FBSDK_API Access {
  // Sets a property even when it is read-only for plug-ins (Recording, a
  // layout's Device, a node's UserId...). Fires OnChange when the value changed.
  template <class T>
  static bool SetValue(FBPropertyBase<T>& property, const std::type_identity_t<T>& value) {
    return property.HostSet(value);
  }
  // Serves the property's value through get and set functions from now on;
  // null returns to the stored value. The accessor must outlive the property.
  template <class T>
  static void SetAccessor(FBPropertyBase<T>& property, std::type_identity_t<FBPropertyAccessor<T>>* accessor) {
    property.mAccessor = accessor;
  }

  static void SetObjectStatus(FBComponent& component, FBObjectStatus status, bool on);
  // Calls every handler of the event with the sender and the event.
  static void Fire(const FBPropertyEvent& event, HISender sender, HKEvent kind);

  // A scene-file record's content.
  static FbxRecord& Record(FBFbxObject& record) { return *record.mRecord; }
  static const FbxRecord& Record(const FBFbxObject& record) { return *record.mRecord; }

  // The scene's models in creation order, its namespaces sorted, and the first
  // model in creation order with the label name (null when none).
  static std::vector<FBModel*> Models(const FBScene& scene);
  static std::vector<std::string> Namespaces(const FBScene& scene);
  static FBModel* FindModel(const FBScene& scene, const char* labelName);

  // The animation that recording writes the node's keys to (null clears it).
  // The host keeps the animation alive while it is set.
  static void SetAnimationToRecord(FBAnimationNode& node, FBAnimationNode* animation);
  // The device whose output the node is, null for other nodes.
  static FBDevice* OwnerDevice(const FBAnimationNode& node) { return node.mOwnerDevice; }
  // The template whose binding list holds the node, or null.
  static FBModelTemplate* BindingTemplate(const FBAnimationNode& node);
  // The node's last values, as ReadData gives them; false, and nothing read,
  // while nothing has been written to the node.
  static bool ReadWrittenData(const FBAnimationNode& node, double* data);

  // The template bindings that the device's scene record held and the host
  // has not restored yet; taking them leaves none. User-interface thread.
  static PendingTemplateBindings TakeStoredTemplateBindings(FBDevice& device);

  // Samples the device acknowledged so far; any thread.
  static kLongLong SamplesReceived(const FBDevice& device) {
    return device.mSamplesReceived.load(std::memory_order_relaxed);
  }
  // The device's output nodes, in creation order. ForEachOutputNode holds the
  // node list for the whole walk: the function must not create or destroy
  // nodes.
  static int OutputNodeCount(const FBDevice& device);
  static void ForEachOutputNode(const FBDevice& device, const std::function<void(FBAnimationNode&)>& visit);
};

}  // namespace ORSDK2015::host
