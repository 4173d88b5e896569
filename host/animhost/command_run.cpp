// animhost run: a device live for a while, as a user runs it.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "animhost/host.h"
#include "animhost/ui_action.h"
#include "command_line.h"
#include "commands.h"
#include "config_assignment.h"
#include "console.h"
#include "device_choice.h"
#include "fbsdk/host/access.h"
#include "interrupt.h"
#include "live_view.h"
#include "model_tree.h"
#include "panel_session.h"
#include "plugin_loading.h"
#include "ravlo/cli/display_text.h"
#include "run_session.h"
#include "save_target.h"
#include "timeline.h"

using namespace ORSDK2015;

namespace animhost::cli {
namespace {

constexpr const char* kRunCommand = "run";
constexpr const char* kRunDescription =
    "Runs a device as a user does. Loads the plug-ins, creates the device from its palette entry (or takes it from "
    "a scene opened with --open) and runs a timeline of actions on it, while device I/O and evaluation run on "
    "their own threads. Shows the device's status and information texts and the progress of its operations as "
    "they change, and once a second the samples a second that it acknowledges. At the end it shows the model tree "
    "under the model bound to the device, saves the scene when asked, stops the device and shuts it down.\n\n"
    "Without --at the timeline is init, start and bind at 0 s; the device runs for --seconds; then it is stopped "
    "and shut down. The run ends at the first action that fails (later actions, at the same time too, do not run). "
    "Ctrl-C ends the run early, and ends an operation's connect attempts at once.\n\n"
    "--ui actions use the device's panel as a user does with the mouse and keyboard: the panel is shown once an "
    "action of the run made that possible (for most devices the first), and each UI action reaches it through "
    "the control's own event. --panel draws the panel in the terminal when it is shown, after each UI action and "
    "at the end.\n";
constexpr const char* kDefaultModel = "Mocap";
constexpr double kDefaultSeconds = 5.0;
constexpr double kDefaultIOPeriodMs = 1.0;
constexpr double kDefaultSceneRate = 60.0;
// One week, 604800 s, the most that TimeCheck lets --seconds be.
constexpr double kMaxRunSeconds = 7 * 24 * 3600.0;
// How much of the scene the end of the run shows.
constexpr int kTreeLines = 400;
constexpr int kShownValues = 5;

// The options as typed and, under Derived, what ReadSettings makes of them. Actions, times and
// assignments stay text until the parsing is over, because some of their rules depend on other
// options.
struct RunSettings {
  std::string entry;
  std::string name;
  std::string model = kDefaultModel;
  // Tells a typed --model Mocap from the default of the same name. The difference matters to bind:
  // without the option, the model that the device's root template holds comes before the default.
  bool modelGiven = false;
  std::string openText;
  std::string secondsText;
  std::string recordText;
  std::vector<std::string> actions;
  std::vector<std::string> uiActions;
  bool drawPanel = false;
  bool verbose = false;
  bool tree = false;
  std::vector<std::string> configs;
  std::string saveText;
  std::string pluginFolderText;
  double ioPeriodMs = kDefaultIOPeriodMs;
  double sceneRate = kDefaultSceneRate;
  ViewSettings view;
  ViewOptionTexts viewTexts{true, {}, {}};
  // Derived.
  FBTime length;
  bool record = false;
  FBTime recordFrom, recordTo;
  std::vector<ConfigAssignment> assignments;
};

// The two tables of timeline kinds: the device's (--at) and the panel's (--ui).
struct RunKinds {
  ActionKinds device;
  ActionKinds ui;
};

// The action lists come from the same tables that check and run the timeline, so a kind added
// there shows up in the help as well.
std::string Help(const RunKinds& kinds) {
  return std::string("\nActions (--at TIME:ACTION[:ARGUMENT], TIME since the start of the run, ") + kTimeSyntax +
         "; actions at one time run in the order given, --at before --ui):\n" + kinds.device.Help() +
         "\nUI actions (--ui TIME:VERB:REGION[=VALUE]; REGION is the name of the region that holds the control, or "
         "a path such as MainLayout/ButtonPause when two regions share the name):\n" +
         kinds.ui.Help() +
         "\nSettings (--config FILE:SECTION:KEY=VALUE) go into the host's configuration file FILE (\"@\" optional) "
         "in the config folder, $ANIMHOST_CONFIG_DIR, else $XDG_CONFIG_HOME/animhost or ~/.config/animhost, "
         "before the device is created.\n\n" +
         HelpFooter(
             "the work failed: no device to run, a plug-in folder, scene or setting that cannot be used, an "
             "action or the save that failed, plug-in code that threw",
             {{"animhost run --device \"Ravlo Stream Device\" --panel --ui 0:type:EditNetworkPort=8801 "
               "--ui 0:click:ButtonEnableBones --at 0:init --at 0.1:start --at 0.2:bind --ui 2s:click:ButtonPause "
               "--seconds 3"},
              {"animhost run --device \"Host Test Device\" --plugin-dir build/test-plugins --seconds 3 "
               "--record 1:2 --save take.json"},
              {"animhost run --device \"Ravlo Stream Device\" --config RavloOpticalDevice.txt:DataStream:"
               "HostPort=8801 --config RavloOpticalDevice.txt:DataStream:StreamBones=1 --at 0:init "
               "--at 0:start --at 0:bind --at 2s:bind --at 3s:reset --seconds 4"},
              {"animhost run --open take.json --at 0:init --at 0:bind:Mocap --seconds 1"},
              {"animhost run --device \"Ravlo Stream Device\" --view --seconds 60",
               "and open the URL it prints: the scene drawn live in the browser"}},
             true);
}

// Makes the check for a length of time. By CLI11's convention an empty answer accepts the text and
// any other is the error message. maxSeconds is captured by value, because the validator is used
// after this function has returned. Zero is refused and the bound itself is accepted.
CLI::Validator TimeCheck(double maxSeconds) {
  return CLI::Validator(
      [maxSeconds](std::string& text) {
        FBTime time;
        if (ParseTime(text, time) && time > FBTime(0) && time.GetSecondDouble() <= maxSeconds) return std::string();
        char bound[64];
        std::snprintf(bound, sizeof(bound), "more than 0 and at most %g s", maxSeconds);
        return "expected " + std::string(kTimeSyntax) + ", " + bound + ", not \"" + text + "\"";
      },
      "", "time");
}

void DefineOptions(CLI::App& app, RunSettings& settings, const RunKinds& kinds) {
  app.add_option("--device", settings.entry, "the palette entry of the device to create (\"animhost plugins\")")
      ->type_name("ENTRY");
  app.add_option("--name", settings.name, "the device's name (default: the entry); with --open, the device to run")
      ->type_name("NAME");
  app.add_option("--model", settings.model,
                 "the model that bind binds when it names none (when not given: the model the device's root "
                 "template holds, else Mocap)")
      ->type_name("NAME")
      ->default_str(kDefaultModel);
  app.add_option("--open", settings.openText, "open this scene file first; its device is the one run")
      ->type_name("SCENE");
  app.add_option("--seconds", settings.secondsText,
                 "how long the run lasts (default: 5 s, or 1 s after the last action when that is later)")
      ->type_name("TIME")
      ->check(TimeCheck(kMaxRunSeconds));
  AddTimedOption(app, "--at", kinds.device, settings.actions, "an action at a time of the run (repeatable; see below)");
  AddUIOption(app, settings.uiActions);
  app.add_flag("--verbose", settings.verbose,
               "also show the details behind the host's notices (each template binding it could not restore)");
  app.add_flag("--tree", settings.tree,
               "at the end, list every model under the bound one (without it: a line for each subject)");
  app.add_flag("--panel", settings.drawPanel,
               "draw the device's panel in the terminal when it is shown, after each UI action and at the end");
  app.add_option("--record", settings.recordText,
                 "record from FROM to TO into the current take: --at FROM:record --at TO:record-stop")
      ->type_name("FROM:TO");
  AddConfigOption(app, settings.configs);
  app.add_option("--save", settings.saveText, "save the scene to FILE at the end (its folder must exist)")
      ->type_name("FILE");
  app.add_option("--plugin-dir", settings.pluginFolderText, "the plug-in folder")
      ->type_name("DIR")
      ->default_str(DefaultPluginFolder().string());
  app.add_option("--io-period-ms", settings.ioPeriodMs, "time between two device I/O ticks")
      ->type_name("MS")
      ->default_val(kDefaultIOPeriodMs)
      ->check(CLI::Range(0.01, 1000.0));
  app.add_option("--scene-rate", settings.sceneRate, "evaluations a second")
      ->type_name("HZ")
      ->default_val(kDefaultSceneRate)
      ->check(CLI::Range(1.0, 1000.0));
  AddViewOptions(app, settings.view, settings.viewTexts);
}

// What the options mean together; error says what is wrong.
bool ReadSettings(RunSettings& settings, Timeline& timeline, const RunKinds& kinds, std::string& error) {
  if (settings.entry.empty() && settings.openText.empty()) {
    error = "--device ENTRY is needed (the palette entry of the device to run), or --open SCENE";
    return false;
  }
  if (settings.name.empty()) settings.name = settings.entry;
  if (settings.model.empty()) {
    error = "--model: the name is empty";
    return false;
  }
  std::vector<TimedEntry> entries;
  for (const std::string& text : settings.actions) {
    TimedEntry entry;
    ParseTimedEntry(text, entry, error);  // checked by the option already
    entries.push_back(entry);
  }
  // Taken before --record adds its entries, and --ui is not looked at. So a run with --record or
  // --ui alone still gets the default init, start and bind; one --at is enough to replace all
  // three.
  const bool defaultTimeline = entries.empty();
  if (defaultTimeline) {
    // All three are due at 0 s and rely on the rule that actions at one time run in the order
    // given: the device is initialised, then started, then bound.
    for (const char* kind : {"init", "start", "bind"}) entries.push_back(TimedEntry{FBTime(0), kind, "", false, kind});
  }
  if (!settings.recordText.empty()) {
    const std::string& window = settings.recordText;
    const std::size_t colon = window.find(':');
    // Without a colon the first test ends the expression, so substr is not reached with a position
    // that does not exist. FROM must be smaller than TO: 1:2 passes, 2:2 and 2:1 do not.
    settings.record = colon != std::string::npos && ParseTime(window.substr(0, colon), settings.recordFrom) &&
                      ParseTime(window.substr(colon + 1), settings.recordTo) && settings.recordFrom < settings.recordTo;
    if (!settings.record) {
      error = "--record " + window + ": expected FROM:TO, two times with FROM before TO";
      return false;
    }
    const std::string from = window.substr(0, colon), to = window.substr(colon + 1);
    // The window becomes two ordinary entries behind those of --at. A recording from 0 on the
    // default timeline thus starts after bind, when the models are bound.
    entries.push_back(TimedEntry{settings.recordFrom, "record", "", false, from + ":record"});
    entries.push_back(TimedEntry{settings.recordTo, "record-stop", "", false, to + ":record-stop"});
  }
  std::vector<TimedEntry> uiEntries;
  for (const std::string& text : settings.uiActions) {
    TimedEntry entry;
    ParseTimedEntry(text, entry, error);  // checked by the option already
    uiEntries.push_back(entry);
  }
  // The latest time in both lists. It sets the default length of the run and is checked against a
  // given one.
  FBTime last(0);
  for (const TimedEntry& entry : entries) last = std::max(last, entry.at);
  for (const TimedEntry& entry : uiEntries) last = std::max(last, entry.at);
  if (settings.secondsText.empty()) {
    settings.length.SetSecondDouble(kDefaultSeconds);
    // The longer of the default and one second past the last action: a last action at 3 s leaves
    // max(5, 4) = 5 s, one at 9 s gives 10 s.
    settings.length = std::max(settings.length, last + FBTime::OneSecond);
  } else if (ParseTime(settings.secondsText, settings.length); last > settings.length) {
    // An action after the end would be dropped without a word, so it is an error instead. The
    // message names the culprit as the user typed it: --record when the latest time is the end of
    // its window, otherwise the last entry at that time, with --ui going before --at.
    const bool recordEnds = settings.record && settings.recordTo == last;
    std::string late;
    for (const TimedEntry& entry : entries) {
      if (entry.at == last) late = "--at " + entry.text;
    }
    for (const TimedEntry& entry : uiEntries) {
      if (entry.at == last) late = "--ui " + entry.text;
    }
    error = (recordEnds ? "--record " + settings.recordText : late) + ": after the end of the run (--seconds " +
            settings.secondsText + ")";
    return false;
  }
  for (const std::string& text : settings.configs) {
    ConfigAssignment assignment;
    ParseConfigAssignment(text, assignment, error);  // checked by the option already
    settings.assignments.push_back(assignment);
  }
  // The timeline is filled once all options have been accepted, with the --at entries first. This
  // order is what puts them before --ui entries of the same time, as the help says.
  for (const TimedEntry& entry : entries) timeline.Add(entry, kinds.device);
  for (const TimedEntry& entry : uiEntries) timeline.Add(entry, kinds.ui);
  return true;
}

std::string Quoted(const std::string& text) { return "\"" + ravlo::cli::displayText(text) + "\""; }

// Only a count of 1 goes without the s: 1 key, but 0 keys and 2 keys.
std::string Counted(long long count, const char* what) {
  return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

std::string SceneCounts(const SceneFileReport& report) {
  return Counted(report.models, "model") + ", " + Counted(report.devices, "device") + ", " +
         Counted(report.takes, "take") + ", " + Counted(report.keys, "key");
}

// The live part: the timeline's actions when due, the sample rate every
// second. Answers how many actions failed; stops at the first failure.
int RunLive(Host& host, FBDevice& device, Timeline& timeline, const RunSettings& settings, PanelSession& panel,
            Console& console, LiveView& view) {
  // The times of the run are counted from here on the host's clock, so loading the plug-ins and
  // opening a scene take nothing from its length.
  const host::Clock& clock = host.GetClock();
  const FBTime start = clock.Now();
  const FBTime end = start + settings.length;
  // A quarter of a second past each whole second, when the sample meter has
  // closed the window of the second before.
  FBTime nextRate = start + FBTime::OneSecond + FBTime::OneSecond / 4;
  int failed = 0;
  char line[96];
  bool rateExplained = false;
  for (;;) {
    // One pass may run several entries, if they fell due during the last sleep. They get the time
    // since the start, as in the options, not the clock's own.
    failed += timeline.RunDue(clock.Now() - start, [&](const TimedEntry& entry) {
      panel.BeforeEntry(entry);
      console.Line("action " + entry.text);
    });
    // Comes before the test for failures, so the panel session can finish a pass that is the last
    // one because an action failed.
    panel.AfterEntries();
    if (failed) break;
    const FBTime now = clock.Now();
    // Prints at most one rate line in a pass. After a long pass the loop below skips the seconds
    // that were missed instead of printing a burst, and keeps the quarter-second offset: with
    // nextRate at 1.25 s and now at 3.4 s, the next line is due at 4.25 s.
    if (now >= nextRate) {
      std::snprintf(line, sizeof(line), "sample rate: %.1f Hz", host.GetSampleRate(device));
      // Said once: the rate is the device's pace, not the stream's.
      console.Line(std::string(line) + (rateExplained ? ""
                                                      : " (samples the device gave the host in the last second: its "
                                                        "own pace, which may be below its source's frame rate)"));
      rateExplained = true;
      while (nextRate <= now) nextRate += FBTime::OneSecond;
    }
    // Ctrl-C leaves the loop in the same way as the end of the run, so the scene is still shown
    // and saved and the device shut down afterwards.
    if (now >= end || WasInterrupted()) break;
    host.NotifyUIIdle();
    view.Update(host, device);
    // Sleeps until the nearest of the end, the next rate line and the next action, but between 1
    // and 10 ms. The added 1 makes the wake-up fall past the due time and not just before it: 3 ms
    // left become 4. With 500 ms left it sleeps 10, so that idle ticks, the view and Ctrl-C are
    // still served; a time already past gives 1.
    const FBTime wait = std::min({end, nextRate, start + timeline.GetNextTime()}) - clock.Now();
    const auto waitMs = std::clamp<long long>(wait.GetMilliSeconds() + 1, 1, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  }
  if (WasInterrupted()) console.Line("interrupted: ending the run early");
  return failed;
}

void ShowScene(Host& host, RunSession& session, bool wholeTree) {
  // Held for the whole printout, because evaluation and device I/O have threads of their own that
  // may change the models meanwhile.
  auto lock = host.LockScene();
  FBModel* root = session.GetBindingRoot();
  if (!root) {
    std::printf("\nNo model is bound to the device.\n");
    return;
  }
  if (wholeTree) {
    std::printf("\nModel tree under %s\n", Quoted(root->LongName.Get().AsStdString()).c_str());
    PrintModelTree(stdout, *root, kTreeLines);
  } else {
    std::printf("\nModels under %s, by subject (--tree lists them)\n",
                Quoted(root->LongName.Get().AsStdString()).c_str());
    PrintModelSummary(stdout, *root);
  }
  std::printf("\nCurrent values\n");
  PrintCurrentValues(stdout, *root, kShownValues);
  // Failure writes to standard error. Without the flush, text still waiting in standard output
  // could appear after messages that were printed later.
  std::fflush(stdout);
}

// Gathered by RunCommand step by step while the run winds down, and printed by PrintSummary after
// the device has been shut down.
struct Outcome {
  int failedActions = 0;
  // Set from the timeline's failures alone, before those of the shutdown are added to
  // failedActions. A Stop that fails at the end is therefore counted without the note that the run
  // ended there.
  bool stoppedEarly = false;
  std::string saved;  // what the save did, for the summary
  // The scene at the end of the run, before the device shuts down (its Done
  // may delete the models it made, and their keys with them).
  std::size_t models = 0;
  kLongLong keys = 0;
};

void PrintSummary(Host& host, FBDevice& device, const RunSettings& settings, const RunSession& session,
                  const Outcome& outcome) {
  // The device and the take are read here, so the Host that owns them must still exist, although
  // the device has already been shut down.
  FBTake& take = *host.GetRuntime().GetCurrentTake();
  std::printf("\nSummary\n");
  std::printf("  device:         %s (%s), %lld samples\n", Quoted(device.Name.Get().AsStdString()).c_str(),
              device.mRegisteredClassName.Buffer(), host::Access::SamplesReceived(device));
  std::printf("  models:         %zu\n", outcome.models);
  std::printf("  failed actions: %d%s\n", outcome.failedActions, outcome.stoppedEarly ? " (the run ended there)" : "");
  // Prints one line of call times. A p99 of 2 ms means that 99 of 100 calls took no longer than
  // that, so a longest far above it points to single slow calls.
  const auto printTimes = [](const char* label, const char* calls, const CallTimesSummary& times) {
    std::printf("  %-15s %lld %s, median %.3f ms, p99 %.3f ms, longest %.3f ms\n", label, times.calls, calls,
                times.medianMs, times.p99Ms, times.longestMs);
  };
  printTimes("evaluation:", "AnimationNodeNotify calls", host.GetEvaluationTimes(device));
  printTimes("device I/O:", "DeviceIONotify calls with a sample", host.GetSampleIOTimes(device));
  if (const kLongLong faults = host.GetPluginFaultCount(device)) {
    std::printf("  plug-in faults: %lld\n", faults);
  }
  if (session.WasRecorded()) {
    std::printf("  keys recorded:  %lld in take %s\n", outcome.keys, Quoted(take.Name.Get().AsStdString()).c_str());
  } else {
    std::printf("  keys recorded:  none (nothing recorded)\n");
  }
  std::printf("  scene saved:    %s\n", settings.saveText.empty() ? "no (no --save)" : outcome.saved.c_str());
}

// Every --ui action against the panel of a scratch copy of the device, in a
// host of its own whose config folder is a new empty one, so that neither
// the run's device nor the user's settings see the check. What the scratch
// host cannot make (a scene or a device) is left for the run to report.
host::Status CheckUIActions(const RunSettings& settings) {
  std::error_code ignored;
  std::string folderTemplate = (std::filesystem::temp_directory_path(ignored) / "animhost-ui-XXXXXX").string();
  // Without a folder of its own the check is given up and not failed. A wrong action then shows
  // when the timeline runs it.
  if (!mkdtemp(folderTemplate.data())) return host::Status::Ok();
  const std::filesystem::path folder = folderTemplate;
  host::Status checked = host::Status::Ok();
  {
    // The inner block destroys the scratch host, and its devices with it, before the folder that
    // they may still write to is removed.
    HostOptions options;
    options.runtime.configFolder = folder;
    // Empty handlers keep what the scratch device reports off the terminal, where it would look
    // like a message of the run.
    options.onNotice = [](const std::string&) {};
    options.onPluginFault = [](const std::string&) {};
    Host scratch(options);
    std::string error;
    FBDevice* device = nullptr;
    // With no scene to open the device comes from the palette entry; with one, the opening must
    // succeed first. If either fails, device stays null, the steps below are skipped and the
    // answer is still Ok, so that the run itself meets the problem and reports it.
    if (settings.openText.empty() || scratch.Open(settings.openText)) {
      device = ChooseDevice(scratch, settings.entry, settings.name, settings.openText, error);
    }
    FBDeviceLayout* panel = nullptr;
    if (device) {
      // The scratch device is not initialised first; its panel is asked for as soon as it exists.
      if (const host::Status shown = scratch.ShowPanel(*device, panel); !shown) {
        checked = host::Status::Error("--ui: the device's panel cannot be shown: " + shown.message());
      }
    }
    for (const std::string& text : settings.uiActions) {
      UIAction action;
      // Stops after the first action found wrong, so its message is the one reported, and before
      // the first one when there is no panel.
      if (!panel || !checked || !ParseUIAction(text, action)) break;
      if (const host::Status found = CheckUIAction(scratch, *device, action); !found) checked = found;
    }
  }
  std::filesystem::remove_all(folder, ignored);
  return checked;
}

}  // namespace

// Runs in a fixed order: options, plug-ins, check of the UI actions, settings, host and device,
// live loop, then the ending. Up to StartLoops a failure returns at once. After it there is no
// early return, so the scene is shown, saved when asked, and the device shut down however the live
// part ended.
int RunCommand(const std::vector<std::string>& args) {
  RunSettings settings;
  RunSession session;
  PanelSession panel;
  RunKinds kinds;
  // The tables are filled before the options are defined, because the checks of --at and --ui and
  // the help text are made from them. The sessions learn of the host and the device later, in
  // their Begin.
  session.DefineActions(kinds.device);
  panel.DefineActions(kinds.ui);
  CLI::App app{kRunDescription, "animhost run"};
  DefineOptions(app, settings, kinds);
  app.footer(Help(kinds));
  if (const int code = ParseCommandLine(app, kRunCommand, args); code >= 0) return code;
  settings.modelGiven = app.count("--model") > 0;
  Timeline timeline;
  std::string error;
  if (!ReadSettings(settings, timeline, kinds, error) ||
      !ReadViewSettings(app, settings.viewTexts, settings.view, error)) {
    return UsageError(kRunCommand, error);
  }

  // Checked before anything is loaded, so that a long run does not end with a scene that has
  // nowhere to go.
  if (!settings.saveText.empty()) {
    if (const auto usable = CheckSaveTarget(settings.saveText); !usable) {
      return Failure(kRunCommand, "--save " + settings.saveText + ": " + usable.message());
    }
  }
  // From here on Ctrl-C is a request that the live loop and the device's operations ask about.
  // Before this line it ends the program in the usual way, and there is nothing to shut down yet.
  CatchInterrupt();
  const std::filesystem::path pluginFolder =
      settings.pluginFolderText.empty() ? DefaultPluginFolder() : std::filesystem::path(settings.pluginFolderText);
  bool someFailed = false;  // another plug-in that did not load is no reason to stop
  if (!LoadPlugins(kRunCommand, pluginFolder, someFailed)) return kExitFailure;
  // Needs the plug-ins, since only a device's real panel shows which regions it has. A wrong
  // action is still a usage error with exit code 2, and it is found before --config has changed
  // any of the user's files.
  if (!settings.uiActions.empty()) {
    if (const host::Status usable = CheckUIActions(settings); !usable) return UsageError(kRunCommand, usable.message());
  }

  // The console and the host share this clock, so the times that the console prints fit those by
  // which the actions run.
  const auto clock = std::make_shared<host::SteadyClock>();
  Console console(*clock);
  // The settings go into the user's own folder and remain there after the run. They have to be in
  // place before ChooseDevice below, so that the device can start with them.
  const std::filesystem::path configFolder = host::DefaultConfigFolder();
  for (const ConfigAssignment& assignment : settings.assignments) {
    if (const auto set = ApplyConfigAssignment(assignment, configFolder); !set) {
      return Failure(kRunCommand, "--config: " + set.message());
    }
    console.Line("config: " + assignment.file + " [" + assignment.section + "] " + assignment.key + " = " +
                 assignment.value);
  }

  HostOptions options;
  options.runtime.clock = clock;
  // Several handlers hold the console by reference. It is declared before the host and so
  // destroyed after it, which lets the host report for as long as it lives.
  options.runtime.onProgress = [&console](const host::ProgressRecord& record) { console.Progress(record); };
  options.onPluginFault = [](const std::string& message) { Failure(kRunCommand, message); };
  options.onNotice = [&console](const std::string& message) { console.Line(message); };
  if (settings.verbose) options.onNoticeDetail = [&console](const std::string& detail) { console.Line(detail); };
  // Lets an operation that is still trying to connect learn of Ctrl-C; the live loop cannot stop
  // it, since it waits for the action to return.
  options.runtime.isCancelRequested = [] { return WasInterrupted(); };
  // The option is in milliseconds and the host's period is set in seconds: the default of 1 ms
  // becomes 0.001.
  options.ioPeriod.SetSecondDouble(settings.ioPeriodMs / 1000.0);
  options.sceneRateHz = settings.sceneRate;
  Host host(options);
  if (!settings.openText.empty()) {
    SceneFileReport report;
    if (const auto opened = host.Open(settings.openText, &report); !opened) {
      return Failure(kRunCommand, opened.message());
    }
    console.Line("opened the scene " + settings.openText + " (" + SceneCounts(report) + ")");
    for (const std::string& warning : report.warnings) console.Line("warning: " + warning);
  }
  FBDevice* device = ChooseDevice(host, settings.entry, settings.name, settings.openText, error);
  if (!device) return Failure(kRunCommand, error);
  console.Line((settings.entry.empty() ? "running device " : "created device ") +
               Quoted(device->Name.Get().AsStdString()) +
               (settings.entry.empty() ? " of the scene" : " from palette entry " + Quoted(settings.entry)));
  // Starts before the first action, so the texts that the device sets during its init are shown as
  // well.
  DeviceWatch watch(*device, console);
  session.Begin(host, *device, console, settings.model, settings.modelGiven);
  panel.Begin(host, *device, console, !settings.uiActions.empty(), settings.drawPanel);

  char line[160];
  std::snprintf(line, sizeof(line), "running live for %s (device I/O every %g ms, evaluation at %g Hz)",
                TimeText(settings.length).c_str(), settings.ioPeriodMs, settings.sceneRate);
  console.Line(line);
  LiveView view;
  // Started before the loops, so a view that cannot start ends the command before any device I/O
  // has begun.
  if (settings.view.wanted && !view.Start(host, *device, settings.view, error))
    return Failure(kRunCommand, "--view: " + error);
  host.StartLoops();
  Outcome outcome;
  outcome.failedActions = RunLive(host, *device, timeline, settings, panel, console, view);
  // Ends the browser view before the recording, the panel and the device are wound up, so it does
  // not follow the scene through the shutdown.
  view.Stop();
  outcome.stoppedEarly = outcome.failedActions > 0;
  // A run cut short by a failed action or Ctrl-C may not have reached its record-stop. The
  // recording is closed here, before its keys are saved and counted.
  if (session.IsRecording()) session.StopRecording();
  const bool panelDrawn = panel.Finish();
  ShowScene(host, session, settings.tree);

  int exitCode = outcome.failedActions || !panelDrawn ? kExitFailure : kExitOk;
  // The scene is saved even after a failed action or Ctrl-C, and before ShutDown, which may take
  // the device's models out of it.
  if (!settings.saveText.empty()) {
    const SaveResult saved = SaveScene(host, settings.saveText);
    // A failure and a savedTo can come together: the scene then went to another place than the one
    // asked for. The exit code is 1 in that case too, because the file that --save named was not
    // written.
    if (!saved.failure.empty()) {
      exitCode = Failure(kRunCommand, saved.failure);
      if (saved.savedTo.empty()) {
        Failure(kRunCommand, "the scene could not be saved anywhere else either");
        outcome.saved = "no, it could not be written";
      } else {
        Failure(kRunCommand, "the scene was saved to " + saved.savedTo.string() + " instead");
        outcome.saved = saved.savedTo.string() + " instead of " + settings.saveText;
      }
    } else {
      outcome.saved = saved.savedTo.string();
    }
    if (!saved.savedTo.empty()) {
      console.Line("saved the scene to " + saved.savedTo.string() + " (" + SceneCounts(saved.report) + ")");
      for (const std::string& warning : saved.report.warnings) console.Line("warning: " + warning);
    }
  }
  outcome.models = host::Access::Models(host.GetRuntime().GetScene()).size();
  outcome.keys = CountTakeKeys(*host.GetRuntime().GetCurrentTake());
  // A Stop or Done that fails at the end is a failed action too.
  const int failedAtEnd = session.ShutDown();
  outcome.failedActions += failedAtEnd;
  if (failedAtEnd) exitCode = kExitFailure;
  // Stopped after ShutDown, so that the device's last status changes are still shown, and before
  // the summary, so that they do not mix with it.
  watch.Stop();
  // A fault in plug-in code fails the run even when each action reported success.
  if (host.GetPluginFaultCount(*device) > 0) exitCode = kExitFailure;
  PrintSummary(host, *device, settings, session, outcome);
  // Ctrl-C outranks the other results: the code is 130 even if an action or the save failed. The
  // summary is out by then.
  if (WasInterrupted()) return kExitInterrupted;
  return exitCode;
}

}  // namespace animhost::cli
