#pragma once
// Loading the plug-in folder for a command, with what the user needs to know.
#include <filesystem>

namespace animhost::cli {

// Loads the folder's plug-ins. A library that fails is reported on standard
// error; false (reported too) when the folder cannot be read or holds no
// library that loads. failed tells whether any library failed.
bool LoadPlugins(const char* command, const std::filesystem::path& folder, bool& failed);

}  // namespace animhost::cli
