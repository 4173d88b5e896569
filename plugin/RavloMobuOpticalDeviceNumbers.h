#pragma once
// Numbers in text from configuration and scene files and the panel's edits.
#include <climits>
#include <cstdlib>

namespace ravlo::device {

// The number as strtol reads it in base 10 (leading blanks, an optional sign,
// the digits up to the first other character; no digits give 0), held to the
// range of an int, so that a huge count does not wrap into a small one.
inline int DecimalInt(const char* text) {
  if (text == nullptr) return 0;
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace ravlo::device
