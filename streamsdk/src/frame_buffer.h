#pragma once
// The client's buffer of complete frames, oldest first, for a caller that
// must see every frame (a recording) rather than only the newest. One per
// client, shared by its connections, so that the frames of a connection that
// closed stay readable. The receive thread pushes, the frame side pops; each
// holds the lock for one copy or one swap.

#include <atomic>
#include <cstdint>
#include <vector>

#include "frame_structure.h"
#include "ravlo/thread_safety.h"

namespace RavloDataStreamSDK::CPP::detail {

class FrameBuffer {
 public:
  // Most frames a buffer holds, whatever it is asked for.
  static constexpr std::uint32_t kMaxFrames = 1u << 16;
  // Most bytes of values it holds: a stream of huge frames keeps fewer of
  // them, never fewer than two.
  static constexpr std::size_t kMaxValueBytes = std::size_t{256} << 20;

  // Any thread. 0 turns the buffer off and empties it; a smaller bound drops
  // the oldest frames, which count as overflowed.
  void SetLimit(std::uint32_t frames);
  std::uint32_t Limit() const { return mLimit.load(std::memory_order_acquire); }

  // Receive thread. Copies the frame into the buffer, in place of the oldest
  // when it is full (counted). Allocates only while a slot grows to the
  // frame's size.
  void Push(const ReceivedFrame& frame);
  // Frame side. Swaps the oldest frame into `out` (its buffers go back to the
  // free slot) and removes it; false when the buffer is empty.
  bool Pop(ReceivedFrame& out);
  // Any thread.
  std::size_t Size() const;
  std::uint64_t Overflowed() const { return mOverflowed.load(std::memory_order_relaxed); }
  void Clear();

  // The order of arrival over all connections of a client: frames of a later
  // connection are always newer.
  std::uint64_t NextSequence() { return mSequence.fetch_add(1, std::memory_order_relaxed) + 1; }

 private:
  static std::size_t ValueBytes(const ravlo::protocol::Frame& values);
  void DropOldest() REQUIRES(mMutex);

  std::atomic<std::uint32_t> mLimit{0};
  std::atomic<std::uint64_t> mOverflowed{0};
  std::atomic<std::uint64_t> mSequence{0};

  mutable ravlo::Mutex mMutex;
  std::vector<ReceivedFrame> mSlots GUARDED_BY(mMutex);  // a ring of Limit() slots
  std::size_t mOldest GUARDED_BY(mMutex) = 0;
  std::size_t mCount GUARDED_BY(mMutex) = 0;
};

}  // namespace RavloDataStreamSDK::CPP::detail
