/*
 * Stores, per animation node, a current value of one double per component and the keys in its
 * curves, one curve per component. The value is guarded by mValueMutex, which can be passed in and
 * so shared between nodes, while keys are guarded by the mutex of their key store. A node's curves
 * are made when something first needs them and share one mutex, so a key for every component goes
 * in under one lock. KeysAdd extends this to many nodes at one time, and the host functions
 * snapshot or replace the keys of a single curve.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include "component_list.h"
#include "data_types.h"
#include "fbsdk/fbanimation.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbtemplate.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/curve_keys.h"
#include "identity.h"
#include "key_store.h"

namespace ORSDK2015 {
namespace detail {

struct CurveAccess {
  static std::mutex& Mutex(const FBFCurve& curve) { return curve.mKeys->Mutex(); }
  static KeyStore& Keys(const FBFCurve& curve) { return *curve.mKeys; }
  // What FBFCurve::KeyAdd does, without a call through the library's exports:
  // recording adds thousands of keys a sample.
  static void Add(const FBFCurve& curve, const FBFCurveKey& key) {
    KeyStore& keys = *curve.mKeys;
    std::lock_guard<std::mutex> lock(keys.Mutex());
    keys.Add(key);
  }
};

}  // namespace detail

FBFCurve::FBFCurve() : mKeys(std::make_unique<detail::KeyStore>()) {}

FBFCurve::~FBFCurve() = default;

void FBFCurve::KeyAdd(FBTime time, double value, FBInterpolation interpolation, FBTangentMode tangentMode) {
  detail::CurveAccess::Add(*this, FBFCurveKey{time, value, interpolation, tangentMode});
}

int FBFCurve::GetKeyCount() const {
  std::lock_guard<std::mutex> lock(mKeys->Mutex());
  // A count beyond the int range is reported as the largest int instead of wrapping to a negative
  // number.
  return static_cast<int>(std::min<std::size_t>(mKeys->Count(), std::numeric_limits<int>::max()));
}

std::vector<FBFCurveKey> FBFCurve::GetKeys() const {
  std::lock_guard<std::mutex> lock(mKeys->Mutex());
  return mKeys->ToVector();
}

void FBFCurve::KeysClear() {
  std::lock_guard<std::mutex> lock(mKeys->Mutex());
  mKeys->Clear();
}

void FBFCurve::Reserve(int keyCount) {
  // Zero and negative counts stop here, because -1 cast to size_t would ask for an enormous
  // reservation.
  if (keyCount <= 0) return;
  std::lock_guard<std::mutex> lock(mKeys->Mutex());
  mKeys->Reserve(static_cast<std::size_t>(keyCount));
}

namespace host {

CurveKeys SnapshotKeys(const FBFCurve& curve) {
  std::lock_guard<std::mutex> lock(detail::CurveAccess::Mutex(curve));
  return detail::CurveAccess::Keys(curve).Snapshot();
}

void PrepareForKeys(FBFCurve& curve) {
  std::lock_guard<std::mutex> lock(detail::CurveAccess::Mutex(curve));
  detail::CurveAccess::Keys(curve).PrepareToRecord();
}

// Checks the order of all keys before taking the lock, so a refusal leaves the curve as it was.
// Times must strictly increase within a chunk and from one chunk to the next: chunks {10, 20} and
// {20, 30} are refused because 20 is not before 20. With more than one chunk each must hold a key,
// since back and front are read; no chunks at all passes.
bool ReplaceKeys(FBFCurve& curve, const CurveKeys& keys) {
  for (std::size_t c = 0; c < keys.GetChunkCount(); ++c) {
    const auto chunk = keys.GetChunk(c);
    for (std::size_t i = 1; i < chunk.size(); ++i) {
      if (!(chunk[i - 1].time < chunk[i].time)) return false;
    }
    if (c > 0 && !(keys.GetChunk(c - 1).back().time < chunk.front().time)) return false;
  }
  std::lock_guard<std::mutex> lock(detail::CurveAccess::Mutex(curve));
  detail::CurveAccess::Keys(curve).Adopt(keys);
  return true;
}

}  // namespace host

FBSDK_DEFINE_IDENTITY(FBAnimationNode, FBComponent)

FBAnimationNode::FBAnimationNode(const char* name, const char* dataType, int userId, const double* min,
                                 const double* max)
    : FBAnimationNode(name, dataType, userId, min, max, std::make_shared<std::mutex>()) {}

// The bounds are copied, so min and max need not outlive the call, but each one given must hold a
// double for every component. A null bound leaves that side unlimited.
FBAnimationNode::FBAnimationNode(const char* name, const char* dataType, int userId, const double* min,
                                 const double* max, std::shared_ptr<std::mutex> valueMutex)
    : FBComponent(nullptr),
      UserId(this, "UserId", userId, true),
      DataType(this, "DataType", FBString(dataType), true),
      mDataSize(detail::DataSizeOf(dataType ? dataType : "")),
      mHasMin(min != nullptr),
      mHasMax(max != nullptr),
      mValueMutex(std::move(valueMutex)) {
  host::Access::SetValue(Name, FBString(name));
  host::Access::SetValue(LongName, FBString(name));
  for (int i = 0; i < mDataSize; ++i) {
    if (min) mMin[i] = min[i];
    if (max) mMax[i] = max[i];
  }
}

FBAnimationNode::~FBAnimationNode() {
  // Runs while the node's members still exist. After FBDelete it is the second call, and
  // mOwnerDevice is then null already, so the device is not touched again.
  HostDetach();
  delete[] mFCurves.load(std::memory_order_acquire);
}

// Returns null only for a node without components. Threads may race to make the array: the
// exchange publishes one, and a loser gets the winner's pointer in curves while its own array is
// freed.
FBFCurve* FBAnimationNode::Curves() const {
  FBFCurve* curves = mFCurves.load(std::memory_order_acquire);
  if (curves || mDataSize == 0) return curves;
  auto made = std::make_unique<FBFCurve[]>(static_cast<std::size_t>(mDataSize));
  // Must happen before the array is published, because KeyAdd and KeysAdd lock the mutex of
  // curves[0] alone and rely on it covering the others. With three components, curves 1 and 2 take
  // over the mutex of curve 0.
  for (int i = 1; i < mDataSize; ++i) {
    detail::CurveAccess::Keys(made[static_cast<std::size_t>(i)]).ShareMutexOf(detail::CurveAccess::Keys(made[0]));
  }
  // Another thread that made them first wins; these go.
  if (!mFCurves.compare_exchange_strong(curves, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return curves;
  return made.release();
}

bool FBAnimationNode::WriteData(const double* data, FBEvaluateInfo* /*info*/) {
  if (!data) return false;
  std::lock_guard<std::mutex> lock(*mValueMutex);
  StoreValues(data);
  return true;
}

