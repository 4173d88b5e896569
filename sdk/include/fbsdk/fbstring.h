/*
 * Wraps a std::string behind an interface for C strings, where a null pointer passed to a
 * constructor, append or comparison counts as empty text, so the pointers handed back are never
 * null.
 */
#pragma once
// FBString: the host's string value type.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace ORSDK2015 {

class FBString {
 public:
  FBString() = default;
  FBString(const char* text) : mText(text ? text : "") {}  // NOLINT: implicit by design
  // Copies exactly length bytes, embedded NULs included, so text must have that many readable.
  FBString(const char* text, std::size_t length) : mText(text ? std::string(text, length) : std::string()) {}
  FBString(std::string text) : mText(std::move(text)) {}  // NOLINT: implicit by design

  // Valid while the string is alive and unchanged.
  operator const char*() const { return mText.c_str(); }  // NOLINT: implicit by design
  const char* Buffer() const { return mText.c_str(); }
  // Counts bytes, not characters: "é" in UTF-8 gives 2.
  int GetLen() const { return static_cast<int>(mText.size()); }
  bool IsEmpty() const { return mText.empty(); }
  const std::string& AsStdString() const { return mText; }

  FBString& operator+=(const FBString& other) {
    mText += other.mText;
    return *this;
  }
  FBString& operator+=(const char* other) {
    if (other) mText += other;
    return *this;
  }
  // Taking left by value leaves the caller's operand unchanged.
  friend FBString operator+(FBString left, const FBString& right) { return left += right; }
  friend FBString operator+(FBString left, const char* right) { return left += right; }

  friend bool operator==(const FBString& left, const FBString& right) { return left.mText == right.mText; }
  // Lengths count too: the three bytes a, NUL, b differ from "a".
  friend bool operator==(const FBString& left, const char* right) {
    return left.mText == std::string_view(right ? right : "");
  }
  // Orders by byte value, so "B" sorts before "a".
  friend bool operator<(const FBString& left, const FBString& right) { return left.mText < right.mText; }

 private:
  std::string mText;
};

}  // namespace ORSDK2015
