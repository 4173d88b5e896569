#pragma once
// A set of pointers in one flat table (open addressing, linear probing), so
// that adding one allocates nothing but the table's own growth: scenes make
// components by the hundred thousand. Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ORSDK2015::detail {

class PointerSet {
 public:
  // False when the pointer is in the set already. Null is never held.
  bool Insert(const void* pointer) {
    if (!pointer) return false;
    if ((mCount + 1) * 2 > mTable.size()) Grow();
    std::size_t at = Home(pointer);
    for (; mTable[at]; at = Next(at)) {
      if (mTable[at] == pointer) return false;
    }
    mTable[at] = pointer;
    ++mCount;
    return true;
  }
  bool Contains(const void* pointer) const {
    if (!pointer || mTable.empty()) return false;
    for (std::size_t at = Home(pointer); mTable[at]; at = Next(at)) {
      if (mTable[at] == pointer) return true;
    }
    return false;
  }
  // False when the pointer was not in the set.
  bool Erase(const void* pointer) {
    if (!pointer || mTable.empty()) return false;
    std::size_t at = Home(pointer);
    for (; mTable[at] != pointer; at = Next(at)) {
      if (!mTable[at]) return false;
    }
    // Moves back each later entry of the run that may sit in the hole, so
    // that no search stops short at an empty slot.
    for (std::size_t next = Next(at); mTable[next]; next = Next(next)) {
      const std::size_t home = Home(mTable[next]);
      const bool holeOnTheWay = at <= next ? (home <= at || home > next) : (home <= at && home > next);
      if (holeOnTheWay) {
        mTable[at] = mTable[next];
        at = next;
      }
    }
    mTable[at] = nullptr;
    --mCount;
    return true;
  }
  std::size_t Size() const { return mCount; }

 private:
  std::size_t Home(const void* pointer) const {
    // Fibonacci hashing: the high bits of the product, spread over the table.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> mShift);
  }
  std::size_t Next(std::size_t at) const { return (at + 1) & (mTable.size() - 1); }
  void Grow() {
    std::vector<const void*> old(mTable.size() < 64 ? 64 : mTable.size() * 2, nullptr);
    old.swap(mTable);
    mShift = 64;
    for (std::size_t size = mTable.size(); size > 1; size >>= 1) --mShift;
    mCount = 0;
    for (const void* pointer : old) {
      if (pointer) Insert(pointer);
    }
  }

  std::vector<const void*> mTable;  // a power of two in size, at most half full
  std::size_t mCount = 0;
  unsigned mShift = 64;
};

}  // namespace ORSDK2015::detail
