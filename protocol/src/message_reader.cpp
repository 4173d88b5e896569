/*
 * Turns a stream of received bytes into messages. append() stores the bytes and checks each header
 * once it is whole, even if its payload is still coming; take() then hands out one complete
 * message per call. Offsets into one buffer carry the state: mRead is the end of what was taken,
 * mLastHeader the start of the newest checked header, and mChecked the end its message will have,
 * which can lie past the bytes received. Buffer growth is charged to an optional budget that
 * readers can share.
 */
#include "ravlo/protocol/message_reader.h"

#include <algorithm>
#include <cstring>

namespace ravlo::protocol {

namespace {
// A reader that has nothing to hold keeps this much, so that small messages
// do not allocate over and over.
constexpr std::size_t kKeptBytes = 1024;
}  // namespace

bool ReceiveBudget::take(std::size_t bytes) {
  std::size_t used = mInUse.load(std::memory_order_relaxed);
  do {
    // Subtracting from the limit keeps the sum from overflowing: with a limit of 100 and 70 in
    // use, 40 is refused because 70 > 60. A failed exchange reloads used, so the test runs again
    // on the new value.
    if (bytes > mLimit || used > mLimit - bytes) return false;
  } while (!mInUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

MessageSizeLimits clientMessageLimits(const Limits& limits) {
  auto capped = [&](std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, limits.maxMessageBytes));
  };
  MessageSizeLimits accepted;
  // min version, max version, kinds, name
  accepted[static_cast<std::size_t>(MessageType::Hello)] = capped(2 + 2 + 1 + 4 + std::uint64_t{limits.maxNameBytes});
  accepted[static_cast<std::size_t>(MessageType::SetDataKinds)] = capped(4 + 1);
  // Zero accepts the type with an empty payload; a type left unset here is refused by
  // checkHeaders().
  accepted[static_cast<std::size_t>(MessageType::Heartbeat)] = 0;
  accepted[static_cast<std::size_t>(MessageType::Error)] = capped(4 + std::uint64_t{kMaxReasonBytes});
  return accepted;
}

MessageReader::MessageReader(const Limits& limits, const MessageSizeLimits& accepted, std::size_t maxBufferedBytes,
                             ReceiveBudget* budget)
    : mLimits(limits), mAccepted(accepted), mMaxBuffered(maxBufferedBytes), mBudget(budget) {}

MessageReader::~MessageReader() { release(); }

void MessageReader::release() {
  if (mBudget != nullptr) mBudget->give(mBuffer.capacity());
  // Swapping with an empty buffer frees the memory; clear() would keep the capacity just given
  // back.
  Bytes().swap(mBuffer);
}

Status MessageReader::reserve(std::size_t needed) {
  const std::size_t capacity = mBuffer.capacity();
  if (needed <= capacity) return Status::success();
  if (needed > mMaxBuffered)
    return Status::failure("sent " + std::to_string(needed) + " bytes ahead of what was read; the limit is " +
                           std::to_string(mMaxBuffered));
  // Doubles up to the cap, or more if needed: capacity 1024, needed 1500 and a cap of 4096 give
  // 2048, and the budget is charged the 1024 added.
  const std::size_t grown = std::max(needed, std::min(2 * capacity, mMaxBuffered));
  if (mBudget != nullptr && !mBudget->take(grown - capacity))
    return Status::failure("the server's receive memory (" + std::to_string(mBudget->limit()) +
                           " bytes for all connections) is spent");
  mBuffer.reserve(grown);
  return Status::success();
}

Status MessageReader::append(std::span<const std::uint8_t> bytes, Clock::time_point now) {
  if (mRead > 0) {
    // What was taken is gone; the start of the next message moves to the front.
    mBuffer.erase(mBuffer.begin(), mBuffer.begin() + static_cast<std::ptrdiff_t>(mRead));
    mChecked -= mRead;
    // The last checked message may itself have been taken, so its start is clamped to 0.
    mLastHeader = mLastHeader >= mRead ? mLastHeader - mRead : 0;
    if (mIncompleteAt) *mIncompleteAt -= mRead;
    mRead = 0;
  }
  if (mBuffer.empty() && mBuffer.capacity() > kKeptBytes) release();
  if (bytes.empty()) return Status::success();
  if (auto s = reserve(mBuffer.size() + bytes.size()); !s) return s;
  mBuffer.insert(mBuffer.end(), bytes.begin(), bytes.end());
  if (auto s = checkHeaders(); !s) return s;

  std::optional<std::size_t> incompleteAt;
  if (mChecked > mBuffer.size())
    incompleteAt = mLastHeader;  // its payload is still coming
  else if (mChecked < mBuffer.size())
    incompleteAt = mChecked;  // part of a header
  // The time changes only when another message becomes the incomplete one, so a sender trickling
  // bytes does not restart it.
  if (incompleteAt != mIncompleteAt) {
    mIncompleteAt = incompleteAt;
    mIncompleteSince = now;
  }
  return Status::success();
}

Status MessageReader::checkHeaders() {
  while (mChecked + kHeaderBytes <= mBuffer.size()) {
    Header header;
    if (auto s = decodeHeader(std::span(mBuffer).subspan(mChecked, kHeaderBytes), mLimits, header); !s) return s;
    const auto& limit = mAccepted[static_cast<std::size_t>(header.type)];
    if (!limit) return Status::failure(std::string("header: unexpected ") + messageTypeName(header.type) + " message");
    if (header.payloadBytes > *limit)
      return Status::failure(std::string("header: ") + messageTypeName(header.type) + " payload of " +
                             std::to_string(header.payloadBytes) + " bytes is over the limit of " +
                             std::to_string(*limit));
    mLastHeader = mChecked;
    mChecked += kHeaderBytes + header.payloadBytes;
  }
  return Status::success();
}

std::optional<MessageReader::Message> MessageReader::take() {
  // A header that failed its check stays at mChecked, so reading stops there while the good
  // messages before it can still be taken.
  if (mRead + kHeaderBytes > mBuffer.size() || mRead >= mChecked) return std::nullopt;
  Message message;
  // Checked by append() already.
  std::memcpy(&message.header.version, mBuffer.data() + mRead + 4, 2);
  std::uint16_t type = 0;
  std::memcpy(&type, mBuffer.data() + mRead + 6, 2);
  message.header.type = static_cast<MessageType>(type);
  std::memcpy(&message.header.payloadBytes, mBuffer.data() + mRead + 8, 4);
  const std::size_t end = mRead + kHeaderBytes + message.header.payloadBytes;
  // mRead has not moved, so a later call retries this message once more bytes are in.
  if (end > mBuffer.size()) return std::nullopt;
  message.payload = Payload(mBuffer.data() + mRead + kHeaderBytes, message.header.payloadBytes);
  mRead = end;
  return message;
}

std::optional<MessageReader::Clock::time_point> MessageReader::incompleteSince() const {
  if (!mIncompleteAt) return std::nullopt;
  return mIncompleteSince;
}

// The view includes bytes whose headers are unchecked, and the next append() may invalidate it.
std::span<const std::uint8_t> MessageReader::untaken() const {
  return std::span<const std::uint8_t>(mBuffer).subspan(mRead);
}

}  // namespace ravlo::protocol
