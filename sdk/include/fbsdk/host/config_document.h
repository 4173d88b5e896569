#pragma once
// The INI text of a host configuration file, as FBConfigFile reads and writes
// it (see fbconfigfile.h for the rules). Lines the reader does not understand
// are kept verbatim, so that writing the document back loses nothing.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

class FBSDK_API ConfigDocument {
 public:
  ConfigDocument();
  ConfigDocument(ConfigDocument&&) noexcept;
  ConfigDocument& operator=(ConfigDocument&&) noexcept;
  ~ConfigDocument();

  // Never fails: every line is either read or kept as it is.
  static ConfigDocument Parse(std::string_view text);

  // The value of the key in the section, null when absent. The string stays
  // at the same address until that key is set again.
  const std::string* Find(std::string_view section, std::string_view key) const;
  // Sets the value (section and key are trimmed of blanks, and so is the
  // value, as a reader would trim it). Refused, with the reason, for text that
  // the file could not hold: line breaks or NUL anywhere, invalid UTF-8, an
  // empty key, "=" in a key or a key starting with ";", "#", "[" or a
  // byte-order mark, "]" in a section.
  Status Set(std::string_view section, std::string_view key, std::string_view value, std::string_view comment = {});
  std::string ToText() const;
  // Lines that were kept without being read (not counting blanks and comments).
  int GetIgnoredLineCount() const { return mIgnoredLines; }

 private:
  struct Line;
  std::vector<std::unique_ptr<Line>> mLines;
  std::map<std::pair<std::string, std::string>, Line*> mEntries;  // the last entry of each section and key
  int mIgnoredLines = 0;
  bool mByteOrderMark = false;  // kept, so that the file is written back as it was
};

}  // namespace ORSDK2015::host
