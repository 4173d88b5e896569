// ravlo-stream-server and ravlo-stream-probe run as a user runs them, and
// the client library against a server process that is killed and restarted.

#include <RavloDataStreamSDK/Client.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "program.h"
#include "ravlo/version.h"

namespace ravlo::test {
namespace {

namespace sdk = RavloDataStreamSDK::CPP;
using namespace std::chrono_literals;

// The folder comes from a build definition, and just the last test reads from it. That test skips
// itself when the recordings are absent, so a checkout without them still passes.
const std::filesystem::path kData = RAVLO_SHARED_DATA_DIR;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each search restarts one character after the last hit, so overlapping matches count too: "aa" in
// "aaa" gives 2.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A final newline adds no empty last line: "a\nb\n" and "a\nb" both give two lines. The usage
// error tests rely on this when they expect exactly two.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The rates of the probe's "receiving N Hz" lines.
std::vector<double> receivingRates(const std::string& out) {
  std::vector<double> rates;
  // The match must sit at the start of the line. "receiving " is 10 characters long, so the number
  // starts at offset 10, and strtod stops by itself at the text after it.
  for (const std::string& line : lines(out))
    if (line.rfind("receiving ", 0) == 0) rates.push_back(std::strtod(line.c_str() + 10, nullptr));
  return rates;
}

// The three numbers in the parentheses of the first line that holds `label`.
std::vector<double> pointAfter(const std::string& out, const std::string& label) {
  for (const std::string& line : lines(out)) {
    const std::size_t at = line.find(label);
    // A missing label passes its npos on, so the single check below covers both a line without the
    // label and one with no parenthesis after it. Such a line is passed over and the search goes
    // on.
    const std::size_t open = at == std::string::npos ? at : line.find('(', at);
    if (open == std::string::npos) continue;
    std::vector<double> point;
    const char* next = line.c_str() + open + 1;
    for (int i = 0; i < 3; ++i) {
      char* end = nullptr;
      point.push_back(std::strtod(next, &end));
      next = end + 1;  // past the comma
    }
    return point;
  }
  // Empty when no line fits, which is why the caller asserts three numbers before it picks one by
  // index.
  return {};
}

// Starts a server on an ephemeral port and returns that port.
std::uint16_t startServer(Program& server, const std::string& host = "127.0.0.1") {
  // EXPECT is used because the ASSERT macros return without a value and so don't compile in a
  // function that returns one. A failed start is recorded here and the caller still gets control
  // back.
  EXPECT_TRUE(server.started());
  const auto rest = server.waitForError("listening on " + host + ":", 60s);
  EXPECT_TRUE(rest.has_value()) << server.err();
  // stoi reads the digits and ignores what follows them. 0 stands for "no port": a server that is
  // listening can't have it, so callers can test for it.
  return rest ? static_cast<std::uint16_t>(std::stoi(*rest)) : 0;
}

// The condition is tried before the clock is looked at, so one that already holds passes whatever
// the timeout. It runs about once a millisecond, so side effects such as fetching a frame happen
// on each try. A call that blocks is not cut short and can overrun the deadline.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A folder of its own for the files a test writes.
class TempFolder {
 public:
  // The process id keeps test processes running side by side apart, and the test's name keeps
  // tests within one process apart. It must be made inside a running test, as there is no current
  // test info elsewhere. Two in one test would share a folder.
  TempFolder()
      : mPath(std::filesystem::temp_directory_path() /
              ("ravlo-e2e-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(mPath);
  }
  ~TempFolder() {
    // With an error code, remove_all reports a failed removal instead of throwing it, and an
    // exception leaving a destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  std::string write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before a program is given the path.
    std::ofstream(mPath / name) << text;
    return (mPath / name).string();
  }
  // No test opens the other end of the pipe, so a program that opened it for reading in the
  // ordinary way would wait forever.
  std::string fifo(const std::string& name) const {
    EXPECT_EQ(::mkfifo((mPath / name).c_str(), 0600), 0);
    return (mPath / name).string();
  }

 private:
  std::filesystem::path mPath;
};

// Two joints with 6 and 3 channels, hence nine numbers in each of the two frame lines.
constexpr const char* kTinyBvh =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
    "Yrotation\n  JOINT Spine\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n    End Site\n"
    "    {\n      OFFSET 0 10 0\n    }\n  }\n}\nMOTION\nFrames: 2\nFrame Time: 0.01\n0 90 0 0 0 0 0 0 0\n"
    "1 90 0 0 0 0 0 0 0\n";

TEST(StreamPrograms, ProbeShowsWhatTheServerStreams) {
  // Mixes the "--name=value" and "--name value" forms on purpose, so both are exercised against a
  // real server. Port 0 lets the system choose a free port.
  Program server("ravlo-stream-server", {"--port=0", "--timecode", "pal", "--rate=100"});
  const std::uint16_t port = startServer(server);
  ASSERT_NE(port, 0);
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "2.5"});
  ASSERT_EQ(probe.wait(20s), 0) << probe.err();
  const std::string out = probe.out();
  EXPECT_TRUE(contains(out, "2 subject(s)")) << out;
  EXPECT_TRUE(contains(out, "subject 'Actor1': 21 segments, 39 markers")) << out;
  EXPECT_TRUE(contains(out, "unlabelled markers: 8")) << out;
  EXPECT_TRUE(contains(out, "(PAL 25)")) << out;
  EXPECT_TRUE(contains(out, "dropped ")) << out;
  EXPECT_TRUE(contains(out, "summary: ")) << out;
  // Over the whole run the server's rate to a hundredth; each second's line
  // to a twentieth, as a busy machine lets the probe look at its frames.
  for (const double rate : receivingRates(out)) EXPECT_NEAR(rate, 100.0, 5.0) << out;
  EXPECT_FALSE(receivingRates(out).empty()) << out;
  // Takes the number standing between the parenthesis and " Hz while receiving". Searching
  // backwards from the unit finds the nearest opening parenthesis, so others earlier in the output
  // don't matter.
  const std::size_t whole = out.find(" Hz while receiving");
  ASSERT_NE(whole, std::string::npos) << out;
  const std::size_t open = out.rfind('(', whole);
  EXPECT_NEAR(std::stod(out.substr(open + 1, whole - open - 1)), 100.0, 1.0) << out;

