#pragma once
// A hash table in one flat array (open addressing, linear probing) for the
// tree caches of binding: a tree may hold the reader's cap of unlabelled
// slots, and a table of nodes allocated one by one cost more than the binding
// itself. Entries are only added, one per key: a caller looks before it adds.
// Keys whose hashes are equal are told apart by FindIf's test.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ravlo::device {

inline std::uint64_t HashOfPointer(const void* pointer) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)) * 0x9E3779B97F4A7C15ull;
}

inline std::uint64_t HashOfName(std::string_view name) {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(name)) * 0x9E3779B97F4A7C15ull;
}

template <class Value>
class FlatHashTable {
 public:
  explicit FlatHashTable(std::size_t expected = 0) { Rebuild(expected); }

  void Add(std::uint64_t hash, const Value& value) {
    if ((mCount + 1) * 2 > mSlots.size()) Rebuild(mSlots.size());
    Place(Slot{hash | 1, value});  // 0 marks a free slot
    ++mCount;
  }
  // The value whose hash is this one and that passes the test; null when none.
  template <class Matches>
  const Value* FindIf(std::uint64_t hash, Matches matches) const {
    hash |= 1;
    for (std::size_t at = Home(hash); mSlots[at].hash != 0; at = Next(at)) {
      if (mSlots[at].hash == hash && matches(mSlots[at].value)) return &mSlots[at].value;
    }
    return nullptr;
  }
  std::size_t Size() const { return mCount; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    Value value{};
  };
  std::size_t Home(std::uint64_t hash) const { return static_cast<std::size_t>(hash >> mShift); }
  std::size_t Next(std::size_t at) const { return (at + 1) & (mSlots.size() - 1); }
  void Place(const Slot& slot) {
    std::size_t at = Home(slot.hash);
    while (mSlots[at].hash != 0) at = Next(at);
    mSlots[at] = slot;
  }
  // Room for twice the entries expected, at least 16 slots.
  void Rebuild(std::size_t expected) {
    std::size_t size = 16;
    mShift = 60;
    while (size < expected * 2) {
      size *= 2;
      --mShift;
    }
    std::vector<Slot> old(size);
    old.swap(mSlots);
    for (const Slot& slot : old) {
      if (slot.hash != 0) Place(slot);
    }
  }

  std::vector<Slot> mSlots;
  std::size_t mCount = 0;
  unsigned mShift = 60;
};

}  // namespace ravlo::device
