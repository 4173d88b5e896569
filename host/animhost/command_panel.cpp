// animhost panel: a device's settings panel as the user sees it, drawn in the
// terminal and, when asked, written as an HTML page.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "animhost/host.h"
#include "animhost/panel_drawing.h"
#include "command_line.h"
#include "commands.h"
#include "config_assignment.h"
#include "device_choice.h"
#include "fbsdk/host/runtime.h"
#include "plugin_loading.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kPanelCommand = "panel";
constexpr const char* kPanelDescription =
    "Shows a device's settings panel as the host's device view does. Loads the plug-ins, creates the device from "
    "its palette entry (or takes it from a scene opened with --open), initialises it, shows its panel, lets it "
    "take one user-interface idle tick and draws it in the terminal: each control at its place, with its caption "
    "or text, its state, and braces where it is disabled. With --html the same panel goes into a standalone HTML "
    "page. Then the device is shut down.\n";

// The options as typed; an empty text means not given. The configs stay text here and are taken
// apart in PanelCommand.
struct PanelSettings {
  std::string entry;
  std::string name;
  std::string openText;
  std::vector<std::string> configs;
  std::string htmlText;
  std::string pluginFolderText;
  // The start values come from PanelSize, so the default shown in the help is the size that the
  // drawing code itself assumes.
  int width = PanelSize{}.width;
  int height = PanelSize{}.height;
};

void DefineOptions(CLI::App& app, PanelSettings& settings) {
  app.add_option("--device", settings.entry, "the palette entry of the device to create (\"animhost plugins\")")
      ->type_name("ENTRY");
  app.add_option("--name", settings.name, "the device's name (default: the entry); with --open, the device to show")
      ->type_name("NAME");
  app.add_option("--open", settings.openText, "open this scene file first; its device is the one shown")
      ->type_name("SCENE");
  AddConfigOption(app, settings.configs);
  app.add_option("--html", settings.htmlText, "also write the panel as a standalone HTML page to FILE")
      ->type_name("FILE");
  app.add_option("--width", settings.width, "the width of the device view")
      ->type_name("PX")
      ->default_val(settings.width)
      ->check(CLI::Range(50, 4000));
  app.add_option("--height", settings.height, "the height of the device view")
      ->type_name("PX")
      ->default_val(settings.height)
      ->check(CLI::Range(50, 4000));
  app.add_option("--plugin-dir", settings.pluginFolderText, "the plug-in folder")
      ->type_name("DIR")
      ->default_str(DefaultPluginFolder().string());
}

}  // namespace

// Takes one device through a short life: create or choose it, initialise it, show its panel, draw
// it, close the panel, shut the device down. The steps before the drawing end the command with
// exit code 1 when they fail, while a failed HTML page still lets the shutdown run.
int PanelCommand(const std::vector<std::string>& args) {
  PanelSettings settings;
  CLI::App app{kPanelDescription, "animhost panel"};
  DefineOptions(app, settings);
  app.footer("\n" + HelpFooter("the panel could not be shown: no device, a plug-in folder, scene, setting or HTML "
                               "file that cannot be used, a device whose class has no panel",
                               {{"animhost panel --device \"Ravlo Stream Device\""},
                                {"animhost panel --device \"Ravlo Stream Device\" --config "
                                 "RavloOpticalDevice.txt:DataStream:StreamBones=1 --html panel.html"},
                                {"animhost panel --open take.json"}},
                               false));
  if (const int code = ParseCommandLine(app, kPanelCommand, args); code >= 0) return code;
  // Either option alone is enough, so neither can be marked as required for the parser; the pair
  // is checked here.
  if (settings.entry.empty() && settings.openText.empty()) {
    return UsageError(kPanelCommand,
                      "--device ENTRY is needed (the palette entry of the device to show), or --open SCENE");
  }
  // With --open alone both stay empty, and ChooseDevice has to find the device from the scene
  // without a name.
  if (settings.name.empty()) settings.name = settings.entry;
  std::vector<ConfigAssignment> assignments;
  for (const std::string& text : settings.configs) {
    ConfigAssignment assignment;
    std::string error;
    ParseConfigAssignment(text, assignment, error);  // checked by the option already
    assignments.push_back(assignment);
  }

  const std::filesystem::path pluginFolder =
      settings.pluginFolderText.empty() ? DefaultPluginFolder() : std::filesystem::path(settings.pluginFolderText);
  bool someFailed = false;  // another plug-in that did not load is no reason to stop
  if (!LoadPlugins(kPanelCommand, pluginFolder, someFailed)) return kExitFailure;
  // This is the user's own configuration folder, not a temporary one as in the export, so the
  // settings outlast the command. They are written before the device is created, so that it can
  // start with them; the first one that cannot be applied ends the command.
  const std::filesystem::path configFolder = host::DefaultConfigFolder();
  for (const ConfigAssignment& assignment : assignments) {
    if (const auto set = ApplyConfigAssignment(assignment, configFolder); !set) {
      return Failure(kPanelCommand, "--config: " + set.message());
    }
  }

  HostOptions options;
  // Prints a fault in plug-in code as soon as it is reported. The code that Failure returns is
  // dropped here, so such a report alone does not change the exit code.
  options.onPluginFault = [](const std::string& message) { Failure(kPanelCommand, message); };
  Host host(options);
  if (!settings.openText.empty()) {
    if (const auto opened = host.Open(settings.openText); !opened) return Failure(kPanelCommand, opened.message());
  }
  std::string error;
  FBDevice* device = ChooseDevice(host, settings.entry, settings.name, settings.openText, error);
  if (!device) return Failure(kPanelCommand, error);
  // Comes before the panel is shown, so that the panel is that of an initialised device. On
  // failure the device's own information text is added to the message, since it may say why.
  if (!host.DeviceOperation(*device, kOpInit)) {
    return Failure(kPanelCommand, "the device's Init failed: " + device->Information.Get().AsStdString());
  }
  FBDeviceLayout* panel = nullptr;
  if (const auto shown = host.ShowPanel(*device, panel); !shown) return Failure(kPanelCommand, shown.message());
  // Has to stand between showing and reading: a panel that brings its controls up to date on idle
  // would otherwise be drawn as it was before the first update.
  host.NotifyUIIdle();
  host::PanelView view;
  // Takes the panel's state once into view. The terminal drawing and the HTML page are both made
  // from it, so they show the same moment.
  if (const auto read = ViewDevicePanel(host, *device, view, PanelSize{settings.width, settings.height}); !read) {
    return Failure(kPanelCommand, read.message());
  }
  std::fputs(DrawPanelText(view).c_str(), stdout);
  int exitCode = kExitOk;
  // The drawing is already out at this point, so a page that cannot be written changes the exit
  // code but does not skip the shutdown below.
  if (!settings.htmlText.empty()) {
    if (const auto written = WritePanelHtml(view, settings.htmlText); !written) {
      exitCode = Failure(kPanelCommand, "--html " + settings.htmlText + ": " + written.message());
    } else {
      std::printf("wrote the panel to %s\n", settings.htmlText.c_str());
    }
  }
  // Puts the drawing out before plug-in code runs again, so that messages on standard error during
  // the shutdown come after it.
  std::fflush(stdout);
  // The panel goes first, while the device behind it is still initialised; kOpDone then undoes the
  // kOpInit above.
  host.ClosePanel(*device);
  host.DeviceOperation(*device, kOpDone);
  return exitCode;
}

}  // namespace animhost::cli
