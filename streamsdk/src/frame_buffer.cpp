/*
 * Keeps received frames in a ring: mCount slots from mOldest on, wrapping at the end, are in use.
 * Push copies in at the back and drops from the front when full, Pop swaps out at the front, and
 * SetLimit rebuilds the ring at a new size. mMutex guards the ring; the limit is also an atomic,
 * so Push can leave early without the lock.
 */
#include "frame_buffer.h"

#include <algorithm>
#include <utility>

namespace RavloDataStreamSDK::CPP::detail {

namespace protocol = ravlo::protocol;

std::size_t FrameBuffer::ValueBytes(const protocol::Frame& values) {
  return values.segments.size() * sizeof(protocol::SegmentValue) +
         values.markers.size() * sizeof(protocol::MarkerValue) + values.unlabeled.size() * sizeof(protocol::Vec3);
}

void FrameBuffer::SetLimit(std::uint32_t frames) {
  frames = std::min(frames, kMaxFrames);
  const ravlo::MutexLock lock(mMutex);
  if (frames == mSlots.size()) return;
  while (mCount > frames) DropOldest();
  std::vector<ReceivedFrame> slots(frames);
  // Unrolls the ring, oldest frame into slot 0; with no slots mCount is 0 and the modulo never
  // runs.
  for (std::size_t i = 0; i < mCount; ++i) slots[i] = std::move(mSlots[(mOldest + i) % mSlots.size()]);
  mSlots = std::move(slots);
  mOldest = 0;
  mLimit.store(frames, std::memory_order_release);
}

void FrameBuffer::DropOldest() {
  mSlots[mOldest].sequence = 0;
  mOldest = (mOldest + 1) % mSlots.size();
  --mCount;
  mOverflowed.fetch_add(1, std::memory_order_relaxed);
}

void FrameBuffer::Push(const ReceivedFrame& frame) {
  if (Limit() == 0) return;
  const std::size_t bytes = std::max<std::size_t>(ValueBytes(frame.values), 1);
  const ravlo::MutexLock lock(mMutex);
  // SetLimit(0) may have emptied the ring since the check above.
  if (mSlots.empty()) return;
  // Judged by the incoming frame: at 64 MiB four fit, at 200 MiB the quotient 1 is raised to 2.
  const std::size_t fits = std::max<std::size_t>(2, kMaxValueBytes / bytes);
  const std::size_t bound = std::min(mSlots.size(), fits);
  while (mCount >= bound) DropOldest();
  ReceivedFrame& slot = mSlots[(mOldest + mCount) % mSlots.size()];
  slot.values = frame.values;  // reuses the slot's capacity
  slot.structure = frame.structure;
  slot.sequence = frame.sequence;
  ++mCount;
}

bool FrameBuffer::Pop(ReceivedFrame& out) {
  const ravlo::MutexLock lock(mMutex);
  if (mCount == 0) return false;
  ReceivedFrame& slot = mSlots[mOldest];
  std::swap(out, slot);
  // The slot now holds the caller's previous frame; letting go of its structure keeps an idle slot
  // from holding it alive.
  slot.sequence = 0;
  slot.structure.reset();
  mOldest = (mOldest + 1) % mSlots.size();
  // Empty, it starts again at the first slot: a reader that keeps up uses
  // the same few slots, and the others never grow.
  if (--mCount == 0) mOldest = 0;
  return true;
}

std::size_t FrameBuffer::Size() const {
  const ravlo::MutexLock lock(mMutex);
  return mCount;
}

// Unlike DropOldest, counts nothing as overflowed.
void FrameBuffer::Clear() {
  const ravlo::MutexLock lock(mMutex);
  for (; mCount > 0; --mCount) {
    mSlots[mOldest].sequence = 0;
    mSlots[mOldest].structure.reset();
    mOldest = (mOldest + 1) % mSlots.size();
  }
  mOldest = 0;
}

}  // namespace RavloDataStreamSDK::CPP::detail
