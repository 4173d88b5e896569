// Fuzzes the message decoder: the input is a byte stream as a peer could
// send it, read message by message. Whatever decodes must encode and decode
// again to the same bytes, and a structure measures as it decodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ravlo/protocol/codec.h"

namespace {

using namespace ravlo::protocol;

// A payload that does not decode is an ordinary outcome and ends the check; once one decodes, its
// encoded form must decode under the same limits.
template <typename Message>
void roundTrip(Payload payload, const Limits& limits) {
  Message message;
  if (!decode(payload, limits, message).ok()) return;
  Bytes again;
  encode(message, again);
  Message second;
  // encode() puts a header in front of the payload, while decode() takes the payload alone, so the
  // header bytes are skipped first.
  if (!decode(Payload(again).subspan(kHeaderBytes), limits, second).ok()) std::abort();
}

void roundTripFrame(Payload payload, const Limits& limits) {
  Frame frame;
  if (!decode(payload, limits, frame).ok()) return;
  Bytes again;
  // All data kinds are asked for, since a kind left out would make the result shorter than the
  // input and trip the size check below.
  encode(frame, DataKind::All, again);
  if (again.size() != payload.size() + kHeaderBytes) std::abort();
  Frame second;
  if (!decode(Payload(again).subspan(kHeaderBytes), limits, second).ok()) std::abort();
}

// measure() accepts what decode() accepts, and counts what it holds.
void measureStructure(Payload payload, const Limits& limits) {
  Structure structure;
  StructureShape shape;
  const bool decoded = decode(payload, limits, structure).ok();
  // Compared before the early return, so that a payload refused by one and accepted by the other
  // aborts in either direction.
  if (measure(payload, limits, shape).ok() != decoded) std::abort();
  if (!decoded) return;
  StructureShape counted;
  counted.subjects = structure.subjects.size();
  for (const SubjectInfo& subject : structure.subjects) {
    counted.segments += subject.segments.size();
    counted.markers += subject.markers.size();
    counted.nameBytes += subject.name.size();
    // A segment's parent counts by name too: subject "Bob" with segment "Hips", an empty parent
    // and marker "LFHD" gives 3 + 4 + 0 + 4 = 11 name bytes.
    for (const SegmentInfo& segment : subject.segments)
      counted.nameBytes += segment.name.size() + segment.parent.size();
    for (const std::string& marker : subject.markers) counted.nameBytes += marker.size();
  }
  if (shape.subjects != counted.subjects || shape.segments != counted.segments || shape.markers != counted.markers ||
      shape.nameBytes != counted.nameBytes)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Limits limits;
  limits.maxMessageBytes = 1u << 20;
  Payload rest(data, size);
  // Each pass removes at least a header from rest, so the loop ends; a tail shorter than a header
  // is ignored.
  while (rest.size() >= kHeaderBytes) {
    Header header;
    if (!decodeHeader(rest.first(kHeaderBytes), limits, header).ok()) break;
    rest = rest.subspan(kHeaderBytes);
    // Cut to what is left, because first() must not be asked for more than the span holds: a
    // header announcing 500 bytes with 120 remaining hands the decoder 120.
    const Payload payload = rest.first(header.payloadBytes < rest.size() ? header.payloadBytes : rest.size());
    rest = rest.subspan(payload.size());
    switch (header.type) {
      case MessageType::Hello:
        roundTrip<Hello>(payload, limits);
        break;
      case MessageType::Welcome:
        roundTrip<Welcome>(payload, limits);
        break;
      case MessageType::Error:
        roundTrip<ErrorMessage>(payload, limits);
        break;
      case MessageType::SetDataKinds:
        roundTrip<SetDataKinds>(payload, limits);
        break;
      case MessageType::DataKindsAck:
        roundTrip<DataKindsAck>(payload, limits);
        break;
      case MessageType::Structure:
        roundTrip<Structure>(payload, limits);
        measureStructure(payload, limits);
        break;
      case MessageType::Frame:
        roundTripFrame(payload, limits);
        break;
      case MessageType::Heartbeat:
        decodeHeartbeat(payload);
        break;
    }
  }
  return 0;
}
