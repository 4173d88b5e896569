/*
 * Converts between FBTime and text. ParseTime reads seconds or milliseconds, rounded to whole
 * microseconds, and sets the time only on success. TimeText is a short form for reading, while
 * TimeArgument writes exact decimal digits that ParseTime can read.
 */
#include "animhost/time_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

using namespace ORSDK2015;

namespace animhost {
namespace {

constexpr kLongLong kTicksPerMicrosecond = FBTime::kTicksPerSecond / 1'000'000;
constexpr double kMaxMicroseconds = 7.0 * 24 * 3600 * 1e6;

}  // namespace

bool ParseTime(std::string_view text, FBTime& time) {
  double toMicroseconds = 1e6;
  // Tested before the plain "s", which "5ms" ends in too.
  if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
    toMicroseconds = 1e3;
    text.remove_suffix(2);
  } else if (text.size() > 1 && text.back() == 's') {
    text.remove_suffix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  const double microseconds = std::round(value * toMicroseconds);
  // Written as a negated range so that NaN, which from_chars accepts as text, fails as well.
  if (!(microseconds >= 0.0 && microseconds <= kMaxMicroseconds)) return false;
  time = FBTime(static_cast<kLongLong>(microseconds) * kTicksPerMicrosecond);
  return true;
}

std::string TimeText(FBTime time) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g s", time.GetSecondDouble());
  return text;
}

std::string TimeArgument(FBTime time) {
  const kLongLong microseconds = time.Get() / kTicksPerMicrosecond;
  std::string text = std::to_string(microseconds / 1'000'000);
  if (const kLongLong fraction = microseconds % 1'000'000; fraction != 0) {
    std::string digits = std::to_string(fraction);
    // Restores leading zeros: 1.05 s leaves a fraction of 50000, which becomes "050000", then "05"
    // and "1.05s".
    digits.insert(0, 6 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return text + "s";
}

}  // namespace animhost