// The caller holds mValueMutex, as WriteData does. With bounds 0 and 1, 1.5 is stored as 1 and
// -0.2 as 0; a NaN fails both comparisons and is stored unchanged.
void FBAnimationNode::StoreValues(const double* data) {
  for (int i = 0; i < mDataSize; ++i) {
    double value = data[i];
    if (mHasMin && value < mMin[i]) value = mMin[i];
    if (mHasMax && value > mMax[i]) value = mMax[i];
    mValue[i] = value;
  }
  mWritten = true;
}

// Holds the device's output value mutex for the whole scope. WriteData and ReadData lock the
// node's own mutex, so on a node built with this same one they must not be called from the holding
// thread: a std::mutex cannot be locked twice.
FBAnimationNodeWriteLock::FBAnimationNodeWriteLock(FBDevice& device) : mMutex(device.mOutputValuesMutex) {
  mMutex->lock();
}

FBAnimationNodeWriteLock::~FBAnimationNodeWriteLock() { mMutex->unlock(); }

// Copies the value whether or not one was ever written; host::Access::ReadWrittenData is the
// variant that tells the difference. data needs room for every component.
bool FBAnimationNode::ReadData(double* data, FBEvaluateInfo* /*info*/) const {
  if (!data) return false;
  std::lock_guard<std::mutex> lock(*mValueMutex);
  std::memcpy(data, mValue, sizeof(double) * static_cast<std::size_t>(mDataSize));
  return true;
}

// Adds one key per component at the same time. The values go in as given, without the clamping
// that WriteData applies. A node without components succeeds and adds nothing.
bool FBAnimationNode::KeyAdd(const FBTime& time, const double* data, FBInterpolation interpolation,
                             FBTangentMode tangentMode) {
  if (!data) return false;
  if (mDataSize == 0) return true;
  FBFCurve* curves = Curves();
  std::lock_guard<std::mutex> lock(detail::CurveAccess::Mutex(curves[0]));
  for (int i = 0; i < mDataSize; ++i) {
    detail::CurveAccess::Keys(curves[static_cast<std::size_t>(i)])
        .Add(FBFCurveKey{time, data[i], interpolation, tangentMode});
  }
  return true;
}

namespace {

// How far ahead KeysAdd fetches: the node, its curves, their stores, then
// where their next keys go, each step a few keys before it is needed.
constexpr std::size_t kFetchNodeAhead = 24;
constexpr std::size_t kFetchCurvesAhead = 18;
constexpr std::size_t kFetchStoresAhead = 12;
constexpr std::size_t kFetchTailsAhead = 6;

}  // namespace