  // SIGTERM is an orderly stop and must give exit code 0. The log is searched after the exit, when
  // the closing "stopped" has had its chance to be written.
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(5s), 0) << server.err();
  EXPECT_TRUE(contains(server.err(), "built-in humanoid 'Actor1': 100 Hz")) << server.err();
  EXPECT_TRUE(contains(server.err(), "stopped"));
}

// The rate comes from the server's frame numbers, not from how often the probe looks.
TEST(StreamPrograms, ProbeReportsTheServersRateEvenWhenItIsHigh) {
  Program server("ravlo-stream-server", {"--port", "0", "--rate", "2000", "--procedural", "1"});
  const std::uint16_t port = startServer(server);
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "3.5"});
  ASSERT_EQ(probe.wait(20s), 0) << probe.err();
  std::vector<double> rates = receivingRates(probe.out());
  ASSERT_FALSE(rates.empty()) << probe.out();
  std::sort(rates.begin(), rates.end());
  // The median is compared, so one odd second on a busy machine doesn't fail the test: of three
  // rates sorted, index 1 is taken. The tolerance of 20 is one percent of 2000.
  EXPECT_NEAR(rates[rates.size() / 2], 2000.0, 20.0) << probe.out();
}

// Each step waits for what it needs to see, as long as a busy machine takes.
TEST(StreamPrograms, ProbeKeepsTryingReconnectsAndSumsUp) {
  constexpr auto kPatience = 60s;
  // A port that was free a moment ago.
  std::uint16_t port = 0;
  {
    Program first("ravlo-stream-server", {"--port", "0"});
    port = startServer(first);
    first.signal(SIGTERM);
    // The first server must be gone before the probe starts. Otherwise the probe could connect to
    // it, and the "cannot connect" awaited below might not come.
    ASSERT_EQ(first.wait(kPatience), 0);
  }
  const std::string address = "127.0.0.1:" + std::to_string(port);
  Program probe("ravlo-stream-probe", {address});
  ASSERT_TRUE(eventually([&] { return contains(probe.out(), "cannot connect"); }, kPatience)) << probe.out();

  auto server =
      std::make_unique<Program>("ravlo-stream-server", std::vector<std::string>{"--port", std::to_string(port)});
  // The comparison shows that the new server really took over the port the probe keeps trying. On
  // any other port the probe would never find it.
  ASSERT_EQ(startServer(*server), port);
  ASSERT_TRUE(eventually([&] { return contains(probe.out(), "receiving"); }, kPatience)) << probe.out();
  // SIGKILL can't be caught, so the server gets no chance to say goodbye. The probe has to notice
  // the loss from the connection alone.
  server->signal(SIGKILL);
  server.reset();
  ASSERT_TRUE(eventually([&] { return contains(probe.out(), "connection lost"); }, kPatience)) << probe.out();

  // Three subjects set this server apart from the first, which streamed two. The probe's output is
  // cumulative, so without a difference the text awaited next could be left over from the earlier
  // connection.
  Program again("ravlo-stream-server", {"--port", std::to_string(port), "--procedural", "3"});
  ASSERT_EQ(startServer(again), port);
  ASSERT_TRUE(eventually([&] { return contains(probe.out(), "3 subject(s)"); }, kPatience)) << probe.out();
  ASSERT_TRUE(eventually([&] { return occurrences(probe.out(), "receiving") >= 2; }, kPatience)) << probe.out();
  // This probe was given no duration, so it runs until interrupted. An interrupt still has to end
  // in exit code 0 with the summary printed.
  probe.signal(SIGINT);
  ASSERT_EQ(probe.wait(kPatience), 0) << probe.out();

  // Each failed attempt says why once; with no server there, the kernel
  // refused. (An attempt that meets a server still starting or going may be
  // reset instead.)
  const std::string out = probe.out();
  for (const std::string& line : lines(out))
    if (contains(line, "cannot connect")) {
      // A reason that was wrapped twice on its way up would repeat the phrase within the line.
      EXPECT_EQ(occurrences(line, "cannot connect"), 1u) << line;
      EXPECT_TRUE(contains(line, "cannot connect to " + address + ": ")) << line << "\n" << out;
    }
  EXPECT_TRUE(contains(out, "cannot connect to " + address + ": Connection refused")) << out;
  EXPECT_TRUE(contains(out, "2 subject(s)")) << out;
  EXPECT_TRUE(contains(out, "summary: ")) << out;
  // The two connections are to the killed server and its successor. The one loss is the kill;
  // ending the probe by interrupt while connected doesn't count as another.
  EXPECT_TRUE(contains(out, "connected 2 time(s), lost 1")) << out;
}

