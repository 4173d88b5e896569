/*
 * Appends JSON strings and numbers to a caller's string, without adding separators or tracking
 * nesting. Strings are scanned once, with Utf8SequenceLength deciding which bytes of 0x80 or more
 * may be copied as they are.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>

namespace animhost {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// The position must lie inside the text. The lead byte fixes the length, and for four leads it
// also narrows the second byte: E0 and F0 would otherwise allow overlong forms, ED surrogates, and
// F4 code points past U+10FFFF. C0, C1 and lone continuation bytes are no valid lead.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned lead = byte(at);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is tested first, so that a sequence cut off by the end of the text is refused
  // before its second byte is read.
  if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

void AppendJsonString(std::string& text, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  text += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < value.size();) {
    const auto byte = static_cast<unsigned char>(value[i]);
    if (byte >= 0x20 && byte != '"' && byte != '\\' && byte < 0x80) {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      if (const std::size_t length = Utf8SequenceLength(value, i)) {
        i += length;
        continue;
      }
    }
    // Copies the untouched bytes before the one that needs an escape.
    text.append(value.substr(run, i - run));
    switch (byte) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\f':
        text += "\\f";
        break;
      default:
        if (byte < 0x20) {
          text += "\\u00";
          text += kHex[byte >> 4];
          text += kHex[byte & 15];
        } else {
          // Replaces one byte at a time, so a cut-off sequence E2 82 becomes two replacement
          // characters.
          text += kReplacement;
        }
    }
    run = ++i;
  }
  text.append(value.substr(run));
  text += '"';
}

// JSON has no literal for NaN or infinity, so these become objects, and asDouble has no effect on
// them.
void AppendJsonDouble(std::string& text, double value, bool asDouble) {
  if (std::isnan(value)) {
    text += R"({"double": "nan"})";
    return;
  }
  if (std::isinf(value)) {
    text += value > 0 ? R"({"double": "inf"})" : R"({"double": "-inf"})";
    return;
  }
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
  const std::string_view number(buffer, static_cast<std::size_t>(written.ptr - buffer));
  text += number;
  // The shortest text of 2.0 is "2", which becomes "2.0"; "1e+22" already has an exponent and
  // stays.
  if (asDouble && number.find_first_of(".e") == std::string_view::npos) text += ".0";
}

void AppendJsonInteger(std::string& text, long long value) {
  char buffer[24];
  const auto written = std::to_chars(buffer, buffer + sizeof(buffer), value);
  text.append(buffer, written.ptr);
}

}  // namespace animhost
