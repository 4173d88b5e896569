// animhost as a user runs it, with the test plug-ins.
#include <gtest/gtest.h>

#include <filesystem>

#include "animhost_process.h"
#include "sdk_test_support.h"

namespace animhost_e2e {
namespace {

// These three macros are not defined here: each must come from outside and expand to something a
// std::string can be initialised from, or the tests do not compile.
const std::string kAnimhost = ANIMHOST_PROGRAM;
const std::string kPlugins = TEST_PLUGIN_DIR;
const std::string kFaultyPlugins = FAULTY_PLUGIN_DIR;
// The name of the palette entry that --device asks for. A run without --name calls the device by
// it too, as the fault message expected further down shows.
const std::string kTestDevice = "Host Test Device";
// The text expected between the device's name and the fault in a fault message: the device class
// and the file name of its library. The .so ending ties the expectation to platforms that name
// shared libraries so.
const std::string kTestLibrary = "(HostTestDevice in libhost_test_device.so)";

// Fixture that runs the program as a child process with a config folder inside a temporary one.
// All runs of one test share that config folder, so settings that one run leaves on disk are there
// for the next; a test that runs the device several times has to set each value it depends on.
class Animhost : public ::testing::Test {
 protected:
  // Plain copies of the exit code and both output streams, so that a test can look at them after
  // the process object is gone.
  struct Result {
    int code;
    std::string out;
    std::string err;
  };
  // Runs the program to its end and blocks until then; a test that must act during the run uses
  // Process itself instead. The start is checked with EXPECT because gtest's ASSERT macros return
  // without a value and so cannot stand in a function that returns a Result.
  Result Run(const std::vector<std::string>& args) {
    Process process(kAnimhost, args, folder.path() / "config");
    EXPECT_TRUE(process.Started());
    // Wait comes before out and err are copied, so that the copies include what the program
    // printed last.
    const int code = process.Wait();
    return Result{code, process.out, process.err};
  }

  // gtest builds a new fixture object for each test, so tests share neither scenes nor settings.
  // Process takes the config path from it, and the scene and export files are put in it too.
  sdk_test::TemporaryFolder folder;
};

// Plain, case-sensitive substring search. An empty part is found in every text, so an expectation
// with an empty part would show nothing.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The decimal number after the first `label` in `text` (spaces before it
// skipped), or "" when there is none.
std::string NumberAfter(const std::string& text, const std::string& label) {
  // With the label "keys recorded:" and the text "keys recorded:  42 in all", the position moves
  // from the label to the 4, and "42" is returned.
  std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  at = text.find_first_not_of(' ', at + label.size());
  if (at == std::string::npos) return "";
  // The length is the distance to the first character that is no digit. When the digits run to the
  // end of the text, that search gives npos, and substr cuts the oversized length at the end. When
  // the first character is no digit, the length is 0 and the result is "", the same as for a
  // missing label.
  return text.substr(at, text.find_first_not_of("0123456789", at) - at);
}

// Counts occurrences that do not overlap, since each search begins after the previous match: "aa"
// is in "aaa" once. The part must not be empty, because the position would then never advance and
// the loop would not end.
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Each part is in the text, in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  // Start of the text not yet used up. It moves past each match, so a part listed twice has to
  // occur twice: for "a b a" and the parts "a", "a" the matches are at 0 and 4.
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, from);
    // ASSERT leaves only this helper, not the test that called it. Stopping here is needed because
    // npos plus the part's size would wrap round to a small position and the remaining parts would
    // be searched from there.
    ASSERT_NE(at, std::string::npos) << "\"" << part << "\" after position " << from << " of:\n" << text;
    from = at + part.size();
  }
}