TEST(StreamPrograms, ProbeRunsUntilStoppedForAnEndlessTime) {
  Program server("ravlo-stream-server", {"--port", "0"});
  const std::uint16_t port = startServer(server);
  // Both values exceed what a 64-bit count of nanoseconds can hold: 1e12 s is 1e21 ns against a
  // limit near 9.2e18. A duration that overflowed could turn negative and end the run at once.
  for (const char* seconds : {"inf", "1e12"}) {
    Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", seconds});
    // No value from wait means that the probe was still running after 1.5 s, which is the outcome
    // wanted here.
    EXPECT_FALSE(probe.wait(1500ms).has_value()) << seconds << " ended early: " << probe.out() << probe.err();
    probe.signal(SIGINT);
    EXPECT_EQ(probe.wait(5s), 0) << seconds;
    EXPECT_TRUE(contains(probe.out(), "summary: ")) << probe.out();
  }
}

TEST(StreamPrograms, ProbeShowsValuesWithTheirUnitsAndAxes) {
  Program server("ravlo-stream-server", {"--port", "0", "--procedural", "1"});
  const std::uint16_t port = startServer(server);
  struct Case {
    std::vector<std::string> extra;
    const char* frame;
    std::size_t upComponent;  // which of the three shows the pelvis height
  };
  // The same server is asked twice and just the probe's option differs. Height is the third number
  // with Z up and the second with Y up, so the index moves from 2 to 1.
  for (const Case& c : {Case{{}, "(mm, Z-up, X forward)", 2}, Case{{"--y-up"}, "(mm, Y-up, X forward)", 1}}) {
    std::vector<std::string> args{"127.0.0.1:" + std::to_string(port), "--seconds", "1.5", "--values", "Actor1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Program probe("ravlo-stream-probe", args);
    ASSERT_EQ(probe.wait(10s), 0) << probe.err();
    const std::string out = probe.out();
    EXPECT_TRUE(contains(out, std::string("values of 'Actor1' ") + c.frame)) << out;
    const std::vector<double> pelvis = pointAfter(out, "segment Pelvis");
    ASSERT_EQ(pelvis.size(), 3u) << out;
    // The values are in millimetres, so 700 is a loose lower bound that holds through the motion.
    // A height shown in metres or on the wrong axis would fall short of it.
    EXPECT_GT(pelvis[c.upComponent], 700.0) << out;  // the pelvis is about a metre up
    EXPECT_TRUE(contains(out, "marker  LFHD")) << out;
  }
}

TEST(StreamPrograms, ProbeSaysWhenItCannotConnect) {
  Program server("ravlo-stream-server", {"--port", "0"});
  const std::uint16_t port = startServer(server);
  // Starting and stopping a server yields a port that was free a moment ago, so the probe is
  // refused there rather than met by some other service.
  server.signal(SIGTERM);
  ASSERT_EQ(server.wait(5s), 0);
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "1"});
  // Exit code 1 means the run failed, as distinct from 2 for a usage error. The summary is
  // expected even though nothing was ever received.
  EXPECT_EQ(probe.wait(10s), 1);
  EXPECT_TRUE(contains(probe.out(), "cannot connect to 127.0.0.1:" + std::to_string(port))) << probe.out();
  EXPECT_TRUE(contains(probe.out(), "summary: ")) << probe.out();
}

