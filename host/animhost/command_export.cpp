// animhost export: a take of a scene file as BVH (a skeleton) or CSV (marker
// trajectories), for tools that read those.
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "animhost/host.h"
#include "animhost/take_export.h"
#include "command_line.h"
#include "commands.h"
#include "device_readouts.h"
#include "fbsdk/fbmodel.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/plugins.h"
#include "plugin_loading.h"
#include "ravlo/cli/display_text.h"
#include "save_target.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kExportCommand = "export";
constexpr const char* kExportDescription =
    "Writes the recorded animation of a take in a scene file for other tools: with --bvh the skeleton below "
    "--model (its bone models, joints named by the stream's segment names in its order, the rest offsets from the "
    "first frame, in the axes of the motion: see --up) "
    "as a BVH file, with --csv the trajectories of the marker models below --model as CSV, one row per frame and "
    "one column triple per marker. The files hold the take frame for frame at its capture rate, read from its "
    "keys (a marker occluded in a frame has empty cells there); --rate samples them at another rate instead, "
    "from the earliest key to the latest. Loads the plug-ins, since opening a scene makes its devices; the scene "
    "file is only read.\n";

// What the command line gave. The parser writes into these fields through references, so the
// object must outlive the parsing; an empty text means that the option was not given.
struct ExportSettings {
  std::string scene;
  std::string take;
  std::string model;
  std::string bvh;
  std::string csv;
  double rate = 0.0;  // the take's capture rate
  std::string up;     // empty: as the scene's device was set
  std::string pluginFolderText;
};

// Ties each option to its field of settings. The rules here concern one option at a time; what
// spans several, such as at least one output, is left to CheckSettings.
void DefineOptions(CLI::App& app, ExportSettings& settings) {
  app.add_option("SCENE", settings.scene, "the scene file")->required();
  app.add_option("--take", settings.take, "the take to export (default: the scene's current take)")->type_name("NAME");
  app.add_option("--model", settings.model,
                 "the root of what is exported: a subject's null (or its top bone) for --bvh, any model above the "
                 "markers for --csv; its long name, as \"animhost inspect\" shows it")
      ->type_name("ROOT")
      ->required();
  app.add_option("--bvh", settings.bvh, "write the skeleton's animation to this BVH file")->type_name("OUT.bvh");
  app.add_option("--csv", settings.csv, "write the markers' trajectories to this CSV file")->type_name("OUT.csv");
  // The range check runs on a given value, not on the default. So 0.0, which it would refuse when
  // typed, can stay in the field as the mark for the capture rate.
  app.add_option("--rate", settings.rate, "frames a second of the files (default: the take's capture rate)")
      ->type_name("HZ")
      ->check(CLI::Range(0.001, kMaxExportFrameRate));
  app.add_option("--up", settings.up,
                 "the device's coordinate-frame setting when the take was recorded: y (Y-Up) or z (Z-Up); with y "
                 "the BVH's joints below the top bone are turned from the stream's axes into the scene's, so that "
                 "its rest pose stands in the axes of its motion (default: as the scene's device was set, else y)")
      ->type_name("AXIS")
      ->check(CLI::IsMember({"y", "z"}));
  app.add_option("--plugin-dir", settings.pluginFolderText, "the plug-in folder")
      ->type_name("DIR")
      ->default_str(DefaultPluginFolder().string());
}

// Compares two paths first as text, then on disk. The first test sees that out/../walk.bvh is
// walk.bvh even when no such file exists yet; the second sees through links and finds a relative
// path equal to an absolute one. When equivalent() cannot look a file up, it sets error and
// answers false, so two new names count as different.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal() ||
         std::filesystem::equivalent(a, b, error);
}

// What the options mean together; error says what is wrong.
bool CheckSettings(const ExportSettings& settings, std::string& error) {
  if (settings.bvh.empty() && settings.csv.empty()) {
    error = "nothing to write: give --bvh OUT.bvh, --csv OUT.csv or both";
    return false;
  }
  if (!settings.bvh.empty() && !settings.csv.empty() && SameFile(settings.bvh, settings.csv)) {
    error = "--bvh and --csv name the same file " + settings.bvh;
    return false;
  }
  // The loop goes over pointers into settings, so that comparing an address tells which option to
  // name in the message. The scene is the input and must not be written over, not even through a
  // link to it.
  for (const std::string* output : {&settings.bvh, &settings.csv}) {
    if (!output->empty() && SameFile(*output, settings.scene)) {
      error = (output == &settings.bvh ? "--bvh " : "--csv ") + *output + " is the scene file itself";
      return false;
    }
  }
  return true;
}

