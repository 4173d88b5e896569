/*
 * Copies three-component output nodes of devices into vector properties of their bound models,
 * once per evaluation. A table of node and property pairs is kept between passes and rebuilt when
 * a version number differs. A parallel table describes the same pairs to the optional tap, which
 * receives one value per pair in the same order.
 */
#include "node_copier.h"

#include "fbsdk/fbmodel.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/runtime.h"
#include "scene_state.h"

using namespace ORSDK2015;

namespace animhost {

void NodeCopier::Copy(const std::vector<std::unique_ptr<HostDevice>>& devices, std::uint64_t devicesVersion,
                      host::Runtime& runtime, FBTime localTime, EvaluationTap* tap) {
  const std::uint64_t structure = host::GetStructureVersion();
  // The flag forces the first build, even if both versions happen to equal their initial zero.
  if (!mBuilt || structure != mStructureVersion || devicesVersion != mDevicesVersion) {
    Rebuild(devices);
    mBuilt = true;
    mStructureVersion = structure;
    mDevicesVersion = devicesVersion;
  }
  // Without a tap, or when BeginPass gives no buffer, the plain loop below does the copy.
  FBVector3d* tapped = tap ? tap->BeginPass(runtime, mTapTable, mTableVersion) : nullptr;
  double value[FBAnimationNode::kMaxDataSize];
  if (!tapped) {
    for (const Binding& binding : mBindings) {
      // A node that its device has not written yet leaves its model as it is
      // (a reopened scene's models keep their stored pose).
      if (host::Access::ReadWrittenData(*binding.node, value)) binding.target->Set(FBVector3d(value));
    }
    return;
  }
  for (const Binding& binding : mBindings) {
    if (host::Access::ReadWrittenData(*binding.node, value)) {
      *tapped = FBVector3d(value);
      binding.target->Set(*tapped);
    } else {
      *tapped = binding.target->Get();
    }
    // Advances for unwritten nodes too, since a skipped slot would shift later values against the
    // tap's table.
    ++tapped;
  }
  tap->EndPass(localTime);
}

void NodeCopier::Rebuild(const std::vector<std::unique_ptr<HostDevice>>& devices) {
  mBindings.clear();
  mTapTable.clear();
  // BeginPass gets this number along with the table, so a rebuild shows even when the table keeps
  // its size.
  ++mTableVersion;
  for (const auto& entry : devices) {
    host::Access::ForEachOutputNode(*entry->device, [this](FBAnimationNode& node) {
      const FBModelTemplate* bindingTemplate = host::Access::BindingTemplate(node);
      FBModel* model = bindingTemplate ? bindingTemplate->Model.Get() : nullptr;
      if (!model || node.GetDataSize() != 3) return;
      FBProperty* property = model->PropertyFind(node.DataType.Get());
      // The type test is what makes the static_cast below valid.
      if (!property || property->GetPropertyType() != kFBPT_Vector3D || property->IsReadOnly()) return;
      mBindings.push_back(Binding{&node, static_cast<FBPropertyVector3d*>(property)});
      const auto kind = property == &model->Translation ? TappedValue::Property::kTranslation
                        : property == &model->Rotation  ? TappedValue::Property::kRotation
                                                        : TappedValue::Property::kOther;
      // Pushed together with the binding: entry i of both tables must mean the same node.
      mTapTable.push_back(TappedValue{model, kind});
    });
  }
}

}  // namespace animhost
