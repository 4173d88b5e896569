#include <algorithm>
#include <cstring>

#include "component_list.h"
#include "data_types.h"
#include "fbsdk/fbanimation.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "identity.h"

namespace ORSDK2015 {
void FBFCurve::KeyAdd(FBTime time, double value, FBInterpolation interpolation, FBTangentMode tangentMode) {
  const FBFCurveKey key{time, value, interpolation, tangentMode};
  std::lock_guard<std::mutex> lock(mMutex);
  // Keys usually arrive in time order: append without a search.
  if (mKeys.empty() || mKeys.back().time < time) {
    mKeys.push_back(key);
    return;
  }
  auto at = std::lower_bound(mKeys.begin(), mKeys.end(), time,
                             [](const FBFCurveKey& existing, FBTime t) { return existing.time < t; });
  if (at != mKeys.end() && at->time == time) {
    *at = key;
  } else {
    mKeys.insert(at, key);
  }
}

int FBFCurve::GetKeyCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mKeys.size());
}

std::vector<FBFCurveKey> FBFCurve::GetKeys() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mKeys;
}

void FBFCurve::KeysClear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mKeys.clear();
}

void FBFCurve::Reserve(int keyCount) {
  if (keyCount <= 0) return;
  std::lock_guard<std::mutex> lock(mMutex);
  mKeys.reserve(static_cast<std::size_t>(keyCount));
}

FBSDK_DEFINE_IDENTITY(FBAnimationNode, FBComponent)

FBAnimationNode::FBAnimationNode(const char* name, const char* dataType, int userId, const double* min,
                                 const double* max)
    : FBComponent(nullptr),
      UserId(this, "UserId", userId, true),
      DataType(this, "DataType", FBString(dataType), true),
      mDataSize(detail::DataSizeOf(dataType ? dataType : "")),
      mHasMin(min != nullptr),
      mHasMax(max != nullptr),
      mFCurves(std::make_unique<FBFCurve[]>(static_cast<std::size_t>(mDataSize))) {
  host::Access::SetValue(Name, FBString(name));
  host::Access::SetValue(LongName, FBString(name));
  for (int i = 0; i < mDataSize; ++i) {
    if (min) mMin[i] = min[i];
    if (max) mMax[i] = max[i];
  }
}

FBAnimationNode::~FBAnimationNode() { HostDetach(); }

bool FBAnimationNode::WriteData(const double* data, FBEvaluateInfo* /*info*/) {
  if (!data) return false;
  double values[kMaxDataSize];
  for (int i = 0; i < mDataSize; ++i) {
    values[i] = data[i];
    if (mHasMin && values[i] < mMin[i]) values[i] = mMin[i];
    if (mHasMax && values[i] > mMax[i]) values[i] = mMax[i];
  }
  std::lock_guard<std::mutex> lock(mValueMutex);
  std::memcpy(mValue, values, sizeof(double) * static_cast<std::size_t>(mDataSize));
  return true;
}

bool FBAnimationNode::ReadData(double* data, FBEvaluateInfo* /*info*/) const {
  if (!data) return false;
  std::lock_guard<std::mutex> lock(mValueMutex);
  std::memcpy(data, mValue, sizeof(double) * static_cast<std::size_t>(mDataSize));
  return true;
}

bool FBAnimationNode::KeyAdd(const FBTime& time, const double* data, FBInterpolation interpolation,
                             FBTangentMode tangentMode) {
  if (!data) return false;
  for (int i = 0; i < mDataSize; ++i)
    mFCurves[static_cast<std::size_t>(i)].KeyAdd(time, data[i], interpolation, tangentMode);
  return true;
}

FBFCurve* FBAnimationNode::GetFCurve(int component) const {
  if (component < 0 || component >= mDataSize) return nullptr;
  return &mFCurves[static_cast<std::size_t>(component)];
}

FBModelTemplate* host::Access::BindingTemplate(const FBAnimationNode& node) {
  std::lock_guard<std::recursive_mutex> lock(detail::ReferenceMutex());
  detail::ComponentListImpl* list = detail::ComponentAccess::ContainingList(const_cast<FBAnimationNode&>(node));
  if (!list || list->Kind() != detail::ListKind::kTemplateBindings) return nullptr;
  return static_cast<FBModelTemplate*>(list->Owner());
}

void host::Access::SetAnimationToRecord(FBAnimationNode& node, FBAnimationNode* animation) {
  node.mAnimationToRecord.store(animation, std::memory_order_release);
}

void FBAnimationNode::HostDetach() {
  if (FBDevice* device = mOwnerDevice) {
    mOwnerDevice = nullptr;
    std::lock_guard<std::mutex> lock(device->mNodesMutex);
    std::erase(device->mOutputNodes, this);
  }
  FBComponent::HostDetach();
}

}  // namespace ORSDK2015
