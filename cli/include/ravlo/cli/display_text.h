#pragma once
// Text from outside (stream names, files, plug-ins, command lines) made safe
// to show: UTF-8 decoded to code points, with every malformed byte and every
// control character (which a terminal would obey) replaced by U+FFFD. Every
// program prints outside text through displayText.
#include <string>
#include <string_view>

namespace ravlo::cli {

inline constexpr char32_t kReplacement = 0xFFFD;

std::u32string displayCodePoints(std::string_view utf8);
std::string toUtf8(std::u32string_view text);
// displayCodePoints as UTF-8: one line that a terminal shows as it is.
std::string displayText(std::string_view utf8);
// displayText of each line of a text of several, its line breaks kept.
std::string displayLines(std::string_view utf8);

}  // namespace ravlo::cli
