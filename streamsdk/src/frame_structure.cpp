#include "frame_structure.h"

namespace RavloDataStreamSDK::CPP::detail {
namespace {

// A hash index entry: its node (link, key, value, cached hash) as the
// allocator hands it out, and its bucket.
constexpr std::uint64_t kIndexEntryBytes = 2 * sizeof(void*) + sizeof(std::string) + 16 + sizeof(void*);
// A name longer than the strings hold in place is on the heap once per
// copy: the decoded message, the list and the index.
constexpr std::uint64_t kNameCopies = 3;

std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

std::uint64_t FrameStructure::MemoryBytes(const ravlo::protocol::StructureShape& shape) {
  namespace p = ravlo::protocol;
  const std::uint64_t perSubject = sizeof(p::SubjectInfo) + sizeof(SubjectEntry) + kIndexEntryBytes;
  const std::uint64_t perSegment = sizeof(p::SegmentInfo) + 2 * sizeof(std::string) + kIndexEntryBytes + 1;
  const std::uint64_t perMarker = 2 * sizeof(std::string) + kIndexEntryBytes;
  return shape.subjects * perSubject + shape.segments * perSegment + shape.markers * perMarker +
         shape.nameBytes * kNameCopies;
}

ravlo::protocol::Status FrameStructure::CheckMemory(ravlo::protocol::Payload payload,
                                                    const ravlo::protocol::Limits& limits) {
  ravlo::protocol::StructureShape shape;
  if (auto s = ravlo::protocol::measure(payload, limits, shape); !s) return s;
  const std::uint64_t needed = MemoryBytes(shape);
  const std::uint64_t allowed = kFreeMemoryBytes + kMaxMemoryPerWireByte * payload.size();
  if (needed <= allowed) return ravlo::protocol::Status::success();
  return ravlo::protocol::Status::failure(
      "refused a structure of " + std::to_string(shape.subjects) + " subjects, " + std::to_string(shape.segments) +
      " segments and " + std::to_string(shape.markers) + " markers: holding it would take about " + mebibytes(needed) +
      " for " + mebibytes(payload.size()) + " received, more than the " + mebibytes(allowed) + " allowed for that");
}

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

const SubjectEntry* FrameStructure::Find(std::string_view subjectName) const {
  const auto it = mSubjectIndex.find(subjectName);
  return it == mSubjectIndex.end() ? nullptr : &mSubjects[it->second];
}

}  // namespace RavloDataStreamSDK::CPP::detail
