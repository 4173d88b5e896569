/*
 * Loads a folder of plug-ins for a command and reports each problem through Failure, with the
 * result telling whether at least one library loaded.
 */
#include "plugin_loading.h"

#include <cstdio>

#include "animhost/plugin_folder.h"
#include "command_line.h"

namespace animhost::cli {

bool LoadPlugins(const char* command, const std::filesystem::path& folder, bool& failed) {
  PluginFolderReport report;
  if (const auto status = LoadPluginFolder(folder, report); !status) {
    Failure(command, status.message() + " (use --plugin-dir DIR)");
    return false;
  }
  for (const std::string& failure : report.failures) Failure(command, failure);
  // Set before the test for an empty result, so it also holds when nothing loaded; an unreadable
  // folder returns earlier and leaves it untouched.
  failed = !report.failures.empty();
  if (report.loaded.empty()) {
    Failure(command, "no plug-in library (*.so) loaded from " + folder.string());
    return false;
  }
  return true;
}

}  // namespace animhost::cli
