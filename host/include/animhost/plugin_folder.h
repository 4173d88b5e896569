#pragma once
// Loading the plug-ins of a folder, as the host does at start-up.
#include <filesystem>
#include <string>
#include <vector>

#include "fbsdk/host/status.h"

namespace animhost {

struct PluginFolderReport {
  std::vector<std::filesystem::path> loaded;  // in name order
  std::vector<std::string> failures;          // one message per library or hook that failed
};

// Loads every plug-in library in the folder (the regular files named *.so, in
// name order) with dlopen, then runs the new libraries' LibInit, LibOpen and
// LibReady. Fails, loading nothing, when the folder cannot be listed; a
// library that does not load is reported and the others load all the same.
// User-interface thread.
ORSDK2015::host::Status LoadPluginFolder(const std::filesystem::path& folder, PluginFolderReport& report);

}  // namespace animhost
