#pragma once
// Text from plug-ins and users made safe to show: UTF-8 decoded to code
// points, with every malformed byte and every control character (which a
// terminal would obey) replaced by U+FFFD.
#include <string>
#include <string_view>

namespace animhost {

inline constexpr char32_t kReplacement = 0xFFFD;

std::u32string DisplayCodePoints(std::string_view utf8);
std::string ToUtf8(std::u32string_view text);

}  // namespace animhost
