// The live path: the device I/O notification pulls frames, evaluation writes
// the latest frame into the animation nodes.
#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceKeyJoin.h"
#include "RavloMobuOpticalDeviceTexts.h"

using namespace ORSDK2015;
using ravlo::device::ForEachBoneNodes;
using ravlo::device::ForEachRecordNode;

namespace {

FBVector3d Scaled(const double (&values)[3]) {
  return FBVector3d(values[0] * NODE_UNITS_PER_STREAM_UNIT, values[1] * NODE_UNITS_PER_STREAM_UNIT,
                    values[2] * NODE_UNITS_PER_STREAM_UNIT);
}

}  // namespace

void RavloSimpleDeviceOptical::DeviceIONotify(kDeviceIOs action, FBDeviceNotifyInfo& info) {
  FBTime time = info.GetLocalTime();
  if (action > kIOPlayModeRead) return;
  // The take gets every frame the stream sent, at its capture time; the live
  // path below reads the newest, paced.
  if (Online && mDataReader) RecordBufferedFrames(info);
  // The reader reads at most one frame per notification and then answers false.
  for (;;) {
    if (!Online) return;
    if (!mDataReader) return;
    if (!mDataReader->GetDataPackage(time)) return;
    if (mUseTimecode) DeviceRecordFrame(time, info);
    AckOneSampleReceived();
  }
}

void RavloSimpleDeviceOptical::DeviceRecordFrame(FBTime& /*time*/, FBDeviceNotifyInfo& /*info*/) {
  const int index = mReferenceTimeIndex;
  if (!mDataReader || index < 0) return;
  const FBTime reference = mDataReader->CopyTimecode().GetTime();
  const FBTime system = mSystem.SystemTime;
  mReferenceTime.SetTime(index, reference, system);
  if (IsRecordingFrames()) mLastKeyReferenceTicks = reference.Get();
}

bool RavloSimpleDeviceOptical::AnimationNodeNotify(FBAnimationNode* /*node*/, FBEvaluateInfo* info) {
  if (!mDataReader) return false;
  if (mDataReader->IsMarkerStreaming()) UpdateOpticalMarkerModels(info, false);
  if (mDataReader->IsUnlabeledMarkerStreaming()) UpdateOpticalUnlabeledMarkerModels(info, false);
  if (mDataReader->IsBoneStreaming()) UpdateOpticalBoneModels(info, false);
  return true;
}

void RavloSimpleDeviceOptical::UpdateOpticalBoneModels(FBEvaluateInfo* info, bool reset) {
  if (!Online || !mModelBound || !mDataReader) return;
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  if (mBoneTranslationNodes.empty()) return;
  FBVector3d translation;
  FBVector3d rotation;
  const RavloDataReader::DataGuard data = mDataReader->LockData();
  ForEachBoneNodes(
      mDataReader->mSkeletonData, mBoneTranslationNodes, mBoneRotationNodes,
      [&](const OpticalSkeletonData& record, FBAnimationNode* translationNode, FBAnimationNode* rotationNode) {
        if (!reset) {
          translation = Scaled(record.translation);
          rotation = FBVector3d(record.rotation);
        }
        if (translationNode) translationNode->WriteData(translation, info);
        if (rotationNode) rotationNode->WriteData(rotation, info);
      });
}

void RavloSimpleDeviceOptical::UpdateOpticalMarkerModels(FBEvaluateInfo* info, bool reset) {
  if (!mDataReader) return;
  UpdateMarkerNodes(mDataReader->mMarkerData, info, reset);
}

void RavloSimpleDeviceOptical::UpdateOpticalUnlabeledMarkerModels(FBEvaluateInfo* info, bool reset) {
  if (!mDataReader) return;
  UpdateMarkerNodes(mDataReader->mUnlabeledMarkerData, info, reset);
}

void RavloSimpleDeviceOptical::UpdateMarkerNodes(const OpticalMarkerMap& records, FBEvaluateInfo* info, bool reset) {
  if (!Online || !mModelBound || !mDataReader) return;
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  if (mMarkerTranslationNodes.empty()) return;
  FBVector3d translation;
  const RavloDataReader::DataGuard data = mDataReader->LockData();
  ForEachRecordNode(records, mMarkerTranslationNodes, [&](const OpticalMarkerData& record, FBAnimationNode* node) {
    if (!node) return;
    if (!reset) translation = Scaled(record.translation);
    node->WriteData(translation, info);
  });
}
