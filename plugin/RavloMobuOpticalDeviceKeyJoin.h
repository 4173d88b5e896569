#pragma once
// Records and their nodes, matched by key without a lookup per record: the
// reader's record maps and the device's node maps are ordered the same way
// (byte by byte), so one pass walks both in step and visits each record, in
// key order, with the node its key maps to (null when none): what looking
// each key up would give, with no key copied and nothing allocated.
#include "RavloMobuOpticalDevice.h"

namespace ravlo::device {

// The node mapped to key, or null; moves at past every key before it. Keys
// passed in over a run must grow.
inline ORSDK2015::FBAnimationNode* NodeOf(AnimationNodeMap::const_iterator& at, AnimationNodeMap::const_iterator end,
                                          const std::string& key) {
  while (at != end && at->first < key) ++at;
  return at != end && at->first == key ? at->second : nullptr;
}

// visit(record, node) for every record of the map, in key order.
template <class RecordMap, class Visit>
void ForEachRecordNode(const RecordMap& records, const AnimationNodeMap& nodes, Visit visit) {
  auto node = nodes.begin();
  for (const auto& [key, record] : records) {
    if (node == nodes.end()) return;
    if (record) visit(*record, NodeOf(node, nodes.end(), key));
  }
}

// visit(record, translationNode, rotationNode) for every bone record, in key order.
template <class Visit>
void ForEachBoneNodes(const OpticalSkeletonMap& records, const AnimationNodeMap& translations,
                      const AnimationNodeMap& rotations, Visit visit) {
  auto translation = translations.begin();
  auto rotation = rotations.begin();
  for (const auto& [key, record] : records) {
    if (translation == translations.end() && rotation == rotations.end()) return;
    if (!record) continue;
    ORSDK2015::FBAnimationNode* translationNode = NodeOf(translation, translations.end(), key);
    ORSDK2015::FBAnimationNode* rotationNode = NodeOf(rotation, rotations.end(), key);
    visit(*record, translationNode, rotationNode);
  }
}

}  // namespace ravlo::device
