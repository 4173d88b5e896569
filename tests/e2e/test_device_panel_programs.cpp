// The device driven from its panel with the programs alone: a server, and
// animhost run with --ui actions pointing the device at it, switching bones
// and markers on, starting, binding and pausing it, with no configuration
// file written by hand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "program.h"

namespace ravlo::test {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened reads as empty text, so it shows up as a missing part or setting in
// the checks, not as an exception.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// animhost's config folder for the programs of one test, removed afterwards.
class DevicePanelPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so folder may only be set from pattern
    // after the call. The variable is set here because each Program hands its child the
    // environment as it stands when the child starts.
    std::string pattern = (std::filesystem::temp_directory_path() / "ravlo-panel-e2e-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    setenv("ANIMHOST_CONFIG_DIR", (folder / "config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("ANIMHOST_CONFIG_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string setting(const std::string& key) {
    const std::string text = readFile(folder / "config" / "RavloOpticalDevice.txt");
    // The leading newline ties the key to the start of a line, so a longer key that ends the same
    // way does not match. The value begins after newline, key and equals sign: for HostPort that
    // is 8 + 2 = 10 characters past the match. Without a final newline the length is huge and
    // substr stops at the end of the text.
    const auto at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "(absent)";
    const auto start = at + key.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
  }

  std::filesystem::path folder;
};

TEST_F(DevicePanelPrograms, PanelActionsAloneConfigureStartBindAndPauseTheDevice) {
  Program server("ravlo-stream-server", {"--port", "0"});
  // Port 0 lets the system pick a free port, so the number is known only from the server's log.
  // Waiting for it also ensures that the server listens before the device is started.
  const auto listening = server.waitForError("listening on 127.0.0.1:", 60s);
  ASSERT_TRUE(listening.has_value()) << server.err();
  const std::string port = listening->substr(0, listening->find(' '));  // "PORT at 120 Hz"
  const std::string scene = (folder / "scene.json").string();

  // The edits and clicks at 0 are due before the start at 100 ms, so the device connects with the
  // typed address and port. Pause comes last, after bind at 200 ms, and the scene is saved for the
  // inspect run below.
  Program run("animhost", {"run",
                           "--device",
                           "Ravlo Stream Device",
                           "--panel",
                           "--ui",
                           "0:type:EditNetworkAddress=127.0.0.1",
                           "--ui",
                           "0:type:EditNetworkPort=" + port,
                           "--ui",
                           "0:click:ButtonEnableBones",
                           "--ui",
                           "0:click:ButtonEnableMarkers",
                           "--ui",
                           "0:select:mListAxisMapping=Z-Up",
                           "--ui",
                           "0:type:EditUnlabeledMarkerCount=007",
                           "--at",
                           "0:init",
                           "--at",
                           "100ms:start",
                           "--at",
                           "200ms:bind",
                           "--ui",
                           "300ms:click:ButtonPause",
                           "--seconds",
                           "2",
                           "--save",
                           scene});
  // The result is 0 only for a normal exit: a timeout gives an empty optional and death by a
  // signal gives -1, and both fail here.
  ASSERT_EQ(run.wait(60s), 0) << run.out() << run.err();
  const std::string out = run.out();
  // The button's text changes to "Resume Live Streaming" once the pause has taken effect, so
  // finding it in the output shows more than that the click was accepted.
  for (const char* part :
       {"panel shown after 0:init", "Start succeeded", "Model bound, good to go.", "ui 0.3s:click:ButtonPause: done",
        "[x] Stream Bones", "[x] Stream Labeled Markers", "[Z-Up", "Resume Live Streaming",
        "panel at the end\n+- Ravlo Stream Device", "\n| | Port: ", "failed actions: 0"}) {
    EXPECT_TRUE(contains(out, part)) << part << "\n" << out;
  }

  // What the configuration file holds, for the next device.
  EXPECT_EQ(setting("HostAddress"), "127.0.0.1");
  EXPECT_EQ(setting("HostPort"), port);
  EXPECT_EQ(setting("StreamBones"), "1");
  EXPECT_EQ(setting("StreamMarkers"), "1");
  // Nothing in the run clicks this option, so it checks that switching on the labeled markers
  // leaves the unlabeled ones off.
  EXPECT_EQ(setting("StreamUnlabeledMarkers"), "0");
  EXPECT_EQ(setting("AxisMapping"), "1");
  // The panel was given "007"; the value is stored as a plain number, here and in the scene
  // record.
  EXPECT_EQ(setting("UnlabeledMarkerCount"), "7");

  // What the device held, as its scene record shows it.
  Program inspect("animhost", {"inspect", scene});
  // A separate process reads the scene back, so these values must have come through the saved file
  // and not from the memory of the first run.
  ASSERT_EQ(inspect.wait(30s), 0) << inspect.err();
  const std::string record = inspect.out();
  for (const std::string& part :
       std::vector<std::string>{"NetworkAddress: \"127.0.0.1\"", "NetworkPort: \"" + port + "\"",
                                "UnlabeledMarkerCount: \"7\"", "ModelName: \"Mocap\"", "Actor1"}) {
    EXPECT_TRUE(contains(record, part)) << part << "\n" << record;
  }

  // The server has to handle the signal and exit with 0; if the signal itself killed it, wait
  // would report -1.
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(5s), 0) << server.err();
}

