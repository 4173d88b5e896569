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

// Where recording writes a node's keys: the take's animation, or the node.
FBAnimationNode& RecordTarget(FBAnimationNode& node) {
  // Asked for at every key, so the target is the one in force when the key is added.
  FBAnimationNode* animation = node.GetAnimationToRecord();
  return animation ? *animation : node;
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
      PrepareTakeKeys(mTakeGeneration.fetch_add(1) + 1);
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
  // Layer 0 is the base layer. The switch comes before the base class prepares the recording.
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

void RavloSimpleDeviceOptical::RecordBufferedFrames(FBDeviceNotifyInfo& /*info*/) {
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
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  RavloFrameStamp stamp;
  while (mDataReader->ReadBufferedFrame(stamp)) {
    KeyRecords(mCaptureClock.TimeOf(stamp.frameNumber, stamp.frameRateHz, stamp.arrivalTime), take);
    mTakeFrames.store(mCaptureClock.GetFrameCount());
    mTakeFramesMissing.store(mCaptureClock.GetFramesMissing());
    mTakeRateHz.store(mCaptureClock.GetRate());
  }
}

// Asked again for each frame pulled, so keys stop as soon as one of these no longer holds.
bool RavloSimpleDeviceOptical::IsRecordingFrames() const {
  return RecordMode && mDataReader && mPlayerControl.IsRecording && mPlayerControl.IsPlaying;
}

// Each key carries the values of the frame it is stamped with, copied from
// the records under the reader's guard; the keys are added after the guard
// is dropped, all in one call. An occluded bone or marker gets no key: a gap
// in its curves.
void RavloSimpleDeviceOptical::KeyRecords(FBTime time, int take) {
  mFrameKeys.clear();
  {
    const RavloDataReader::DataGuard data(*mDataReader);
    const RecordingTable& table = RecordingTableFor(take, mDataReader->RecordGeneration());
    const auto addKey = [this](FBAnimationNode* node, const double(&values)[3], double scale) {
      if (!node || mFrameKeys.size() == mFrameKeys.capacity()) return;
      FBAnimationNodeKey& key = mFrameKeys.emplace_back();
      key.node = node;
      for (int i = 0; i < 3; ++i) key.data[i] = values[i] * scale;
    };
    if (mDataReader->IsMarkerStreaming()) {
      for (const RecordedMarker& marker : table.markers) {
        if (!marker.record->occluded)
          addKey(marker.translation, marker.record->translation, NODE_UNITS_PER_STREAM_UNIT);
      }
    }
    if (mDataReader->IsBoneStreaming()) {
      for (const RecordedBone& bone : table.bones) {
        if (bone.record->occluded) continue;
        addKey(bone.translation, bone.record->translation, NODE_UNITS_PER_STREAM_UNIT);
        addKey(bone.rotation, bone.record->rotation, 1.0);
      }
    }
  }
  FBAnimationNode::KeysAdd(time, mFrameKeys.data(), mFrameKeys.size(), kFBInterpolationCubic, kFBTangentModeAuto);
}

void RavloSimpleDeviceOptical::PrepareTakeKeys(int take) {
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  const RavloDataReader::DataGuard data(*mDataReader);
  RecordingTableFor(take, mDataReader->RecordGeneration());
}

const RavloSimpleDeviceOptical::RecordingTable& RavloSimpleDeviceOptical::RecordingTableFor(int take,
                                                                                            std::uint64_t records) {
  RecordingTable& table = mRecordingTable;
  if (table.built && table.take == take && table.nodesVersion == mNodesVersion && table.recordGeneration == records)
    return table;
  table.built = true;
  table.take = take;
  table.nodesVersion = mNodesVersion;
  table.recordGeneration = records;
  table.bones.clear();
  table.markers.clear();
  // A bone with both its nodes is keyed as before, one with only one of them
  // never was: keying followed the pairs.
  ForEachBoneNodes(
      mDataReader->mSkeletonData, mBoneTranslationNodes, mBoneRotationNodes,
      [&table](const OpticalSkeletonData& record, FBAnimationNode* translation, FBAnimationNode* rotation) {
        if (!translation || !rotation || table.bones.size() == table.bones.capacity()) return;
        table.bones.push_back({&record, &RecordTarget(*translation), &RecordTarget(*rotation)});
      });
  ForEachRecordNode(mDataReader->mMarkerData, mMarkerTranslationNodes,
                    [&table](const OpticalMarkerData& record, FBAnimationNode* node) {
                      if (!node || table.markers.size() == table.markers.capacity()) return;
                      table.markers.push_back({&record, &RecordTarget(*node)});
                    });
  return table;
}
