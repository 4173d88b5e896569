#pragma once
// What the view shows of a device beyond the host's own properties: the
// read-only properties a device may have by these names. A device without
// one leaves its field to the host's fallback. User-interface thread.
#include <optional>
#include <string>

#include "fbsdk/fbcomponent.h"

namespace animhost::view {

inline constexpr const char* kFramesMissingProperty = "FramesMissing";    // int
inline constexpr const char* kStreamTimecodeProperty = "StreamTimecode";  // text, "" while there is none
inline constexpr const char* kUpAxisProperty = "UpAxis";                  // "Y-Up" or "Z-Up"

std::optional<long long> ReadFramesMissing(const ORSDK2015::FBComponent& device);
// The latest timecode the device received, when it has one.
std::optional<std::string> ReadStreamTimecode(const ORSDK2015::FBComponent& device);
// 'y' or 'z'; nullopt when the device does not say, or says something else.
std::optional<char> ReadUpAxis(const ORSDK2015::FBComponent& device);

}  // namespace animhost::view
