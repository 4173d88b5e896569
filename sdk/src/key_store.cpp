/*
 * Keeps a curve's keys as a list of chunks held by shared pointers, each with a count of the keys
 * used. KeyStore is the writing side: appends go through its tail pointers, and while these are
 * set the last slot's size lags behind, so Snapshot and inserts write it back first. A key at or
 * before the last one is placed by binary search, and a frozen chunk is copied before it changes.
 * Snapshot hands the chunks to a CurveKeys, and Adopt takes them back in, without copying keys.
 * Nothing here locks, so callers must hold the store's mutex.
 */
#include "key_store.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "key_room.h"

namespace ORSDK2015 {
namespace host {

KeyChunk::KeyChunk(std::size_t room)
    : keys(static_cast<FBFCurveKey*>(::operator new(room * sizeof(FBFCurveKey)))),
      capacity(static_cast<std::uint32_t>(room)),
      fromKeyRoom(false) {}

KeyChunk::KeyChunk(void* room, std::size_t keyCount)
    : keys(static_cast<FBFCurveKey*>(room)), capacity(static_cast<std::uint32_t>(keyCount)), fromKeyRoom(true) {}

KeyChunk::~KeyChunk() {
  if (fromKeyRoom) {
    // The size must equal the one passed to TakeKeyRoom; Prepare asks for the same number of keys
    // that it stores as capacity.
    detail::GiveKeyRoom(keys, capacity * sizeof(FBFCurveKey));
  } else {
    ::operator delete(keys);
  }
}

CurveKeys::CurveKeys() = default;

CurveKeys::CurveKeys(std::span<const FBFCurveKey> keys) {
  if (keys.empty()) return;
  CurveKeysBuilder builder(keys.size());
  for (const FBFCurveKey& key : keys) builder.Append(key);
  *this = builder.Finish();
}

CurveKeys::CurveKeys(const CurveKeys&) = default;
CurveKeys& CurveKeys::operator=(const CurveKeys&) = default;
CurveKeys::CurveKeys(CurveKeys&& other) noexcept
    : mParts(std::move(other.mParts)), mCount(std::exchange(other.mCount, 0)) {}
CurveKeys& CurveKeys::operator=(CurveKeys&& other) noexcept {
  mParts = std::move(other.mParts);
  mCount = std::exchange(other.mCount, 0);
  other.mParts.clear();
  return *this;
}
CurveKeys::~CurveKeys() = default;

// The index is not checked. The span points into the chunk, so it lasts only while something still
// holds that chunk.
std::span<const FBFCurveKey> CurveKeys::GetChunk(std::size_t index) const {
  const Part& part = mParts[index];
  return {part.chunk->keys, part.size};
}

// Front and Back need at least one key; neither checks.
const FBFCurveKey& CurveKeys::Front() const { return mParts.front().chunk->keys[0]; }

const FBFCurveKey& CurveKeys::Back() const { return mParts.back().chunk->keys[mParts.back().size - 1]; }

std::vector<FBFCurveKey> CurveKeys::ToVector() const {
  std::vector<FBFCurveKey> keys;
  keys.reserve(mCount);
  for (const Part& part : mParts) keys.insert(keys.end(), part.chunk->keys, part.chunk->keys + part.size);
  return keys;
}

// Walks both lists with separate positions, so chunk boundaries do not matter: three keys held as
// 2+1 equal the same keys held as 1+2.
bool operator==(const CurveKeys& left, const CurveKeys& right) {
  if (left.mCount != right.mCount) return false;
  std::size_t leftPart = 0, leftAt = 0, rightPart = 0, rightAt = 0;
  for (std::size_t i = 0; i < left.mCount; ++i) {
    const FBFCurveKey& a = left.mParts[leftPart].chunk->keys[leftAt];
    const FBFCurveKey& b = right.mParts[rightPart].chunk->keys[rightAt];
    // The value is compared by its bits: a NaN equals an identical NaN, while 0.0 and -0.0 differ.
    if (a.time != b.time || std::memcmp(&a.value, &b.value, sizeof(double)) != 0 ||
        a.interpolation != b.interpolation || a.tangentMode != b.tangentMode) {
      return false;
    }
    if (++leftAt == left.mParts[leftPart].size) {
      ++leftPart;
      leftAt = 0;
    }
    if (++rightAt == right.mParts[rightPart].size) {
      ++rightPart;
      rightAt = 0;
    }
  }
  return true;
}

CurveKeysBuilder::CurveKeysBuilder(std::size_t count) : mChunk(count ? std::make_shared<KeyChunk>(count) : nullptr) {}

CurveKeysBuilder::~CurveKeysBuilder() = default;

// Keys beyond the count given to the constructor are dropped silently, as are keys added after
// Finish.
void CurveKeysBuilder::Append(const FBFCurveKey& key) {
  if (!mChunk || mSize == mChunk->capacity) return;
  new (&mChunk->keys[mSize++]) FBFCurveKey(key);
}

CurveKeys CurveKeysBuilder::Finish() {
  CurveKeys keys;
  if (mSize) CurveKeysAccess::Append(keys, std::move(mChunk), mSize);
  mChunk.reset();
  mSize = 0;
  return keys;
}

}  // namespace host

namespace detail {
namespace {

constexpr std::uint32_t kSmallestFirstChunk = 64;
// Chunks of a curve that Prepare makes room for: over a minute at 240 Hz.
constexpr std::size_t kPreparedSlots = 16;

// Spreads the first chunk's size over [kSmallestFirstChunk, kChunkKeys) in
// the order curves are made: neighbours differ by a step prime to the range.
std::uint32_t NextFirstChunkKeys() {
  static std::atomic<std::uint32_t> made{0};
  constexpr std::uint32_t range = KeyStore::kChunkKeys - kSmallestFirstChunk;
  // The range is 960, which shares no factor with 389, so sizes start 64, 453, 842 and then 271,
  // as 3 * 389 % 960 is 207.
  return kSmallestFirstChunk + made.fetch_add(1, std::memory_order_relaxed) * 389u % range;
}

bool Before(const FBFCurveKey& key, FBTime time) { return key.time < time; }

}  // namespace

KeyStore::KeyStore() : mFirstChunkKeys(NextFirstChunkKeys()) {}

// Reached when the tail is full or unset, or when the key is not later than the last one. An equal
// time takes the insert path too, since it must replace.
void KeyStore::AddSlowly(const FBFCurveKey& key) {
  SettleOpenChunk();
  if (mCount != 0 && !(LastKey().time < key.time)) {
    DropTail();
    InsertOrReplace(key);
    RefreshTail();
    return;
  }
  AppendToNewChunk(key);
}

// Needs at least one key. With the tail set, the slot's size is stale, so the key before the tail
// is read instead.
const FBFCurveKey& KeyStore::LastKey() const {
  if (mTail) return mTail[-1];
  return mSlots.back().chunk->keys[mSlots.back().size - 1];
}

void KeyStore::Prepare(bool mayWait) {
  // Room for the slots of a long take too, so that the first key does not
  // allocate it.
  if (mSlots.capacity() < kPreparedSlots) mSlots.reserve(kPreparedSlots);
  // An unset tail has both pointers null, so it counts as full here.
  if (mTail != mTailEnd || mReserved) return;
  const std::uint32_t keys = mMadeChunk ? kChunkKeys : mFirstChunkKeys;
  void* const room = TakeKeyRoom(keys * sizeof(FBFCurveKey), mayWait);
  // The heap serves when no room was given, so a chunk is held either way.
  Hold(room ? std::make_shared<host::KeyChunk>(room, keys) : std::make_shared<host::KeyChunk>(keys));
  mMadeChunk = true;
}

void KeyStore::PrepareToRecord() {
  SettleOpenChunk();
  Prepare(true);
  // Only an empty store opens its reserved chunk, because the keys there are in no slot until
  // SettleOpenChunk runs.
  if (mCount != 0 || !mReservedRoom) return;
  mTail = mReservedRoom;
  mTailEnd = mReservedRoom + mReservedKeys;
  // With the earliest time as the last one, the first key passes Add's quick test like any later
  // key.
  mTailTime = FBTime(std::numeric_limits<kLongLong>::min());
  mChunkOpen = true;
}

void KeyStore::SettleOpenChunk() {
  if (!mChunkOpen) return;
  mChunkOpen = false;
  const auto written = static_cast<std::uint32_t>(mTail - mReservedRoom);
  // With nothing written no slot is made, and the chunk stays reserved for the next append.
  if (written == 0) {
    mTail = mTailEnd = nullptr;
    return;
  }
  // The tail pointers stay as they are: they now point into the last slot's chunk, where appends
  // go on.
  mSlots.push_back(Slot{std::move(mReserved), written, false});
  Hold(nullptr);
  mOwnsTail = true;
}

void KeyStore::Hold(std::shared_ptr<host::KeyChunk> chunk) {
  // Both fields are read before the move below empties the pointer.
  mReservedRoom = chunk ? chunk->keys : nullptr;
  mReservedKeys = chunk ? chunk->capacity : 0;
  mReserved = std::move(chunk);
}

void KeyStore::AppendToNewChunk(const FBFCurveKey& key) {
  // Must come before the new slot is pushed, as the tail's count belongs to the slot that is last
  // now. It also unsets the tail, so that Prepare does not return early for free room there.
  DropTail();
  Prepare(false);
  FBFCurveKey* const keys = mReservedRoom;
  new (keys) FBFCurveKey(key);
  mTail = keys + 1;
  mTailTime = key.time;
  mTailEnd = keys + mReservedKeys;
  mSlots.push_back(Slot{std::move(mReserved), 1, false});
  Hold(nullptr);
  mOwnsTail = true;
  ++mCount;
}

// Does nothing if the chunk is unfrozen and large enough. Otherwise the slot gets a copy, and
// other holders keep the old chunk unchanged. Pointers into the slot's keys taken before the call
// may be stale after it.
void KeyStore::Unfreeze(std::size_t slot, std::uint32_t minimumCapacity) {
  Slot& owned = mSlots[slot];
  if (!owned.frozen && owned.chunk->capacity >= minimumCapacity) return;
  auto copy = std::make_shared<host::KeyChunk>(std::max(minimumCapacity, owned.size));
  std::memcpy(static_cast<void*>(copy->keys), owned.chunk->keys, owned.size * sizeof(FBFCurveKey));
  owned.chunk = std::move(copy);
  owned.frozen = false;
  // Nobody else holds the fresh copy, so its free room is this store's to append to.
  if (slot + 1 == mSlots.size()) mOwnsTail = true;
}

// The last slot's size must be current. Without ownership the tail stays null, which sends the
// next append to a new chunk.
void KeyStore::RefreshTail() {
  mTail = mTailEnd = nullptr;
  if (mSlots.empty()) return;
  Slot& last = mSlots.back();
  if (!mOwnsTail) return;
  mTail = last.chunk->keys + last.size;
  mTailEnd = last.chunk->keys + last.chunk->capacity;
  mTailTime = mTail[-1].time;
}

std::uint32_t KeyStore::SlotSize(std::size_t slot) const {
  if (mTail && slot + 1 == mSlots.size()) return static_cast<std::uint32_t>(mTail - mSlots.back().chunk->keys);
  return mSlots[slot].size;
}

// The tail must be dropped first and the key must not be later than the last one; otherwise the
// searches could end past the last slot or key.
void KeyStore::InsertOrReplace(const FBFCurveKey& key) {
  // The first chunk whose last key is not before the time holds the place.
  const auto slotAt = std::lower_bound(mSlots.begin(), mSlots.end(), key.time, [](const Slot& slot, FBTime time) {
    return Before(slot.chunk->keys[slot.size - 1], time);
  });
  const std::size_t slot = static_cast<std::size_t>(slotAt - mSlots.begin());
  {
    Slot& found = mSlots[slot];
    FBFCurveKey* const begin = found.chunk->keys;
    const std::size_t at =
        static_cast<std::size_t>(std::lower_bound(begin, begin + found.size, key.time, Before) - begin);
    if (begin[at].time == key.time) {
      Unfreeze(slot, found.size);
      // Read through the slot again, since Unfreeze may have swapped the chunk. The count stays
      // the same.
      mSlots[slot].chunk->keys[at] = key;
      return;
    }
  }
  // A full chunk is split in two halves first.
  if (mSlots[slot].size == mSlots[slot].chunk->capacity) {
    Slot& full = mSlots[slot];
    const std::uint32_t upper = full.size / 2;
    auto half = std::make_shared<host::KeyChunk>(std::max(upper + 1, kChunkKeys / 2));
    std::memcpy(static_cast<void*>(half->keys), full.chunk->keys + (full.size - upper), upper * sizeof(FBFCurveKey));
    full.size -= upper;
    const bool wasLast = slot + 1 == mSlots.size();
    mSlots.insert(mSlots.begin() + static_cast<std::ptrdiff_t>(slot) + 1, Slot{std::move(half), upper, false});
    // The lower half's free room may be another store's tail: it is copied before use.
    mSlots[slot].frozen = true;
    if (wasLast) mOwnsTail = true;
    // Searches again from the start, as the key may now belong to either half.
    InsertOrReplace(key);
    return;
  }
  // A frozen chunk of 10 keys becomes a copy with room for 11, even if the old one had free room.
  Unfreeze(slot, mSlots[slot].size + 1);
  Slot& room = mSlots[slot];
  FBFCurveKey* const begin = room.chunk->keys;
  const std::size_t at = static_cast<std::size_t>(std::lower_bound(begin, begin + room.size, key.time, Before) - begin);
  // Source and target overlap, hence memmove: with 10 keys and a place at 7, keys 7 to 9 move up
  // by one.
  std::memmove(static_cast<void*>(begin + at + 1), begin + at, (room.size - at) * sizeof(FBFCurveKey));
  new (&begin[at]) FBFCurveKey(key);
  ++room.size;
  ++mCount;
}

std::vector<FBFCurveKey> KeyStore::ToVector() const {
  // While the chunk is open, the slots are empty and every key lies between the reserved room and
  // the tail.
  if (mChunkOpen) return std::vector<FBFCurveKey>(mReservedRoom, mTail);
  std::vector<FBFCurveKey> keys;
  keys.reserve(mCount);
  for (std::size_t slot = 0; slot < mSlots.size(); ++slot) {
    const FBFCurveKey* const begin = mSlots[slot].chunk->keys;
    keys.insert(keys.end(), begin, begin + SlotSize(slot));
  }
  return keys;
}

// Chunks that a snapshot shares live on with it. The next chunk made by Prepare has the curve's
// first size again.
void KeyStore::Clear() {
  mChunkOpen = false;
  mTail = mTailEnd = nullptr;
  mSlots.clear();
  Hold(nullptr);
  mCount = 0;
  mOwnsTail = false;
  mMadeChunk = false;
}

void KeyStore::Reserve(std::size_t keyCount) {
  // Unsets a tail that points into the open chunk before that chunk is replaced below.
  SettleOpenChunk();
  if (mCount != 0 || keyCount == 0) return;
  Hold(std::make_shared<host::KeyChunk>(keyCount));
  mMadeChunk = true;
}

host::CurveKeys KeyStore::Snapshot() {
  // Both steps must precede the loop, which copies slot sizes. The tail stays set: after a
  // snapshot of 100 keys, the next append may use the same chunk, beyond the 100 that the snapshot
  // reads.
  SettleOpenChunk();
  SyncTail();
  host::CurveKeys keys;
  for (Slot& slot : mSlots) {
    slot.frozen = true;
    host::CurveKeysAccess::Append(keys, slot.chunk, slot.size);
  }
  return keys;
}

void KeyStore::Adopt(const host::CurveKeys& keys) {
  Clear();
  for (const auto& part : host::CurveKeysAccess::Parts(keys)) {
    // Adopted chunks are never written in place: they stay frozen.
    mSlots.push_back(Slot{std::const_pointer_cast<host::KeyChunk>(part.chunk), part.size, true});
  }
  mCount = keys.GetCount();
  // Clear gave up ownership, so this leaves the tail unset, and the next append starts a chunk of
  // the store's own.
  RefreshTail();
}

}  // namespace detail
}  // namespace ORSDK2015
