/*
 * Keeps short text in mInline and longer text in an owned heap block; mData points at the one in
 * use. Constructors start empty and inline, so Assign finds a valid state to replace.
 */
#include "RavloDataStreamSDK/String.h"

#include <cstring>

namespace RavloDataStreamSDK::CPP {

String::String() noexcept : mData(mInline) { mInline[0] = '\0'; }

String::String(const char* text) : String() {
  if (text != nullptr) Assign(text, std::strlen(text));
}

String::String(const std::string& text) : String() { Assign(text.data(), text.size()); }

String::String(std::string_view text) : String() { Assign(text.data(), text.size()); }

String::String(const String& other) : String() { Assign(other.mData, other.mSize); }

String::String(String&& other) noexcept : String() { *this = std::move(other); }

String& String::operator=(const String& other) {
  if (this != &other) Assign(other.mData, other.mSize);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  if (!IsInline()) delete[] mData;
  mData = mInline;
  if (other.IsInline()) {
    std::memcpy(mInline, other.mInline, other.mSize + 1);
  } else {
    mData = other.mData;
    // The source gives up the block, so its destructor frees nothing.
    other.mData = other.mInline;
  }
  mSize = other.mSize;
  other.mSize = 0;
  other.mInline[0] = '\0';
  return *this;
}

String::~String() {
  if (!IsInline()) delete[] mData;
}

void String::Assign(const char* text, std::size_t size) {
  char* target = mInline;
  // Allocates before anything changes, so a throwing new leaves the string as it was.
  if (size > kInlineCapacity) target = (!IsInline() && size <= mSize) ? mData : new char[size + 1];
  // An empty view may carry no pointer at all, which memmove must not get.
  if (size > 0) std::memmove(target, text, size);
  target[size] = '\0';
  // Freed only after the copy, since text may point into the old block.
  if (!IsInline() && target != mData) delete[] mData;
  mData = target;
  mSize = size;
}

}  // namespace RavloDataStreamSDK::CPP
