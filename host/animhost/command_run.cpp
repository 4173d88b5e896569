// animhost run: a device live for a while, as a user runs it.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "animhost/host.h"
#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "fbsdk/host/access.h"
#include "fbsdk/host/registry.h"
#include "plugin_loading.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kCommand = "run";
constexpr const char* kUsage =
    "Usage: animhost run --device ENTRY [options]\n"
    "\n"
    "Loads the plug-ins, creates a device from its palette entry, initialises and\n"
    "starts it, binds a new null model to its root template and runs it live:\n"
    "device I/O and evaluation on their own threads, the device's status and\n"
    "information texts shown as they change, its sample rate every second.\n"
    "Optionally records a take for part of the run and saves the scene; then\n"
    "stops the device, shuts it down and prints a summary. Ctrl-C ends the run\n"
    "early (exit code 130). Configuration files go to $ANIMHOST_CONFIG_DIR, or\n"
    "else to $XDG_CONFIG_HOME/animhost or ~/.config/animhost.\n"
    "\n"
    "Options:\n"
    "  --device ENTRY      the device's palette entry (\"animhost plugins\" lists them)\n"
    "  --name NAME         the device's name (default: the entry)\n"
    "  --model NAME        the null model bound to the root template (default: %s)\n"
    "  --seconds S         how long the device runs live (default: %g)\n"
    "  --record FROM:TO    record into the current take from FROM to TO seconds into\n"
    "                      the live run, with the device in record mode\n"
    "  --save FILE         save the scene to FILE after the live run\n"
    "  --plugin-dir DIR    the plug-in folder (default: %s)\n"
    "  --io-period-ms MS   time between two device I/O ticks (default: %g)\n"
    "  --scene-rate HZ     evaluations a second (default: %g)\n"
    "  --help              this text\n";

constexpr const char* kDefaultModel = "Mocap";
constexpr double kDefaultSeconds = 5.0;
constexpr double kDefaultIOPeriodMs = 1.0;
constexpr double kDefaultSceneRate = 60.0;
constexpr double kMaxSeconds = 7 * 24 * 3600.0;

const std::vector<OptionDefinition> kOptions = {
    {"device", "ENTRY"}, {"name", "NAME"},      {"model", "NAME"},      {"seconds", "S"},     {"record", "FROM:TO"},
    {"save", "FILE"},    {"plugin-dir", "DIR"}, {"io-period-ms", "MS"}, {"scene-rate", "HZ"}, {"help", nullptr},
};

struct RunSettings {
  std::string entry;
  std::string name;
  std::string model = kDefaultModel;
  double seconds = kDefaultSeconds;
  bool record = false;
  double recordFrom = 0.0;
  double recordTo = 0.0;
  std::filesystem::path savePath;
  std::filesystem::path pluginFolder;
  double ioPeriodMs = kDefaultIOPeriodMs;
  double sceneRate = kDefaultSceneRate;
};

// A number option within [min, max]; error says what is wrong.
bool NumberOption(const Arguments& arguments, const char* name, double min, double max, double& value,
                  std::string& error) {
  if (!arguments.Has(name)) return true;
  const std::string text = arguments.Value(name);
  if (!ParseNumber(text, value) || value < min || value > max) {
    char range[96];
    std::snprintf(range, sizeof(range), "a number from %g to %g", min, max);
    error = "--" + std::string(name) + " " + text + ": expected " + range;
    return false;
  }
  return true;
}

