/*
 * Implements the growable array by forwarding to one std::vector, and instantiates it for
 * VStringStd so that users of the extern template declaration can link to it.
 */
#include <vstd/VVectorStd.h>

#include <utility>

template <typename T>
VVectorStd<T>::VVectorStd() = default;

template <typename T>
VVectorStd<T>::VVectorStd(const VVectorStd& other) = default;

template <typename T>
VVectorStd<T>::VVectorStd(VVectorStd&& other) noexcept : mElements(std::move(other.mElements)) {}

template <typename T>
VVectorStd<T>& VVectorStd<T>::operator=(const VVectorStd& other) = default;

template <typename T>
VVectorStd<T>& VVectorStd<T>::operator=(VVectorStd&& other) noexcept {
  mElements = std::move(other.mElements);
  return *this;
}

template <typename T>
VVectorStd<T>::~VVectorStd() = default;

template <typename T>
void VVectorStd<T>::Assign(const T* first, std::size_t count) {
  // Built aside first, so that first may point into this vector.
  std::vector<T> elements;
  // With a count of 0 the pointer is not touched, so Assign(nullptr, 0) simply empties the vector.
  if (count != 0) elements.assign(first, first + count);
  mElements.swap(elements);
}

template <typename T>
void VVectorStd<T>::PushBack(const T& element) {
  mElements.push_back(element);
}

template <typename T>
void VVectorStd<T>::Clear() {
  mElements.clear();
}

template <typename T>
std::size_t VVectorStd<T>::Size() const {
  return mElements.size();
}

template <typename T>
const T& VVectorStd<T>::operator[](std::size_t index) const {
  return mElements[index];
}

template <typename T>
T& VVectorStd<T>::operator[](std::size_t index) {
  return mElements[index];
}

// Has to stay below the member definitions, because an explicit instantiation covers only the
// members already defined at that point.
template class VVectorStd<VStringStd>;