// Help can be asked for with --help or with the help command. Either way it counts as a success:
// exit code 0, the text on standard output and nothing on standard error.
TEST_F(Animhost, EveryCommandHasHelp) {
  const std::vector<std::vector<std::string>> asks = {{"--help"},
                                                      {"help"},
                                                      {"plugins", "--help"},
                                                      {"run", "--help"},
                                                      {"inspect", "--help"},
                                                      {"panel", "--help"},
                                                      {"export", "--help"},
                                                      {"help", "export"},
                                                      {"help", "run"}};
  for (const auto& args : asks) {
    const Result result = Run(args);
    EXPECT_EQ(result.code, 0) << args.back();
    EXPECT_TRUE(Holds(result.out, "Usage: animhost")) << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
  }
  // The help of run is looked at more closely: these parts cover the syntax of its options, the
  // exit codes and the examples.
  const std::string run = Run({"help", "run"}).out;
  for (const char* part :
       {"--record FROM:TO", "--at TIME:ACTION[:ARGUMENT]", "bind[:MODEL]", "--ui TIME:VERB:REGION[=VALUE]",
        "select:REGION=ITEM", "--panel", "Exit codes:", "130  ended early with Ctrl-C", "Examples:"}) {
    EXPECT_TRUE(Holds(run, part)) << part;
  }
  const Result version = Run({"--version"});
  EXPECT_EQ(version.code, 0);
  // The whole output is compared, so any extra line fails, and a change of the version number has
  // to be made here as well.
  EXPECT_EQ(version.out, "animhost 1.0.0\n");
}

// Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed command that
// could not be carried out, such as one naming a file that cannot be read. A new row should keep
// to that split, since the loop checks the form of the message for code 2 alone.
TEST_F(Animhost, EveryMistakeGetsAMessageAndAnExitCode) {
  const std::string scene = (folder.path() / "broken.json").string();
  // The only model has index 0, so no earlier model exists and -1 is the only parent it could
  // have. The 3 makes the file valid JSON but an invalid scene, which the last row expects to be
  // reported with the path of the value.
  sdk_test::WriteText(scene, "{\"version\": 1, \"models\": [{\"kind\": \"null\", \"name\": \"a\", \"parent\": 3}]}");
  // Nothing creates this path. The rows use it as a plug-in folder, as the folder of a save target
  // and as a scene file.
  const std::string missing = (folder.path() / "missing").string();
  // The message is a part of standard error, not all of it. Times are compared across units: with
  // --seconds=2, the action at 2500ms lies 0.5 s after the end and the recording 1:3 ends 1 s
  // after it, while 3:1 is wrong at any length. Rows with the device "x" give no plug-in folder
  // and expect the complaint about the other option, not one about the device.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{}, 2, "animhost: a command is missing"},
      {{"fly"}, 2, "animhost: no command \"fly\""},
      {{"--fly"}, 2, "animhost: The following argument was not expected: --fly"},
      {{"plugins", "--plugin-dir", missing}, 1, "plug-in folder " + missing + " does not exist"},
      {{"plugins", "extra"}, 2, "animhost plugins: The following argument was not expected: extra"},
      {{"plugins", "--plugin-dir"}, 2, "--plugin-dir: 1 required DIR missing"},
      {{"run"}, 2, "--device ENTRY is needed"},
      {{"run", "--device", "No Such Device", "--plugin-dir", kPlugins},
       1,
       "cannot create a device from palette entry \"No Such Device\""},
      {{"run", "--device", "x", "--seconds", "-1"}, 2, "--seconds: expected a time such as 2.5, 2s or 1500ms"},
      {{"run", "--device", "x", "--seconds=2", "--record", "3:1"}, 2, "--record 3:1: expected FROM:TO"},
      {{"run", "--device", "x", "--seconds=2", "--record", "1:3"}, 2, "--record 1:3: after the end of the run"},
      {{"run", "--device", "x", "--seconds=2", "--at", "2500ms:reset"}, 2, "--at 2500ms:reset: after the end"},
      {{"run", "--device", "x", "--at=1s:fly"}, 2, "--at: 1s:fly: no action \"fly\""},
      {{"run", "--device", "x", "--at", "1s:bind:"}, 2, "the MODEL after \":\" is empty"},
      {{"run", "--device", "x", "--config", "@../escape.txt:S:K=V"}, 2, "is not a file name of the config folder"},
      {{"run", "--device", "x", "--io-period-ms=0"}, 2, "--io-period-ms: Value 0 not in range"},
      {{"run", "--device", "x", "--device", "y"}, 2, "--device: At Most 1 required but received 2"},
      {{"run", "--device", "x", "--save", folder.path().string()}, 1, "--save " + folder.path().string() + ": "},
      {{"run", "--device", "x", "--save", missing + "/take.json"}, 1, "the folder " + missing + " does not exist"},
      {{"inspect"}, 2, "SCENE is required"},
      {{"inspect", missing}, 1, "cannot read " + missing},
      {{"inspect", scene}, 1, scene + ": /models/0/parent: expected -1 or the index of an earlier model"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.args);
    // The first row has no arguments at all, so args[0] may be read only after the check for
    // empty.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_EQ(result.code, c.code) << shown << "\n" << result.err;
    EXPECT_TRUE(Holds(result.err, c.message)) << shown << ": " << result.err;
    if (c.code == 2) {
      // One line that says what is wrong, then where the help is.
      EXPECT_EQ(CountOf(result.err, "\n"), 2u) << result.err;
      // The leading newline demands that the hint begins a line of its own, after the line with
      // the mistake.
      EXPECT_TRUE(Holds(result.err, "\nRun with --help for more information.\n")) << result.err;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(missing)) << "--save creates no folder";
  // The same command as in the table, run again because a row holds a single message: the error
  // also has to name the entries that do exist.
  EXPECT_TRUE(Holds(Run({"run", "--device", "No Such Device", "--plugin-dir", kPlugins}).err,
                    "the plug-ins offer: \"Host Test Device\""));
}

