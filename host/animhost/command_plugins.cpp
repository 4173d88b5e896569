// animhost plugins: what the plug-ins register, by group.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "fbsdk/host/plugins.h"
#include "fbsdk/host/registry.h"
#include "plugin_loading.h"

namespace animhost::cli {
namespace {

constexpr const char* kCommand = "plugins";
constexpr const char* kUsage =
    "Usage: animhost plugins [--plugin-dir DIR]\n"
    "\n"
    "Loads every plug-in library (*.so) in the plug-in folder and lists the\n"
    "entries they registered, by group: \"Boxes/Devices\" holds the devices that\n"
    "\"animhost run --device\" can create.\n"
    "\n"
    "Options:\n"
    "  --plugin-dir DIR   the plug-in folder (default: %s)\n"
    "  --help             this text\n";

}  // namespace

int PluginsCommand(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string error;
  if (!arguments.Parse(args, {{"plugin-dir", "DIR"}, {"help", nullptr}}, error)) return UsageError(kCommand, error);
  if (arguments.Has("help")) {
    std::printf(kUsage, DefaultPluginFolder().c_str());
    return kExitOk;
  }
  if (!arguments.Positional().empty()) return UsageError(kCommand, "unexpected argument " + arguments.Positional()[0]);

  const std::filesystem::path folder = PluginFolderOf(arguments);
  bool failed = false;
  if (!LoadPlugins(kCommand, folder, failed)) return kExitFailure;

  // Groups in the order they were first registered.
  const std::vector<ORSDK2015::host::RegistryEntry> entries = ORSDK2015::host::GetRegistryEntries();
  std::vector<std::string> groups;
  for (const auto& entry : entries) {
    if (std::find(groups.begin(), groups.end(), entry.group) == groups.end()) groups.push_back(entry.group);
  }
  std::printf("Plug-in folder %s\n", folder.c_str());
  if (entries.empty()) std::printf("\nThe plug-ins registered no entries.\n");
  for (const std::string& group : groups) {
    std::printf("\n%s\n", group.c_str());
    for (const auto& entry : entries) {
      if (entry.group != group) continue;
      std::printf("  %-32s %s\n", ("\"" + entry.entry + "\"").c_str(), entry.description.c_str());
    }
  }
  ORSDK2015::host::CloseLibraries();
  return failed ? kExitFailure : kExitOk;
}

}  // namespace animhost::cli
