/*
 * Makes arbitrary bytes fit to display: they are decoded as UTF-8, malformed bytes and control
 * characters become kReplacement, and the result is encoded as UTF-8 again. displayText runs both
 * halves in turn, so its input's newlines are replaced too. displayLines splits at newlines first
 * and puts them back, so line structure survives.
 */
#include "ravlo/cli/display_text.h"

#include <algorithm>

namespace ravlo::cli {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Decodes one code point at text[at]; length is the bytes it took, 1 for a
// malformed one.
char32_t Decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count = 0;
  char32_t value = 0;
  // Smallest value that needs this many bytes; the check after the loop uses it to reject overlong
  // forms. C0 AF, for example, decodes to 0x2F, below 0x80.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    count = 2, value = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    count = 3, value = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    count = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return kReplacement;
  }
  // On failure length stays 1, so the caller resumes at the very next byte: E2 82 at the end of
  // the text gives two replacements.
  if (at + count > text.size()) return kReplacement;
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kReplacement;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacement;
  length = count;
  return value;
}

}  // namespace

std::u32string displayCodePoints(std::string_view utf8) {
  std::u32string points;
  points.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t length = 1;
    const char32_t point = Decode(utf8, at, length);
    points.push_back(IsControl(point) ? kReplacement : point);
    at += length;
  }
  return points;
}

// Encodes surrogates and too large values unchecked; Decode has already rejected those found in
// the input.
std::string toUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string displayText(std::string_view utf8) { return toUtf8(displayCodePoints(utf8)); }

std::string displayLines(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  // With "a\n" the second pass starts at 2, the size, appends nothing and sets begin to 3, which
  // ends the loop.
  for (std::size_t begin = 0; begin <= utf8.size();) {
    const std::size_t end = std::min(utf8.find('\n', begin), utf8.size());
    shown += displayText(utf8.substr(begin, end - begin));
    if (end < utf8.size()) shown += '\n';
    begin = end + 1;
  }
  return shown;
}

}  // namespace ravlo::cli