// The export reads the scene only: the devices that opening it makes write
// their settings into a configuration folder of the export's own, not the
// user's.
class ScratchFolder {
 public:
  // mkdtemp replaces the six X in place with characters that make a new name and creates the
  // folder for this user alone. When the temporary folder is unknown, the error test keeps the
  // pattern, then a relative path, from being created in the working folder. After a failure mPath
  // stays empty, and the caller has to check that.
  ScratchFolder() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "animhost-export.XXXXXX").string();
    if (!error && mkdtemp(pattern.data())) mPath = pattern;
  }
  // Not copyable, since two owners of one path would both delete the folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Removes the folder with all that was written into it. Errors go into a code that is dropped,
  // because a destructor must not throw.
  ~ScratchFolder() {
    std::error_code ignored;
    if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
  }
  const std::filesystem::path& GetPath() const { return mPath; }

 private:
  std::filesystem::path mPath;
};

// The coordinate-frame setting of the device whose models lie below the
// root: the device whose binding root holds the root says it, else the first
// device that has such a setting; Y-Up when none does.
char SceneUpAxis(Host& host, const std::string& rootName) {
  // Held until the return, because the search follows pointers between devices and models. The
  // answer is a plain character, so nothing of the scene is used after the lock is gone.
  auto lock = host.LockScene();
  // Null when no model has this name. The climb below then has no step to take, and the first
  // device with a setting decides.
  const FBModel* root = host::Access::FindModel(host.GetRuntime().GetScene(), rootName.c_str());
  std::optional<char> first;
  for (FBDevice* device : host.GetDevices()) {
    const std::optional<char> up = view::ReadUpAxis(*device);
    if (!up) continue;
    if (!first) first = up;
    for (int i = 0; i < device->ModelTemplate.GetCount(); ++i) {
      const FBModelTemplate* top = device->ModelTemplate[i];
      const FBModel* bound = top ? top->Model.Get() : nullptr;
      // Climbs from the root through its parents until it meets the bound model. With a device
      // bound to Mocap and the root Hips in Mocap > Walk > Hips, at is Hips, then Walk, then
      // Mocap, where it matches. The root itself is compared too, so a device bound right to it
      // also answers.
      for (const FBModel* at = root; bound && at; at = at->Parent.Get()) {
        if (at == bound) return *up;
      }
    }
  }
  return first.value_or('y');
}

using Exporter = host::Status (*)(Host&, const TakeExportRequest&, const std::filesystem::path&, TakeExportReport*);

// Writes one file and says what it holds; false when it failed.
bool WriteOne(Host& host, const TakeExportRequest& request, const std::string& output, const char* format,
              const char* object, const char* withoutKey, Exporter exporter) {
  // Checked before the exporter starts, so that a target that cannot be used is reported together
  // with its option's name and without any export work.
  if (const auto usable = CheckSaveTarget(output); !usable) {
    Failure(kExportCommand, std::string("--") + format + " " + output + ": " + usable.message());
    return false;
  }
  TakeExportReport report;
  if (const auto written = exporter(host, request, output, &report); !written) {
    Failure(kExportCommand, written.message());
    return false;
  }
  for (const std::string& warning : report.warnings)
    std::printf("warning: %s\n", ravlo::cli::displayText(warning).c_str());
  // The noun gets its s unless there is exactly one name: 1 joint, 22 joints. The frame time is
  // the reciprocal of the rate, so 120 Hz prints as 0.008333333 s.
  std::printf(
      "wrote %s: take \"%s\", %zu %s%s, %lld frames at %g Hz (frame time %.9f s) from %.3f s; captured at %g Hz, "
      "%lld frames missing; %lld %s\n",
      ravlo::cli::displayText(output).c_str(), ravlo::cli::displayText(request.take).c_str(), report.names.size(),
      object, report.names.size() == 1 ? "" : "s", report.frames, report.frameRate, 1.0 / report.frameRate,
      report.firstFrameTime.GetSecondDouble(), report.captureRate, report.missingFrames, report.valuesWithoutKey,
      withoutKey);
  return true;
}

