#pragma once
// FBArrayTemplate: the array type that host calls fill, and FBFree, which
// releases what such an array holds.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

template <class T>
class FBArrayTemplate {
 public:
  // Appends the item and returns its index.
  int Add(const T& item) {
    mItems.push_back(item);
    return static_cast<int>(mItems.size()) - 1;
  }
  int GetCount() const { return static_cast<int>(mItems.size()); }
  // Index of the first equal item, -1 when absent.
  int Find(const T& item) const {
    auto found = std::find(mItems.begin(), mItems.end(), item);
    return found == mItems.end() ? -1 : static_cast<int>(found - mItems.begin());
  }
  void RemoveAt(int index) {
    if (index >= 0 && index < GetCount()) mItems.erase(mItems.begin() + index);
  }
  void Clear() {
    mItems.clear();
    mItems.shrink_to_fit();
  }
  T& operator[](int index) { return mItems[static_cast<std::size_t>(index)]; }
  const T& operator[](int index) const { return mItems[static_cast<std::size_t>(index)]; }
  // Contiguous items; valid until the array changes. Never pass it to FBFree.
  T* GetArray() { return mItems.data(); }

 private:
  std::vector<T> mItems;
};

// Releases every item slot of an array that a host call filled. The array
// stays usable (empty) and may be filled again.
template <class T>
void FBFree(FBArrayTemplate<T>& array) {
  array.Clear();
}

// Memory for the host's C-style buffers: FBFree releases what FBMalloc gave.
FBSDK_API void* FBMalloc(std::size_t size);
FBSDK_API void FBFree(void* memory);

}  // namespace ORSDK2015
