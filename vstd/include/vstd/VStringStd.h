#pragma once

#include <vstd/VStdExport.h>

#include <cstddef>
#include <string>

// A string of bytes, owned by value. Every member is defined in libVStd, so a
// library that uses VStringStd imports it from whichever module provides VStd.
// Not synchronised: one object is used by one thread at a time.
class VSTD_API VStringStd {
 public:
  VStringStd();
  // A null text gives the empty string.
  explicit VStringStd(const char* text);
  VStringStd(const VStringStd& other);
  VStringStd(VStringStd&& other) noexcept;
  VStringStd& operator=(const VStringStd& other);
  VStringStd& operator=(VStringStd&& other) noexcept;
  ~VStringStd();

  // Replaces the contents with a copy of the zero-terminated text; null
  // gives the empty string.
  void SetString(const char* text);

  // Zero-terminated contents; valid until the next change of this object.
  const char* CString() const;
  // Length in bytes, without the terminating zero.
  std::size_t Length() const;

  bool operator==(const VStringStd& other) const;

 private:
  std::string mText;
};