TEST_F(DevicePanelPrograms, WrongUIActionsAreRefusedBeforeOrWhenTheyRun) {
  struct Case {
    std::vector<std::string> args;
    // 2 when the command line is refused, 1 when an action fails during the run.
    int code;
    std::string message;
  };
  // The 9 s click is refused because the run ends at 2 s. The last case names a real button with a
  // fitting verb, so it passes the command line checks and fails only when clicked, as the device
  // was initialised but not started.
  const std::vector<Case> cases = {
      {{"--ui", "1s:press:ButtonPause"}, 2, "unknown verb \"press\""},
      {{"--ui", "1s:click:ButtonPause=1"}, 2, "click takes no value"},
      {{"--ui", "9s:click:ButtonPause", "--seconds", "2"}, 2, "--ui 9s:click:ButtonPause: after the end of the run"},
      // A region the panel does not have, or a control of another kind: refused
      // with the command line, before any action runs.
      {{"--at", "0:init", "--ui", "0:click:ButtonNowhere", "--seconds", "0.5"}, 2, "ButtonNowhere"},
      {{"--at", "0:init", "--ui", "0:type:ButtonPause=x", "--seconds", "0.5"}, 2, "is a button, not an edit"},
      // What only the run can tell: refused when it runs.
      {{"--at", "0:init", "--ui", "0:click:ButtonPause", "--seconds", "0.5"}, 1, "disabled"},
  };
  for (const Case& wrong : cases) {
    std::vector<std::string> args = {"run", "--device", "Ravlo Stream Device"};
    args.insert(args.end(), wrong.args.begin(), wrong.args.end());
    SCOPED_TRACE(wrong.message);
    Program run("animhost", args);
    ASSERT_EQ(run.wait(30s), wrong.code) << run.out() << run.err();
    EXPECT_TRUE(contains(run.out() + run.err(), wrong.message)) << run.out() << run.err();
    // Even the valid 0:init of such a command line must not have run. The case with code 1 is left
    // out because its init does run.
    if (wrong.code == 2) {
      EXPECT_FALSE(contains(run.out(), "Init")) << run.out();
    }
  }
}

TEST_F(DevicePanelPrograms, ThePanelCommandDrawsThePanelAndWritesItsPage) {
  const std::string page = (folder / "panel.html").string();
  // No server is needed to draw the panel. Only StreamBones is set, so the bones box is ticked
  // while the markers box and the address show their defaults.
  Program panel("animhost", {"panel", "--device", "Ravlo Stream Device", "--config",
                             "RavloOpticalDevice.txt:DataStream:StreamBones=1", "--html", page});
  ASSERT_EQ(panel.wait(30s), 0) << panel.err();
  const std::string drawing = panel.out();
  for (const char* part : {"Server Address:", "[localhost", "[x] Stream Bones", "[ ] Stream Labeled Markers",
                           "{              Pause Live Streaming              }", "Version: 1.0.0"}) {
    EXPECT_TRUE(contains(drawing, part)) << part << "\n" << drawing;
  }
  EXPECT_TRUE(contains(readFile(page), "Remove Unused Characters"));

  Program none("animhost", {"panel"});
  EXPECT_EQ(none.wait(30s), 2);
  EXPECT_TRUE(contains(none.err(), "--device ENTRY is needed")) << none.err();
  // An unknown device is a failure of the command (1), unlike the missing option above (2), and
  // the message must list the entry that could be used.
  Program wrong("animhost", {"panel", "--device", "No Such Device"});
  EXPECT_EQ(wrong.wait(30s), 1);
  EXPECT_TRUE(contains(wrong.err(), "\"Ravlo Stream Device\"")) << "names what there is: " << wrong.err();
}

}  // namespace
}  // namespace ravlo::test
