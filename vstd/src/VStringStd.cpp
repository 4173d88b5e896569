/*
 * Implements the byte string as a thin layer over one std::string, with construction from text
 * going through SetString so that null is handled in one place.
 */
#include <vstd/VStringStd.h>

#include <utility>

VStringStd::VStringStd() = default;

VStringStd::VStringStd(const char* text) { SetString(text); }

VStringStd::VStringStd(const VStringStd& other) = default;

VStringStd::VStringStd(VStringStd&& other) noexcept : mText(std::move(other.mText)) {}

VStringStd& VStringStd::operator=(const VStringStd& other) = default;

VStringStd& VStringStd::operator=(VStringStd&& other) noexcept {
  mText = std::move(other.mText);
  return *this;
}

VStringStd::~VStringStd() = default;

void VStringStd::SetString(const char* text) {
  // std::string::assign requires a valid pointer, so null is handled before it.
  if (text == nullptr)
    mText.clear();
  else
    mText.assign(text);
}

const char* VStringStd::CString() const { return mText.c_str(); }

std::size_t VStringStd::Length() const { return mText.size(); }

bool VStringStd::operator==(const VStringStd& other) const { return mText == other.mText; }