// Keeps a mutex locked across neighbouring keys whose curves share it, so nodes with mutexes A, A,
// B cost two locks, not three. Every entry needs a node, and data for each of its components, as
// neither is checked. The caller must hold none of these mutexes.
void FBAnimationNode::KeysAdd(const FBTime& time, const FBAnimationNodeKey* keys, std::size_t count,
                              FBInterpolation interpolation, FBTangentMode tangentMode) {
  std::mutex* held = nullptr;
  // The curves of the key `ahead` places on, when that node has made them.
  const auto curvesAhead = [&](std::size_t k, std::size_t ahead) -> const FBFCurve* {
    // Only looks at curves that exist already; making them is left to the step that adds the key.
    return k + ahead < count ? keys[k + ahead].node->mFCurves.load(std::memory_order_acquire) : nullptr;
  };
  // The entry at index 24 has its node fetched at k = 0, its curves at 6, its stores at 12 and its
  // tails at 18, and gets its key at 24. Each fetch reads what the one before it brought in.
  for (std::size_t k = 0; k < count; ++k) {
    if (k + kFetchNodeAhead < count) {
      const FBAnimationNode& ahead = *keys[k + kFetchNodeAhead].node;
      __builtin_prefetch(&ahead.mDataSize);
      __builtin_prefetch(&ahead.mFCurves);
    }
    if (const FBFCurve* curves = curvesAhead(k, kFetchCurvesAhead)) __builtin_prefetch(curves);
    if (const FBFCurve* curves = curvesAhead(k, kFetchStoresAhead)) {
      for (int i = 0; i < keys[k + kFetchStoresAhead].node->mDataSize; ++i)
        __builtin_prefetch(&detail::CurveAccess::Keys(curves[i]), 1);
    }
    // A store's tail is read under its lock only: when it is the one held.
    if (const FBFCurve* curves = curvesAhead(k, kFetchTailsAhead)) {
      const int size = keys[k + kFetchTailsAhead].node->mDataSize;
      if (size > 0 && &detail::CurveAccess::Mutex(curves[0]) == held) {
        for (int i = 0; i < size; ++i) detail::CurveAccess::Keys(curves[i]).PrefetchNextAppend();
      }
    }
    FBAnimationNode& node = *keys[k].node;
    if (node.mDataSize == 0) continue;
    FBFCurve* curves = node.Curves();
    std::mutex& lock = detail::CurveAccess::Mutex(curves[0]);
    if (&lock != held) {
      // The old mutex is released before the next is taken, so this never holds two and cannot
      // deadlock with a caller that meets the nodes in another order.
      if (held) held->unlock();
      lock.lock();
      held = &lock;
    }
    for (int i = 0; i < node.mDataSize; ++i)
      detail::CurveAccess::Keys(curves[i]).Add(FBFCurveKey{time, keys[k].data[i], interpolation, tangentMode});
  }
  if (held) held->unlock();
}

// Puts all the node's curves under the given mutex, making them if needed, so that KeysAdd can
// pass from node to node without relocking. No lock is taken here, so no other thread may be using
// the curves during the switch.
void detail::UseKeysMutex(FBAnimationNode& node, std::mutex& mutex) {
  FBFCurve* curves = node.Curves();
  for (int i = 0; i < node.mDataSize; ++i) CurveAccess::Keys(curves[i]).UseMutex(mutex);
}

FBFCurve* FBAnimationNode::GetFCurve(int component) const {
  // Also turns away every index when there are no components, so the null that Curves returns in
  // that case is never indexed.
  if (component < 0 || component >= mDataSize) return nullptr;
  return &Curves()[static_cast<std::size_t>(component)];
}

FBModelTemplate* host::Access::BindingTemplate(const FBAnimationNode& node) {
  std::lock_guard<std::recursive_mutex> lock(detail::ReferenceMutex());
  detail::ComponentListImpl* list = detail::ComponentAccess::ContainingList(const_cast<FBAnimationNode&>(node));
  // The owner is a FBModelTemplate only for a list of this kind, so the check is what makes the
  // cast below valid.
  if (!list || list->Kind() != detail::ListKind::kTemplateBindings) return nullptr;
  return static_cast<FBModelTemplate*>(list->Owner());
}

bool host::Access::ReadWrittenData(const FBAnimationNode& node, double* data) {
  std::lock_guard<std::mutex> lock(*node.mValueMutex);
  // Until a first value has been stored, data is left untouched.
  if (!node.mWritten) return false;
  std::memcpy(data, node.mValue, sizeof(double) * static_cast<std::size_t>(node.mDataSize));
  return true;
}

void host::Access::SetAnimationToRecord(FBAnimationNode& node, FBAnimationNode* animation) {
  // The release order lets a thread that loads the pointer with acquire see the animation as it
  // was set up before this call. The node's destructor does not delete it.
  node.mAnimationToRecord.store(animation, std::memory_order_release);
}

void FBAnimationNode::HostDetach() {
  if (FBDevice* device = mOwnerDevice) {
    // Cleared first so that a repeated call skips the device and goes straight to the base class.
    mOwnerDevice = nullptr;
    ravlo::MutexLock lock(device->mNodesMutex);
    device->mOutputNodes.Remove(this);
  }
  FBComponent::HostDetach();
}

}  // namespace ORSDK2015
