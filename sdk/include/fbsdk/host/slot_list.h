#pragma once
// Items in the order they came, with a gap where one has left. Each item keeps
// its own index in the list (SlotOf::Of(item), kNoSlot before it joins), so
// that finding and removing one costs the same in a list of any size; the
// gaps are squeezed out once they are the larger part. Not thread-safe: the
// owner's lock guards the list and the items' indexes.
#include <cstddef>
#include <vector>

namespace ORSDK2015::host {

inline constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

template <class T, class SlotOf>
class SlotList {
 public:
  // False when the item is in the list already.
  bool Add(T* item) {
    if (Holds(*item)) return false;
    SlotOf::Of(*item) = mSlots.size();
    mSlots.push_back(item);
    ++mCount;
    return true;
  }
  // False when the item is not in the list. squeeze false keeps every slot
  // where it is, for a caller that walks the slots by index meanwhile.
  bool Remove(T* item, bool squeeze = true) {
    if (!Holds(*item)) return false;
    mSlots[SlotOf::Of(*item)] = nullptr;
    SlotOf::Of(*item) = kNoSlot;
    --mCount;
    if (squeeze && mSlots.size() > 64 && mCount < mSlots.size() / 2) Squeeze();
    return true;
  }
  bool Holds(T& item) const {
    const std::size_t slot = SlotOf::Of(item);
    return slot < mSlots.size() && mSlots[slot] == &item;
  }
  // The items keep their stale indexes, which Holds refuses.
  void Clear() {
    mSlots.clear();
    mCount = 0;
  }
  std::size_t Count() const { return mCount; }
  // Every slot, null where an item left.
  const std::vector<T*>& Slots() const { return mSlots; }
  // The items alone, in order.
  std::vector<T*> Items() const {
    std::vector<T*> items;
    items.reserve(mCount);
    for (T* item : mSlots) {
      if (item) items.push_back(item);
    }
    return items;
  }

 private:
  void Squeeze() {
    std::size_t next = 0;
    for (T* item : mSlots) {
      if (!item) continue;
      SlotOf::Of(*item) = next;
      mSlots[next++] = item;
    }
    mSlots.resize(next);
  }

  std::vector<T*> mSlots;
  std::size_t mCount = 0;
};

}  // namespace ORSDK2015::host
