#pragma once
// Times on animhost's command line, in one syntax everywhere: seconds as a
// number ("2.5"), or a number with the unit "s" or "ms" ("2s", "1500ms"),
// from 0 to a week, kept to the microsecond.
#include <string>
#include <string_view>

#include "fbsdk/fbtime.h"

namespace animhost {

inline constexpr const char* kTimeSyntax = "a time such as 2.5, 2s or 1500ms";

// False when the text is not such a time.
bool ParseTime(std::string_view text, ORSDK2015::FBTime& time);
// "2.5 s", for people.
std::string TimeText(ORSDK2015::FBTime time);
// "2.5s", for a command line: to the microsecond, so that it parses back to
// the same time.
std::string TimeArgument(ORSDK2015::FBTime time);

}  // namespace animhost