// Both programs share one set of conventions on their command lines.
TEST(StreamPrograms, CommandLinesFollowOneConvention) {
  struct ProgramCase {
    const char* name;
    std::vector<std::vector<std::string>> usageErrors;
    const char* firstNamed;  // what the first usage error's line names
  };
  const ProgramCase programs[] = {
      {"ravlo-stream-server",
       {{"--bogus", "1"}, {"--port=abc"}, {"--rate", "0"}, {"--subject", "walk.bvh"}, {"stray"}},
       "--bogus"},
      {"ravlo-stream-probe", {{"--seconds=-1", "h:1"}, {}, {"a:1", "b:2"}, {"h:1", "--bogus"}}, "--seconds"},
  };
  for (const ProgramCase& p : programs) {
    Program version(p.name, {"--version"});
    EXPECT_EQ(version.wait(10s), 0) << p.name;
    // Compared whole, so a banner or any extra line on standard output would fail.
    EXPECT_EQ(version.out(), std::string(p.name) + " " + ravlo::kVersion + "\n");

    Program help(p.name, {"--help"});
    EXPECT_EQ(help.wait(10s), 0) << p.name;
    EXPECT_TRUE(contains(help.out(), "Exit codes:\n  0  ")) << help.out();
    EXPECT_TRUE(contains(help.out(), "  2  usage error")) << help.out();
    // Example command lines are recognised by a line break, two spaces and the program's name. At
    // least two are wanted.
    EXPECT_GE(occurrences(help.out(), std::string("\n  ") + p.name + " "), 2u) << "examples\n" << help.out();

    for (std::size_t i = 0; i < p.usageErrors.size(); ++i) {
      Program bad(p.name, p.usageErrors[i]);
      EXPECT_EQ(bad.wait(10s), 2) << p.name << " case " << i;
      const std::vector<std::string> err = lines(bad.err());
      // One line for the error and one for the hint. This is an ASSERT because both are read by
      // index below.
      ASSERT_EQ(err.size(), 2u) << bad.err();
      EXPECT_EQ(err[0].rfind(std::string(p.name) + ": ", 0), 0u) << err[0];
      // The line begins with the program's name, and a prefix added at two levels would show it
      // twice.
      EXPECT_EQ(occurrences(err[0], std::string(p.name) + ":"), 1u) << err[0];
      if (i == 0) {
        EXPECT_TRUE(contains(err[0], p.firstNamed)) << err[0];
      }
      EXPECT_EQ(err[1], "Run with --help for more information.");
    }
  }
}

