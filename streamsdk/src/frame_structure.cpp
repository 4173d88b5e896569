/*
 * Turns a structure message into names and hash indexes in two passes. Build first measures the
 * payload and lets CheckShape refuse it if its size in memory is out of proportion, then walks it
 * again with a Builder that fills the reserved storage. The name views, in lists and indexes
 * alike, point into the single mNames block, so they stay valid for as long as the structure
 * lives. The caller gets the result only after the whole walk has succeeded.
 */
#include "frame_structure.h"

#include <cstring>

namespace RavloDataStreamSDK::CPP::detail {
namespace {

// A hash index entry: its node (link, key, value, cached hash) as the
// allocator hands it out, and its bucket.
constexpr std::uint64_t kIndexEntryBytes = 2 * sizeof(void*) + sizeof(std::string_view) + 16 + sizeof(void*);

// Rounds up, so one byte over 16 MiB reads as 17 MiB.
std::string mebibytes(std::uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB"; }

}  // namespace

std::uint64_t FrameStructure::MemoryBytes(const ravlo::protocol::StructureShape& shape) {
  const std::uint64_t perSubject = sizeof(SubjectEntry) + kIndexEntryBytes;
  // Two views for name and parent, one index entry, and a byte allowed for each of the flags in
  // isRoot and mRootByValue.
  const std::uint64_t perSegment = 2 * sizeof(std::string_view) + kIndexEntryBytes + 2;
  const std::uint64_t perMarker = sizeof(std::string_view) + kIndexEntryBytes;
  return sizeof(FrameStructure) + shape.subjects * perSubject + shape.segments * perSegment +
         shape.markers * perMarker + shape.nameBytes;
}

namespace {

ravlo::protocol::Status CheckShape(const ravlo::protocol::StructureShape& shape, std::uint64_t wireBytes) {
  const std::uint64_t needed = FrameStructure::MemoryBytes(shape);
  // A payload of 1 MiB may take 16 + 4 * 1 = 20 MiB.
  const std::uint64_t allowed = FrameStructure::kFreeMemoryBytes + FrameStructure::kMaxMemoryPerWireByte * wireBytes;
  if (needed <= allowed) return ravlo::protocol::Status::success();
  return ravlo::protocol::Status::failure(
      "refused a structure of " + std::to_string(shape.subjects) + " subjects, " + std::to_string(shape.segments) +
      " segments and " + std::to_string(shape.markers) + " markers: holding it would take about " + mebibytes(needed) +
      " for " + mebibytes(wireBytes) + " received, more than the " + mebibytes(allowed) + " allowed for that");
}

}  // namespace

ravlo::protocol::Status FrameStructure::CheckMemory(ravlo::protocol::Payload payload,
                                                    const ravlo::protocol::Limits& limits) {
  ravlo::protocol::StructureShape shape;
  if (auto s = ravlo::protocol::measure(payload, limits, shape); !s) return s;
  return CheckShape(shape, payload.size());
}

// Fills a structure from a payload that checkMemory has passed; every list
// and index gets its whole size at once.
class FrameStructure::Builder final : public ravlo::protocol::StructureVisitor {
 public:
  // Relies on the order of the walk: structure, then for each subject its segments, markers()
  // once, and its markers. segment and marker work on the last subject added, and the totals carry
  // over to the next one.
  explicit Builder(FrameStructure& structure) : mStructure(structure) {}

