#pragma once

#include <vstd/VStdExport.h>
#include <vstd/VStringStd.h>

#include <cstddef>
#include <vector>

// A growable array of T, owned by value. The members are defined in libVStd
// and instantiated there for VStringStd only, so a library that uses
// VVectorStd<VStringStd> imports it from whichever module provides VStd.
// Not synchronised: one object is used by one thread at a time.
template <typename T>
class VSTD_API VVectorStd {
 public:
  VVectorStd();
  VVectorStd(const VVectorStd& other);
  VVectorStd(VVectorStd&& other) noexcept;
  VVectorStd& operator=(const VVectorStd& other);
  VVectorStd& operator=(VVectorStd&& other) noexcept;
  ~VVectorStd();

  // Replaces the whole contents with copies of count elements starting at
  // first; first may be null when count is 0.
  void Assign(const T* first, std::size_t count);
  void PushBack(const T& element);
  void Clear();

  std::size_t Size() const;
  // index < Size().
  const T& operator[](std::size_t index) const;
  T& operator[](std::size_t index);

 private:
  std::vector<T> mElements;
};

extern template class VVectorStd<VStringStd>;
