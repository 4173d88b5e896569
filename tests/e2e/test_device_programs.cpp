// The optical device as a user runs it: ravlo-stream-server streaming two
// BVH recordings, animhost loading the real plug-in from its folder, the
// device started, bound, recorded and saved, the server gone, the scene
// opened again without it, and animhost inspect showing what was kept.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "animhost/scene_document.h"
#include "program.h"

namespace ravlo::test {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kData = RAVLO_SHARED_DATA_DIR;
const std::string kPluginFolder = RAVLO_PLUGIN_DIR;
const std::string kDevice = "Ravlo Stream Device";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each part is in the text, in this order.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t from = 0;
  for (const std::string& part : parts) {
    const std::size_t at = text.find(part, from);
    ASSERT_NE(at, std::string::npos) << "\"" << part << "\" after position " << from << " of:\n" << text;
    from = at + part.size();
  }
}

// The whole number right after the first marker at or after from, or -1.
long long NumberAfter(const std::string& text, const std::string& marker, std::size_t from = 0) {
  const std::size_t at = text.find(marker, from);
  if (at == std::string::npos) return -1;
  const std::size_t digits = at + marker.size();
  if (digits >= text.size() || !std::isdigit(static_cast<unsigned char>(text[digits]))) return -1;
  return std::stoll(text.substr(digits));
}

// Seconds since midnight of the "HH:MM:SS.mmm" right after the marker, or -1.
double ClockAfter(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  if (at == std::string::npos || at + marker.size() + 12 > text.size()) return -1.0;
  const std::string clock = text.substr(at + marker.size(), 12);
  return std::stoi(clock.substr(0, 2)) * 3600.0 + std::stoi(clock.substr(3, 2)) * 60.0 + std::stod(clock.substr(6));
}

// The seconds with samples, as run reports them once a second.
int StreamingSeconds(const std::string& out) {
  int seconds = 0;
  for (const std::string& line : Lines(out)) {
    const std::size_t at = line.find("] sample rate: ");
    if (at != std::string::npos && line.compare(at, 19, "] sample rate: 0.0 ") != 0) ++seconds;
  }
  return seconds;
}

// The lines of the model tree that animhost run shows at its end.
std::string ShownTree(const std::string& out) {
  const std::size_t begin = out.find("\nModel tree under ");
  const std::size_t end = out.find("\nCurrent values", begin);
  return begin == std::string::npos || end == std::string::npos ? std::string() : out.substr(begin, end - begin);
}

class DevicePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* clip : {"cmu_02_01_walk.bvh", "cmu_05_06_dance_cartwheel_pirouette.bvh"}) {
      if (NeedsRecordings() && !std::filesystem::exists(kData / clip))
        GTEST_SKIP() << "no shared recordings in " << kData;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "device-programs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    // animhost's configuration folder: the device's settings go there.
    setenv("ANIMHOST_CONFIG_DIR", (folder / "config").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }

  // The server with the two recordings as subjects; the port it took.
  std::uint16_t StartServer(Program& server) {
    EXPECT_TRUE(server.started());
    const auto rest = server.waitForError("listening on 127.0.0.1:", 60s);
    EXPECT_TRUE(rest.has_value()) << server.err();
    return rest ? static_cast<std::uint16_t>(std::stoi(*rest)) : 0;
  }
  static std::vector<std::string> ServerArguments(std::vector<std::string> more, std::uint16_t port = 0) {
    std::vector<std::string> args{"--port",    std::to_string(port),
                                  "--subject", "Walk=" + (kData / "cmu_02_01_walk.bvh").string(),
                                  "--subject", "Dance=" + (kData / "cmu_05_06_dance_cartwheel_pirouette.bvh").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // animhost run with the real plug-in, pointed at the server, bones and
  // markers on (a fresh device streams nothing), showing the whole model tree.
  static std::vector<std::string> RunArguments(std::uint16_t port, std::vector<std::string> more) {
    const std::string file = "RavloOpticalDevice.txt:DataStream:";
    std::vector<std::string> args{"run",          "--tree",
                                  "--device",     kDevice,
                                  "--plugin-dir", kPluginFolder,
                                  "--config",     file + "HostAddress=127.0.0.1",
                                  "--config",     file + "HostPort=" + std::to_string(port),
                                  "--config",     file + "StreamBones=1",
                                  "--config",     file + "StreamMarkers=1"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  virtual bool NeedsRecordings() const { return true; }

  std::filesystem::path folder;
};

// Tests that write the files they stream.
class DeviceProgramsOwnFiles : public DevicePrograms {
  bool NeedsRecordings() const override { return false; }
};

// Started, bound to a new null, streaming; then the server goes for good:
// the device says so and keeps trying, Reset says it cannot connect, and
// the run ends there.
TEST_F(DevicePrograms, StreamsBoundModelsAndSurvivesTheServerGoing) {
  Program server("ravlo-stream-server", ServerArguments({}));
  const std::uint16_t port = StartServer(server);
  ASSERT_NE(port, 0);
  Program run("animhost", RunArguments(port, {"--at", "0:init", "--at", "0:start", "--at", "0:bind", "--at", "6s:reset",
                                              "--seconds", "13"}));
  ASSERT_TRUE(run.started());
  // Two seconds of streaming: two whole seconds with samples.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (StreamingSeconds(run.out()) < 2 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(run.wait(0ms).has_value()) << run.out() << run.err();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(StreamingSeconds(run.out()), 2) << run.out();
  ASSERT_FALSE(Contains(run.out(), "action 6s:reset")) << "the server should go before the reset\n" << run.out();
  server.signal(SIGKILL);
  ASSERT_TRUE(server.wait(5s).has_value());

  ASSERT_EQ(run.wait(60s), 1) << run.out() << run.err();  // the reset failed
  const std::string out = run.out();
  ExpectInOrder(
      out, {"Init succeeded", "information: Started", "status: Please perform model binding", "Start succeeded",
            "status: Model bound, good to go.", "bound new null \"Mocap\"", "status: Connection lost, reconnecting",
            "sample rate: 0.0 Hz", "action 6s:reset", "status: Resetting", "information: Cannot connect to server.",
            "Reset failed", "Model tree under \"Mocap\"", "Summary", "failed actions: 1 (the run ended there)"});
  const std::string tree = ShownTree(out);
  for (const std::string subject : {"Walk", "Dance"}) {
    SCOPED_TRACE(subject);
    EXPECT_TRUE(Contains(tree, "\n    " + subject + ":RootNode  null  shown\n")) << tree;
    // Below the subject's null, a bone for each of the recording's 31
    // segments and the marker derived on each.
    int bones = 0, markers = 0;
    for (const std::string& line : Lines(tree)) {
      const std::size_t name = line.find_first_not_of(' ');
      if (name == std::string::npos || name < 6 || !StartsWith(line.substr(name), subject + ":" + subject + "_"))
        continue;
      bones += Contains(line, "  skeleton  ");
      markers += Contains(line, "Origin  marker  ");
    }
    EXPECT_EQ(bones, 31) << tree;
    EXPECT_EQ(markers, 31) << tree;
  }
  EXPECT_TRUE(Contains(tree, "Walk:Walk_Hips  skeleton  shown")) << tree;
  EXPECT_TRUE(Contains(tree, "Dance:Dance_LeftHandOrigin  marker  shown")) << tree;
}

// Three seconds recorded with the stream's PAL timecode, saved; the server
// stopped; the scene opened again in a new animhost, its device initialised
// and bound again without a server; inspect shows the take, its timecode
// span and the keys of each model, and the model tree is as it was.
TEST_F(DevicePrograms, ARecordedTakeIsSavedAndReopensWithoutTheServer) {
  const std::string scene = (folder / "take.json").string();
  std::string recorded;
  {
    Program server("ravlo-stream-server", ServerArguments({"--timecode", "pal"}));
    const std::uint16_t port = StartServer(server);
    ASSERT_NE(port, 0);
    Program run("animhost",
                RunArguments(port, {"--config", "RavloOpticalDevice.txt:DataStream:UseTimecode=1", "--at", "0:init",
                                    "--at", "0:start", "--at", "0:bind:Actor", "--at", "1.5s:record", "--at",
                                    "4.5s:record-stop", "--seconds", "5", "--save", scene}));
    ASSERT_EQ(run.wait(60s), 0) << run.out() << run.err();
    recorded = run.out();
    server.signal(SIGTERM);
    ASSERT_EQ(server.wait(10s), 0) << server.err();
  }
  ExpectInOrder(recorded, {"Start succeeded", "status: Model bound, good to go.", "recording into take \"Take 001\"",
                           "recording stopped: ", "saved the scene to " + scene});
  const long long keys = NumberAfter(recorded, "recording stopped: ");
  EXPECT_GT(keys, 0) << recorded;

  const std::string again = (folder / "again.json").string();
  Program reopened("animhost", {"run", "--tree", "--open", scene, "--plugin-dir", kPluginFolder, "--at", "0:init",
                                "--at", "0:bind", "--seconds", "0.5", "--save", again});
  ASSERT_EQ(reopened.wait(60s), 0) << reopened.out() << reopened.err();
  const std::string out = reopened.out();
  ExpectInOrder(out, {"opened the scene " + scene, "running device \"" + kDevice + "\" of the scene",
                      "status: Initialized", "template bindings from the scene", "Init succeeded",
                      "status: Model bound, good to go.", "bound model \"Actor\"", "Model tree under \"Actor\""});
  const std::size_t restored = out.find(": restored ");
  EXPECT_GT(NumberAfter(out, ": restored ", restored), 0) << out;
  EXPECT_EQ(NumberAfter(out, ": restored ", restored), NumberAfter(out, " of ", restored)) << out;
  // Binding again made no second model.
  EXPECT_EQ(ShownTree(out), ShownTree(recorded)) << "the model tree as it was";
  EXPECT_EQ(NumberAfter(out, "  models:         "), NumberAfter(recorded, "  models:         "));
  // Nothing changed: the scene saves as it was saved.
  EXPECT_EQ(ReadFile(again), ReadFile(scene));

  Program inspect("animhost", {"inspect", scene});
  ASSERT_EQ(inspect.wait(30s), 0) << inspect.err();
  const std::string shown = inspect.out();
  std::string take;
  for (const std::string& line : Lines(shown)) {
    if (StartsWith(line, "  \"Take 001\" (current): 1 layer (current 0), ")) take = line;
  }
  ASSERT_FALSE(take.empty()) << shown;
  EXPECT_EQ(NumberAfter(take, "properties, "), keys) << take;
  // Three seconds recorded; their timecode span is as long, to a PAL frame
  // and the time that the first and the last frame took to arrive (the 11 ms
  // between two reads, more on a loaded machine).
  const std::size_t local = take.find("local span 0 s to ");
  ASSERT_NE(local, std::string::npos) << take;
  const double seconds = std::stod(take.substr(local + 18));
  EXPECT_NEAR(seconds, 3.0, 0.1) << take;
  const double from = ClockAfter(take, "reference span "), to = ClockAfter(take.substr(take.find("reference")), " to ");
  EXPECT_GT(from, 0.0) << take;
  EXPECT_NEAR(to - from, seconds, 0.1) << take;
  // Every animated property of every model was keyed on the same frames, and
  // together they hold the take's keys.
  long long total = 0, first = -1;
  int animations = 0;
  for (const std::string& line : Lines(shown)) {
    if (!StartsWith(line, "    ") || !Contains(line, "  layer 0: ")) continue;
    const long long count = NumberAfter(line, "  layer 0: ");
    if (first < 0) first = count;
    EXPECT_EQ(count, first) << line;
    total += count;
    ++animations;
  }
  EXPECT_EQ(animations, NumberAfter(take, "(current 0), ")) << take;
  EXPECT_EQ(total, keys);
  EXPECT_GT(first, 3 * 30) << "three seconds of frames, at 30 a second at least however busy the machine";
}

// Dance leaves the stream: the server comes back with Walk alone, the device
// is reset and bound again, and "Remove Unused Characters" on its panel takes
// Dance's null and models away, and nothing of Walk or of the unlabelled
// markers.
TEST_F(DevicePrograms, RemovingUnusedCharactersTakesOnlyTheSubjectThatLeft) {
  const std::string walk = "Walk=" + (kData / "cmu_02_01_walk.bvh").string();
  auto server = std::make_unique<Program>("ravlo-stream-server", ServerArguments({"--unlabeled", "2"}));
  const std::uint16_t port = StartServer(*server);
  ASSERT_NE(port, 0);
  const std::string file = "RavloOpticalDevice.txt:DataStream:";
  Program run("animhost", RunArguments(port, {"--config", file + "StreamUnlabeledMarkers=1", "--config",
                                              file + "UnlabeledMarkerCount=2", "--at", "0:init", "--at", "0:start",
                                              "--at", "0:bind", "--at", "5s:reset", "--at", "6s:bind", "--ui",
                                              "7s:click:ButtonReset", "--seconds", "8"}));
  ASSERT_TRUE(run.started());
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (StreamingSeconds(run.out()) < 1 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_FALSE(run.wait(0ms).has_value()) << run.out() << run.err();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_GE(StreamingSeconds(run.out()), 1) << run.out();
  server->signal(SIGKILL);
  ASSERT_TRUE(server->wait(5s).has_value());
  server = std::make_unique<Program>(
      "ravlo-stream-server",
      std::vector<std::string>{"--port", std::to_string(port), "--subject", walk, "--unlabeled", "2"});
  ASSERT_EQ(StartServer(*server), port);
  ASSERT_FALSE(Contains(run.out(), "action 5s:reset")) << "the server should be back before the reset\n" << run.out();

  ASSERT_EQ(run.wait(60s), 0) << run.out() << run.err();
  const std::string out = run.out();
  ExpectInOrder(
      out, {"Start succeeded", "status: Model bound, good to go.", "action 5s:reset", "Reset succeeded",
            "action 6s:bind", "bound model \"Mocap\"", "ui 7s:click:ButtonReset: done", "Model tree under \"Mocap\""});
  const std::string tree = ShownTree(out);
  EXPECT_FALSE(Contains(tree, "Dance:")) << tree;
  EXPECT_TRUE(Contains(tree, "\n    Walk:RootNode  null  shown\n")) << tree;
  EXPECT_TRUE(Contains(tree, "\n    Unlabeled:RootNode  null  shown\n")) << tree;
  // The binding root, Walk's null with 31 bones and 31 markers, and the
  // unlabelled null with its two markers.
  EXPECT_EQ(NumberAfter(out, "  models:         "), 1 + 63 + 3) << out;
}

// Names that carry terminal control sequences (set the window title, clear
// the screen) are shown with those characters replaced, by every program.
TEST_F(DeviceProgramsOwnFiles, NamesFromTheStreamNeverReachTheTerminalAsControlSequences) {
  const std::string title = "\x1b]0;owned\x07", clear = "\x1b[2J";
  const std::string bvh = (folder / "hostile.bvh").string();
  std::ofstream(bvh) << "HIERARCHY\nROOT Hips" + clear +
                            "\n{\nOFFSET 0 0 0\nCHANNELS 3 Xposition Yposition Zposition\nJOINT Head\n{\n"
                            "OFFSET 0 170 0\n}\n}\nMOTION\nFrames: 2\nFrame Time: 0.01\n0 0 0\n1 1 1\n";
  Program server("ravlo-stream-server", {"--port", "0", "--subject", "A" + title + "=" + bvh});
  const std::uint16_t port = StartServer(server);
  ASSERT_NE(port, 0);
  Program probe("ravlo-stream-probe",
                {"127.0.0.1:" + std::to_string(port), "--seconds", "1.5", "--values", "A" + title});
  Program run("animhost",
              RunArguments(port, {"--at", "0:init", "--at", "0:start", "--at", "0:bind", "--seconds", "2"}));
  EXPECT_EQ(probe.wait(30s), 0) << probe.out() << probe.err();
  ASSERT_EQ(run.wait(60s), 0) << run.out() << run.err();
  const std::string shown = "A\xEF\xBF\xBD]0;owned\xEF\xBF\xBD";  // U+FFFD in place of ESC and BEL
  for (const auto& [what, text] : {std::pair{"probe", probe.out() + probe.err()},
                                   std::pair{"run", run.out() + run.err()}, std::pair{"server", server.err()}}) {
    EXPECT_EQ(text.find_first_of("\x1b\x07"), std::string::npos) << what << ":\n" << text;
    EXPECT_TRUE(Contains(text, shown)) << what << ":\n" << text;
  }
  EXPECT_TRUE(Contains(ShownTree(run.out()), "Hips\xEF\xBF\xBD[2J")) << run.out();
}

// A BVH skeleton of `joints` joints: a root with chains of 25 below it.
void WriteLargeSkeleton(const std::string& path, int joints) {
  std::ofstream bvh(path);
  bvh << "HIERARCHY\nROOT Root\n{\nOFFSET 0 0 0\nCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
         "Yrotation\n";
  int channels = 6;
  for (int made = 1, chain = 0; made < joints; ++chain) {
    const int length = std::min(25, joints - made);
    for (int j = 0; j < length; ++j, ++made, channels += 3)
      bvh << "JOINT C" << chain << "_" << j << "\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
    bvh << "End Site\n{\nOFFSET 0 1 0\n}\n";
    for (int j = 0; j < length; ++j) bvh << "}\n";
  }
  bvh << "}\nMOTION\nFrames: 30\nFrame Time: 0.0333333\n";
  for (int frame = 0; frame < 30; ++frame) {
    for (int c = 0; c < channels; ++c) bvh << (c == 0 ? "" : " ") << (frame + c) % 7;
    bvh << "\n";
  }
}

// The longest evaluation pass of those 40,000 models that still counts as
// its own work on a busy machine.
constexpr double kLongestEvaluationMs = 250.0;

// What a run of that large stream for `seconds` must show: every model made,
// samples read, the device stopped on time give or take a loaded machine,
// and evaluation never waiting for a frame update: its longest call is its
// own work (about 10 ms a pass here, several times that on a busy machine;
// waiting behind the I/O path held it up for seconds).
void ExpectTheLargeStreamRanOnTime(const std::string& out, double seconds) {
  EXPECT_GT(NumberAfter(out, "  models:         "), 40'000) << out;
  EXPECT_GT(NumberAfter(out, "  device I/O:     "), 0) << "no sample read:\n" << out;
  const std::size_t stopping = out.find("] progress: Optical device: Stopping data stream");
  ASSERT_NE(stopping, std::string::npos) << out;
  const std::size_t stamp = out.rfind('[', stopping);
  EXPECT_LT(std::stod(out.substr(stamp + 1, stopping - stamp - 1)), seconds + 10.0) << out;
  const std::size_t longest = out.find(" longest ", out.find("  evaluation: "));
  ASSERT_NE(longest, std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(longest + 9)), kLongestEvaluationMs) << out;
}

// The server's arguments for twenty subjects of that skeleton with 1,000
// joints, written to the path, streamed at the rate.
std::vector<std::string> TwentyLargeSubjects(const std::string& bvh, const char* rate) {
  WriteLargeSkeleton(bvh, 1000);
  std::vector<std::string> arguments{"--port", "0", "--rate", rate};
  for (int s = 0; s < 20; ++s) {
    arguments.push_back("--subject");
    arguments.push_back("S" + std::to_string(s) + "=" + bvh);
  }
  return arguments;
}

// Twenty subjects of 1,000 joints each (and a marker on every joint):
// streamed and bound, and the run ends on time, the evaluation never held up
// by the device.
TEST_F(DeviceProgramsOwnFiles, TwentyThousandJointsStreamAndBindWithTheRunEndingOnTime) {
#if defined(__SANITIZE_THREAD__)
  // Slowed that much, the server and the client miss the handshake's
  // deadlines for 40,000 segments on a busy machine.
  GTEST_SKIP() << "too slow under ThreadSanitizer";
#endif
  Program server("ravlo-stream-server", TwentyLargeSubjects((folder / "large.bvh").string(), "60"));
  const std::uint16_t port = StartServer(server);
  ASSERT_NE(port, 0);
  Program run("animhost",
              RunArguments(port, {"--at", "0:init", "--at", "0:start", "--at", "0:bind", "--seconds", "8"}));
  ASSERT_EQ(run.wait(180s), 0) << run.out() << run.err();
  const std::string out = run.out();
  ExpectTheLargeStreamRanOnTime(out, 8.0);
}

// The same stream recorded for six seconds, at 30 Hz: every frame the server
// sent while recording is keyed, each with as many keys, the run ends on
// time, and the evaluation is never held up by the device. Not under a
// sanitizer, where making the take's 60,000 animations alone outlasts the
// run; the device's own tests cover recording there.
TEST_F(DeviceProgramsOwnFiles, TwentyThousandJointsRecordedWithTheRunEndingOnTime) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "too slow under a sanitizer";
#endif
  Program server("ravlo-stream-server", TwentyLargeSubjects((folder / "large.bvh").string(), "30"));
  const std::uint16_t port = StartServer(server);
  ASSERT_NE(port, 0);
  Program run("animhost", RunArguments(port, {"--at", "0:init", "--at", "0:start", "--at", "0:bind", "--record", "2:8",
                                              "--seconds", "10"}));
  ASSERT_EQ(run.wait(240s), 0) << run.out() << run.err();
  const std::string out = run.out();
  ExpectTheLargeStreamRanOnTime(out, 10.0);
  // Every frame keyed, none missing, each with the same keys. (Making the
  // take's 60,000 animations takes the start of the recording a while, the
  // longer the busier the machine.)
  const long long frames = NumberAfter(out, "information: Recorded ");
  ASSERT_GE(frames, 10) << out;
  EXPECT_EQ(NumberAfter(out, " Hz, ", out.find("information: Recorded ")), 0) << "frames missing:\n" << out;
  const long long keys = NumberAfter(out, "recording stopped: ");
  EXPECT_EQ(keys % frames, 0) << out;
  EXPECT_GE(keys / frames, 20'000 * 3) << "a key on each bone's two nodes and each marker's every frame:\n" << out;
  // While recording, evaluation never waits long for the scene lock.
  const std::size_t waited = out.find(" longest ", out.find("  eval waits: "));
  ASSERT_NE(waited, std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(waited + 9)), 50.0) << out;
}

// How often the text has the part.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Waits until the program's output has the part `times` times, while it runs.
bool WaitForOutput(Program& program, const std::string& part, int times, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (CountOf(program.out(), part) < times) {
    if (program.wait(0ms).has_value() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Entries of a folder of /proc: a process's descriptors or threads.
int CountEntries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count;
}

// The key times, in seconds, of the first curve of the model's property in
// the scene file's current take.
std::vector<double> KeyTimes(const std::string& scenePath, const std::string& model, const std::string& property) {
  animhost::SceneDocument document;
  if (!animhost::SceneDocument::Parse(ReadFile(scenePath), scenePath, document) || document.takes.empty()) return {};
  for (const animhost::SceneAnimationEntry& animation : document.takes[0].animations) {
    if (animation.model < 0 || document.models[static_cast<std::size_t>(animation.model)].name != model) continue;
    if (animation.property != property || animation.curves.empty()) continue;
    std::vector<double> times;
    for (const ORSDK2015::FBFCurveKey& key : animation.curves[0].ToVector())
      times.push_back(key.time.GetSecondDouble());
    return times;
  }
  return {};
}

// The server killed in the middle of a take and started again 3 s later on
// the same port: the device says it lost the stream and, with no action of
// the user, streams again into the same models; the take has keys before and
// after, and none for the time the server was gone.
TEST_F(DevicePrograms, TheServerKilledMidTakeComesBackAndTheTakeHasAGap) {
  auto server = std::make_unique<Program>("ravlo-stream-server", ServerArguments({}));
  const std::uint16_t port = StartServer(*server);
  ASSERT_NE(port, 0);
  const std::string scene = (folder / "gap.json").string();
  Program run("animhost", RunArguments(port, {"--at", "0:init", "--at", "0:start", "--at", "0:bind", "--record", "1:14",
                                              "--seconds", "15", "--save", scene}));
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(WaitForOutput(run, "recording into take", 1, 30s)) << run.out() << run.err();
  const auto streaming = std::chrono::steady_clock::now() + 20s;
  while (StreamingSeconds(run.out()) < 2 && std::chrono::steady_clock::now() < streaming)
    std::this_thread::sleep_for(10ms);
  ASSERT_GE(StreamingSeconds(run.out()), 2) << run.out();
  server->signal(SIGKILL);
  ASSERT_TRUE(server->wait(5s).has_value());
  ASSERT_TRUE(WaitForOutput(run, "status: Connection lost, reconnecting", 1, 10s)) << run.out();
  std::this_thread::sleep_for(3s);
  server = std::make_unique<Program>("ravlo-stream-server", ServerArguments({}, port));
  ASSERT_EQ(StartServer(*server), port);
  ASSERT_TRUE(WaitForOutput(run, "information: Reconnected to 127.0.0.1:" + std::to_string(port), 1, 10s)) << run.out();

  ASSERT_EQ(run.wait(60s), 0) << run.out() << run.err();
  const std::string out = run.out();
  ExpectInOrder(out, {"Start succeeded", "bound new null \"Mocap\"", "recording into take",
                      "status: Connection lost, reconnecting", "information: Reconnected to ", "status:  \n",
                      "recording stopped: ", "Summary", "failed actions: 0"});
  const std::string after = out.substr(out.find("information: Reconnected to "));
  EXPECT_GE(StreamingSeconds(after.substr(0, after.find("recording stopped: "))), 1) << "the models move again\n"
                                                                                     << out;
  const std::string tree = ShownTree(out);
  EXPECT_EQ(CountOf(tree, ":RootNode  null"), 2) << "no new model\n" << tree;
  EXPECT_EQ(CountOf(tree, "Walk:Walk_Hips  skeleton"), 1) << tree;

  const std::vector<double> times = KeyTimes(scene, "Walk:Walk_Hips", "Lcl Translation");
  ASSERT_GT(times.size(), 2u) << scene;
  std::size_t gap = 1;
  for (std::size_t k = 2; k < times.size(); ++k) {
    if (times[k] - times[k - 1] > times[gap] - times[gap - 1]) gap = k;
  }
  EXPECT_GT(times[gap] - times[gap - 1], 2.5) << "the server was gone for more than 3 s";
  EXPECT_GT(gap, 10u) << "keys before the gap";
  EXPECT_GT(times.size() - gap, 10u) << "keys after the gap";

  // The device counts the frames missing as a reader of the take's keys does,
  // across the new server's numbers, which began at 0 again: the gap's
  // periods at 120 Hz less one, and any frame a loaded machine dropped.
  const std::size_t told = out.find("information: Recorded ");
  ASSERT_NE(told, std::string::npos) << out;
  const long long keyed = NumberAfter(out, "information: Recorded ");
  const long long missing = NumberAfter(out, " Hz, ", told);
  EXPECT_EQ(keyed, static_cast<long long>(times.size())) << out.substr(told, 80);
  EXPECT_GE(static_cast<double>(missing), (times[gap] - times[gap - 1]) * 120.0 - 2.0) << out.substr(told, 80);
  Program inspect("animhost", {"inspect", scene});
  ASSERT_EQ(inspect.wait(30s), 0) << inspect.err();
  EXPECT_TRUE(Contains(inspect.out(), "captured at 120 Hz: " + std::to_string(keyed) + " frames keyed, " +
                                          std::to_string(missing) + " frames missing"))
      << out.substr(told, 80) << "\n"
      << inspect.out();
}

// Recorded with unlabelled markers, saved; reopened without a server and
// initialised, saved again: the same bytes, every template binding restored.
// With the server back on its port, one Start streams into the restored
// models, and a bind afterwards makes none.
TEST_F(DevicePrograms, AReopenedSceneWithUnlabeledMarkersStreamsWithOneStart) {
  const std::string scene = (folder / "unlabeled.json").string();
  const std::string file = "RavloOpticalDevice.txt:DataStream:";
  std::uint16_t port = 0;
  std::string recorded;
  {
    Program server("ravlo-stream-server", ServerArguments({"--unlabeled", "3"}));
    port = StartServer(server);
    ASSERT_NE(port, 0);
    Program run("animhost",
                RunArguments(port, {"--config", file + "StreamUnlabeledMarkers=1", "--config",
                                    file + "UnlabeledMarkerCount=3", "--at", "0:init", "--at", "0:start", "--at",
                                    "0:bind", "--record", "1:2", "--seconds", "2.5", "--save", scene}));
    ASSERT_EQ(run.wait(60s), 0) << run.out() << run.err();
    recorded = run.out();
    server.signal(SIGTERM);
    ASSERT_EQ(server.wait(10s), 0) << server.err();
  }
  const std::string again = (folder / "again.json").string();
  Program offline("animhost", {"run", "--tree", "--open", scene, "--plugin-dir", kPluginFolder, "--at", "0:init",
                               "--seconds", "0.5", "--save", again});
  ASSERT_EQ(offline.wait(60s), 0) << offline.out() << offline.err();
  const std::size_t restored = offline.out().find(": restored ");
  ASSERT_NE(restored, std::string::npos) << offline.out();
  EXPECT_EQ(NumberAfter(offline.out(), ": restored ", restored), NumberAfter(offline.out(), " of ", restored))
      << offline.out();
  EXPECT_FALSE(Contains(offline.out(), "not restored")) << offline.out();
  EXPECT_EQ(ReadFile(again), ReadFile(scene)) << "saved again, the same bytes";

  Program server("ravlo-stream-server", ServerArguments({"--unlabeled", "3"}, port));
  ASSERT_EQ(StartServer(server), port);
  Program live("animhost", {"run", "--tree", "--open", scene, "--plugin-dir", kPluginFolder, "--at", "0:init", "--at",
                            "0:start", "--at", "2.5s:bind", "--seconds", "3.5"});
  ASSERT_EQ(live.wait(60s), 0) << live.out() << live.err();
  const std::string out = live.out();
  ExpectInOrder(out, {"Init succeeded", "the device is live", "Start succeeded", "action 2.5s:bind", "bound model"});
  EXPECT_GE(StreamingSeconds(out.substr(0, out.find("action 2.5s:bind"))), 1) << "streams with no bind\n" << out;
  EXPECT_EQ(ShownTree(out), ShownTree(recorded)) << "no second \"Unlabeled\" null, no new marker";
  EXPECT_EQ(CountOf(ShownTree(out), "Unlabeled:RootNode"), 1) << out;
}

// Start against a port where no server listens says each attempt, and
// Ctrl-C ends them at once rather than when the five seconds are up.
TEST_F(DeviceProgramsOwnFiles, CtrlCEndsTheConnectAttemptsAtOnce) {
  std::uint16_t port = 0;
  {
    Program gone("ravlo-stream-server", {"--port", "0"});
    port = StartServer(gone);
    gone.signal(SIGTERM);
    ASSERT_EQ(gone.wait(30s), 0);
  }
  Program run("animhost", RunArguments(port, {"--at", "0:init", "--at", "0:start", "--seconds", "30"}));
  const std::string where = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(WaitForOutput(run, "Connecting to " + where + ", attempt 2 of 5", 1, 30s)) << run.out() << run.err();
  const auto asked = std::chrono::steady_clock::now();
  run.signal(SIGINT);
  ASSERT_EQ(run.wait(30s), 130) << run.out() << run.err();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms) << run.out();
  ExpectInOrder(run.out(), {"attempt 1 of 5", "attempt 2 of 5", "information: Connecting was cancelled.",
                            "Start failed", "interrupted: ending the run early", "failed actions: 1"});
  EXPECT_FALSE(Contains(run.out(), "attempt 3 of 5")) << run.out();
}

// Twenty times the server killed and started again while the device streams:
// each time it reconnects by itself, and animhost holds no more descriptors
// or threads than after the first time.
TEST_F(DevicePrograms, TwentyServerRestartsLeaveNothingBehind) {
  auto server = std::make_unique<Program>("ravlo-stream-server", ServerArguments({}));
  const std::uint16_t port = StartServer(*server);
  ASSERT_NE(port, 0);
  Program run("animhost",
              RunArguments(port, {"--at", "0:init", "--at", "0:start", "--at", "0:bind", "--seconds", "600"}));
  ASSERT_TRUE(WaitForOutput(run, "bound new null", 1, 30s)) << run.out() << run.err();
  const std::string proc = "/proc/" + std::to_string(run.pid());
  int descriptors = -1, threads = -1;
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    server->signal(SIGKILL);
    ASSERT_TRUE(server->wait(5s).has_value());
    ASSERT_TRUE(WaitForOutput(run, "status: Connection lost, reconnecting", round, 10s)) << run.out();
    server = std::make_unique<Program>("ravlo-stream-server", ServerArguments({}, port));
    ASSERT_EQ(StartServer(*server), port);
    ASSERT_TRUE(WaitForOutput(run, "information: Reconnected to ", round, 10s)) << run.out();
    if (round == 1) {
      descriptors = CountEntries(proc + "/fd");
      threads = CountEntries(proc + "/task");
    } else {
      EXPECT_EQ(CountEntries(proc + "/fd"), descriptors);
      EXPECT_EQ(CountEntries(proc + "/task"), threads);
    }
  }
  const int samplesBefore = StreamingSeconds(run.out());
  const auto streaming = std::chrono::steady_clock::now() + 20s;
  while (StreamingSeconds(run.out()) < samplesBefore + 1 && std::chrono::steady_clock::now() < streaming)
    std::this_thread::sleep_for(10ms);
  EXPECT_GT(StreamingSeconds(run.out()), samplesBefore) << "streaming after the last restart\n" << run.out();
  run.signal(SIGINT);
  ASSERT_EQ(run.wait(60s), 130) << run.out() << run.err();
  ExpectInOrder(run.out(), {"interrupted: ending the run early", "Stop succeeded", "Done succeeded", "Summary"});
}

}  // namespace
}  // namespace ravlo::test
