// animhost plugins: what the plug-ins register, by group.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "fbsdk/host/plugins.h"
#include "fbsdk/host/registry.h"
#include "plugin_loading.h"
#include "ravlo/cli/display_text.h"

namespace animhost::cli {
namespace {

constexpr const char* kPluginsCommand = "plugins";
constexpr const char* kPluginsDescription =
    "Loads every plug-in library (*.so) in the plug-in folder and lists the entries they registered, by group: "
    "\"Boxes/Devices\" holds the devices that \"animhost run --device\" can create.\n";

}  // namespace

// Loads the libraries, takes the list of what they registered and prints it by group. No Host is
// made and no device created.
int PluginsCommand(const std::vector<std::string>& args) {
  std::string folderText;
  CLI::App app{kPluginsDescription, "animhost plugins"};
  app.add_option("--plugin-dir", folderText, "the plug-in folder")
      ->type_name("DIR")
      ->default_str(DefaultPluginFolder().string());
  app.footer("\n" + HelpFooter("the plug-in folder cannot be read, or a library in it failed to load or open",
                               {{"animhost plugins"}, {"animhost plugins --plugin-dir build/test-plugins"}}, false));
  if (const int code = ParseCommandLine(app, kPluginsCommand, args); code >= 0) return code;

  const std::filesystem::path folder = folderText.empty() ? DefaultPluginFolder() : std::filesystem::path(folderText);
  // Tells of single libraries that failed, while a false answer from LoadPlugins ends the command.
  // With a failed library the others are still listed, and the exit code is 1 at the end.
  bool failed = false;
  if (!LoadPlugins(kPluginsCommand, folder, failed)) return kExitFailure;

  // Groups in the order they were first registered.
  const std::vector<ORSDK2015::host::RegistryEntry> entries = ORSDK2015::host::GetRegistryEntries();
  // A searched vector and not a set, because a set would sort the names: entries of the groups B,
  // A, B give B, A.
  std::vector<std::string> groups;
  for (const auto& entry : entries) {
    if (std::find(groups.begin(), groups.end(), entry.group) == groups.end()) groups.push_back(entry.group);
  }
  std::printf("Plug-in folder %s\n", folder.c_str());
  if (entries.empty()) std::printf("\nThe plug-ins registered no entries.\n");
  for (const std::string& group : groups) {
    std::printf("\n%s\n", ravlo::cli::displayText(group).c_str());
    // Goes through all entries again for each group, which keeps them in registration order within
    // it.
    for (const auto& entry : entries) {
      if (entry.group != group) continue;
      // The quotes are added before the padding, so they count in the 32 columns: a name of up to
      // 30 characters keeps the descriptions aligned, and a longer one pushes its own to the
      // right.
      std::printf("  %-32s %s\n", ("\"" + ravlo::cli::displayText(entry.entry) + "\"").c_str(),
                  ravlo::cli::displayText(entry.description).c_str());
    }
  }
  ORSDK2015::host::CloseLibraries();
  return failed ? kExitFailure : kExitOk;
}

}  // namespace animhost::cli
