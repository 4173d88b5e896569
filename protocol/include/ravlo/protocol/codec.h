#pragma once
// Encoding and decoding of whole messages.
//
// encode(): clears `out` and writes header and payload; `out` keeps its
// capacity, so a reused buffer stops allocating once it is large enough.
// decode(): reads a payload (the bytes after the header) into `out`. Every
// count and string length is checked against the limits and against the bytes
// that remain before anything is allocated; trailing bytes are an error.
// Vectors in `out` are reused, so decoding frame after frame into the same
// object allocates nothing once it has grown.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ravlo/protocol/messages.h"

namespace ravlo::protocol {

using Bytes = std::vector<std::uint8_t>;
using Payload = std::span<const std::uint8_t>;

void encode(const Hello& message, Bytes& out);
void encode(const Welcome& message, Bytes& out);
void encode(const ErrorMessage& message, Bytes& out);
void encode(const SetDataKinds& message, Bytes& out);
void encode(const DataKindsAck& message, Bytes& out);
void encode(const Structure& message, Bytes& out);
// Writes only the sections whose kind is in `kinds & frame.kinds`.
void encode(const Frame& frame, std::uint8_t kinds, Bytes& out);
void encodeHeartbeat(Bytes& out);

Status decode(Payload payload, const Limits& limits, Hello& out);
Status decode(Payload payload, const Limits& limits, Welcome& out);
Status decode(Payload payload, const Limits& limits, ErrorMessage& out);
Status decode(Payload payload, const Limits& limits, SetDataKinds& out);
Status decode(Payload payload, const Limits& limits, DataKindsAck& out);
Status decode(Payload payload, const Limits& limits, Structure& out);
Status decode(Payload payload, const Limits& limits, Frame& out);
Status decodeHeartbeat(Payload payload);

// What a Structure payload holds, counted and checked as decode() checks it
// but without keeping any of it: a reader learns what the structure would
// cost in memory before it takes it.
struct StructureShape {
  std::uint64_t subjects = 0, segments = 0, markers = 0;
  std::uint64_t nameBytes = 0;  // of every subject, segment, parent and marker name
};
Status measure(Payload payload, const Limits& limits, StructureShape& out);

// A Structure payload's content in wire order, for a reader that keeps the
// names its own way: each name is a view into the payload.
class StructureVisitor {
 public:
  virtual ~StructureVisitor() = default;
  virtual void structure(std::uint32_t id, std::uint32_t subjectCount) = 0;
  virtual void subject(std::string_view name, std::uint32_t segmentCount) = 0;
  virtual void segment(std::string_view name, std::string_view parent) = 0;
  virtual void markers(std::uint32_t markerCount) = 0;
  virtual void marker(std::string_view name) = 0;
};
// Checks as decode() does and stops at the first fault (the visitor has
// then seen what came before it).
Status walk(Payload payload, const Limits& limits, StructureVisitor& visitor);

// Encoded sizes, for buffer planning and benchmarks.
inline constexpr std::size_t kSegmentValueBytes = 1 + 7 * 8;
inline constexpr std::size_t kMarkerValueBytes = 1 + 3 * 8;
inline constexpr std::size_t kUnlabeledValueBytes = 3 * 8;

}  // namespace ravlo::protocol
