// Take recording: transport notifications note where a recording starts and
// ends, the recording notifications choose the base layer and the timecode
// span, and the key writers key every frame that the stream sent while the
// host records, once, at its capture time.
#include <cstdio>
#include <string>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceKeyJoin.h"
#include "RavloMobuOpticalDeviceTexts.h"

using namespace ORSDK2015;
using ravlo::device::ForEachBoneNodes;
using ravlo::device::ForEachRecordNode;

namespace {

void CopyScaled(const double (&from)[3], double (&to)[3]) {
  for (int i = 0; i < 3; ++i) to[i] = from[i] * NODE_UNITS_PER_STREAM_UNIT;
}

void Copy(const double (&from)[3], double (&to)[3]) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

// Where recording writes a node's keys: the take's animation, or the node.
FBAnimationNode& RecordTarget(FBAnimationNode& node) {
  FBAnimationNode* animation = node.GetAnimationToRecord();
  return animation ? *animation : node;
}

void AddKey(FBAnimationNode& node, const FBTime& time, const double* value) {
  RecordTarget(node).KeyAdd(time, value, kFBInterpolationCubic, kFBTangentModeAuto);
}

}  // namespace

void RavloSimpleDeviceOptical::DeviceTransportNotify(kTransportMode mode, FBTime time, FBTime /*systemTime*/) {
  switch (mode) {
    case kModePlay:
      if (!mDataReader) return;
      mDataReader->ResetDataPackageTimeOffset(time);
      if (!RecordMode || !mPlayerControl.IsRecording) return;
      // The take holds the frames from here on: what the client kept from
      // before belongs to no take.
      mDataReader->DiscardBufferedFrames();
      mTakeGeneration.fetch_add(1);
      mRecordStartTime = time;
      mRecordingActive = true;
      if (mDataReader->IsUsingTimecode()) mRecordStartTime = mDataReader->CopyTimecode().GetTime();
      mRecordStopTime = mRecordStartTime;
      mRecordingCrossedStop = false;
      mLastKeyReferenceTicks = mRecordStartTime.Get();
      return;
    case kModeStop:
      if (mDataReader && mDataReader->IsUsingTimecode() && mRecordingActive) {
        mRecordStopTime = mDataReader->CopyTimecode().GetTime();
        mRecordingActive = false;
      } else if (mRecordingCrossedStop) {
        // A Reset closed the recording's span early; the take ends at its last key.
        mRecordStopTime = FBTime(mLastKeyReferenceTicks.load());
        mRecordingCrossedStop = false;
      }
      return;
    default:
      return;
  }
}

bool RavloSimpleDeviceOptical::RecordingInitAnimation(FBAnimationNode* node) {
  FBTake* take = mSystem.CurrentTake;
  if (take && take->GetCurrentLayer() != 0) take->SetCurrentLayer(0);
  return FBDevice::RecordingInitAnimation(node);
}

bool RavloSimpleDeviceOptical::RecordingDoneAnimation(FBAnimationNode* node) {
  FBTake* take = mSystem.CurrentTake;
  if (mDataReader && mDataReader->IsUsingTimecode() && take) {
    take->ReferenceTimeSpan = FBTimeSpan(mRecordStartTime, mRecordStopTime);
  }
  ShowTakeFrames();
  return FBDevice::RecordingDoneAnimation(node);
}

void RavloSimpleDeviceOptical::ShowTakeFrames() {
  const std::uint64_t frames = mTakeFrames.load();
  if (frames == 0) return;
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", mTakeRateHz.load());
  const std::string text = "Recorded " + std::to_string(frames) + " frames at " + rate + " Hz, " +
                           std::to_string(mTakeFramesMissing.load()) + " frames missing.";
  if (Information.Get().AsStdString() != text) Information = text.c_str();
}

void RavloSimpleDeviceOptical::RecordBufferedFrames(FBDeviceNotifyInfo& info) {
  if (!IsRecordingFrames()) {
    mDataReader->DiscardBufferedFrames();
    mClockTake = -1;
    return;
  }
  const int take = mTakeGeneration.load();
  if (take != mClockTake) {
    mCaptureClock.Reset();
    mClockTake = take;
    mTakeFrames.store(0);
    mTakeFramesMissing.store(0);
  }
  RavloFrameStamp stamp;
  while (mDataReader->ReadBufferedFrame(stamp)) {
    FBTime time = mCaptureClock.TimeOf(stamp.frameNumber, stamp.frameRateHz, stamp.arrivalTime);
    if (mDataReader->IsMarkerStreaming()) DeviceRecordMarkersAnimation(time, info);
    if (mDataReader->IsBoneStreaming()) DeviceRecordBonesAnimation(time, info);
    mTakeFrames.store(mCaptureClock.GetFrameCount());
    mTakeFramesMissing.store(mCaptureClock.GetFramesMissing());
    mTakeRateHz.store(mCaptureClock.GetRate());
  }
}

bool RavloSimpleDeviceOptical::IsRecordingFrames() const {
  return RecordMode && mDataReader && mPlayerControl.IsRecording && mPlayerControl.IsPlaying;
}

// Each key carries the values of the frame it is stamped with, copied from
// the records under the reader's guard; the keys are added after the guard
// is dropped. An occluded bone or marker gets no key: a gap in its curves.
void RavloSimpleDeviceOptical::DeviceRecordBonesAnimation(FBTime& time, FBDeviceNotifyInfo& /*info*/) {
  if (!IsRecordingFrames()) return;
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  mBoneKeys.clear();
  {
    const RavloDataReader::DataGuard data(*mDataReader);
    ForEachBoneNodes(
        mDataReader->mSkeletonData, mBoneTranslationNodes, mBoneRotationNodes,
        [this](const OpticalSkeletonData& record, FBAnimationNode* translationNode, FBAnimationNode* rotationNode) {
          if (!translationNode || !rotationNode || record.occluded || mBoneKeys.size() == mBoneKeys.capacity()) return;
          BoneKey& key = mBoneKeys.emplace_back(BoneKey{translationNode, rotationNode, {}, {}});
          CopyScaled(record.translation, key.translation);
          Copy(record.rotation, key.rotation);
        });
  }
  for (const BoneKey& key : mBoneKeys) {
    AddKey(*key.translationNode, time, key.translation);
    AddKey(*key.rotationNode, time, key.rotation);
  }
}

void RavloSimpleDeviceOptical::DeviceRecordMarkersAnimation(FBTime& time, FBDeviceNotifyInfo& /*info*/) {
  if (!IsRecordingFrames()) return;
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  mMarkerKeys.clear();
  {
    const RavloDataReader::DataGuard data(*mDataReader);
    ForEachRecordNode(mDataReader->mMarkerData, mMarkerTranslationNodes,
                      [this](const OpticalMarkerData& record, FBAnimationNode* node) {
                        if (!node || record.occluded || mMarkerKeys.size() == mMarkerKeys.capacity()) return;
                        MarkerKey& key = mMarkerKeys.emplace_back(MarkerKey{node, {}});
                        CopyScaled(record.translation, key.translation);
                      });
  }
  for (const MarkerKey& key : mMarkerKeys) AddKey(*key.translationNode, time, key.translation);
}
