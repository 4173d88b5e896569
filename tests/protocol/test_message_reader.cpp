// Cutting a byte stream into messages: whole messages in order however the
// bytes arrive, headers refused before their payload, memory that follows the
// bytes received, and the time a begun message has been waiting.

#include <gtest/gtest.h>

#include "ravlo/protocol/message_reader.h"

namespace ravlo::protocol {
namespace {

using Clock = MessageReader::Clock;
using namespace std::chrono_literals;

// Per-reader buffer limit for these tests. The streams built here stay far below it, so a refusal
// comes from another rule, except in the reader that is given 64 instead.
constexpr std::size_t kMaxBuffered = 16 * 1024;

Bytes helloBytes(const std::string& name) {
  Bytes bytes;
  encode(Hello{kVersion, kVersion, DataKind::All, name}, bytes);
  return bytes;
}

Bytes kindsBytes(std::uint32_t sequence) {
  Bytes bytes;
  encode(SetDataKinds{sequence, DataKind::Segments}, bytes);
  return bytes;
}

// The vector is exactly one header long, so the payload size is announced but none of the payload
// follows. A caller that wants a partly arrived message appends bytes itself.
Bytes headerOnly(MessageType type, std::uint32_t payloadBytes) {
  Bytes bytes(kHeaderBytes);
  encodeHeader({kVersion, type, payloadBytes}, bytes.data());
  return bytes;
}

Status appendAll(MessageReader& reader, const Bytes& bytes, Clock::time_point now = Clock::now()) {
  return reader.append(bytes, now);
}

TEST(MessageReader, MessagesComeOutWholeAndInOrderHoweverTheBytesArrive) {
  Bytes stream = helloBytes("client with a long enough name");
  for (std::uint32_t s = 1; s <= 3; ++s) {
    const Bytes kinds = kindsBytes(s);
    stream.insert(stream.end(), kinds.begin(), kinds.end());
  }
  Bytes heartbeat;
  encodeHeartbeat(heartbeat);
  stream.insert(stream.end(), heartbeat.begin(), heartbeat.end());

  // Chunks of 1 and 5 bytes split the 12-byte header, 13 delivers a header plus the first payload
  // byte, and the full size makes one append complete all five messages.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{13}, stream.size()}) {
    MessageReader reader({}, clientMessageLimits({}), kMaxBuffered, nullptr);
    std::vector<MessageType> types;
    std::vector<std::uint32_t> sequences;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      // The last chunk may be shorter: without the clamp, subspan would reach past the end of the
      // stream.
      const std::size_t size = std::min(chunk, stream.size() - at);
      ASSERT_TRUE(reader.append(std::span(stream).subspan(at, size), Clock::now()).ok());
      // One append can complete several messages or none, so take is called until it comes back
      // empty. Each payload is decoded before the reader is touched again.
      while (auto message = reader.take()) {
        types.push_back(message->header.type);
        if (message->header.type == MessageType::Hello) {
          Hello hello;
          ASSERT_TRUE(decode(message->payload, {}, hello).ok());
          EXPECT_EQ(hello.clientName, "client with a long enough name");
        } else if (message->header.type == MessageType::SetDataKinds) {
          SetDataKinds kinds;
          ASSERT_TRUE(decode(message->payload, {}, kinds).ok());
          sequences.push_back(kinds.sequence);
        }
      }
    }
    EXPECT_EQ(types, (std::vector{MessageType::Hello, MessageType::SetDataKinds, MessageType::SetDataKinds,
                                  MessageType::SetDataKinds, MessageType::Heartbeat}))
        << "chunk " << chunk;
    // The three SetDataKinds messages share a type, so only their sequence numbers show that none
    // was swapped or repeated.
    EXPECT_EQ(sequences, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_FALSE(reader.incompleteSince());
  }
}

TEST(MessageReader, RefusesAHeaderBeforeItsPayloadArrives) {
  struct Case {
    Bytes header;
    const char* reason;
  };
  // Each size is just wrong for its type: SetDataKinds may carry 5 bytes and announces 6. Frame is
  // refused by type, since its 100 bytes would be small enough, and the text request is 14 bytes,
  // long enough to fill a whole header.
  const Case cases[] = {
      {headerOnly(MessageType::Hello, 16u << 20), "Hello payload of 16777216 bytes is over the limit of 1033"},
      {headerOnly(MessageType::Error, 5000), "over the limit of 4100"},
      {headerOnly(MessageType::SetDataKinds, 6), "over the limit of 5"},
      {headerOnly(MessageType::Frame, 100), "unexpected Frame"},
      {{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1'}, "wrong magic"},
  };
  for (const Case& c : cases) {
    MessageReader reader({}, clientMessageLimits({}), kMaxBuffered, nullptr);
    const Status s = appendAll(reader, c.header);
    ASSERT_FALSE(s.ok()) << c.reason;
    EXPECT_NE(s.message().find(c.reason), std::string::npos) << s.message();
    // The first case announces 16 MiB, so a small figure here shows that nothing was reserved on
    // the word of the header.
    EXPECT_LT(reader.heldBytes(), 64u);
  }
}

TEST(MessageReader, HoldsWhatArrivedNotWhatWasAnnouncedWithinASharedBudget) {
  ReceiveBudget budget(300);
  {
    // The readers live in this inner scope so that their destructors have returned their share
    // before the budget is checked for zero.
    MessageReader first({}, clientMessageLimits({}), kMaxBuffered, &budget);
    Bytes partial = headerOnly(MessageType::Error, 4000);
    partial.resize(partial.size() + 100, 'x');
    ASSERT_TRUE(appendAll(first, partial).ok());
    EXPECT_FALSE(first.take());
    EXPECT_GE(first.heldBytes(), partial.size());
    EXPECT_LT(first.heldBytes(), 300u);  // far below the 4,012 bytes announced
    EXPECT_EQ(budget.inUse(), first.heldBytes());

    // A second connection cannot take more than is left of the budget.
    MessageReader second({}, clientMessageLimits({}), kMaxBuffered, &budget);
    // The first reader holds at least 112 bytes (12 of header, 100 of payload), which leaves at
    // most 188 of the 300. These 250 bytes don't fit, although the reader's own limit would allow
    // them.
    const Status spent = appendAll(second, Bytes(250, 'x'));
    ASSERT_FALSE(spent.ok());
    EXPECT_NE(spent.message().find("receive memory"), std::string::npos) << spent.message();

    // Nor can one connection run further ahead than its own limit.
    MessageReader greedy({}, clientMessageLimits({}), 64, nullptr);
    EXPECT_FALSE(appendAll(greedy, Bytes(65, 0)).ok());
  }
  EXPECT_EQ(budget.inUse(), 0u);
}

TEST(MessageReader, KnowsSinceWhenAMessageIsBegunAndHandsOnWhatFollows) {
  MessageReader reader({}, clientMessageLimits({}), kMaxBuffered, nullptr);
  const Clock::time_point t0 = Clock::now();
  const Bytes hello = helloBytes("x");
  // Three bytes are less than a header, yet the message already counts as begun. Times are passed
  // in, so the test needs no sleeping.
  ASSERT_TRUE(reader.append(std::span(hello).first(3), t0).ok());
  EXPECT_EQ(reader.incompleteSince(), t0);
  ASSERT_TRUE(reader.append(std::span(hello).subspan(3, 10), t0 + 1s).ok());
  EXPECT_EQ(reader.incompleteSince(), t0);  // the same message, still coming

  // The Hello completes and the next message begins in the same bytes.
  Bytes rest(hello.begin() + 13, hello.end());
  const Bytes kinds = kindsBytes(7);
  rest.insert(rest.end(), kinds.begin(), kinds.begin() + 4);
  ASSERT_TRUE(reader.append(rest, t0 + 2s).ok());
  // The start time moves on as soon as the Hello is complete, even though nobody has taken it yet:
  // it follows the bytes received, not the calls to take.
  EXPECT_EQ(reader.incompleteSince(), t0 + 2s);
  ASSERT_TRUE(reader.take());
  EXPECT_FALSE(reader.take());
  // What remains are the first four bytes of the next header, still held for the append that
  // completes it.
  EXPECT_EQ(reader.untaken().size(), 4u);

  ASSERT_TRUE(reader.append(std::span(kinds).subspan(4), t0 + 3s).ok());
  EXPECT_FALSE(reader.incompleteSince());
  const auto message = reader.take();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->header.type, MessageType::SetDataKinds);
  EXPECT_TRUE(reader.untaken().empty());
}

}  // namespace
}  // namespace ravlo::protocol
