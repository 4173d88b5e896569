#pragma once
// Animation nodes (a device's outputs, and the animation that records them)
// and the function curves that hold recorded keys.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbsdk_export.h"
#include "fbsdk/fbtime.h"

namespace ORSDK2015 {

class FBDevice;
class FBModelTemplate;

class FBAnimationNode;

namespace detail {
class KeyStore;
struct CurveAccess;
struct OutputSlotOf;
// Makes every curve of a node that no one else sees yet take this lock.
void UseKeysMutex(FBAnimationNode& node, std::mutex& mutex);
}  // namespace detail
namespace host {
struct Access;
}

enum FBInterpolation {
  kFBInterpolationConstant = 0,
  kFBInterpolationLinear = 1,
  kFBInterpolationCubic = 2,
  kFBInterpolationCustom = 3,
};

enum FBTangentMode {
  kFBTangentModeAuto = 0,
  kFBTangentModeTCB = 1,
  kFBTangentModeUser = 2,
  kFBTangentModeBreak = 3,
};

// What the host passes to an evaluation: its local (player) time and its
// system time when the evaluation began.
class FBEvaluateInfo {
 public:
  explicit FBEvaluateInfo(FBTime localTime = FBTime(), FBTime systemTime = FBTime())
      : mLocalTime(localTime), mSystemTime(systemTime) {}
  FBTime GetLocalTime() const { return mLocalTime; }
  FBTime GetSystemTime() const { return mSystemTime; }

 private:
  FBTime mLocalTime;
  FBTime mSystemTime;
};

struct FBFCurveKey {
  FBTime time;
  double value = 0.0;
  FBInterpolation interpolation = kFBInterpolationCubic;
  FBTangentMode tangentMode = kFBTangentModeAuto;
};

// The keys of one animated value, sorted by time. Adding a key in time order
// never copies the keys before it. Thread-safe.
class FBSDK_API FBFCurve {
 public:
  FBFCurve();
  FBFCurve(const FBFCurve&) = delete;
  FBFCurve& operator=(const FBFCurve&) = delete;
  ~FBFCurve();

  // A key at a time that already has one replaces it.
  void KeyAdd(FBTime time, double value, FBInterpolation interpolation, FBTangentMode tangentMode);
  int GetKeyCount() const;
  std::vector<FBFCurveKey> GetKeys() const;
  void KeysClear();
  // Reserves room for the first keys of an empty curve.
  void Reserve(int keyCount);

 private:
  friend struct detail::CurveAccess;
  const std::unique_ptr<detail::KeyStore> mKeys;  // with the lock that guards it
};

// A node with a value of one to four doubles. The data type names what the
// value is: "Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Vector" and
// "Color" have three components, "Vector4" four, anything else one.
//
// Thread safety: WriteData, ReadData, KeyAdd and the FCurves may be used from
// any thread; the value is copied under a lock of the node.
// Holds the value lock that the output nodes of one device share, for a pass
// that writes many of them: each write then takes no lock of its own. Other
// writers and readers of those nodes wait while it is held; hold it for one
// pass and call nothing else of the host meanwhile.
class FBSDK_API FBAnimationNodeWriteLock {
 public:
  explicit FBAnimationNodeWriteLock(FBDevice& device);
  ~FBAnimationNodeWriteLock();
  FBAnimationNodeWriteLock(const FBAnimationNodeWriteLock&) = delete;
  FBAnimationNodeWriteLock& operator=(const FBAnimationNodeWriteLock&) = delete;

 private:
  friend class FBAnimationNode;
  std::shared_ptr<std::mutex> mMutex;
};

// One node's key for FBAnimationNode::KeysAdd: its GetDataSize() values.
struct FBAnimationNodeKey {
  FBAnimationNode* node;
  double data[4];
};

class FBSDK_API FBAnimationNode : public FBComponent {
  FBSDK_CLASS_IDENTITY()
 public:
  static constexpr int kMaxDataSize = 4;

  // A device makes its nodes with FBDevice::AnimationNodeOutCreate. min and
  // max, when given, bound each component written.
  FBAnimationNode(const char* name, const char* dataType, int userId, const double* min = nullptr,
                  const double* max = nullptr);
  ~FBAnimationNode() override;

