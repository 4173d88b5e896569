#pragma once
// The library's own string: what names go in and come out as. Names of up to
// kInlineCapacity bytes live inside the object, so building one from a short
// std::string for a query allocates nothing.

#include <cstddef>
#include <string>
#include <string_view>

#include "RavloDataStreamSDK/Export.h"

namespace RavloDataStreamSDK::CPP {

class RAVLO_STREAMSDK_API String {
 public:
  static constexpr std::size_t kInlineCapacity = 47;

  String() noexcept;
  String(const char* text);         // NOLINT(google-explicit-constructor): names are passed as text
  String(const std::string& text);  // NOLINT(google-explicit-constructor)
  explicit String(std::string_view text);
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  const char* c_str() const noexcept { return mData; }
  std::size_t size() const noexcept { return mSize; }
  bool empty() const noexcept { return mSize == 0; }
  std::string_view view() const noexcept { return {mData, mSize}; }
  operator std::string() const { return std::string(mData, mSize); }  // NOLINT(google-explicit-constructor)

  friend bool operator==(const String& a, const String& b) noexcept { return a.view() == b.view(); }

 private:
  void Assign(const char* text, std::size_t size);
  bool IsInline() const noexcept { return mData == mInline; }

  char* mData;
  std::size_t mSize = 0;
  char mInline[kInlineCapacity + 1];
};

}  // namespace RavloDataStreamSDK::CPP
