#pragma once
// The host's own writes to configuration files (fbconfigfile.h), such as
// settings a user gives the host before a device that reads them exists.
#include <filesystem>
#include <string_view>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

// Sets the key of the section in the file and writes the file at once, as
// FBConfigFile::Set does (FBConfigFile objects of this process that name the
// file see the value). The file is a plain file name in folder. The message of
// a failure names the file and says what is wrong; nothing is written then.
FBSDK_API Status SetConfigValue(const std::filesystem::path& folder, std::string_view fileName,
                                std::string_view section, std::string_view key, std::string_view value);

}  // namespace ORSDK2015::host
