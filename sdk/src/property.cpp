/*
 * Holds what properties share whatever their value type, and the conversions between values and
 * text. AsString and SetString leave the conversion itself to ValueText and ParseValueText. The
 * parsers accept a text only when all of it is used up, and answer false otherwise.
 */
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "component_list.h"
#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/host/access.h"

namespace ORSDK2015 {

FBProperty::FBProperty(FBComponent* owner, const char* name, bool readOnly)
    : mOwner(owner), mName(name ? name : ""), mReadOnly(readOnly) {
  if (owner) detail::ComponentAccess::AddProperty(*owner, this);
}

FBProperty::~FBProperty() = default;

const char* FBProperty::AsString(int /*flags*/) const {
  std::string text = ValueText();
  ravlo::MutexLock lock(mTextMutex);
  // The returned pointer refers to mText, so it is good only until the next AsString call on the
  // same property.
  mText.swap(text);
  return mText.c_str();
}

bool FBProperty::SetString(const char* text) { return text != nullptr && !IsReadOnly() && ParseValueText(text); }

void FBProperty::NotifyChanged() {
  // Without listeners, no event is built.
  if (OnChange.GetCount() == 0) return;
  KEventBase event(kFBEventChange);
  host::Access::Fire(OnChange, mOwner, &event);
}

namespace detail {

std::string FormatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  // Gives the shortest text that reads back as the same double, such as "0.1", in any locale. No
  // terminator is written, so the string is built from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

namespace {
const char* SkipBlanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}
}  // namespace

// For a count of 3, "1 2 3" passes while "1 2" and "1 2 3 4" fail. Values are stored as they are
// read, so a failed call may have overwritten the first ones.
bool ParseDoubles(const char* text, double* values, int count) {
  if (!text) return false;
  const char* cursor = text;
  for (int i = 0; i < count; ++i) {
    cursor = SkipBlanks(cursor);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success.
    errno = 0;
    const double value = std::strtod(cursor, &end);
    if (end == cursor || errno == ERANGE) return false;
    values[i] = value;
    cursor = end;
  }
  return *SkipBlanks(cursor) == '\0';
}

bool ParseDouble(const char* text, double& value) { return ParseDoubles(text, &value, 1); }

bool ParseInt(const char* text, int& value) {
  if (!text) return false;
  const char* start = SkipBlanks(text);
  char* end = nullptr;
  errno = 0;
  const long parsed = std::strtol(start, &end, 10);
  if (end == start || errno == ERANGE || *SkipBlanks(end) != '\0') return false;
  // Where long is wider than int, 3000000000 passes strtol and is stopped here.
  if (parsed < std::numeric_limits<int>::min() || parsed > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(parsed);
  return true;
}

// The match is exact: "True" or " 1" is refused, and value then stays untouched.
bool ParseBool(const char* text, bool& value) {
  if (!text) return false;
  for (const char* yes : {"true", "1", "yes", "on"}) {
    if (std::strcmp(text, yes) == 0) {
      value = true;
      return true;
    }
  }
  for (const char* no : {"false", "0", "no", "off"}) {
    if (std::strcmp(text, no) == 0) {
      value = false;
      return true;
    }
  }
  return false;
}

bool CopyText(const std::string& text, void* data, int size) {
  if (size <= 0) return false;
  // The size includes the terminator, so "hello" with size 4 is cut to "hel". A shortened copy
  // still answers true.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(data, text.data(), length);
  static_cast<char*>(data)[length] = '\0';
  return true;
}

}  // namespace detail
}  // namespace ORSDK2015
