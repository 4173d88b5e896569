// animhost as a user runs it, with the test plug-ins.
#include <gtest/gtest.h>

#include <regex>

#include "animhost_process.h"
#include "sdk_test_support.h"

namespace animhost_e2e {
namespace {

const std::string kAnimhost = ANIMHOST_PROGRAM;
const std::string kPlugins = TEST_PLUGIN_DIR;

class Animhost : public ::testing::Test {
 protected:
  struct Result {
    int code;
    std::string out;
    std::string err;
  };
  Result Run(const std::vector<std::string>& args) {
    Process process(kAnimhost, args, folder.path() / "config");
    EXPECT_TRUE(process.Started());
    const int code = process.Wait();
    return Result{code, process.out, process.err};
  }

  sdk_test::TemporaryFolder folder;
};

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Animhost, EveryCommandHasHelp) {
  const std::vector<std::vector<std::string>> asks = {
      {"--help"}, {"help"}, {"plugins", "--help"}, {"run", "--help"}, {"inspect", "--help"}, {"help", "run"}};
  for (const auto& args : asks) {
    const Result result = Run(args);
    EXPECT_EQ(result.code, 0) << args.back();
    EXPECT_TRUE(Holds(result.out, "Usage: animhost")) << result.out;
    EXPECT_TRUE(result.err.empty()) << result.err;
  }
  EXPECT_TRUE(Holds(Run({"help", "run"}).out, "--record FROM:TO"));
}

TEST_F(Animhost, EveryMistakeGetsAMessageAndAnExitCode) {
  const std::string scene = (folder.path() / "broken.json").string();
  sdk_test::WriteText(scene, "{\"version\": 1, \"models\": [{\"kind\": \"null\", \"name\": \"a\", \"parent\": 3}]}");
  const std::string missing = (folder.path() / "missing").string();
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{}, 2, "Usage: animhost <command>"},
      {{"fly"}, 2, "no command \"fly\""},
      {{"plugins", "--plugin-dir", missing}, 1, "plug-in folder " + missing + " does not exist"},
      {{"plugins", "extra"}, 2, "unexpected argument extra"},
      {{"plugins", "--plugin-dir"}, 2, "--plugin-dir needs a value"},
      {{"run"}, 2, "--device ENTRY is needed"},
      {{"run", "--device", "No Such Device", "--plugin-dir", kPlugins},
       1,
       "cannot create a device from palette entry \"No Such Device\""},
      {{"run", "--device", "x", "--seconds", "-1"}, 2, "--seconds -1: expected a number"},
      {{"run", "--device", "x", "--seconds=2", "--record", "3:1"}, 2, "--record 3:1: expected FROM:TO"},
      {{"run", "--device", "x", "--seconds=2", "--record", "1:3"}, 2, "--record 1:3: expected FROM:TO"},
      {{"run", "--device", "x", "--io-period-ms=0"}, 2, "--io-period-ms 0: expected"},
      {{"run", "--device", "x", "--save", folder.path().string()}, 2, "expected a file name"},
      {{"run", "--device", "x", "--device", "y"}, 2, "--device is given twice"},
      {{"run", "--device", "x", "--help=yes"}, 2, "--help takes no value"},
      {{"inspect"}, 2, "the scene file to inspect is missing"},
      {{"inspect", missing}, 1, "cannot read " + missing},
      {{"inspect", scene}, 1, scene + ": /models/0/parent: expected -1 or the index of an earlier model"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_EQ(result.code, c.code) << shown << "\n" << result.err;
    EXPECT_TRUE(Holds(result.err, c.message)) << shown << ": " << result.err;
  }
  EXPECT_TRUE(Holds(Run({"run", "--device", "No Such Device", "--plugin-dir", kPlugins}).err,
                    "the plug-ins offer: \"Host Test Device\""));
}

TEST_F(Animhost, PluginsListsTheEntriesByGroup) {
  const Result result = Run({"plugins", "--plugin-dir", kPlugins});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string& out = result.out;
  const auto devices = out.find("Boxes/Devices\n");
  const auto storable = out.find("FbxStorable/Device\n");
  ASSERT_NE(devices, std::string::npos) << out;
  ASSERT_NE(storable, std::string::npos) << out;
  const auto entry = out.find("\"Host Test Device\"");
  EXPECT_GT(entry, devices);
  EXPECT_LT(entry, storable);
  EXPECT_GT(out.find("\"HostTestDevice\""), storable);
}

TEST_F(Animhost, RunRecordsSavesAndInspectShowsIt) {
  const std::string scene = (folder.path() / "scenes" / "take.json").string();
  const Result run = Run({"run", "--device", "Host Test Device", "--name", "Rig", "--plugin-dir", kPlugins, "--seconds",
                          "1.3", "--record", "0.2:0.8", "--save", scene});
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  for (const char* step : {"created device \"Rig\" from palette entry \"Host Test Device\"", "status: Initialized",
                           "Init succeeded", "the device is live", "Start succeeded", "bound model \"Mocap\"",
                           "sample rate: ", "recording into take \"Take 001\"", "saved the scene to ", "Stop succeeded",
                           "status: Shutting down", "Done succeeded", "Summary"}) {
    EXPECT_TRUE(Holds(run.out, step)) << step << "\n" << run.out;
  }
  std::smatch stopped, summary;
  ASSERT_TRUE(std::regex_search(run.out, stopped, std::regex("recording stopped: (\\d+) keys"))) << run.out;
  ASSERT_TRUE(std::regex_search(run.out, summary, std::regex("keys recorded: +(\\d+) in take"))) << run.out;
  EXPECT_EQ(stopped[1], summary[1]);
  EXPECT_GT(std::stoi(stopped[1]), 0);

  const Result inspect = Run({"inspect", scene});
  ASSERT_EQ(inspect.code, 0) << inspect.err;
  for (const std::string& part : std::vector<std::string>{
           "Models (4)", "  Mocap  null", "    HostTest:Seg2  skeleton", "\"Rig\"  class HostTestDevice, record mode",
           "phase 1 (begin)", "phase 2 (data)", "      Label: \"test\"", "phase 4 (end)",
           "\"Take 001\" (current): 1 layer", std::string(summary[1]) + " keys"}) {
    EXPECT_TRUE(Holds(inspect.out, part)) << part << "\n" << inspect.out;
  }
}

TEST_F(Animhost, InterruptEndsTheRunEarlyAndCleanly) {
  Process process(kAnimhost, {"run", "--device", "Host Test Device", "--plugin-dir", kPlugins, "--seconds", "600"},
                  folder.path() / "config");
  ASSERT_TRUE(process.WaitForOutput("running live for")) << process.out << process.err;
  process.Signal(SIGINT);
  EXPECT_EQ(process.Wait(), 130);
  for (const char* step : {"interrupted: ending the run early", "Done succeeded", "Summary"}) {
    EXPECT_TRUE(Holds(process.out, step)) << step << "\n" << process.out;
  }
}

}  // namespace
}  // namespace animhost_e2e