bool ReadSettings(const Arguments& arguments, RunSettings& settings, std::string& error) {
  if (!arguments.Positional().empty()) {
    error = "unexpected argument " + arguments.Positional()[0];
    return false;
  }
  settings.entry = arguments.Value("device");
  if (settings.entry.empty()) {
    error = "--device ENTRY is needed: the palette entry of the device to run";
    return false;
  }
  settings.name = arguments.Value("name", settings.entry);
  settings.model = arguments.Value("model", kDefaultModel);
  if (settings.name.empty() || settings.model.empty()) {
    error = "--name and --model need a text";
    return false;
  }
  if (!NumberOption(arguments, "seconds", 0.001, kMaxSeconds, settings.seconds, error) ||
      !NumberOption(arguments, "io-period-ms", 0.01, 1000.0, settings.ioPeriodMs, error) ||
      !NumberOption(arguments, "scene-rate", 1.0, 1000.0, settings.sceneRate, error)) {
    return false;
  }
  if (arguments.Has("record")) {
    const std::string window = arguments.Value("record");
    settings.record = true;
    if (!ParseWindow(window, settings.recordFrom, settings.recordTo) || settings.recordFrom < 0.0 ||
        settings.recordFrom >= settings.recordTo || settings.recordTo > settings.seconds) {
      error = "--record " + window + ": expected FROM:TO seconds with 0 <= FROM < TO <= --seconds";
      return false;
    }
  }
  if (arguments.Has("save")) {
    settings.savePath = arguments.Value("save");
    std::error_code ignored;
    if (settings.savePath.empty() || std::filesystem::is_directory(settings.savePath, ignored)) {
      error = "--save " + settings.savePath.string() + ": expected a file name";
      return false;
    }
  }
  settings.pluginFolder = PluginFolderOf(arguments);
  return true;
}

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnInterrupt(int) { gInterrupted.store(true); }

// Ctrl-C ends the run early; a second one ends the program at once.
void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string DeviceEntries() {
  std::string listed;
  for (const auto& entry : host::GetRegistryEntries()) {
    if (entry.group != host::kGroupDevices) continue;
    listed += (listed.empty() ? "" : ", ") + Quoted(entry.entry);
  }
  return listed.empty() ? "none" : listed;
}

std::string Counted(long long count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g s", seconds);
  return text;
}

// Runs a device operation and shows its outcome.
bool Operate(Host& host, FBDevice& device, kDeviceOperations operation, const char* name, Console& console) {
  const bool succeeded = host.DeviceOperation(device, operation);
  console.Line(std::string(name) + (succeeded ? " succeeded" : " failed"));
  return succeeded;
}

// The live part: transport for the record window, sample rate every second.
void RunLive(Host& host, FBDevice& device, const RunSettings& settings, Console& console) {
  const host::Clock& clock = host.GetClock();
  const FBTime start = clock.Now();
  const auto at = [&start](double seconds) {
    FBTime offset;
    offset.SetSecondDouble(seconds);
    return start + offset;
  };
  const FBTime end = at(settings.seconds);
  const FBTime recordFrom = at(settings.recordFrom);
  const FBTime recordTo = at(settings.recordTo);
  FBTime nextRate = start + FBTime::OneSecond;
  bool recording = false;
  bool recorded = false;
  char line[96];
  for (;;) {
    const FBTime now = clock.Now();
    if (settings.record && !recording && !recorded && now >= recordFrom) {
      device.RecordMode = true;
      host.Record();
      host.Play();
      recording = true;
      console.Line("recording into take " + Quoted(host.GetRuntime().GetCurrentTake()->Name.Get().AsStdString()));
    }
    if (recording && (now >= recordTo || gInterrupted)) {
      host.Stop();
      recording = false;
      recorded = true;
      std::snprintf(line, sizeof(line), "recording stopped: %lld keys",
                    CountTakeKeys(*host.GetRuntime().GetCurrentTake()));
      console.Line(line);
    }
    if (now >= nextRate) {
      std::snprintf(line, sizeof(line), "sample rate: %.1f Hz", host.GetSampleRate(device));
      console.Line(line);
      nextRate += FBTime::OneSecond;
    }
    if (now >= end || gInterrupted) break;
    host.NotifyUIIdle();
    const FBTime wait = std::min({end, nextRate, recording ? recordTo : end}) - clock.Now();
    const auto waitMs = std::clamp<long long>(wait.GetMilliSeconds() + 1, 1, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  }
  if (gInterrupted) console.Line("interrupted: ending the run early");
}

void PrintSummary(Host& host, FBDevice& device, const RunSettings& settings, bool saved) {
  FBTake& take = *host.GetRuntime().GetCurrentTake();
  std::printf("\nSummary\n");
  std::printf("  device:         %s from %s, %lld samples\n", Quoted(settings.name).c_str(),
              Quoted(settings.entry).c_str(), host::Access::SamplesReceived(device));
  std::printf("  models:         %zu\n", host::Access::Models(host.GetRuntime().GetScene()).size());
  if (settings.record) {
    std::printf("  keys recorded:  %lld in take %s\n", CountTakeKeys(take),
                Quoted(take.Name.Get().AsStdString()).c_str());
  } else {
    std::printf("  keys recorded:  none (no --record)\n");
  }
  if (settings.savePath.empty()) {
    std::printf("  scene saved:    no (no --save)\n");
  } else {
    std::printf("  scene saved:    %s\n", saved ? settings.savePath.c_str() : "no, it could not be written");
  }
}

}  // namespace

