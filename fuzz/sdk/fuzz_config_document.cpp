// Configuration files are outside input: any bytes must read without harm,
// and writing back what was read must keep it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fbsdk/host/config_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ORSDK2015::host::ConfigDocument document = ORSDK2015::host::ConfigDocument::Parse(text);
  const std::string written = document.ToText();
  const std::string rewritten = ORSDK2015::host::ConfigDocument::Parse(written).ToText();
  if (rewritten != written) std::abort();  // what was written reads back the same
  if (document.Set("DataStream", "HostPort", "801").ok()) {
    const ORSDK2015::host::ConfigDocument reread = ORSDK2015::host::ConfigDocument::Parse(document.ToText());
    const std::string* value = reread.Find("DataStream", "HostPort");
    if (!value || *value != "801") std::abort();
  }
  return 0;
}
