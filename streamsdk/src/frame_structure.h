#pragma once
// The names of one structure message with hash indexes for the name queries.
// Built by the receive thread when a structure arrives, then immutable and
// shared by every frame that refers to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ravlo/protocol/codec.h"
#include "ravlo/protocol/messages.h"

namespace RavloDataStreamSDK::CPP::detail {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
// Name -> index; a name given twice keeps its first index. The names are
// views of the structure's own copy.
using NameIndex = std::unordered_map<std::string_view, std::uint32_t, NameHash, std::equal_to<>>;

struct SubjectEntry {
  std::string_view name;
  std::vector<std::string_view> segmentNames;
  std::vector<std::string_view> parentNames;
  std::vector<bool> isRoot;  // parent empty, the segment itself, or not a segment of this subject
  std::vector<std::string_view> markerNames;
  NameIndex segmentIndex;
  NameIndex markerIndex;
  std::uint32_t firstSegment = 0;  // index of segment 0 in the frame's segment values
  std::uint32_t firstMarker = 0;
};

class FrameStructure {
 public:
  // Memory is kept in proportion to what the server sent: a structure
  // message whose names and index would take more than
  // kMaxMemoryPerWireByte times its size (past the first kFreeMemoryBytes)
  // is refused, with a message that says both, before any of it is held.
  static constexpr std::uint64_t kMaxMemoryPerWireByte = 4;
  static constexpr std::uint64_t kFreeMemoryBytes = 16u << 20;
  // What holding the structure of `payload` would cost, in bytes.
  static std::uint64_t MemoryBytes(const ravlo::protocol::StructureShape& shape);
  static ravlo::protocol::Status CheckMemory(ravlo::protocol::Payload payload, const ravlo::protocol::Limits& limits);
  // The structure of a payload, read straight from it (each name is copied
  // once, into one block), unless the payload is bad or checkMemory refuses
  // it; `out` is then left as it was.
  static ravlo::protocol::Status Build(ravlo::protocol::Payload payload, const ravlo::protocol::Limits& limits,
                                       std::shared_ptr<const FrameStructure>& out);

  FrameStructure(const FrameStructure&) = delete;
  FrameStructure& operator=(const FrameStructure&) = delete;

  std::uint32_t Id() const { return mId; }
  const std::vector<SubjectEntry>& Subjects() const { return mSubjects; }
  const SubjectEntry* Find(std::string_view subjectName) const;
  std::uint32_t SegmentTotal() const { return mSegmentTotal; }
  std::uint32_t MarkerTotal() const { return mMarkerTotal; }
  // Whether the segment at a value index is a root (see SubjectEntry::isRoot).
  bool IsRootValue(std::uint32_t valueIndex) const { return mRootByValue[valueIndex] != 0; }

 private:
  class Builder;
  explicit FrameStructure(std::uint64_t nameBytes);
  // A copy of the name in mNames, which never moves.
  std::string_view Keep(std::string_view name);

  std::uint32_t mId = 0;
  std::unique_ptr<char[]> mNames;  // every name, one after another
  std::size_t mNamesUsed = 0;
  std::vector<SubjectEntry> mSubjects;
  NameIndex mSubjectIndex;
  std::uint32_t mSegmentTotal = 0;
  std::uint32_t mMarkerTotal = 0;
  std::vector<std::uint8_t> mRootByValue;  // by segment value index
};

// A frame together with the structure it refers to.
struct ReceivedFrame {
  ravlo::protocol::Frame values;
  std::shared_ptr<const FrameStructure> structure;
  std::uint64_t sequence = 0;  // order of arrival; 0 = nothing
};

}  // namespace RavloDataStreamSDK::CPP::detail