// Opens the scene and writes the files asked for; the exit code.
int Export(const ExportSettings& settings, const std::filesystem::path& configFolder) {
  // These options must be complete before the Host is made, and the Host before Open: opening
  // creates the devices, which then find the scratch folder. The Host is destroyed on each way out
  // of this function, before ExportCommand closes the libraries.
  HostOptions options;
  options.runtime.configFolder = configFolder;
  options.onPluginFault = [](const std::string& message) { Failure(kExportCommand, message); };
  Host host(options);
  SceneFileReport opened;
  if (const auto status = host.Open(settings.scene, &opened); !status) return Failure(kExportCommand, status.message());
  for (const std::string& warning : opened.warnings)
    std::printf("warning: %s\n", ravlo::cli::displayText(warning).c_str());

  TakeExportRequest request;
  request.take = settings.take;
  // The current take is looked up by name rather than left empty in the request, so that the line
  // WriteOne prints can say which take was written.
  if (request.take.empty()) {
    const FBTake* current = host.GetRuntime().GetCurrentTake();
    if (!current) return Failure(kExportCommand, settings.scene + ": the scene has no take");
    request.take = current->Name.Get().AsStdString();
  }
  request.rootModel = settings.model;
  request.frameRate = settings.rate;
  // A given --up wins, and its check allows just y or z, so the first character is the whole
  // value. Otherwise the opened scene is asked.
  request.up = settings.up.empty() ? SceneUpAxis(host, settings.model) : settings.up.front();
  request.source = settings.scene;
  bool written = true;
  if (!settings.bvh.empty())
    written =
        WriteOne(host, request, settings.bvh, "bvh", "joint", "values held from a neighbouring key", ExportTakeBvh);
  // WriteOne stands before && so that the CSV is written even when the BVH failed; the other way
  // round it would be skipped. One failed file is enough for exit code 1.
  if (!settings.csv.empty())
    written =
        WriteOne(host, request, settings.csv, "csv", "marker", "cells empty (no key there)", ExportTakeCsv) && written;
  return written ? kExitOk : kExitFailure;
}

}  // namespace

// Works in stages, and a stage that fails ends the command: parse, check the options together,
// load the plug-ins, make the scratch folder, export. The command line is fully checked before the
// first library is loaded.
int ExportCommand(const std::vector<std::string>& args) {
  ExportSettings settings;
  CLI::App app{kExportDescription, "animhost export"};
  DefineOptions(app, settings);
  app.footer("\n" + HelpFooter("the scene cannot be opened, it has no such take or model, the model holds nothing "
                               "to export, or a file cannot be written (the message names which)",
                               {{"animhost export walk.json --model \"Walk:RootNode\" --bvh walk.bvh"},
                                {"animhost export walk.json --take \"Take 001\" --model Mocap --csv markers.csv"},
                                {"animhost export walk.json --model \"Walk:RootNode\" --bvh walk.bvh --csv walk.csv "
                                 "--rate 120"}},
                               false));
  if (const int code = ParseCommandLine(app, kExportCommand, args); code >= 0) return code;
  std::string error;
  if (!CheckSettings(settings, error)) return UsageError(kExportCommand, error);

  const std::filesystem::path pluginFolder =
      settings.pluginFolderText.empty() ? DefaultPluginFolder() : std::filesystem::path(settings.pluginFolderText);
  bool someFailed = false;  // a plug-in the scene does not need may fail to load
  if (!LoadPlugins(kExportCommand, pluginFolder, someFailed)) return kExitFailure;
  // Lives until this function returns, so it outlasts both the Host inside Export and the
  // libraries. What a device writes while it is being destroyed still finds its folder.
  const ScratchFolder configFolder;
  if (configFolder.GetPath().empty()) return Failure(kExportCommand, "cannot make a temporary folder");

  // The code is kept while the libraries are closed. They can be closed only after Export has
  // returned, because destroying its Host may still run code that lies in them.
  const int exitCode = Export(settings, configFolder.GetPath());
  host::CloseLibraries();
  return exitCode;
}

}  // namespace animhost::cli
