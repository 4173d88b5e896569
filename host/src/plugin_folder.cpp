/*
 * Loads the ".so" files that lie directly in a folder, in the order of their paths, and then opens
 * the libraries once. The call fails only when the folder cannot be listed. A library that does
 * not load is noted in report.failures and the rest still load.
 */
#include "animhost/plugin_folder.h"

#include <algorithm>
#include <system_error>

#include "fbsdk/host/plugins.h"

using ORSDK2015::host::Status;

namespace animhost {

Status LoadPluginFolder(const std::filesystem::path& folder, PluginFolderReport& report) {
  std::error_code error;
  const auto type = std::filesystem::status(folder, error).type();
  // Tested before error, because status may set error for a missing path as well.
  if (type == std::filesystem::file_type::not_found)
    return Status::Error("plug-in folder " + folder.string() + " does not exist");
  if (error) return Status::Error("plug-in folder " + folder.string() + ": " + error.message());
  if (type != std::filesystem::file_type::directory) return Status::Error(folder.string() + " is not a folder");
  std::vector<std::filesystem::path> libraries;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".so" && it->is_regular_file(error)) libraries.push_back(it->path());
  }
  if (error) return Status::Error("cannot list plug-in folder " + folder.string() + ": " + error.message());
  // Directory order is unspecified; sorting gives the same load order on every run.
  std::sort(libraries.begin(), libraries.end());
  for (const auto& library : libraries) {
    if (Status loaded = ORSDK2015::host::LoadPlugin(library); !loaded) {
      report.failures.push_back(loaded.message());
    } else {
      report.loaded.push_back(library);
    }
  }
  if (Status opened = ORSDK2015::host::OpenLibraries(); !opened) report.failures.push_back(opened.message());
  return Status::Ok();
}

}  // namespace animhost
