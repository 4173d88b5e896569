#pragma once
// Writing host files safely.
#include <filesystem>
#include <string_view>

#include "fbsdk/fbsdk_export.h"
#include "fbsdk/host/status.h"

namespace ORSDK2015::host {

// Replaces the file with the text, or leaves it as it was: the text goes to a
// temporary file in the same folder, which is flushed to disk and renamed over
// the file. The folder is created when missing. The message of a failure names
// the file and the reason.
FBSDK_API Status WriteFileAtomically(const std::filesystem::path& path, std::string_view text);

// Reads a whole file of at most maxBytes bytes.
FBSDK_API Status ReadFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& text);

}  // namespace ORSDK2015::host
