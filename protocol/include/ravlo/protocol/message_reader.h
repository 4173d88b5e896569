#pragma once
// Cuts the bytes that arrive from one peer into whole messages, holding only
// what has arrived: the buffer grows with the bytes received, never with the
// length a header announces. A header is checked as soon as its 12 bytes are
// in, before any of its payload: a wrong magic or version, a message the
// reader does not accept, or a payload over its size limit fails at once.
//
// Readers of many connections may share one ReceiveBudget, which bounds what
// all of them hold together. One reader belongs to one thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ravlo/protocol/codec.h"

namespace ravlo::protocol {

// Bytes that many readers may hold in all; any thread.
class ReceiveBudget {
 public:
  explicit ReceiveBudget(std::size_t limitBytes) : mLimit(limitBytes) {}
  ReceiveBudget(const ReceiveBudget&) = delete;
  ReceiveBudget& operator=(const ReceiveBudget&) = delete;

  // False, taking nothing, when `bytes` more would pass the limit.
  bool take(std::size_t bytes);
  void give(std::size_t bytes) { mInUse.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t inUse() const { return mInUse.load(std::memory_order_relaxed); }
  std::size_t limit() const { return mLimit; }

 private:
  const std::size_t mLimit;
  std::atomic<std::size_t> mInUse{0};
};

// The largest payload of each message type a reader accepts, by type number;
// nothing for a type it refuses.
using MessageSizeLimits = std::array<std::optional<std::uint32_t>, kMessageTypeCount + 1>;

// What a server accepts from a client: Hello, SetDataKinds, Heartbeat and
// Error, each no larger than its fields can be under `limits`.
MessageSizeLimits clientMessageLimits(const Limits& limits);

class MessageReader {
 public:
  using Clock = std::chrono::steady_clock;

  struct Message {
    Header header;
    Payload payload;  // valid until the next append()
  };

  // `maxBufferedBytes`: the most this reader holds at once (whole messages
  // not yet taken and the start of the next). `budget` may be null.
  MessageReader(const Limits& limits, const MessageSizeLimits& accepted, std::size_t maxBufferedBytes,
                ReceiveBudget* budget);
  ~MessageReader();  // gives its bytes back to the budget
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // Adds the bytes that arrived at `now`. A failure names what was wrong; the
  // reader is then of no further use.
  Status append(std::span<const std::uint8_t> bytes, Clock::time_point now);
  // The next whole message, in the order received.
  std::optional<Message> take();
  // When the first byte of a message not yet whole arrived; nothing when no
  // message is begun.
  std::optional<Clock::time_point> incompleteSince() const;
  // The bytes appended and not yet taken, for handing the stream on.
  std::span<const std::uint8_t> untaken() const;
  // Memory held, as counted against the budget.
  std::size_t heldBytes() const { return mBuffer.capacity(); }

 private:
  Status checkHeaders();
  Status reserve(std::size_t bytes);
  void release();

  Limits mLimits;
  MessageSizeLimits mAccepted;
  std::size_t mMaxBuffered;
  ReceiveBudget* mBudget;
  Bytes mBuffer;
  std::size_t mRead = 0;                     // start of the first message not taken
  std::size_t mChecked = 0;                  // start of the first header not yet checked
  std::size_t mLastHeader = 0;               // start of the last header checked
  std::optional<std::size_t> mIncompleteAt;  // start of the message not yet whole
  Clock::time_point mIncompleteSince;
};

}  // namespace ravlo::protocol