  FBPropertyInt UserId;       // read-only
  FBPropertyString DataType;  // read-only

  int GetDataSize() const { return mDataSize; }

  // Writes GetDataSize() values. False for null data.
  bool WriteData(const double* data, FBEvaluateInfo* info = nullptr);
  // The same inside a pass that holds the value lock of the node's device
  // (FBAnimationNodeWriteLock), so that the node's own lock is not taken
  // again; for a node of another device it locks as WriteData does.
  bool WriteData(const double* data, FBEvaluateInfo* info, const FBAnimationNodeWriteLock& held) {
    if (held.mMutex != mValueMutex || !data) return WriteData(data, info);
    if (mDataSize == 3 && !mHasMin && !mHasMax) {
      mValue[0] = data[0];
      mValue[1] = data[1];
      mValue[2] = data[2];
      mWritten = true;
    } else {
      StoreValues(data);
    }
    return true;
  }
  // Reads the last values written (zeros before the first write).
  bool ReadData(double* data, FBEvaluateInfo* info = nullptr) const;

  // Adds a key with the node's GetDataSize() values at the time, one per
  // component FCurve.
  bool KeyAdd(const FBTime& time, const double* data, FBInterpolation interpolation = kFBInterpolationCubic,
              FBTangentMode tangentMode = kFBTangentModeAuto);
  // KeyAdd for each of count nodes at one time, in one call: nodes whose
  // curves share a lock (those of one take do) take it once for the run of
  // them, and what the next keys touch is fetched while these are written.
  static void KeysAdd(const FBTime& time, const FBAnimationNodeKey* keys, std::size_t count,
                      FBInterpolation interpolation = kFBInterpolationCubic,
                      FBTangentMode tangentMode = kFBTangentModeAuto);
  // The FCurve of one component; null outside 0 to GetDataSize() - 1.
  FBFCurve* GetFCurve(int component) const;

  // The animation that recording writes to: set by the host when recording
  // starts (RecordingInitAnimation), null otherwise.
  FBAnimationNode* GetAnimationToRecord() const { return mAnimationToRecord.load(std::memory_order_acquire); }

  // True: the host keeps every value written in one evaluation (buffered);
  // false: only the last. Stored for the host.
  void SetBufferType(bool buffered) { mBuffered.store(buffered, std::memory_order_relaxed); }
  bool GetBufferType() const { return mBuffered.load(std::memory_order_relaxed); }

 protected:
  void HostDetach() override;

 private:
  friend class FBDevice;
  friend void detail::UseKeysMutex(FBAnimationNode& node, std::mutex& mutex);
  friend struct host::Access;  // the owner, the binding template, the animation to record
  // A device's output node, which shares the device's value lock.
  FBAnimationNode(const char* name, const char* dataType, int userId, const double* min, const double* max,
                  std::shared_ptr<std::mutex> valueMutex);
  FBDevice* mOwnerDevice = nullptr;  // set once by the device that creates the node
  friend struct detail::OutputSlotOf;
  std::size_t mOutputSlot = static_cast<std::size_t>(-1);  // guarded by the owner's node lock
  int mDataSize;
  bool mHasMin = false;
  bool mHasMax = false;
  double mMin[kMaxDataSize] = {};
  double mMax[kMaxDataSize] = {};
  void StoreValues(const double* data);
  // Its own, or shared by every output node of the device that made it.
  std::shared_ptr<std::mutex> mValueMutex;
  double mValue[kMaxDataSize] = {};  // guarded by mValueMutex
  bool mWritten = false;             // guarded by mValueMutex: WriteData has run
  // Made on first use: most nodes never hold a key, and a device may have
  // hundreds of thousands.
  FBFCurve* Curves() const;
  mutable std::atomic<FBFCurve*> mFCurves{nullptr};
  std::atomic<FBAnimationNode*> mAnimationToRecord{nullptr};
  std::atomic<bool> mBuffered{true};
};
static_assert(sizeof(FBAnimationNodeKey::data) == FBAnimationNode::kMaxDataSize * sizeof(double));

}  // namespace ORSDK2015
