/*
 * Reads optional device properties by name and answers nullopt when a property is absent or of
 * another type, so that callers can tell no value from a real one.
 */
#include "device_readouts.h"

#include "fbsdk/fbproperty.h"

using namespace ORSDK2015;

namespace animhost::view {
namespace {

std::optional<std::string> ReadText(const FBComponent& device, const char* name) {
  const FBProperty* property = device.PropertyFind(name);
  if (!property || property->GetPropertyType() != kFBPT_charptr) return std::nullopt;
  return std::string(property->AsString());
}

}  // namespace

std::optional<long long> ReadFramesMissing(const FBComponent& device) {
  const FBProperty* property = device.PropertyFind(kFramesMissingProperty);
  int missing = 0;
  // The type is tested before GetData copies into an int, so the buffer matches the property's
  // data; a count of 0 is still a value.
  if (!property || property->GetPropertyType() != kFBPT_int || !property->GetData(&missing, sizeof missing)) {
    return std::nullopt;
  }
  return missing;
}

std::optional<std::string> ReadStreamTimecode(const FBComponent& device) {
  std::optional<std::string> timecode = ReadText(device, kStreamTimecodeProperty);
  if (timecode && timecode->empty()) return std::nullopt;
  return timecode;
}

std::optional<char> ReadUpAxis(const FBComponent& device) {
  const std::optional<std::string> axis = ReadText(device, kUpAxisProperty);
  // An empty optional equals no text, so a device without the property falls through to nullopt.
  if (axis == "Y-Up") return 'y';
  if (axis == "Z-Up") return 'z';
  return std::nullopt;
}

}  // namespace animhost::view