// An argument's newline or escape sequence never reaches the terminal: a usage error stays one line.
TEST(StreamPrograms, UsageErrorsShowAnArgumentsControlCharactersReplaced) {
  // Holds a newline, a sequence that sets the terminal's title and one that clears the screen.
  // Printed raw, the first would split the message and the others would act on the user's
  // terminal.
  const std::string hostile = "x\ny\x1b]0;title\x07\x1b[2J";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"ravlo-stream-server", {hostile}},
      {"ravlo-stream-server", {"--timecode", hostile}},
      {"ravlo-stream-probe", {"h:1", hostile}},
      {"ravlo-stream-probe", {"h:1", "--seconds", hostile}},
      {"animhost", {hostile}},
      {"animhost", {"inspect", "scene.json", hostile}},
      {"animhost", {"run", "--" + hostile}},
  };
  for (const auto& [name, args] : cases) {
    Program bad(name, args);
    EXPECT_EQ(bad.wait(10s), 2) << name << " " << args.back();
    const std::string err = bad.err();
    // A newline let through from the argument would make a third line here.
    EXPECT_EQ(lines(err).size(), 2u) << err;
    EXPECT_EQ(err.find_first_of("\x1b\x07"), std::string::npos) << err;
    // The escape and the bell each turn into a replacement character while the printable text
    // between them stays, so the user can still recognise the argument.
    EXPECT_TRUE(contains(err, "\xEF\xBF\xBD]0;title\xEF\xBF\xBD")) << err;  // shown, as U+FFFD
  }
}

TEST(StreamPrograms, ServerListensOnIpv6AndSaysSoAsTheProbeAcceptsIt) {
  Program server("ravlo-stream-server", {"--bind", "::1", "--port", "0"});
  // Waits directly instead of through startServer, which would record a failure on a machine that
  // has no IPv6. The test needs to tell that case apart and skip.
  const auto rest = server.waitForError("listening on ", 10s);
  if (!rest && contains(server.err(), "cannot listen")) GTEST_SKIP() << "no IPv6 loopback here: " << server.err();
  ASSERT_TRUE(rest.has_value()) << server.err();
  const std::string where = rest->substr(0, rest->find(' '));
  // The brackets separate the address's own colons from the one before the port. The text is then
  // handed to the probe unchanged, which shows that it can be copied from the log.
  ASSERT_EQ(where.rfind("[::1]:", 0), 0u) << where;
  Program probe("ravlo-stream-probe", {where, "--seconds", "1.5"});
  EXPECT_EQ(probe.wait(10s), 0) << probe.out() << probe.err();
  EXPECT_TRUE(contains(probe.out(), "receiving")) << probe.out();
}

TEST(StreamPrograms, ServerRefusesWhatItCouldNeverStreamAndNeverBlocksOnAFile) {
  const TempFolder folder;
  // Both files have the same content, so the clash in the first case comes from the subject name
  // alone.
  const std::string walk = folder.write("walk.bvh", kTinyBvh);
  const std::string dance = folder.write("dance.bvh", kTinyBvh);
  const std::string pipe = folder.fifo("pipe.bvh");
  const std::string markerPipe = folder.fifo("pipe.c3d");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--subject", "W=" + walk, "--subject", "W=" + dance}, dance + ": subject 'W' is already streamed from " + walk},
      {{"--subject", "W=" + pipe}, pipe + ": is a FIFO (named pipe), not a regular file"},
      {{"--markers", markerPipe}, markerPipe + ": is a FIFO (named pipe), not a regular file"},
      {{"--subject", "W=/nonexistent/bob.bvh"}, "/nonexistent/bob.bvh: cannot open"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--port", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program server("ravlo-stream-server", args);
    // A server that blocked on opening a pipe would still be running when the 5 seconds are up,
    // and wait would then return no value instead of 2.
    EXPECT_EQ(server.wait(5s), 2) << c.message;
    EXPECT_TRUE(contains(server.err(), c.message)) << server.err();
  }
}

