// The server on its own: listening errors, clients that misbehave, slow
// clients, clips, timecode and the command line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "../streamsdk/stream_fixture.h"
#include "c3d_builder.h"
#include "ravlo/streamserver/program_options.h"
#include "raw_client.h"
#include "timecode_clock.h"

namespace ravlo::test {
namespace {

using namespace streamserver;

// Collects the server's log lines.
struct LogLines {
  // Guards lines, because the sink can be called from the server's threads while a test searches
  // the log.
  std::mutex mutex;
  std::vector<std::string> lines;
  // The returned function keeps a pointer to this object, so a LogLines must stay in place and
  // outlive the server that logs through it.
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
  // Matches a substring of the lines collected so far. A line that may still be on its way has to
  // be polled for with eventually().
  bool has(const std::string& part) {
    std::lock_guard lock(mutex);
    for (const auto& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

// The check is an EXPECT because gtest's ASSERT macros work only in functions that return void.
std::string errorReason(const RawMessage& message) {
  protocol::ErrorMessage error;
  EXPECT_TRUE(protocol::decode(message.payload, {}, error).ok());
  return error.reason;
}

// Makes 8 subjects of 60 segments each, 480 in all, so that each frame is large and a client that
// doesn't read soon blocks its connection.
std::vector<SubjectDefinition> bigScene() {
  std::vector<SubjectDefinition> subjects;
  for (int s = 0; s < 8; ++s) {
    SubjectDefinition subject{"S" + std::to_string(s), {}, {}};
    for (int g = 0; g < 60; ++g) subject.segments.push_back({"G" + std::to_string(g), ""});
    subjects.push_back(std::move(subject));
  }
  return subjects;
}

// Drop-frame numbering runs at 30 numbers a second but leaves out frames 0 and 1 at the start of
// each minute, except in minutes divisible by ten.
TEST(Timecode, DropFrameSkipsTwoNumbersEachMinuteButTheTenth) {
  struct Case {
    std::int64_t count;
    Timecode tc;
  };
  const auto drop = TimecodeStandard::NtscDrop;
  // Minute 0 is whole and takes counts 0 to 1799, so 1800 lands on 0:01:00:02. Ten minutes hold 10
  // * 1800 - 9 * 2 = 17982 frames, so 17981 is the last number before 0:10:00:00, which itself
  // drops nothing. Six such blocks make an hour.
  const Case cases[] = {{0, {0, 0, 0, 0, drop}},       {1799, {0, 0, 59, 29, drop}}, {1800, {0, 1, 0, 2, drop}},
                        {17981, {0, 9, 59, 29, drop}}, {17982, {0, 10, 0, 0, drop}}, {17982 * 6, {1, 0, 0, 0, drop}}};
  for (const Case& c : cases) {
    const Timecode tc = countToTimecode(c.count, drop);
    EXPECT_EQ(std::tuple(tc.hours, tc.minutes, tc.seconds, tc.frames),
              std::tuple(c.tc.hours, c.tc.minutes, c.tc.seconds, c.tc.frames))
        << c.count;
    // The same table is checked backwards, so an error made alike in both directions can't hide as
    // it could in a pure round trip.
    EXPECT_EQ(timecodeToCount(c.tc), c.count);
  }
  // A step of 997 shares no factor with the frame rates or with 60, so the 201 counts fall on
  // varied frames and seconds. All stay below one day, where a count and its timecode match one to
  // one.
  for (auto standard : {TimecodeStandard::Pal, TimecodeStandard::Ntsc, drop, TimecodeStandard::Film})
    for (std::int64_t n = 0; n < 200000; n += 997) EXPECT_EQ(timecodeToCount(countToTimecode(n, standard)), n);
  // Wraps at midnight.
  TimecodeClock clock;
  // This is the last number of a day at 24 frames a second, set at frame 1, so frame 2 has to come
  // out in hour 0.
  clock.set(TimecodeStandard::Film, {23, 59, 59, 23, TimecodeStandard::Film}, true, 1);
  EXPECT_EQ(clock.at(2, 24.0).hours, 0);
}

TEST(ProgramOptionsTest, ParsesEveryOptionAndNamesTheBadOne) {
  ProgramOptions options;
  // Both spellings are mixed on purpose in one call: the value as the next argument, and the value
  // after an equals sign.
  ASSERT_TRUE(parseProgramOptions({"--port",
                                   "0",
                                   "--bind",
                                   "0.0.0.0",
                                   "--rate=240",
                                   "--timecode",
                                   "ntsc-drop",
                                   "--subject",
                                   "Bob=walk.bvh",
                                   "--markers",
                                   "m.c3d",
                                   "--markers-up",
                                   "y",
                                   "--procedural",
                                   "3",
                                   "--unlabeled",
                                   "7",
                                   "--scale",
                                   "10",
                                   "--max-clients=5",
                                   "--max-clients-per-address",
                                   "4"},
                                  options)
                  .ok());
  EXPECT_EQ(options.server.port, 0);
  EXPECT_EQ(options.server.bindAddress, "0.0.0.0");
  EXPECT_EQ(options.server.frameRateHz, 240.0);
  EXPECT_EQ(options.timecode, TimecodeStandard::NtscDrop);
  // The text before the equals sign becomes the subject name, and the rest is the file.
  EXPECT_EQ(options.bvhSubjects.at(0).subject, "Bob");
  EXPECT_EQ(options.c3dFiles.at(0), "m.c3d");
  EXPECT_EQ(options.procedural, 3u);
  EXPECT_EQ(options.unlabeled, 7u);
  EXPECT_EQ(options.bvhScale, 10.0);
  EXPECT_EQ(options.c3dUpAxis, clips::C3dUpAxis::kY);
  EXPECT_EQ(options.server.maxClients, 5u);
  EXPECT_EQ(options.server.maxClientsPerAddress, 4u);
  EXPECT_FALSE(options.help || options.version);

  // A choice from a list, in any case.
  for (const auto& [text, standard] : {std::pair{"PAL", TimecodeStandard::Pal},
                                       {"Ntsc-Drop", TimecodeStandard::NtscDrop},
                                       {"film", TimecodeStandard::Film}}) {
    // Fresh options in each round, so a value left by the previous round can't make a failed parse
    // look right.
    ProgramOptions o;
    ASSERT_TRUE(parseProgramOptions({"--timecode", text, "--markers-up", "Y"}, o).ok()) << text;
    EXPECT_EQ(o.timecode, standard) << text;
    EXPECT_EQ(o.c3dUpAxis, clips::C3dUpAxis::kY);
  }

  // The list covers a port one above the 16-bit range, a missing value, values out of range or not
  // in the list, a subject without a file or without a name, an unknown option and a stray word.
  // The rate "nan" is its own case because every ordered comparison with it is false, so a plain
  // check for "zero or less" would let it through.
  const std::vector<std::vector<std::string_view>> bad = {{"--port", "65536"},    {"--port"},
                                                          {"--rate", "0"},        {"--rate", "fast"},
                                                          {"--timecode", "x"},    {"--subject", "walk.bvh"},
                                                          {"--subject", "=a"},    {"--scale", "-1"},
                                                          {"--frobnicate", "1"},  {"stray"},
                                                          {"--rate", "nan"},      {"--markers-up", "x"},
                                                          {"--max-clients", "0"}, {"--max-clients-per-address", "0"}};
  for (const auto& args : bad) {
    ProgramOptions o;
    const Status s = parseProgramOptions(args, o);
    EXPECT_FALSE(s.ok()) << args[0];
    // The message has to contain the first argument, which is the option's name or, for the stray
    // word, the word itself.
    EXPECT_NE(s.message().find(args[0]), std::string::npos) << s.message();
  }
}

TEST(LoadScene, BuiltInHumanoidsByDefaultAndClearErrorsForFiles) {
  // Nothing is set in these options, so loadScene falls back to its default number of built-in
  // humanoids.
  ProgramOptions options;
  Scene scene;
  ASSERT_TRUE(loadScene(options, scene, [](const std::string&) {}).ok());
  const auto subjects = scene.subjects();
  // An ASSERT, because the lines below index the first subject.
  ASSERT_EQ(subjects.size(), kDefaultProceduralSubjects);
  EXPECT_EQ(subjects[0].name, "Actor1");
  EXPECT_GE(subjects[0].segments.size(), 15u);
  EXPECT_FALSE(subjects[0].markers.empty());

  // One file that can't be opened is enough to fail the whole load, and the message must give its
  // path.
  options.bvhSubjects.push_back({"Bob", "/nonexistent/walk.bvh"});
  const Status missing = loadScene(options, scene, [](const std::string&) {});
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.message().find("/nonexistent/walk.bvh"), std::string::npos) << missing.message();
}

// Files for loadScene, in a folder of the test's own.
class SceneFiles : public ::testing::Test {
 protected:
  // The process id and the test name make the folder unique, so tests run in parallel processes
  // don't overwrite each other's files.
  SceneFiles()
      : mFolder(std::filesystem::temp_directory_path() /
                ("ravlo-scene-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(mFolder);
  }
  ~SceneFiles() override {
    // Taking an error code keeps remove_all from throwing out of the destructor on a file system
    // error, which would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  // Writes a skeleton of two joints. Hips has three position channels and Spine one rotation, so
  // each motion line holds four numbers. Two frames of 0.01 s make a clip of 100 Hz and 0.02 s,
  // which the description check relies on.
  std::string bvh(const std::string& name) {
    const std::string path = (mFolder / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path.
    std::ofstream(path) << "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Xposition Yposition Zposition\n"
                           " JOINT Spine\n {\n  OFFSET 0 10 0\n  CHANNELS 1 Zrotation\n }\n}\nMOTION\nFrames: 2\n"
                           "Frame Time: 0.01\n0 90 0 0\n1 90 0 5\n";
    return path;
  }
  // Labels of the form "W:LFHD" name a subject and its marker. Everything else in the file comes
  // from the layout's defaults.
  std::string c3d(const std::string& name, std::vector<std::string> labels) {
    clips::testing::C3dLayout layout;
    layout.labels = std::move(labels);
    const std::vector<std::uint8_t> bytes = clips::testing::buildC3d(layout);
    const std::string path = (mFolder / name).string();
    // Binary mode keeps the bytes as built, with no newline translation on platforms that do it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Clears both lists first, so that they hold only what the latest load reported.
  Status load(const ProgramOptions& options, Scene& scene) {
    mNotes.clear();
    mDescribed.clear();
    return loadScene(
        options, scene, [this](const std::string& note) { mNotes.push_back(note); },
        [this](const std::string& line) { mDescribed.push_back(line); });
  }
  static bool anyHas(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  std::filesystem::path mFolder;
  // Filled by load(): mNotes from loadScene's first callback, mDescribed from its second.
  std::vector<std::string> mNotes, mDescribed;
};

TEST_F(SceneFiles, MarkersJoinTheSubjectTheyNameAndNoNameIsEverShadowed) {
  ProgramOptions options;
  options.bvhSubjects = {{"W", bvh("walk.bvh")}};
  // Two labels name the skeleton's subject, one names a subject of its own, and one is empty. The
  // empty label must add no third subject.
  options.c3dFiles = {c3d("gait.c3d", {"W:LFHD", "W:RFHD", "Other:X", ""})};
  Scene scene;
  ASSERT_TRUE(load(options, scene).ok());
  const auto subjects = scene.subjects();
  ASSERT_EQ(subjects.size(), 2u);
  EXPECT_EQ(subjects[0].name, "W");
  EXPECT_EQ(subjects[0].segments.size(), 2u);
  // The skeleton brings one origin marker for each of its segments, and the markers from the C3D
  // file follow them in label order.
  EXPECT_EQ(subjects[0].markers, (std::vector<std::string>{"HipsOrigin", "SpineOrigin", "LFHD", "RFHD"}));
  EXPECT_EQ(subjects[1].name, "Other");
  EXPECT_TRUE(
      anyHas(mNotes, "gait.c3d: its markers of subject 'W' join the skeleton from " + options.bvhSubjects[0].path));
  // A frame time of 0.01 s gives 100 Hz, and two frames last 0.02 s. The test sets no rate, so 120
  // Hz is what the options hold by default.
  EXPECT_TRUE(anyHas(mDescribed, "walk.bvh: 100 Hz, 2 frames, 0.02 s; resampled by interpolation to 120 Hz"));
  EXPECT_TRUE(anyHas(mDescribed, "gait.c3d: 100 Hz, 2 frames"));

  // A set of options that must fail to load, with the part of the message that names both the
  // newcomer and the source that already has the name.
  struct Refused {
    ProgramOptions options;
    std::string message;
  };
  ProgramOptions twoSkeletons;
  // Both files are valid by themselves. Only the shared subject name makes the second one fail.
  twoSkeletons.bvhSubjects = {{"W", bvh("walk.bvh")}, {"W", bvh("dance.bvh")}};
  ProgramOptions sameMarker;
  sameMarker.bvhSubjects = {{"W", bvh("walk.bvh")}};
  // A marker may join a skeleton's subject, but this one has the name of the origin marker that
  // the skeleton already provides for Hips.
  sameMarker.c3dFiles = {c3d("hips.c3d", {"W:HipsOrigin"})};
  ProgramOptions builtInName;
  builtInName.c3dFiles = {c3d("actor.c3d", {"Actor1:M"})};
  // The first built-in humanoid is called Actor1, the name that the C3D file has just taken.
  builtInName.procedural = 1;
  const Refused refused[] = {
      {twoSkeletons, "dance.bvh: subject 'W' is already streamed from " + twoSkeletons.bvhSubjects[0].path},
      {sameMarker,
       "hips.c3d: marker 'HipsOrigin' of subject 'W' is already streamed from " + sameMarker.bvhSubjects[0].path},
      {builtInName, "built-in humanoid 'Actor1': subject 'Actor1' is already streamed from " + builtInName.c3dFiles[0]},
  };
  for (const Refused& r : refused) {
    // Each case loads into an empty scene, so the clash can only come from its own options.
    Scene other;
    const Status s = load(r.options, other);
    ASSERT_FALSE(s.ok()) << r.message;
    EXPECT_NE(s.message().find(r.message), std::string::npos) << s.message();
  }
}

TEST_F(SceneFiles, MarkersOfAYUpFileAreTurnedWhenAsked) {
  // Loads the same marker data with the given up axis and returns the first marker's position at
  // time 0, so the two results differ only by the turn.
  auto firstMarker = [&](clips::C3dUpAxis up) {
    ProgramOptions options;
    options.c3dFiles = {c3d("up.c3d", {"S:a"})};
    options.c3dUpAxis = up;
    Scene scene;
    EXPECT_TRUE(load(options, scene).ok());
    protocol::Frame frame;
    protocol::Structure structure;
    scene.sample(1, 0.0, 100.0, frame, 0, structure);
    return frame.markers.at(0).position;
  };
  const Vec3 zUp = firstMarker(clips::C3dUpAxis::kZ);
  const Vec3 yUp = firstMarker(clips::C3dUpAxis::kY);
  // The axes move round in a cycle, which keeps the system right-handed: a point that reads (1, 2,
  // 3) as Z-up comes out as (3, 1, 2), with the file's Y as the height.
  EXPECT_EQ(std::tuple(yUp.x, yUp.y, yUp.z), std::tuple(zUp.z, zUp.x, zUp.y));
}

TEST(Listening, RefusesAPortInUseAndRestartsOnItsPort) {
  StreamServer first(unpacedOptions());
  ASSERT_TRUE(first.start().ok());
  ServerOptions same = unpacedOptions();
  // The port is asked for after start(), when the first server is listening and its real port is
  // known.
  same.port = first.port();
  StreamServer second(same);
  const Status taken = second.start();
  EXPECT_FALSE(taken.ok());
  EXPECT_NE(taken.message().find("in use"), std::string::npos) << taken.message();
  // Besides the cause, the message must name the option that gets the user out of it.
  EXPECT_NE(taken.message().find("--port"), std::string::npos);

  // Saved before stop(), so the comparison after the restart doesn't depend on what a stopped
  // server reports.
  const std::uint16_t port = first.port();
  first.stop();
  EXPECT_FALSE(first.running());
  // The same object can be started again, and it has to take its earlier port rather than a new
  // one.
  ASSERT_TRUE(first.start().ok());
  EXPECT_EQ(first.port(), port);

  ServerOptions badAddress = unpacedOptions();
  badAddress.bindAddress = "not-an-address";
  EXPECT_FALSE(StreamServer(badAddress).start().ok());
}

TEST(Listening, SaysWhatToDoAboutAPrivilegedPort) {
  // Root may bind low ports, so start() could succeed and there would be no error to look at.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: every port is allowed";
  ServerOptions options = unpacedOptions();
  // Ports below 1024 need extra rights by default on Unix-like systems.
  options.port = 801;
  const Status s = StreamServer(options).start();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("privilege"), std::string::npos) << s.message();
  EXPECT_NE(s.message().find("--port"), std::string::npos);
}

// Holds the log before the fixture's server exists and after it is gone.
struct WithLog {
  LogLines mLog;
};

// Bases are built in the order listed and destroyed in reverse. WithLog has to stay first, or the
// fixture would get a sink into a log that isn't built yet, and its server could write to one
// already destroyed.
class ServerClients : protected WithLog, public StreamFixture {
 protected:
  // Static because it runs while the bases are still being built. The server sends a frame every 4
  // ms by itself, and the short handshake limit keeps the test of a silent client quick.
  static ServerOptions pacedOptions(LogLines& log) {
    ServerOptions options;
    options.port = 0;
    options.frameRateHz = 250.0;
    options.handshakeTimeout = 300ms;
    options.log = log.sink();
    return options;
  }
  ServerClients() : StreamFixture(pacedOptions(mLog)) {}

  // The good client keeps getting new frames.
  void expectGoodClientStreams() {
    // GetFrame has to come first, because the frame number is read from the frame that the client
    // holds.
    ASSERT_EQ(client.GetFrame().Result, sdk::Result::Success);
    const std::uint64_t now = client.GetFrameNumber().FrameNumber;
    // Ten more frames take about 40 ms at 250 Hz, so old frames already on their way are unlikely
    // to be enough.
    EXPECT_TRUE(currentFrameReaches(client, now + 10)) << "the good client stopped streaming";
  }
};

TEST_F(ServerClients, DropsAClientThatSendsGarbageWithAReason) {
  server.scene().setSubjects(bigScene());
  startAndConnect();
  ASSERT_TRUE(currentFrameReaches(client, 1));

  struct Case {
    protocol::Bytes bytes;
    const char* reason;
  };
  protocol::Bytes oversized(protocol::kHeaderBytes);
  // Only the header is sent. It announces almost 4 GiB of payload, so the server has to refuse on
  // the stated length and not wait for the data.
  protocol::encodeHeader({protocol::kVersion, protocol::MessageType::Hello, 0xfffffff0u}, oversized.data());
  protocol::Bytes wrongVersion(protocol::kHeaderBytes);
  // The header is well formed apart from its version, so this tests the version check alone.
  protocol::encodeHeader({7, protocol::MessageType::Hello, 0}, wrongVersion.data());
  protocol::Bytes frameFirst;
  // A valid message in the wrong place: the first one from a client has to be Hello.
  protocol::encodeHeartbeat(frameFirst);
  const Case cases[] = {
      {{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n'}, "wrong magic"},
      {oversized, "over the limit"},
      {wrongVersion, "version 7 is not supported"},
      {frameFirst, "expected Hello"}};
  for (const Case& c : cases) {
    RawClient raw(server.port());
    ASSERT_TRUE(raw.connected());
    ASSERT_TRUE(raw.send(c.bytes));
    // The reason must arrive before the connection closes, so the error is read first and the
    // close is checked after it.
    const auto error = raw.readUntil(protocol::MessageType::Error);
    ASSERT_TRUE(error.has_value()) << c.reason;
    EXPECT_NE(errorReason(*error).find(c.reason), std::string::npos) << errorReason(*error);
    EXPECT_TRUE(raw.closedByPeer());
    // The log line and the client's view of the close come in no fixed order, so the log is
    // polled.
    EXPECT_TRUE(eventually([&] { return mLog.has(c.reason); }));
    expectGoodClientStreams();
  }
  // Garbage after a good handshake too.
  RawClient raw(server.port());
  ASSERT_TRUE(raw.hello(protocol::DataKind::All));
  // Reading a frame proves that the client is past the handshake, where another stage of the
  // server handles its input.
  ASSERT_TRUE(raw.readUntil(protocol::MessageType::Frame));
  ASSERT_TRUE(raw.send({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  ASSERT_TRUE(raw.readUntil(protocol::MessageType::Error));
  expectGoodClientStreams();
}

// Clients leave a server that keeps sending with frames still unread; that
// is a normal leave, logged as one, not a dropped connection.
TEST_F(ServerClients, AClientThatClosesWithFramesUnreadIsLoggedAsLeaving) {
  startAndConnect();
  {
    // The inner block sets the moment of leaving: the destructor closes the connection at its end.
    RawClient leaving(server.port());
    ASSERT_TRUE(leaving.hello(protocol::DataKind::All));
    ASSERT_TRUE(leaving.readUntil(protocol::MessageType::Frame));
    // Waits for two frames that the client never reads. Closing a TCP socket with unread data
    // commonly sends a reset instead of an orderly end, and the server has to take that as leaving
    // too.
    ASSERT_TRUE(server.waitForFrameSent(server.lastSentFrameNumber() + 2, 2000ms));
  }
  // The one client left is the fixture's own.
  ASSERT_TRUE(server.waitForClientCount(1, 2000ms));
  EXPECT_TRUE(eventually([&] { return mLog.has(" left"); }));
  // Checked once " left" is in the log, when the server has already decided how to describe the
  // end of this connection.
  EXPECT_FALSE(mLog.has(" dropped: ")) << "a client that leaves is not dropped";
  expectGoodClientStreams();
}

TEST_F(ServerClients, CountsTheFramesItSentToEachClient) {
  // Set before connecting and far above the 20 or so frames expected, so the buffer discards none
  // and its count equals the frames received.
  ASSERT_EQ(client.SetBufferedFrameLimit(1000).Result, sdk::Result::Success);
  startAndConnect();
  ASSERT_TRUE(currentFrameReaches(client, server.lastSentFrameNumber() + 20));
  client.Disconnect();
  // Counted after Disconnect(), when no more frames can arrive, and before the reads below take
  // frames out.
  const std::uint64_t received = client.GetBufferedFrameCount().Count;
  ASSERT_EQ(client.GetBufferedFrame().Result, sdk::Result::Success);
  const std::uint64_t first = client.GetFrameNumber().FrameNumber;
  // Empties the buffer. The read that fails leaves the last frame current, so its number can still
  // be asked for.
  while (client.GetBufferedFrame().Result == sdk::Result::Success) {
  }
  const std::uint64_t last = client.GetFrameNumber().FrameNumber;
  // The log line of a client that left says what it was sent: every frame
  // the client received (and any still on the way when it closed), and the
  // frames between that it was not sent.
  std::string line;
  ASSERT_TRUE(eventually([&] {
    // Takes the log's own mutex, because the line itself is needed and has() only tells whether
    // there is one.
    std::lock_guard lock(mLog.mutex);
    for (const std::string& logged : mLog.lines)
      if (logged.find(" left; ") != std::string::npos) line = logged;
    return !line.empty();
  }));
  unsigned long long sent = 0, from = 0, to = 0, dropped = 0;
  // sscanf returns how many numbers it stored, so 4 means that the whole pattern matched.
  ASSERT_EQ(std::sscanf(line.c_str() + line.find(" left; "), " left; %llu frames sent (%llu to %llu), %llu dropped",
                        &sent, &from, &to, &dropped),
            4)
      << line;
  EXPECT_EQ(from, first) << line;
  EXPECT_GE(to, last) << line;
  EXPECT_GE(sent, received) << line;
  // Only frames after the last one received may be missing. If the client got 10 to 30, which is
  // 21 frames, and the log says 23 sent (10 to 32), then 23 - 21 = 2 is within 32 - 30 = 2.
  EXPECT_LE(sent - received, to - last) << line;
  // Each number in the range was either sent or dropped. With 10 to 32 that is at least 23 frames.
  EXPECT_GE(sent + dropped, to - from + 1) << line;
}

TEST_F(ServerClients, DropsAClientThatNeverSaysHello) {
  startAndConnect();
  RawClient silent(server.port());
  ASSERT_TRUE(silent.connected());
  // Nothing is sent, so this read lasts until the fixture's handshake limit of 300 ms runs out.
  const auto error = silent.readUntil(protocol::MessageType::Error);
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(errorReason(*error).find("sent no Hello"), std::string::npos);
  EXPECT_TRUE(silent.closedByPeer());
  expectGoodClientStreams();
}

TEST_F(ServerClients, GivesASlowClientTheNewestFrameNotABacklog) {
  server.scene().setSubjects(bigScene());
  startAndConnect();
  RawClient slow(server.port(), 4096);
  ASSERT_TRUE(slow.hello(protocol::DataKind::All));
  // One frame is read to show that streaming has begun. From then on the client leaves its data
  // unread.
  ASSERT_TRUE(slow.readUntil(protocol::MessageType::Frame));
  ASSERT_TRUE(server.waitForClientCount(2, 2000ms));

  // While it reads nothing, the server drops its frames and the other client streams on.
  auto slowDropped = [&] {
    // A hundred dropped frames are about 0.4 s of streaming at 250 Hz, well inside the five
    // seconds allowed.
    for (const ClientStats& stats : server.clientStats())
      if (stats.framesDropped >= 100) return true;
    return false;
  };
  ASSERT_TRUE(eventually(slowDropped, 5000ms));
  expectGoodClientStreams();

  // Reading again, it reaches the newest frames after the few the kernel still held.
  const std::uint64_t newest = server.lastSentFrameNumber();
  int framesBeforeNewest = 0;
  for (;;) {
    const auto message = slow.readUntil(protocol::MessageType::Frame);
    ASSERT_TRUE(message.has_value());
    protocol::Frame frame;
    ASSERT_TRUE(protocol::decode(message->payload, {}, frame).ok());
    if (frame.frameNumber >= newest) break;
    ++framesBeforeNewest;
  }
  // At least 100 frames were dropped in the meantime. A server that queued them would deliver far
  // more than 30 old frames first.
  EXPECT_LT(framesBeforeNewest, 30);
}

TEST(ServerStall, DropsAClientThatTakesNoDataForTooLong) {
  // Declared before the server, so it is destroyed after it and the sink stays valid to the end.
  LogLines log;
  ServerOptions options;
  options.port = 0;
  options.frameRateHz = 500.0;
  // Shortened so the test needn't wait long. At 500 large frames a second the connection fills
  // quickly, and the limit can then run out.
  options.stallTimeout = 300ms;
  options.log = log.sink();
  StreamServer server(options);
  server.scene().setSubjects(bigScene());
  ASSERT_TRUE(server.start().ok());
  RawClient slow(server.port(), 4096);
  ASSERT_TRUE(slow.hello(protocol::DataKind::All));
  // Waits until the client has been counted. Without this, the final wait for zero clients could
  // succeed before it ever joined.
  ASSERT_TRUE(eventually([&] { return log.has("(raw) connected"); }));
  EXPECT_TRUE(eventually([&] { return log.has("took no data"); }, 5000ms));
  EXPECT_TRUE(server.waitForClientCount(0, 2000ms));
}

TEST(ServerLimits, RefusesClientsBeyondItsLimit) {
  ServerOptions options = unpacedOptions();
  options.maxClients = 1;
  StreamServer server(options);
  ASSERT_TRUE(server.start().ok());
  sdk::Client first, second;
  ASSERT_EQ(first.Connect(address(server).c_str()).Result, sdk::Result::Success);
  // The refusal reaches an SDK user as a failed connection, with the server's own reason in the
  // last error text.
  EXPECT_EQ(second.Connect(address(server).c_str()).Result, sdk::Result::ConnectionFailed);
  EXPECT_NE(second.GetLastErrorText().Name.view().find("limit of 1"), std::string_view::npos)
      << second.GetLastErrorText().Name.c_str();
}

// One address takes at most its share of the slots (a quarter unless set):
// another address still gets in, and a slot freed is taken again.
TEST(ServerLimits, OneAddressTakesAtMostItsShareOfTheSlots) {
  for (const std::optional<std::size_t> perAddress : {std::optional<std::size_t>{}, std::optional<std::size_t>{3}}) {
    ServerOptions options = unpacedOptions();
    options.maxClients = 8;
    options.maxClientsPerAddress = perAddress;
    // With no value set, the share is a quarter of the 8 slots, which is 2.
    const std::size_t share = perAddress.value_or(2);
    StreamServer server(options);
    ASSERT_TRUE(server.start().ok());
    std::vector<std::unique_ptr<RawClient>> fromOne;
    for (std::size_t i = 0; i < share; ++i) {
      fromOne.push_back(std::make_unique<RawClient>(server.port(), 0, 1));
      ASSERT_TRUE(fromOne.back()->hello(protocol::DataKind::All));
      // Waiting for Welcome means that the slot is taken before the next client tries.
      ASSERT_TRUE(fromOne.back()->readUntil(protocol::MessageType::Welcome)) << i;
    }
    RawClient oneTooMany(server.port(), 0, 1);
    ASSERT_TRUE(oneTooMany.hello(protocol::DataKind::All));
    const auto refused = oneTooMany.readUntil(protocol::MessageType::Error);
    ASSERT_TRUE(refused);
    protocol::ErrorMessage error;
    ASSERT_TRUE(protocol::decode(refused->payload, {}, error).ok());
    EXPECT_EQ(error.reason, "the server already serves " + std::to_string(share) +
                                " clients from 127.0.0.1, its limit for one address");

    RawClient other(server.port(), 0, 2);
    ASSERT_TRUE(other.hello(protocol::DataKind::All));
    EXPECT_TRUE(other.readUntil(protocol::MessageType::Welcome));
    // The count has to be seen at its peak before one client leaves, so that the next wait really
    // shows the departure.
    ASSERT_TRUE(server.waitForClientCount(share + 1, 10000ms));
    fromOne.pop_back();
    // The slot must be free before the next client connects from the same address, or that client
    // would be refused as one too many.
    ASSERT_TRUE(server.waitForClientCount(share, 10000ms));
    RawClient again(server.port(), 0, 1);
    ASSERT_TRUE(again.hello(protocol::DataKind::All));
    EXPECT_TRUE(again.readUntil(protocol::MessageType::Welcome));
  }
}

// Streaming threads start only as clients need them, a frame reaches every
// client whichever thread serves it, and a thread whose clients have gone
// holds no frame back.
TEST(ServerThreads, StartAsClientsNeedThemAndFramesReachEveryClient) {
  ServerOptions options = unpacedOptions();
  options.streamingThreads = 3;
  // Every client here comes from the same address, so the default share would refuse most of them.
  options.maxClientsPerAddress = options.maxClients;
  StreamServer server(options);
  ASSERT_TRUE(server.start().ok());
  EXPECT_EQ(server.streamingThreadsInUse(), 1u);
  std::vector<std::unique_ptr<RawClient>> clients;
  // Returns after Welcome, so a true result means that the server has accepted the client.
  auto connect = [&] {
    clients.push_back(std::make_unique<RawClient>(server.port()));
    return clients.back()->hello(protocol::DataKind::All) &&
           clients.back()->readUntil(protocol::MessageType::Welcome).has_value();
  };
  // The very next frame that each client reads must have this number. A missed frame or an extra
  // one fails the check, which works because frames go out only when the test calls sendFrame().
  auto everyClientGets = [&](std::uint64_t frameNumber) {
    for (const auto& client : clients) {
      const auto message = client->readUntil(protocol::MessageType::Frame);
      protocol::Frame frame;
      if (!message || !protocol::decode(message->payload, {}, frame).ok() || frame.frameNumber != frameNumber)
        return false;
    }
    return true;
  };

  // One thread, the frame thread, until it has all the clients it takes.
  for (std::size_t i = 0; i < kClientsPerStreamingThread; ++i) ASSERT_TRUE(connect()) << i;
  ASSERT_TRUE(server.waitForClientCount(kClientsPerStreamingThread, 5000ms));
  EXPECT_EQ(server.streamingThreadsInUse(), 1u);
  auto frame = server.sendFrame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(everyClientGets(*frame));

  // One client more than the first thread takes, so a second thread has to start.
  ASSERT_TRUE(connect());
  ASSERT_TRUE(server.waitForClientCount(kClientsPerStreamingThread + 1, 5000ms));
  EXPECT_EQ(server.streamingThreadsInUse(), 2u);
  frame = server.sendFrame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(everyClientGets(*frame));

  // The second thread's only client leaves: frames no longer wait for it.
  clients.pop_back();
  ASSERT_TRUE(server.waitForClientCount(kClientsPerStreamingThread, 5000ms));
  // The thread may finish a little after its client is no longer counted, so this is polled.
  EXPECT_TRUE(eventually([&] { return server.streamingThreadsInUse() == 1; }));
  frame = server.sendFrame();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(everyClientGets(*frame));
}

TEST(ServerScene, ClipsLoopAndLendTheirMarkersToNamedSubjects) {
  auto clip = std::make_shared<clips::MotionClip>();
  clip->subject = "Bob";
  clip->frameRateHz = 100.0;
  clip->frameCount = 3;
  // The number is the parent's index in this list, with -1 for a root. Spine's 0 becomes the
  // parent name "Hips" in the scene.
  clip->segments = {{"Hips", -1}, {"Spine", 0}};
  // Poses are stored frame by frame and, within a frame, in segment order. Hips moves along x with
  // the frame number, so its x value tells which clip frame was sampled.
  for (int f = 0; f < 3; ++f) {
    clip->poses.push_back({{double(f), 0, 0}, {}});
    clip->poses.push_back({{0, double(f), 0}, {}});
  }
  // The second marker names another subject, so the scene has to create Ann although the clip
  // itself belongs to Bob.
  clip->markers = {{"Bob", "M1", -1, {}}, {"Ann", "A1", -1, {}}};
  for (int f = 0; f < 3; ++f) {
    // M1 is hidden in the clip's last frame only. A1 is never hidden by the clip, so hiding it has
    // to come from the scene.
    clip->markerSamples.push_back({{double(f), 1, 1}, f == 2});
    clip->markerSamples.push_back({{double(f), 2, 2}, false});
  }
  clip->unlabeledCount = 1;
  clip->unlabeledSamples = {{{1, 1, 1}, false}, {{2, 2, 2}, true}, {{3, 3, 3}, false}};

  StreamServer server(unpacedOptions());
  server.scene().setSubjects({{"Eve", {}, {"E1"}}});
  server.scene().addClip(clip);
  // Called after addClip(), because Ann and A1 come into the scene with the clip.
  server.scene().setMarkerOccluded("Ann", "A1", true);
  const auto subjects = server.scene().subjects();
  ASSERT_EQ(subjects.size(), 3u);
  EXPECT_EQ(subjects[1].name, "Bob");
  EXPECT_EQ(subjects[1].segments[1].parent, "Hips");
  EXPECT_EQ(subjects[2].name, "Ann");

  protocol::Frame frame;
  protocol::Structure structure;
  std::vector<double> hipsX, unlabeledCount;
  for (std::uint64_t n = 1; n <= 4; ++n) {
    // Samples at 0, 0.01, 0.02 and 0.03 s. At 100 Hz these are clip frames 0, 1, 2 and then 0
    // again, since the clip has three frames and loops.
    server.scene().sample(n, double(n - 1) / 100.0, 100.0, frame, 0, structure);
    // Eve has no segments, so the first segment in the frame is Bob's Hips.
    hipsX.push_back(frame.segments[0].translation.x);
    unlabeledCount.push_back(double(frame.unlabeled.size()));
    // The third sample shows clip frame 2. Markers follow subject order, so index 0 is Eve's E1, 1
    // is Bob's M1 and 2 is Ann's A1.
    if (n == 3) {
      EXPECT_TRUE(frame.markers[1].occluded);  // the clip's own occlusion
      EXPECT_TRUE(frame.markers[2].occluded);  // forced
    }
  }
  EXPECT_EQ(hipsX, (std::vector<double>{0, 1, 2, 0}));
  EXPECT_EQ(unlabeledCount, (std::vector<double>{1, 0, 1, 1}));  // an unseen unlabelled point is left out
  EXPECT_EQ(structure.subjects.size(), 3u);

  // An explicit value takes over from the clip.
  server.scene().setSegmentPose("Bob", "Hips", {9, 9, 9}, {});
  // At 0.04 s the clip alone would give frame 4, which loops to 1 and x = 1, so a 9 can only be
  // the explicit value.
  server.scene().sample(5, 0.04, 100.0, frame, 0, structure);
  EXPECT_EQ(frame.segments[0].translation.x, 9.0);
}

TEST(ServerWaits, ChangesAreSentInTheFrameNumberReported) {
  ServerOptions options;
  options.port = 0;
  options.frameRateHz = 200.0;
  StreamServer server(options);
  server.scene().setSubjects({{"Ann", {{"Hips", ""}}, {}}});
  ASSERT_TRUE(server.start().ok());
  sdk::Client client;
  ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success);
  // Segment data has to be enabled on the client before its translations can be read.
  client.EnableSegmentData();
  for (double x = 1; x <= 5; ++x) {
    server.scene().setSegmentPose("Ann", "Hips", {x, 0, 0}, {});
    // Returns the number of a frame that already carries the new pose. Once the client has reached
    // that number, it must see exactly this x, because nothing changes the pose again until the
    // next round.
    const auto frame = server.waitForChangesSent(2000ms);
    ASSERT_TRUE(frame.has_value());
    ASSERT_TRUE(currentFrameReaches(client, *frame));
    EXPECT_EQ(client.GetSegmentLocalTranslation("Ann", "Hips").Translation[0], x);
  }
  // Frames keep coming with no change pending: five more take about 25 ms at 200 Hz.
  EXPECT_TRUE(server.waitForFrameSent(server.lastSentFrameNumber() + 5, 2000ms));
}

}  // namespace
}  // namespace ravlo::test
