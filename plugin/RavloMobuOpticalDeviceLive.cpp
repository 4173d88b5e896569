// The live path: the device I/O notification pulls frames, evaluation writes
// the latest frame into the animation nodes.
#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceKeyJoin.h"
#include "RavloMobuOpticalDeviceTexts.h"

using namespace ORSDK2015;

// Moves streamed frames from the reader into the host in two separate steps. The device I/O
// notification keys buffered frames into a take, pulls the newest frame and acknowledges each
// sample. Evaluation then writes the latest values into the animation nodes through a table that
// pairs value indexes with nodes. That table is shared by the bone and marker passes and is
// rebuilt when it is stale or the record generation has changed. A pass takes the node lock first,
// then the table mutex, then the latest values, and holds all three while it writes.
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
  // Read once into a local, because Stop and TakeDownTree exchange the member for -1: the check
  // and the SetTime call below then use the same index.
  const int index = mReferenceTimeIndex;
  if (!mDataReader || index < 0) return;
  const FBTime reference = mDataReader->CopyTimecode().GetTime();
  const FBTime system = mSystem.SystemTime;
  mReferenceTime.SetTime(index, reference, system);
  // Kept for a recording that a Reset interrupts: the transport stop then takes this value as the
  // end of the take's span.
  if (IsRecordingFrames()) mLastKeyReferenceTicks = reference.Get();
}

// Each pass takes its own locks and its own latest values, so a frame that arrives between two
// passes may reach markers and bones in different evaluations.
bool RavloSimpleDeviceOptical::AnimationNodeNotify(FBAnimationNode* /*node*/, FBEvaluateInfo* info) {
  if (!mDataReader) return false;
  if (mDataReader->IsMarkerStreaming()) UpdateOpticalMarkerModels(info, false);
  if (mDataReader->IsUnlabeledMarkerStreaming()) UpdateOpticalUnlabeledMarkerModels(info, false);
  if (mDataReader->IsBoneStreaming()) UpdateOpticalBoneModels(info, false);
  return true;
}

// A pass writes the newest frame that the reader handed over, without its
// data lock, so that evaluation never waits for a frame update.
void RavloSimpleDeviceOptical::UpdateOpticalBoneModels(FBEvaluateInfo* info, bool reset) {
  if (!Online || !mModelBound || !mDataReader) return;
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  if (mBoneTranslationNodes.empty()) return;
  // The table is a shared member that LiveNodesFor may clear and refill, and the loop below walks
  // it by reference, so this mutex must stay held until the last write.
  const std::lock_guard<std::mutex> turn(mLiveNodeTableMutex);
  const RavloDataReader::LatestValues latest(*mDataReader);
  const LiveNodeTable& table = LiveNodesFor(*latest);
  static constexpr double kZero[3] = {0.0, 0.0, 0.0};
  // Stays at zero when reset is true, so a reset pass writes zero translation and, through kZero,
  // zero rotation to the nodes in the table.
  double translation[3] = {0.0, 0.0, 0.0};
  const FBAnimationNodeWriteLock written(*this);
  for (const LiveBoneNodes& entry : table.bones) {
    const double* rotation = kZero;
    if (!reset) {
      // entry.values is a position in the bones vector, valid because LiveNodesFor matched the
      // table to the record generation of these same values.
      const OpticalBoneValues& values = latest->bones[entry.values];
      // Only translations are scaled to node units; rotations are handed on as they were streamed.
      for (int i = 0; i < 3; ++i) translation[i] = values.translation[i] * NODE_UNITS_PER_STREAM_UNIT;
      rotation = values.rotation;
    }
    // Either node may be null, since the table also admits bones that have just one of the two.
    if (entry.translation) entry.translation->WriteData(translation, info, written);
    if (entry.rotation) entry.rotation->WriteData(rotation, info, written);
  }
}

void RavloSimpleDeviceOptical::UpdateOpticalMarkerModels(FBEvaluateInfo* info, bool reset) {
  UpdateMarkerNodes(&LiveNodeTable::markers, &OpticalFrameValues::markers, info, reset);
}

void RavloSimpleDeviceOptical::UpdateOpticalUnlabeledMarkerModels(FBEvaluateInfo* info, bool reset) {
  UpdateMarkerNodes(&LiveNodeTable::unlabeled, &OpticalFrameValues::unlabeled, info, reset);
}