// The grouping is checked by position: an entry belongs to a group when it comes after that
// group's heading and before the next one.
TEST_F(Animhost, PluginsListsTheEntriesByGroup) {
  const Result result = Run({"plugins", "--plugin-dir", kPlugins});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string& out = result.out;
  const auto devices = out.find("Boxes/Devices\n");
  const auto storable = out.find("FbxStorable/Device\n");
  // Both headings must be found before their positions are compared, since npos is an ordinary,
  // very large number to the comparisons below.
  ASSERT_NE(devices, std::string::npos) << out;
  ASSERT_NE(storable, std::string::npos) << out;
  // If this entry were missing, its npos would pass the first comparison but fail the second, so
  // the pair also shows that the entry is there.
  const auto entry = out.find("\"Host Test Device\"");
  EXPECT_GT(entry, devices);
  EXPECT_LT(entry, storable);
  EXPECT_GT(out.find("\"HostTestDevice\""), storable);
}

TEST_F(Animhost, RunRecordsSavesAndInspectShowsIt) {
  // The folder has to exist beforehand, because a save target in a missing folder is refused.
  std::filesystem::create_directory(folder.path() / "scenes");
  const std::string scene = (folder.path() / "scenes" / "take.json").string();
  // The recording covers 0.6 s in the middle of the run, so the device streams before it and after
  // it, and the stop of the recording is a step of its own.
  const Result run = Run({"run", "--device", "Host Test Device", "--name", "Rig", "--plugin-dir", kPlugins, "--seconds",
                          "1.3", "--record", "0.2:0.8", "--save", scene});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  // These parts may come in any order; only their presence is checked here.
  for (const char* step :
       {"created device \"Rig\" from palette entry \"Host Test Device\"", "status: Initialized", "Init succeeded",
        "the device is live", "Start succeeded", "bound new null \"Mocap\"", "sample rate: ",
        "recording into take \"Take 001\"", "saved the scene to ", "Stop succeeded", "status: Shutting down",
        "Done succeeded", "Summary", "Models under \"Mocap\", by subject (--tree lists them)\n",
        "\n  HostTest            3 models (3 skeletons), 0 hidden\n", ") cm  rotation (", ") deg\n"}) {
    EXPECT_TRUE(Holds(run.out, step)) << step << "\n" << run.out;
  }
  EXPECT_EQ(CountOf(run.out, "its own pace"), 1u) << "what the rate means, said once\n" << run.out;
  // The same count is printed twice, once when the recording stops and once in the summary, and
  // the two must agree.
  const std::string stopped = NumberAfter(run.out, "recording stopped:");
  const std::string recorded = NumberAfter(run.out, "keys recorded:");
  // Without this check two missing numbers would compare equal as "", and std::stoi would then
  // throw on the empty string.
  ASSERT_FALSE(stopped.empty()) << run.out;
  EXPECT_EQ(stopped, recorded) << run.out;
  EXPECT_GT(std::stoi(stopped), 0);

  const Result inspect = Run({"inspect", scene});
  ASSERT_EQ(inspect.code, 0) << inspect.err;
  // The element type is spelled out because the last part is built from a std::string while the
  // others are literals. The 4 models are the null "Mocap" and the three segments under it.
  // Looking for the recorded count ties the saved file to what the run reported.
  for (const std::string& part : std::vector<std::string>{
           "Models (4)", "  Mocap  null", "    HostTest:Seg2  skeleton", "\"Rig\"  class HostTestDevice, record mode",
           "phase 1 (begin)", "phase 2 (data)", "      Label: \"test\"", "phase 4 (end)",
           "\"Take 001\" (current): 1 layer", recorded + " keys"}) {
    EXPECT_TRUE(Holds(inspect.out, part)) << part << "\n" << inspect.out;
  }
}