int RunCommand(const std::vector<std::string>& args) {
  Arguments arguments;
  std::string error;
  if (!arguments.Parse(args, kOptions, error)) return UsageError(kCommand, error);
  if (arguments.Has("help")) {
    std::printf(kUsage, kDefaultModel, kDefaultSeconds, DefaultPluginFolder().c_str(), kDefaultIOPeriodMs,
                kDefaultSceneRate);
    return kExitOk;
  }
  RunSettings settings;
  if (!ReadSettings(arguments, settings, error)) return UsageError(kCommand, error);

  CatchInterrupt();
  bool someFailed = false;  // another plug-in that did not load is no reason to stop
  if (!LoadPlugins(kCommand, settings.pluginFolder, someFailed)) return kExitFailure;

  const auto clock = std::make_shared<host::SteadyClock>();
  Console console(*clock);
  HostOptions options;
  options.runtime.clock = clock;
  options.runtime.onProgress = [&console](const host::ProgressRecord& record) { console.Progress(record); };
  options.ioPeriod.SetSecondDouble(settings.ioPeriodMs / 1000.0);
  options.sceneRateHz = settings.sceneRate;
  Host host(options);

  FBDevice* device = nullptr;
  if (const auto made = host.CreateDevice(settings.entry, settings.name.c_str(), device); !made) {
    return Failure(kCommand, "cannot create a device from palette entry " + Quoted(settings.entry) + ": " +
                                 made.message() + "; the plug-ins offer: " + DeviceEntries());
  }
  console.Line("created device " + Quoted(settings.name) + " from palette entry " + Quoted(settings.entry));
  DeviceWatch watch(*device, console);
  int exitCode = kExitOk;
  bool saved = false;
  if (!Operate(host, *device, kOpInit, "Init", console)) {
    exitCode = Failure(kCommand, "the device did not initialise: " + device->Information.Get().AsStdString());
  } else if (!Operate(host, *device, kOpStart, "Start", console)) {
    exitCode = Failure(kCommand, "the device did not start: " + device->Information.Get().AsStdString());
  } else if (device->ModelTemplate.GetCount() == 0) {
    exitCode = Failure(kCommand, "the device offers no model template to bind a model to");
  } else {
    FBModel* model = nullptr;
    {
      auto lock = host.LockScene();
      model = new FBModelNull(settings.model.c_str());
      model->Show = true;
    }
    FBModelTemplate& root = *device->ModelTemplate[0];
    if (const auto bound = host.Bind(*device, root, model); !bound) {
      exitCode = Failure(kCommand, bound.message());
    } else {
      console.Line("bound model " + Quoted(settings.model) + " to template " +
                   Quoted(root.LongName.Get().AsStdString()));
      char line[128];
      std::snprintf(line, sizeof(line), "running live for %s (device I/O every %g ms, evaluation at %g Hz)",
                    Seconds(settings.seconds).c_str(), settings.ioPeriodMs, settings.sceneRate);
      console.Line(line);
      host.StartLoops();
      RunLive(host, *device, settings, console);
      if (!settings.savePath.empty()) {
        SceneFileReport report;
        if (const auto written = host.Save(settings.savePath, &report); !written) {
          exitCode = Failure(kCommand, written.message());
        } else {
          saved = true;
          console.Line("saved the scene to " + settings.savePath.string() + " (" + Counted(report.models, "model") +
                       ", " + Counted(report.devices, "device") + ", " + Counted(report.takes, "take") + ", " +
                       Counted(report.keys, "key") + ")");
          for (const std::string& warning : report.warnings) console.Line("warning: " + warning);
        }
      }
    }
  }
  Operate(host, *device, kOpStop, "Stop", console);
  host.StopLoops();
  Operate(host, *device, kOpDone, "Done", console);
  watch.Stop();
  PrintSummary(host, *device, settings, saved);
  if (gInterrupted) return 130;
  return exitCode;
}

}  // namespace animhost::cli
