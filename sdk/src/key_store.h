#pragma once
// The storage behind an FCurve: keys in chunks that never move once written,
// so that adding a key never copies the keys before it, and a snapshot shares
// the chunks instead of copying them.
//
// Sharing rule: a chunk that a snapshot (or a document) also holds is frozen;
// its keys are changed only in a copy. Keys may still be appended to the free
// room of the last chunk by the store that made that chunk (it owns the tail):
// the others never read past the count they took.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "fbsdk/fbanimation.h"
#include "fbsdk/host/curve_keys.h"

namespace ORSDK2015 {
namespace host {

// Room for capacity keys; only the first size of a holder are constructed.
struct KeyChunk {
  // Room from the heap: its pages are touched as keys are written.
  explicit KeyChunk(std::size_t capacity);
  // Room that TakeKeyRoom gave, for keyCount keys; given back with the chunk.
  KeyChunk(void* room, std::size_t keyCount);
  KeyChunk(const KeyChunk&) = delete;
  KeyChunk& operator=(const KeyChunk&) = delete;
  ~KeyChunk();

  FBFCurveKey* const keys;  // raw room: a key is constructed when it is written
  const std::uint32_t capacity;
  const bool fromKeyRoom;
};

// Private access to CurveKeys for the store.
struct CurveKeysAccess {
  static void Append(CurveKeys& keys, std::shared_ptr<const KeyChunk> chunk, std::uint32_t size) {
    keys.mParts.push_back(CurveKeys::Part{std::move(chunk), size});
    keys.mCount += size;
  }
  static const std::vector<CurveKeys::Part>& Parts(const CurveKeys& keys) { return keys.mParts; }
};

}  // namespace host

namespace detail {

// What an append touches is the store's first cache line: recording writes
// to thousands of curves in every sample. A curve's own lock comes after it,
// since the curves that record use their take's.
class alignas(64) KeyStore {
 public:
  // Keys in a chunk that a curve makes for itself.
  static constexpr std::uint32_t kChunkKeys = 1024;

  KeyStore();

  // Guards the store; held by FBFCurve and the host functions around it.
  // The curves of one animation node share the first curve's, so that a key
  // of the node takes one lock, and those of a take's animations share the
  // take's; no one holds two of these locks at once.
  std::mutex& Mutex() const { return *mMutex; }
  void ShareMutexOf(const KeyStore& first) { mMutex = first.mMutex; }
  // Guarded by a lock that outlives the store, before anyone else sees it.
  void UseMutex(std::mutex& mutex) { mMutex = &mutex; }

  // A key at a time that already has one replaces it.
  void Add(const FBFCurveKey& key) {
    // Keys usually arrive in time order: append without a search, and
    // without reading the chunk, which recording only writes.
    if (mTail != mTailEnd && mTailTime < key.time) {
      mTailTime = key.time;
      new (mTail++) FBFCurveKey(key);
      ++mCount;
      return;
    }
    AddSlowly(key);
  }
  std::size_t Count() const { return mCount; }
  std::vector<FBFCurveKey> ToVector() const;
  void Clear();
  // Makes room for keyCount keys when the store is empty.
  void Reserve(std::size_t keyCount);
  // Makes the chunk that the next append would make, unless there is room;
  // an empty store appends its first keys there without a detour. Before
  // recording: it may wait for memory to be mapped.
  void PrepareToRecord();
  // Fetches, for writing, where the next append goes: the tail, or the
  // chunk made for it and the slots that will hold it.
  void PrefetchNextAppend() const {
    if (mTail != mTailEnd) {
      __builtin_prefetch(mTail, 1);
    } else if (mReservedRoom) {
      __builtin_prefetch(mReservedRoom, 1);
      __builtin_prefetch(&mSlots, 1);
    }
  }

  // Shares the chunks: they are frozen from now on.
  host::CurveKeys Snapshot();
  void Adopt(const host::CurveKeys& keys);

 private:
  struct Slot {
    std::shared_ptr<host::KeyChunk> chunk;
    std::uint32_t size;
    bool frozen;
  };

  // mayWait: the caller is not recording, and may wait for memory to be mapped.
  void Prepare(bool mayWait);
  void AppendToNewChunk(const FBFCurveKey& key);
  // Puts the keys appended to the open chunk into the slots; done before
  // anything but an append or a count reads the store.
  void SettleOpenChunk();
  // Holds chunk (or none) as the next new chunk, its room where an append reads it.
  void Hold(std::shared_ptr<host::KeyChunk> chunk);
  // Writes the tail's count back into the last slot; done before anything
  // but an append reads the slots.
  void SyncTail() {
    if (mTail) mSlots.back().size = static_cast<std::uint32_t>(mTail - mSlots.back().chunk->keys);
  }
  void DropTail() {
    SyncTail();
    mTail = mTailEnd = nullptr;
  }
  // Points the tail at the last chunk's free room, when this store owns it.
  void RefreshTail();
  std::uint32_t SlotSize(std::size_t slot) const;
  void InsertOrReplace(const FBFCurveKey& key);
  // Makes the slot's chunk this store's own, with at least minimumCapacity room.
  void Unfreeze(std::size_t slot, std::uint32_t minimumCapacity);

  void AddSlowly(const FBFCurveKey& key);
  const FBFCurveKey& LastKey() const;

  std::mutex* mMutex = &mOwnMutex;
  // Free room at the end of the last chunk, when this store owns it, or in
  // the open chunk; the key before mTail is the last key.
  FBFCurveKey* mTail = nullptr;
  FBFCurveKey* mTailEnd = nullptr;
  FBTime mTailTime;  // of the key before mTail, while mTail is set
  std::size_t mCount = 0;
  // mReserved's keys and their room, read without reaching the chunk.
  FBFCurveKey* mReservedRoom = nullptr;
  std::uint32_t mReservedKeys = 0;

  mutable std::mutex mOwnMutex;
  std::vector<Slot> mSlots;                   // none empty; the last one's size is stale while mTail is set
  std::shared_ptr<host::KeyChunk> mReserved;  // the next chunk, made by Prepare or Reserve
  bool mOwnsTail = false;
  // The tail is in mReserved, not in a slot yet: the store held no key when
  // it was prepared, and mTailTime is the earliest time.
  bool mChunkOpen = false;
  // Curves that record together fill their chunks at different samples, so
  // that no sample pays for every curve's next chunk.
  const std::uint32_t mFirstChunkKeys;
  bool mMadeChunk = false;
};

}  // namespace detail
}  // namespace ORSDK2015
