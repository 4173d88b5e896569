// Fuzzes cutting a peer's byte stream into messages: the input arrives in
// chunks of sizes the input itself picks. Whatever the reader takes must be
// the input's own bytes, in order; it must never hold more than its limit
// or more than the shared budget counts, and must give everything back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ravlo/protocol/message_reader.h"

namespace {

using namespace ravlo::protocol;

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr std::size_t kMaxBuffered = 8192;
  ReceiveBudget budget(64 * 1024);
  {
    MessageReader reader({}, clientMessageLimits({}), kMaxBuffered, &budget);
    const std::size_t chunk = 1 + data[0] % 64;
    std::size_t consumed = 1;  // bytes of the input taken as whole messages so far
    const auto now = MessageReader::Clock::now();
    for (std::size_t at = 1; at < size; at += chunk) {
      const std::size_t n = std::min(chunk, size - at);
      if (!reader.append({data + at, n}, now).ok()) break;
      require(reader.heldBytes() <= kMaxBuffered && budget.inUse() == reader.heldBytes());
      while (auto message = reader.take()) {
        require(consumed + kHeaderBytes + message->payload.size() <= size);
        require(std::memcmp(data + consumed + kHeaderBytes, message->payload.data(), message->payload.size()) == 0);
        consumed += kHeaderBytes + message->payload.size();
        // The same decoders the server runs on what it takes.
        Hello hello;
        SetDataKinds kinds;
        ErrorMessage error;
        switch (message->header.type) {
          case MessageType::Hello:
            (void)decode(message->payload, {}, hello);
            break;
          case MessageType::SetDataKinds:
            (void)decode(message->payload, {}, kinds);
            break;
          case MessageType::Error:
            (void)decode(message->payload, {}, error);
            break;
          case MessageType::Heartbeat:
            (void)decodeHeartbeat(message->payload);
            break;
          default:
            std::abort();  // a type the reader should have refused
        }
      }
      require(consumed + reader.untaken().size() == at + n);
    }
  }
  require(budget.inUse() == 0);
  return 0;
}
