// animhost view: a saved scene's takes played in the browser view.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "animhost/host.h"
#include "animhost/time_text.h"
#include "command_line.h"
#include "commands.h"
#include "device_readouts.h"
#include "interrupt.h"
#include "json_writer.h"
#include "plugin_loading.h"
#include "ravlo/cli/display_text.h"
#include "take_playback.h"
#include "view_options.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kViewCommand = "view";
constexpr const char* kViewDescription =
    "Serves the browser view of a saved scene and plays its takes: a list of the takes, play and pause, a "
    "timeline to scrub, each take played at the times its keys were captured. Loads the plug-ins so that the "
    "scene's devices can be made, but starts none and connects to no server. Runs until Ctrl-C, or for "
    "--seconds.\n";
// What follows this prefix is a take's position in the info.json list, in decimal, counted from 0.
constexpr const char* kTakePath = "/view/take/";

// The arguments as typed. An empty take or secondsText means the option was not given; view is
// filled in from viewTexts by ReadViewSettings once parsing has succeeded.
struct ViewCommandSettings {
  std::string scene;
  std::string take;
  std::string secondsText;
  std::string pluginFolderText;
  ViewSettings view;
  ViewOptionTexts viewTexts;
};

// What the page reads first: the scene, its structure, its takes.
std::string InfoJson(const std::string& sceneName, const view::ViewStructure& structure,
                     const std::vector<view::TakePlayback>& takes, int current) {
  std::string text = "{\"mode\":\"playback\",\"scene\":";
  AppendJsonString(text, sceneName);
  text += ",\"current\":";
  AppendJsonInteger(text, current);
  text += ",\"structure\":" + view::StructureJson(structure) + ",\"takes\":[";
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const view::TakePlayback& take = takes[i];
    // A take lasts until its last recorded time; one without frames reports 0.
    const double seconds = take.times.empty() ? 0.0 : take.times.back();
    text += i ? ",{\"name\":" : "{\"name\":";
    AppendJsonString(text, take.name);
    text += ",\"frames\":";
    AppendJsonInteger(text, static_cast<long long>(take.times.size()));
    text += ",\"seconds\":";
    AppendJsonDouble(text, seconds);
    text += ",\"rate\":";
    // The average rate counts the gaps between frames, not the frames: 121 frames ending at 2.0 s
    // give 120 / 2.0 = 60. The test for more than 0 avoids a division by zero and also keeps an
    // empty take away from size() - 1, which would wrap around.
    AppendJsonDouble(text, seconds > 0.0 ? static_cast<double>(take.times.size() - 1) / seconds : 0.0);
    text += "}";
  }
  return text + "]}";
}

// The up axis the scene's keys were recorded in: the first of its devices
// that has an axis setting says it, unless the user chose one.
char SceneUpAxis(const Host& host, const ViewSettings& settings) {
  if (settings.upGiven) return settings.up;
  for (const FBDevice* device : host.GetDevices()) {
    if (const std::optional<char> up = view::ReadUpAxis(*device)) return *up;
  }
  // With no choice from the user and no device that tells, the value already in the settings
  // stands.
  return settings.up;
}

}  // namespace

