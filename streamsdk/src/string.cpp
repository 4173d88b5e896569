/*
 * Holds short text inside the object and longer text in an array from new[], with mData pointing
 * at whichever is in use. Constructors start from the empty inline state and then go through
 * assign() or the move assignment, so the text is terminated and mSize leaves the terminator out.
 */
#include "RavloDataStreamSDK/String.h"

#include <cstring>

namespace RavloDataStreamSDK::CPP {

String::String() noexcept : mData(mInline) { mInline[0] = '\0'; }

String::String(const char* text) : String() {
  if (text != nullptr) assign(text, std::strlen(text));
}

String::String(const std::string& text) : String() { assign(text.data(), text.size()); }

String::String(std::string_view text) : String() { assign(text.data(), text.size()); }

String::String(const String& other) : String() { assign(other.mData, other.mSize); }

String::String(String&& other) noexcept : String() { *this = std::move(other); }

String& String::operator=(const String& other) {
  if (this != &other) assign(other.mData, other.mSize);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this == &other) return *this;
  if (!isInline()) delete[] mData;
  mData = mInline;
  if (other.isInline()) {
    std::memcpy(mInline, other.mInline, other.mSize + 1);
  } else {
    mData = other.mData;
    // The array now belongs to this object; pointing the source back at its inline buffer keeps
    // its destructor from freeing it.
    other.mData = other.mInline;
  }
  mSize = other.mSize;
  other.mSize = 0;
  other.mInline[0] = '\0';
  return *this;
}

String::~String() {
  if (!isInline()) delete[] mData;
}

void String::assign(const char* text, std::size_t size) {
  char* target = mInline;
  // A heap array is known to hold at least mSize characters, so it is reused up to that length. A
  // new array is allocated before any member changes, so a throwing new leaves the old text
  // intact.
  if (size > kInlineCapacity) target = (!isInline() && size <= mSize) ? mData : new char[size + 1];
  std::memmove(target, text, size);
  target[size] = '\0';
  // Freed only after the copy, since `text` may point into the old array.
  if (!isInline() && target != mData) delete[] mData;
  mData = target;
  mSize = size;
}

}  // namespace RavloDataStreamSDK::CPP
