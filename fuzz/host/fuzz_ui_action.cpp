// UI actions come from the command line: any bytes must parse without harm,
// and an action that parses must format to a text that parses back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "animhost/ui_action.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  animhost::UIAction action;
  const ORSDK2015::host::Status parsed = animhost::ParseUIAction(text, action);
  if (!parsed) {
    if (parsed.message().empty()) std::abort();  // a refusal says why
    return 0;
  }
  if (action.region.empty() || action.at < ORSDK2015::FBTime::Zero) std::abort();
  const std::string formatted = animhost::FormatUIAction(action);
  animhost::UIAction again;
  if (!animhost::ParseUIAction(formatted, again) || !(again == action)) std::abort();
  return 0;
}
