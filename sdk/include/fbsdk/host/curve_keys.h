#pragma once
// The keys of an FCurve as the host moves them around: a read-only list of
// keys in increasing time, held in chunks that are shared, not copied, between
// a curve, its snapshots and scene documents. Taking a snapshot of a curve
// costs one pointer per chunk, so a host can save a take while recording goes
// on: the curve keeps adding keys, and the snapshot keeps the keys it had.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015::host {

struct KeyChunk;

class FBSDK_API CurveKeys {
 public:
  CurveKeys();
  // Copies the keys, which must be in increasing time (hand-made documents, tests).
  explicit CurveKeys(std::span<const FBFCurveKey> keys);
  CurveKeys(const CurveKeys&);
  CurveKeys& operator=(const CurveKeys&);
  CurveKeys(CurveKeys&&) noexcept;
  CurveKeys& operator=(CurveKeys&&) noexcept;
  ~CurveKeys();

  std::size_t GetCount() const { return mCount; }
  bool IsEmpty() const { return mCount == 0; }
  // The keys, chunk after chunk: every chunk holds at least one key.
  std::size_t GetChunkCount() const { return mParts.size(); }
  std::span<const FBFCurveKey> GetChunk(std::size_t index) const;
  const FBFCurveKey& Front() const;  // not for an empty list
  const FBFCurveKey& Back() const;   // not for an empty list
  std::vector<FBFCurveKey> ToVector() const;

  friend FBSDK_API bool operator==(const CurveKeys& left, const CurveKeys& right);

 private:
  friend class CurveKeysBuilder;
  friend struct CurveKeysAccess;
  struct Part {
    std::shared_ptr<const KeyChunk> chunk;
    std::uint32_t size;
  };
  std::vector<Part> mParts;
  std::size_t mCount = 0;
};

// Builds the keys of a curve read from a file in one chunk.
class FBSDK_API CurveKeysBuilder {
 public:
  explicit CurveKeysBuilder(std::size_t count);
  CurveKeysBuilder(const CurveKeysBuilder&) = delete;
  CurveKeysBuilder& operator=(const CurveKeysBuilder&) = delete;
  ~CurveKeysBuilder();
  // At most count keys, in increasing time.
  void Append(const FBFCurveKey& key);
  CurveKeys Finish();

 private:
  std::shared_ptr<KeyChunk> mChunk;
  std::uint32_t mSize = 0;
};

// The curve's keys as they are now. Any thread; holds the curve's lock only
// while it copies the chunk pointers.
FBSDK_API CurveKeys SnapshotKeys(const FBFCurve& curve);
// Makes room for the curve's next keys now, unless it has some, so that the
// first sample of a recording does not allocate for every curve at once.
// May wait for memory to be mapped: any thread but the one that records.
FBSDK_API void PrepareForKeys(FBFCurve& curve);
// Where appended keys found their room: blocks of memory touched ahead of
// need, or the heap when no such block was ready.
struct KeyRoomFigures {
  std::uint64_t blocksMapped = 0;    // since the process started
  std::uint64_t blocksHeld = 0;      // mapped now, in use or ready
  std::uint64_t blocksReady = 0;     // touched and not cut now
  std::uint64_t blocksCut = 0;       // times a block began to be cut into rooms
  std::uint64_t blocksRecycled = 0;  // times a block was ready again, all its rooms back
  std::uint64_t roomsTaken = 0;
  std::uint64_t roomsGivenBack = 0;
  std::uint64_t roomsFromHeap = 0;  // wanted a touched block and found none ready
};
FBSDK_API KeyRoomFigures GetKeyRoomFigures();
// From now on keeps a block ready even while nothing records, so that the
// start of a recording finds room for its first keys without waiting for
// memory to be mapped. Any thread.
FBSDK_API void KeepKeyRoomReady();
// Replaces the curve's keys with these, sharing their chunks. False, and the
// curve unchanged, when the keys are not in increasing time.
FBSDK_API bool ReplaceKeys(FBFCurve& curve, const CurveKeys& keys);

}  // namespace ORSDK2015::host
