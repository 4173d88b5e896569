#include "frame_structure.h"

namespace RavloDataStreamSDK::CPP::detail {

FrameStructure::FrameStructure(const ravlo::protocol::Structure& message) : mId(message.structureId) {
  mSubjects.resize(message.subjects.size());
  for (std::size_t s = 0; s < message.subjects.size(); ++s) {
    const ravlo::protocol::SubjectInfo& info = message.subjects[s];
    SubjectEntry& entry = mSubjects[s];
    entry.name = info.name;
    entry.firstSegment = mSegmentTotal;
    entry.firstMarker = mMarkerTotal;
    for (const auto& segment : info.segments) {
      entry.segmentIndex.emplace(segment.name, static_cast<std::uint32_t>(entry.segmentNames.size()));
      entry.segmentNames.push_back(segment.name);
      entry.parentNames.push_back(segment.parent);
    }
    for (std::size_t i = 0; i < info.segments.size(); ++i) {
      const std::string& parent = info.segments[i].parent;
      entry.isRoot.push_back(parent.empty() || parent == info.segments[i].name || !entry.segmentIndex.contains(parent));
      mRootByValue.push_back(entry.isRoot.back() ? 1 : 0);
    }
    for (const std::string& marker : info.markers) {
      entry.markerIndex.emplace(marker, static_cast<std::uint32_t>(entry.markerNames.size()));
      entry.markerNames.push_back(marker);
    }
    mSegmentTotal += static_cast<std::uint32_t>(info.segments.size());
    mMarkerTotal += static_cast<std::uint32_t>(info.markers.size());
    mSubjectIndex.emplace(entry.name, static_cast<std::uint32_t>(s));
  }
}

const SubjectEntry* FrameStructure::find(std::string_view subjectName) const {
  const auto it = mSubjectIndex.find(subjectName);
  return it == mSubjectIndex.end() ? nullptr : &mSubjects[it->second];
}

}  // namespace RavloDataStreamSDK::CPP::detail
