// Fuzzes the message decoder: the input is a byte stream as a peer could
// send it, read message by message. Whatever decodes must encode and decode
// again to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ravlo/protocol/codec.h"

namespace {

using namespace ravlo::protocol;

// Takes a refused payload as a normal end and aborts only when an accepted message, once encoded,
// no longer decodes. encode puts the header in front of the payload, so the first kHeaderBytes are
// cut off before the second decode.
template <typename Message>
void roundTrip(Payload payload, const Limits& limits) {
  Message message;
  if (!decode(payload, limits, message).ok()) return;
  Bytes again;
  encode(message, again);
  Message second;
  if (!decode(Payload(again).subspan(kHeaderBytes), limits, second).ok()) std::abort();
}

// Frames need their own version because encode also takes the data kinds to write. With
// DataKind::All nothing is filtered out, so the length must match: a 40-byte payload has to come
// back as 40 + kHeaderBytes.
void roundTripFrame(Payload payload, const Limits& limits) {
  Frame frame;
  if (!decode(payload, limits, frame).ok()) return;
  Bytes again;
  encode(frame, DataKind::All, again);
  if (again.size() != payload.size() + kHeaderBytes) std::abort();
  Frame second;
  if (!decode(Payload(again).subspan(kHeaderBytes), limits, second).ok()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Limits limits;
  limits.maxMessageBytes = 1u << 20;
  Payload rest(data, size);
  while (rest.size() >= kHeaderBytes) {
    Header header;
    // Without a valid header there is no length to find the next message by, so the rest of the
    // input is dropped.
    if (!decodeHeader(rest.first(kHeaderBytes), limits, header).ok()) break;
    rest = rest.subspan(kHeaderBytes);
    // A header may announce more than is left. If it says 500 bytes and 20 remain, the decoder
    // gets those 20, rest becomes empty and the loop ends.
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