// Works in two phases. First the scene is opened and each take is turned into bytes in memory,
// with any failure ending the command before a port is served; then the server answers from those
// bytes while this thread just waits for the end time or Ctrl-C.
int ViewCommand(const std::vector<std::string>& args) {
  ViewCommandSettings settings;
  CLI::App app{kViewDescription, "animhost view"};
  app.add_option("SCENE", settings.scene, "the scene file")->required();
  app.add_option("--take", settings.take, "the take shown first (default: the scene's current take)")
      ->type_name("NAME");
  AddViewOptions(app, settings.view, settings.viewTexts);
  app.add_option("--seconds", settings.secondsText, "serve this long, then end (default: until Ctrl-C)")
      ->type_name("TIME");
  app.add_option("--plugin-dir", settings.pluginFolderText, "the plug-in folder")
      ->type_name("DIR")
      ->default_str(DefaultPluginFolder().string());
  app.footer("\n" + HelpFooter("the scene cannot be opened, the view cannot be served",
                               {{"animhost view take.json", "and open the URL it prints"},
                                {"animhost view take.json --port 0 --take \"Take 001\" --up z"}},
                               true));
  // A negative code means carry on; 0 or more is the exit code to end with.
  if (const int code = ParseCommandLine(app, kViewCommand, args); code >= 0) return code;
  std::string error;
  if (!ReadViewSettings(app, settings.viewTexts, settings.view, error)) return UsageError(kViewCommand, error);
  FBTime length;
  // Without --seconds, length keeps its default and is not used. A given time must parse and be
  // above zero, so 0 is a usage error rather than an unlimited run.
  if (!settings.secondsText.empty() && (!ParseTime(settings.secondsText, length) || length <= FBTime(0))) {
    return UsageError(kViewCommand,
                      "--seconds " + settings.secondsText + ": expected " + kTimeSyntax + ", more than 0");
  }

  // Set up before the slow loading steps. This function first looks at the flag in the waiting
  // loop, so a Ctrl-C caught earlier ends the command there.
  CatchInterrupt();
  const std::filesystem::path pluginFolder =
      settings.pluginFolderText.empty() ? DefaultPluginFolder() : std::filesystem::path(settings.pluginFolderText);
  bool someFailed = false;
  if (!LoadPlugins(kViewCommand, pluginFolder, someFailed)) return kExitFailure;
  HostOptions options;
  // An empty handler drops the host's notices, keeping them out of this command's output.
  options.onNotice = [](const std::string&) {};
  Host host(options);
  if (const auto opened = host.Open(settings.scene); !opened) return Failure(kViewCommand, opened.message());

  view::ViewStructure structure;
  std::vector<view::TakePlayback> takes;
  int current = -1;
  const char up = SceneUpAxis(host, settings.view);
  {
    // Held while the scene and its takes are read. The code after this block works from structure
    // and takes and doesn't go back to the scene.
    auto lock = host.LockScene();
    host::Runtime& runtime = host.GetRuntime();
    structure = view::BuildPlaybackStructure(runtime.GetScene(), up);
    for (FBTake* take : runtime.GetTakes()) {
      view::TakePlayback playback;
      if (const auto built = view::BuildTakePlayback(*take, structure, playback); !built) {
        return Failure(kViewCommand, ravlo::cli::displayText(built.message()));
      }
      // Without --take the scene's current take is matched by pointer, so another take of the same
      // name can't be picked instead.
      const bool wanted = settings.take.empty() ? take == runtime.GetCurrentTake() : playback.name == settings.take;
      // Runs before the push_back, so the size is the index this take is about to get: 2 for the
      // third one. The check on current makes the first of several takes with the same name win.
      if (wanted && current < 0) current = static_cast<int>(takes.size());
      takes.push_back(std::move(playback));
    }
  }
  // Only a name the user asked for is an error when missing. If no take matched the scene's
  // current one, current stays -1 and the page is told 0 below.
  if (!settings.take.empty() && current < 0) {
    return Failure(kViewCommand, "the scene has no take \"" + ravlo::cli::displayText(settings.take) + "\"");
  }
  std::printf("scene %s: %zu points (%zu subjects), %zu takes, %c up\n",
              ravlo::cli::displayText(settings.scene).c_str(), structure.points.size(), structure.subjects.size(),
              takes.size(), up == 'z' ? 'Z' : 'Y');
  for (const view::TakePlayback& take : takes) {
    std::printf("  take \"%s\": %zu frames over %.3f s\n", ravlo::cli::displayText(take.name).c_str(),
                take.times.size(), take.times.empty() ? 0.0 : take.times.back());
  }

  std::vector<std::string> takeBytes;
  // Encoded once, in the order of takes, so that a number in the URL and a position in info.json
  // mean the same take.
  for (const view::TakePlayback& take : takes) takeBytes.push_back(view::TakePlaybackBytes(take, structure));
  view::ViewServerOptions serverOptions;
  const std::string sceneName = std::filesystem::path(settings.scene).filename().string();
  serverOptions.resources["/view/info.json"] =
      view::ViewResource{"application/json", InfoJson(sceneName, structure, takes, current < 0 ? 0 : current)};
  // Holds takeBytes by reference, so the vector must outlive the server and stay unchanged while
  // it runs; being declared before server, it is destroyed after it. Answering false means the
  // path is not one of the takes.
  serverOptions.dynamicResource = [&takeBytes](const std::string& path, view::ViewResource& resource) {
    if (!path.starts_with(kTakePath)) return false;
    const std::string number = path.substr(std::string_view(kTakePath).size());
    // Digits only and at most six of them, so stoul can neither throw nor overflow: the largest
    // value is 999999. "12" passes, while "", "-1" and "1/2" are refused.
    if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const std::size_t index = std::stoul(number);
    if (index >= takeBytes.size()) return false;
    resource = view::ViewResource{"application/octet-stream", takeBytes[index]};
    return true;
  };
  auto server = StartViewServer(settings.view, std::move(serverOptions), error);
  if (!server) return Failure(kViewCommand, error);
  // For 2.5 s this adds 2500 * 1000 microseconds. Without --seconds the end is simply now, which
  // the loop never compares against.
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::microseconds(settings.secondsText.empty() ? 0 : length.GetMilliSeconds() * 1000);
  // Polls, so the command ends up to about 50 ms after the interrupt or the end time.
  while (!WasInterrupted() && (settings.secondsText.empty() || std::chrono::steady_clock::now() < end)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server->Stop();
  return WasInterrupted() ? kExitInterrupted : kExitOk;
}

}  // namespace animhost::cli
