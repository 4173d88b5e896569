#pragma once
// Pieces of JSON text, appended to a string.
#include <string>
#include <string_view>

namespace animhost {

// Length of the well-formed UTF-8 sequence that starts at a byte of 0x80 or
// more (no overlong forms, surrogates or code points past U+10FFFF), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// A string in double quotes: '"', '\' and control characters escaped, bytes
// that are not UTF-8 replaced by U+FFFD, so that what is written always reads.
void AppendJsonString(std::string& text, std::string_view value);
// The shortest text that reads back as the same double; a double that is not
// finite is {"double": "nan" | "inf" | "-inf"}. With asDouble, a whole number
// keeps a fraction ("2.0"), so that it reads back as a double and not as an
// integer.
void AppendJsonDouble(std::string& text, double value, bool asDouble = false);
void AppendJsonInteger(std::string& text, long long value);

}  // namespace animhost