TEST(StreamPrograms, ClientSurvivesTheServerBeingKilledAndReconnects) {
  auto server =
      std::make_unique<Program>("ravlo-stream-server", std::vector<std::string>{"--port", "0", "--rate", "200"});
  const std::uint16_t port = startServer(*server);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  sdk::Client client;
  ASSERT_EQ(client.Connect(address.c_str()).Result, sdk::Result::Success);
  client.EnableSegmentData();
  ASSERT_TRUE(eventually([&] { return client.GetFrame().Result == sdk::Result::Success; }, 2s));
  // Kept across the restart: both servers run with the same default subjects, so the name must be
  // found again on the second one.
  const sdk::String subject = client.GetSubjectName(0).Name;

  server->signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return !client.IsConnected().Connected; }, 2s));
  // Tighter than the 2 s allowed above. The longer wait lets a slow detection end in this
  // comparison, with the measured time in the failure message.
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1200ms);
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
  // Once the connection is lost, reads report it instead of giving values from the last frame
  // received.
  EXPECT_EQ(client.GetSegmentLocalTranslation(subject, "Pelvis").Result, sdk::Result::NotConnected);
  server.reset();

  Program again("ravlo-stream-server", {"--port", std::to_string(port), "--rate", "200"});
  ASSERT_EQ(startServer(again), port);
  // The same client connects again with no Disconnect in between. Segment data isn't enabled a
  // second time either, so the final check also shows that the setting outlives the lost
  // connection.
  ASSERT_EQ(client.Connect(address.c_str()).Result, sdk::Result::Success) << client.GetLastErrorText().Name.c_str();
  ASSERT_TRUE(eventually([&] { return client.GetFrame().Result == sdk::Result::Success; }, 2s));
  EXPECT_EQ(client.GetSegmentLocalTranslation(subject, "Pelvis").Result, sdk::Result::Success);
}

TEST(StreamPrograms, ServesTheSharedRecordings) {
  const auto walk = kData / "cmu_02_01_walk.bvh";
  const auto gait = kData / "Qualisys.c3d";
  if (!std::filesystem::exists(walk) || !std::filesystem::exists(gait))
    GTEST_SKIP() << "no shared recordings in " << kData;
  Program server("ravlo-stream-server",
                 {"--port", "0", "--subject", "Walk=" + walk.string(), "--markers", gait.string()});
  const std::uint16_t port = startServer(server);
  ASSERT_NE(port, 0);
  // 343 frames at 120 Hz last 2.86 s and 340 at 200 Hz last 1.70 s. No rate is given, and the
  // stream runs at the walk's 120 Hz, so the marker file is the one resampled.
  EXPECT_TRUE(contains(server.err(), walk.string() + ": 120 Hz, 343 frames, 2.86 s; streams frame for frame at 120 Hz"))
      << server.err();
  EXPECT_TRUE(
      contains(server.err(), gait.string() + ": 200 Hz, 340 frames, 1.70 s; resampled by interpolation to 120 Hz"))
      << server.err();
  EXPECT_TRUE(contains(server.err(), "note: " + walk.string() + ": file units taken as")) << server.err();
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "1.5"});
  ASSERT_EQ(probe.wait(20s), 0) << probe.err();
  EXPECT_TRUE(contains(probe.out(), "subject 'Walk': 31 segments")) << probe.out();
  EXPECT_TRUE(contains(probe.out(), "subject 'Qualisys': 0 segments, 55 markers")) << probe.out();
}

}  // namespace
}  // namespace ravlo::test