// The two member pointers choose the marker kind, so labelled and unlabelled markers share one
// loop. They must name matching members, because the indexes in the table refer to that kind's
// values vector.
void RavloSimpleDeviceOptical::UpdateMarkerNodes(std::vector<LiveMarkerNode> LiveNodeTable::*kindNodes,
                                                 std::vector<OpticalPointValues> OpticalFrameValues::*kindValues,
                                                 FBEvaluateInfo* info, bool reset) {
  if (!Online || !mModelBound || !mDataReader) return;
  const LiveNodesReadLock nodes(mLiveNodesMutex);
  if (mMarkerTranslationNodes.empty()) return;
  const std::lock_guard<std::mutex> turn(mLiveNodeTableMutex);
  const RavloDataReader::LatestValues latest(*mDataReader);
  const std::vector<LiveMarkerNode>& table = LiveNodesFor(*latest).*kindNodes;
  const std::vector<OpticalPointValues>& values = (*latest).*kindValues;
  double translation[3] = {0.0, 0.0, 0.0};
  const FBAnimationNodeWriteLock written(*this);
  for (const LiveMarkerNode& entry : table) {
    if (!reset) {
      for (int i = 0; i < 3; ++i) translation[i] = values[entry.values].translation[i] * NODE_UNITS_PER_STREAM_UNIT;
    }
    entry.node->WriteData(translation, info, written);
  }
}

namespace {

using KeyIndexes = std::vector<std::pair<std::string, std::size_t>>;

// visit(valueIndex, node) for each key that has a node; both run in key order.
template <class Visit>
void JoinKeysAndNodes(const KeyIndexes& keys, const AnimationNodeMap& nodes, Visit visit) {
  // Moves forward only, so the keys must be sorted like the map. With keys a, b, d and nodes b, c,
  // d, key a finds nothing, b matches, and d steps over c and matches.
  AnimationNodeMap::const_iterator node = nodes.cbegin();
  for (const auto& [key, index] : keys) {
    if (node == nodes.end()) return;
    if (FBAnimationNode* found = ravlo::device::NodeOf(node, nodes.end(), key)) visit(index, found);
  }
}

}  // namespace

const RavloSimpleDeviceOptical::LiveNodeTable& RavloSimpleDeviceOptical::LiveNodesFor(
    const OpticalFrameValues& values) {
  // Stale covers a change of nodes, the generation a change of records. While neither changes, a
  // pass does no key comparison at all. The caller must hold both the node lock and the table
  // mutex.
  if (mLiveNodeTable.stale || mLiveNodeTable.recordGeneration != values.recordGeneration)
    BuildLiveNodeTable(values.keys.get(), values.recordGeneration);
  return mLiveNodeTable;
}

void RavloSimpleDeviceOptical::BuildLiveNodeTable(const OpticalRecordKeys* recordKeys, std::uint64_t recordGeneration) {
  LiveNodeTable& table = mLiveNodeTable;
  table.bones.clear();
  table.markers.clear();
  table.unlabeled.clear();
  table.stale = false;
  table.recordGeneration = recordGeneration;
  // Without keys the table stays empty yet counts as built for this generation, so later passes
  // don't rebuild it until something changes.
  if (!recordKeys) return;
  const OpticalRecordKeys& keys = *recordKeys;
  // Bones with a translation node, a rotation node or both.
  AnimationNodeMap::const_iterator translation = mBoneTranslationNodes.cbegin();
  // Each map gets its own iterator because a bone may be missing from one of them; both advance
  // against the same sorted keys.
  AnimationNodeMap::const_iterator rotation = mBoneRotationNodes.cbegin();
  for (const auto& [key, index] : keys.bones) {
    FBAnimationNode* translationNode = ravlo::device::NodeOf(translation, mBoneTranslationNodes.end(), key);
    FBAnimationNode* rotationNode = ravlo::device::NodeOf(rotation, mBoneRotationNodes.end(), key);
    if (translationNode || rotationNode) table.bones.push_back({index, translationNode, rotationNode});
  }
  JoinKeysAndNodes(keys.markers, mMarkerTranslationNodes, [&](std::size_t index, FBAnimationNode* node) {
    table.markers.push_back({index, node});
  });
  // Both marker kinds have their nodes in the same map, so this join walks it again from the
  // start.
  JoinKeysAndNodes(keys.unlabeled, mMarkerTranslationNodes, [&](std::size_t index, FBAnimationNode* node) {
    table.unlabeled.push_back({index, node});
  });
}