  void structure(std::uint32_t id, std::uint32_t subjectCount) override {
    mStructure.mId = id;
    mStructure.mSubjects.reserve(subjectCount);
    mStructure.mSubjectIndex.reserve(subjectCount);
  }
  void subject(std::string_view name, std::uint32_t segmentCount) override {
    SubjectEntry& entry = mStructure.mSubjects.emplace_back();
    entry.name = mStructure.Keep(name);
    // mSegmentTotal grows only in markers(), so here it still counts the earlier subjects alone:
    // after subjects of 3 and 2 segments, a third starts at 5.
    entry.firstSegment = mStructure.mSegmentTotal;
    entry.firstMarker = mStructure.mMarkerTotal;
    entry.segmentNames.reserve(segmentCount);
    entry.parentNames.reserve(segmentCount);
    entry.segmentIndex.reserve(segmentCount);
    mStructure.mSubjectIndex.emplace(entry.name, static_cast<std::uint32_t>(mStructure.mSubjects.size() - 1));
  }
  void segment(std::string_view name, std::string_view parent) override {
    SubjectEntry& entry = mStructure.mSubjects.back();
    entry.segmentNames.push_back(mStructure.Keep(name));
    entry.parentNames.push_back(mStructure.Keep(parent));
    entry.segmentIndex.emplace(entry.segmentNames.back(), static_cast<std::uint32_t>(entry.segmentNames.size() - 1));
  }
  // The segments are all known: which of them are roots.
  void markers(std::uint32_t markerCount) override {
    SubjectEntry& entry = mStructure.mSubjects.back();
    entry.isRoot.reserve(entry.segmentNames.size());
    for (std::size_t i = 0; i < entry.segmentNames.size(); ++i) {
      const std::string_view parent = entry.parentNames[i];
      // A parent may be listed after its child, so this test has to wait until the index holds
      // every segment of the subject.
      entry.isRoot.push_back(parent.empty() || parent == entry.segmentNames[i] || !entry.segmentIndex.contains(parent));
      // Appended subject by subject, so position firstSegment + i matches the frame's value index.
      mStructure.mRootByValue.push_back(entry.isRoot.back() ? 1 : 0);
    }
    mStructure.mSegmentTotal += static_cast<std::uint32_t>(entry.segmentNames.size());
    entry.markerNames.reserve(markerCount);
    entry.markerIndex.reserve(markerCount);
  }
  void marker(std::string_view name) override {
    SubjectEntry& entry = mStructure.mSubjects.back();
    entry.markerNames.push_back(mStructure.Keep(name));
    entry.markerIndex.emplace(entry.markerNames.back(), static_cast<std::uint32_t>(entry.markerNames.size() - 1));
    ++mStructure.mMarkerTotal;
  }

 private:
  FrameStructure& mStructure;
};

ravlo::protocol::Status FrameStructure::Build(ravlo::protocol::Payload payload, const ravlo::protocol::Limits& limits,
                                              std::shared_ptr<const FrameStructure>& out) {
  ravlo::protocol::StructureShape shape;
  if (auto s = ravlo::protocol::measure(payload, limits, shape); !s) return s;
  if (auto s = CheckShape(shape, payload.size()); !s) return s;
  std::shared_ptr<FrameStructure> structure(new FrameStructure(shape.nameBytes));
  structure->mRootByValue.reserve(shape.segments);
  Builder builder(*structure);
  // A failure here discards the half-filled structure and leaves out untouched.
  if (auto s = ravlo::protocol::walk(payload, limits, builder); !s) return s;
  out = std::move(structure);
  return ravlo::protocol::Status::success();
}

FrameStructure::FrameStructure(std::uint64_t nameBytes)
    : mNames(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(nameBytes))) {}

// The names kept must together fit the nameBytes given to the constructor, since the block never
// grows; growing would move it and break every view handed out before.
std::string_view FrameStructure::Keep(std::string_view name) {
  if (name.empty()) return {};
  char* at = mNames.get() + mNamesUsed;
  std::memcpy(at, name.data(), name.size());
  mNamesUsed += name.size();
  return {at, name.size()};
}

// The pointer reaches into mSubjects and is good only while the structure lives; null for an
// unknown name.
const SubjectEntry* FrameStructure::Find(std::string_view subjectName) const {
  const auto it = mSubjectIndex.find(subjectName);
  return it == mSubjectIndex.end() ? nullptr : &mSubjects[it->second];
}

}  // namespace RavloDataStreamSDK::CPP::detail