// Process is used directly because the signal has to be sent while the program runs. With 600
// seconds asked for, a prompt end can only come from the signal.
TEST_F(Animhost, InterruptEndsTheRunEarlyAndCleanly) {
  Process process(kAnimhost, {"run", "--device", "Host Test Device", "--plugin-dir", kPlugins, "--seconds", "600"},
                  folder.path() / "config");
  // The signal waits until the run is live, so that the test covers the orderly end of a running
  // device and not an interrupted start.
  ASSERT_TRUE(process.WaitForOutput("running live for")) << process.out << process.err;
  process.Signal(SIGINT);
  // 130 is the usual shell code for a program ended by SIGINT, 128 + 2, and the one the help of
  // run lists.
  EXPECT_EQ(process.Wait(), 130);
  for (const char* step : {"interrupted: ending the run early", "Done succeeded", "Summary"}) {
    EXPECT_TRUE(Holds(process.out, step)) << step << "\n" << process.out;
  }
}

// What a user does with a device over a run: settings before it exists,
// its operations, binding again as new subjects stream, unbinding, binding
// another model, a Reset; the host shows each step as it happens.
TEST_F(Animhost, RunFollowsTheTimeline) {
  // The times are written in several forms on purpose (0, 100ms, 0.3s, 0.5), and the action lines
  // are expected to repeat them as given. SegmentCount=2 differs from the three segments seen in
  // runs without the setting, so the result shows that it took effect.
  const Result run = Run({"run",
                          "--device",
                          kTestDevice,
                          "--plugin-dir",
                          kPlugins,
                          "--config",
                          "@HostTestDevice.txt:Test:SegmentCount=2",
                          "--at",
                          "0:init",
                          "--at",
                          "0:start",
                          "--at",
                          "100ms:bind",
                          "--at",
                          "0.3s:bind",
                          "--at",
                          "0.5:unbind",
                          "--at",
                          "700ms:bind:Other",
                          "--at",
                          "1.2s:reset",
                          "--seconds",
                          "1.5",
                          "--tree"});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  // The first bind makes the null "Mocap"; the second finds it there and only binds it again.
  // After the unbind, bind:Other names a model that does not exist yet, so a new null is made once
  // more, and the tree at the end hangs under "Other".
  ExpectInOrder(run.out, {"config: HostTestDevice.txt [Test] SegmentCount = 2",
                          "action 0:init",
                          "progress: Host test device: Initializing device...",
                          "information: HostTest: 2 segments",
                          "Init succeeded",
                          "action 0:start",
                          "progress: Host Test Stream: Connecting to device",
                          "status: Please perform model binding",
                          "Start succeeded",
                          "action 100ms:bind",
                          "bound new null \"Mocap\" to template \"HostTest:Root\"",
                          "action 0.3s:bind",
                          "bound model \"Mocap\"",
                          "action 0.5:unbind",
                          "status: Model unbound",
                          "unbound template \"HostTest:Root\"",
                          "action 700ms:bind:Other",
                          "status: Model bound",
                          "bound new null \"Other\"",
                          "action 1.2s:reset",
                          "Reset succeeded",
                          "sample rate: ",
                          "Model tree under \"Other\"",
                          "  Other  null  shown\n    HostTest:Seg0  skeleton  shown\n"
                          "    HostTest:Seg1  skeleton  shown\n",
                          "Current values",
                          "Stop succeeded",
                          "Done succeeded",
                          "failed actions: 0"});
  // Samples arrived, at whatever rate a busy machine lets them.
  EXPECT_FALSE(Holds(run.out, "sample rate: 0.0 Hz")) << run.out;
  // Two segments times two listings gives 4. The count runs over the whole output, so a progress
  // line that named a segment would change it.
  EXPECT_EQ(CountOf(run.out, "HostTest:Seg"), 4u) << "two segments in the tree and in the values";
  // The setting is also expected in the file of the config folder, not just in the memory of the
  // run.
  EXPECT_TRUE(Holds(sdk_test::ReadText(folder.path() / "config" / "HostTestDevice.txt"), "SegmentCount=2"));
}

// Both cases exit with 1, but for different reasons. A Start that fails stops the timeline, though
// Done and the summary still follow. A call that throws is counted as a plug-in fault while the
// timeline goes on, so the summary shows 0 failed actions.
TEST_F(Animhost, AFailedActionEndsTheRunAndThrowingPluginCodeDoesNot) {
  struct Case {
    const char* throwFrom;           // the device's settings: these calls throw
    const char* startFails;          // and Start fails ("1") or not
    std::vector<std::string> shown;  // on standard output, in order
    std::string error;               // on standard error, once
  } cases[] = {
      {"",
       "1",
       {"information: Cannot connect to server.", "Start failed", "Done succeeded",
        "failed actions: 1 (the run ended there)"},
       ""},
      {"DeviceIONotify",
       "0",
       {"Start succeeded", "action 0.4s:reset", "Reset succeeded", "sample rate: 0.0 Hz", "failed actions: 0",
        "plug-in faults: "},
       "animhost run: device \"" + kTestDevice + "\" " + kTestLibrary +
           ": DeviceIONotify threw: DeviceIONotify failed on purpose (shown once; later failures of this call are "
           "only counted)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.throwFrom);
    const std::string settings = "HostTestDevice.txt:Test:";
    // Both settings are given in each case because the runs share one config folder: a
    // StartFails=1 from the first case must not reach the second. The order of the actions matters
    // as well, since 0:bind has to come after 0:start at the same time to show that it is skipped.
    const Result run =
        Run({"run", "--device", kTestDevice, "--plugin-dir", kPlugins, "--config",
             settings + "ThrowFrom=" + c.throwFrom, "--config", settings + "StartFails=" + c.startFails, "--at",
             "0:init", "--at", "0:start", "--at", "0:bind", "--at", "0.4s:reset", "--seconds", "1.5"});
    EXPECT_EQ(run.code, 1) << run.out << run.err;
    ExpectInOrder(run.out, c.shown);
    EXPECT_TRUE(Holds(run.out, "Summary")) << run.out;
    // Wrapped in std::string so that the text is compared and not the two pointers.
    if (std::string(c.startFails) == "1") {
      EXPECT_FALSE(Holds(run.out, "action 0:bind")) << "an action after the failed one, at the same time: " << run.out;
      EXPECT_FALSE(Holds(run.out, "0.4s:reset")) << run.out;
    }
    // A case without an expected error must skip this, as CountOf would not end on an empty part.
    // A count of exactly 1 shows that the repeated failures of the same call are not printed
    // again.
    if (!c.error.empty()) {
      EXPECT_EQ(CountOf(run.err, c.error), 1u) << run.err;
    }
  }
}

// A reopened scene is usable offline: its device is initialised, its model
// bound again, and nothing is made twice.
TEST_F(Animhost, RunOpensASceneAndDrivesItsDevice) {
  const std::string scene = (folder.path() / "take.json").string();
  // Only the exit code matters here; this run exists to make the scene for the two below.
  ASSERT_EQ(Run({"run", "--device", kTestDevice, "--name", "Rig", "--plugin-dir", kPlugins, "--seconds", "0.5",
                 "--record", "0.1:0.3", "--save", scene})
                .code,
            0);
  // No --device is given: the device comes from the scene. Both binds should find the saved
  // "Mocap", the first by default and the second by name.
  const Result reopened = Run({"run", "--open", scene, "--plugin-dir", kPlugins, "--at", "0:init", "--at", "0:bind",
                               "--at", "0.2s:bind:Mocap", "--seconds", "0.5", "--tree"});
  ASSERT_EQ(reopened.code, 0) << reopened.out << reopened.err;
  // The line about binding is listed twice, so it has to appear once for each bind. The summary's
  // 4 models equal the 4 that were opened, which would not hold if a bind or the Init had added
  // any.
  ExpectInOrder(reopened.out,
                {"opened the scene " + scene + " (4 models, 1 device, 1 take, ", "running device \"Rig\" of the scene",
                 "Init succeeded", "bound model \"Mocap\"", "bound model \"Mocap\"", "Model tree under \"Mocap\"",
                 "Done succeeded", "models:         4"});
  EXPECT_EQ(CountOf(reopened.out, "    HostTest:Seg0  skeleton"), 1u) << reopened.out;
  // The timeline has an init but no start, so at the end there is a Done without a Stop.
  EXPECT_FALSE(Holds(reopened.out, "Stop succeeded")) << "never started";

  // Together with --open, --name picks a device of the scene instead of naming a new one, so an
  // unknown name is an error.
  const Result unnamed = Run({"run", "--open", scene, "--name", "Nobody", "--plugin-dir", kPlugins});
  EXPECT_EQ(unnamed.code, 1);
  EXPECT_TRUE(Holds(unnamed.err, "holds no device named \"Nobody\"")) << unnamed.err;
}

// The save target is checked before the run; when the save at the end fails
// all the same, the take goes to a new file next to it.
TEST_F(Animhost, ATakeIsNeverLostToAFailedSave) {
  const auto target = folder.path() / "take.json";
  Process process(kAnimhost,
                  {"run", "--device", kTestDevice, "--plugin-dir", kPlugins, "--seconds", "1.5", "--record", "0.1:1.2",
                   "--save", target.string()},
                  folder.path() / "config");
  // By the time the run is live the check of the save target is over; the folder made earlier
  // would be refused at once, and the save at the end would not be reached.
  ASSERT_TRUE(process.WaitForOutput("running live for")) << process.out << process.err;
  std::filesystem::create_directory(target);  // now the save cannot replace it
  // The exit code still reports a failure, although the take was kept, because it is not where the
  // user asked for it.
  EXPECT_EQ(process.Wait(), 1);
  // The rescue name puts "unsaved" before the extension: take.json becomes take.unsaved.json in
  // the same folder.
  const auto rescued = folder.path() / "take.unsaved.json";
  EXPECT_TRUE(Holds(process.err, "cannot write " + target.string())) << process.err;
  EXPECT_TRUE(Holds(process.err, "the scene was saved to " + rescued.string() + " instead")) << process.err;
  EXPECT_TRUE(Holds(process.out, "scene saved:    " + rescued.string() + " instead of")) << process.out;
  const Result inspect = Run({"inspect", rescued.string()});
  ASSERT_EQ(inspect.code, 0) << inspect.err;
  EXPECT_TRUE(Holds(inspect.out, "\"Take 001\" (current)")) << inspect.out;
  // The space before the 0 matters: without it, a count such as 10 keys would match too.
  EXPECT_FALSE(Holds(inspect.out, " 0 keys, local span")) << inspect.out;
}

// A recorded take exported as BVH; each mistake named, and nothing written
// for it.
TEST_F(Animhost, ExportWritesATakeAndNamesWhatIsMissing) {
  const std::string scene = (folder.path() / "take.json").string();
  ASSERT_EQ(Run({"run", "--device", kTestDevice, "--plugin-dir", kPlugins, "--seconds", "0.6", "--record", "0.1:0.5",
                 "--save", scene})
                .code,
            0);
  const std::string bvh = (folder.path() / "seg.bvh").string();
  // HostTest:Seg0 is a single bone chain of one joint, which makes it a valid BVH root. In the
  // file its name is expected without the "HostTest:" prefix, and 30 Hz gives a frame time of 1/30
  // s, written with nine decimals.
  const Result exported =
      Run({"export", scene, "--model", "HostTest:Seg0", "--bvh", bvh, "--rate=30", "--plugin-dir", kPlugins});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_TRUE(Holds(exported.out, "wrote " + bvh + ": take \"Take 001\", 1 joint, ")) << exported.out;
  EXPECT_TRUE(Holds(exported.out, " at 30 Hz (frame time 0.033333333 s)")) << exported.out;
  ExpectInOrder(sdk_test::ReadText(bvh), {"HIERARCHY\nROOT Seg0\n", "MOTION\nFrames: ", "Frame Time: 0.033333333\n"});

  const std::string missing = (folder.path() / "missing").string();
  // Shared by most of the rows below, none of which may create it; that is checked once after the
  // loop.
  const std::string out = (folder.path() / "out.bvh").string();
  const std::vector<std::string> plugins{"--plugin-dir", kPlugins};
  // As with the other commands, 2 is for options that are wrong in themselves and 1 for what only
  // the scene or the disk can show. "Mocap" fails as a BVH root because its three segments are
  // separate chains. The last row uses the model that exported well above, so that only the
  // missing folder is at fault.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"export", scene, "--bvh", out}, 2, "--model is required"},
      {{"export", scene, "--model", "Mocap"}, 2, "nothing to write: give --bvh OUT.bvh, --csv OUT.csv or both"},
      {{"export", scene, "--model", "Mocap", "--bvh", scene}, 2, "--bvh " + scene + " is the scene file itself"},
      {{"export", scene, "--model", "Mocap", "--bvh", out, "--csv", out}, 2, "--bvh and --csv name the same file"},
      {{"export", scene, "--model", "Mocap", "--bvh", out, "--rate", "0"}, 2, "--rate: Value 0 not in range"},
      {{"export", missing, "--model", "Mocap", "--bvh", out}, 1, "cannot read " + missing},
      {{"export", scene, "--take", "Take 9", "--model", "Mocap", "--bvh", out},
       1,
       scene + ": no take named \"Take 9\"; its takes are \"Take 001\""},
      {{"export", scene, "--model", "Nobody", "--bvh", out}, 1, scene + ": no model named \"Nobody\""},
      {{"export", scene, "--model", "Mocap", "--bvh", out}, 1, "holds 3 bone chains"},
      {{"export", scene, "--model", "Mocap", "--csv", out}, 1, "model \"Mocap\" has no marker models"},
      {{"export", scene, "--model", "HostTest:Seg0", "--bvh", missing + "/seg.bvh"},
       1,
       "--bvh " + missing + "/seg.bvh: the folder " + missing + " does not exist"},
  };
  // The loop variable is not const because the plug-in folder is appended to each row's own
  // arguments.
  for (Case& c : cases) {
    c.args.insert(c.args.end(), plugins.begin(), plugins.end());
    const Result result = Run(c.args);
    EXPECT_EQ(result.code, c.code) << c.message << "\n" << result.err;
    EXPECT_TRUE(Holds(result.err, c.message)) << c.message << ": " << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // One row names the scene as its own --bvh target; a BVH written over it would no longer hold
  // this text.
  EXPECT_TRUE(Holds(sdk_test::ReadText(scene), "\"animhost-scene\"")) << "the scene is left as it was";
}

// An exception from a library's LibOpen must not end the program: the error names the library and
// the call, the exit code is 1, and the listing of the folder is still printed.
TEST_F(Animhost, ALibraryWhoseHookThrowsIsReportedAndListed) {
  const Result listed = Run({"plugins", "--plugin-dir", kFaultyPlugins});
  EXPECT_EQ(listed.code, 1);
  EXPECT_TRUE(Holds(listed.err, "libhost_faulty_library.so: LibOpen threw: LibOpen failed on purpose")) << listed.err;
  EXPECT_TRUE(Holds(listed.out, "Plug-in folder " + kFaultyPlugins)) << listed.out;
}

}  // namespace
}  // namespace animhost_e2e
