// The server as strangers try to break it: lengths announced and never sent,
// messages begun and never finished, bursts of connections that misbehave,
// and a process out of file descriptors. Each attack is bounded in count and
// time, on loopback; a well-behaved client measures what reaches it.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "../e2e/program.h"
#include "../streamsdk/stream_fixture.h"
#include "hostile_clients.h"
#include "ravlo/clips/procedural_humanoid.h"

namespace ravlo::test {
namespace {

using namespace streamserver;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Sanitizers reserve terabytes of address space and their own memory: no limit or peak means anything there.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr double kRateHz = 200.0;
// The rate is the server's, from the frame numbers the well-behaved client
// receives and the server's own clock. While others misbehave the server
// may take a quarter of a second between two frames at the most (on a quiet
// machine it keeps to a few milliseconds; a busy one holds the server's
// threads back for tens), and no frame may be held back from the client for
// as long as a second: what a connection that blocks the server costs is
// its timeouts, seconds.
constexpr double kMaxGapMs = 250.0;
constexpr double kMaxArrivalGapMs = 1000.0;

// The figures of one attack, for the record; the server's peak memory where
// the server is a program of its own, so that its peak is measured.
void tell(const char* attack, const FrameWatcher::Report& r, std::optional<std::size_t> peakBytes = std::nullopt) {
  std::printf(
      "[ figures  ] %s: rate %.2f Hz, longest gap %.2f ms (%.2f ms on arrival), %zu frames arrived, %llu missed",
      attack, r.rateHz, r.maxGapMs, r.maxArrivalGapMs, r.frames, static_cast<unsigned long long>(r.missed));
  if (peakBytes) std::printf(", server peak memory %.1f MiB", static_cast<double>(*peakBytes) / (1 << 20));
  std::printf("\n");
  std::fflush(stdout);
}

std::uint16_t startProgram(Program& server) {
  const auto rest = server.waitForError("listening on 127.0.0.1:", 60s);
  EXPECT_TRUE(rest.has_value()) << server.err();
  return rest ? static_cast<std::uint16_t>(std::stoi(*rest)) : 0;
}

bool eventuallyAllClosed(HostileCrowd& crowd, Hostility how, std::chrono::milliseconds timeout) {
  return eventually(
      [&] {
        const auto [closed, all] = crowd.closedByServer(how);
        return all > 0 && closed == all;
      },
      timeout);
}

TEST(ServerAbuse, KeepsItsRateWhile300ConnectionsMisbehave) {
  raiseDescriptorLimit();
  ServerOptions options;
  options.port = 0;
  options.frameRateHz = kRateHz;
  options.handshakeTimeout = 500ms;
  options.messageTimeout = 500ms;
  options.maxClients = 400;
  options.maxClientsPerAddress = options.maxClients;  // the whole crowd comes from loopback
  StreamServer server(options);
  for (unsigned i = 0; i < 2; ++i)
    server.scene().addClip(std::make_shared<const clips::MotionClip>(
        clips::makeProceduralHumanoid("Actor" + std::to_string(i + 1), kRateHz, i).clip));
  ASSERT_TRUE(server.start().ok());

  FrameWatcher watcher(server.port());
  ASSERT_TRUE(eventually([&] { return watcher.report().frames > 20; }));
  watcher.beginWindow();
  HostileCrowd crowd(server.port());
  crowd.start();
  for (const Hostility how : {Hostility::AnnounceHugeHello, Hostility::BeginAndNeverFinish, Hostility::Idle,
                              Hostility::Garbage, Hostility::ConnectAndLeave, Hostility::DribbleOneByte})
    EXPECT_EQ(crowd.open(how, 50), 50u);

  // A newcomer gets in while the crowd is there: strangers that have not said Hello make room.
  sdk::Client newcomer;
  EXPECT_EQ(newcomer.Connect(address(server).c_str()).Result, sdk::Result::Success)
      << newcomer.GetLastErrorText().Name.c_str();
  std::this_thread::sleep_for(2500ms);

  const FrameWatcher::Report report = watcher.report();
  tell("300 misbehaving connections", report);
  EXPECT_NEAR(report.rateHz, kRateHz, kRateHz * 0.01);
  EXPECT_LT(report.maxGapMs, kMaxGapMs);
  EXPECT_LT(report.maxArrivalGapMs, kMaxArrivalGapMs);
  // Every stranger that did not finish what it began is gone.
  for (const Hostility how :
       {Hostility::AnnounceHugeHello, Hostility::BeginAndNeverFinish, Hostility::Idle, Hostility::DribbleOneByte})
    EXPECT_TRUE(eventuallyAllClosed(crowd, how, 3s)) << static_cast<int>(how);
  EXPECT_TRUE(newcomer.IsConnected().Connected);
}

TEST(ServerAbuse, DropsClientsThatBeginAMessageAndNeverFinishIt) {
  ServerOptions options;
  options.port = 0;
  options.frameRateHz = kRateHz;
  options.messageTimeout = 300ms;
  options.maxClientsPerAddress = options.maxClients;  // the whole crowd comes from loopback
  std::mutex mutex;
  std::vector<std::string> log;
  options.log = [&](const std::string& line) {
    std::lock_guard lock(mutex);
    log.push_back(line);
  };
  StreamServer server(options);
  ASSERT_TRUE(server.start().ok());
  FrameWatcher watcher(server.port());
  HostileCrowd crowd(server.port());
  crowd.start();
  ASSERT_EQ(crowd.open(Hostility::BeginAndNeverFinish, 40), 40u);
  ASSERT_EQ(crowd.open(Hostility::DribbleOneByte, 20), 20u);
  // They read all the while, so only the unfinished message can be held against them.
  EXPECT_TRUE(eventuallyAllClosed(crowd, Hostility::BeginAndNeverFinish, 3s));
  EXPECT_TRUE(eventuallyAllClosed(crowd, Hostility::DribbleOneByte, 3s));
  EXPECT_TRUE(server.waitForClientCount(1, 2000ms)) << server.clientCount();
  std::lock_guard lock(mutex);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.find("began a message and did not finish it within 300 ms") !=
                                   std::string::npos;
                          }),
            60);
}

// As a program under a 1 GiB address-space limit: a length announced costs
// nothing until its bytes arrive.
TEST(ServerAbuse, LengthsAnnouncedCostNoMemory) {
  raiseDescriptorLimit();
  ChildLimits limits;
  if (!kSanitized) limits.addressSpaceBytes = rlim_t{1} << 30;
  Program server("ravlo-stream-server", {"--port", "0", "--rate", "200", "--max-clients", "400"}, limits);
  const std::uint16_t port = startProgram(server);
  ASSERT_NE(port, 0);
  const std::size_t before = server.peakResidentBytes();

  FrameWatcher watcher(port);
  ASSERT_TRUE(eventually([&] { return watcher.report().frames > 20; }));
  watcher.beginWindow();
  HostileCrowd crowd(port);
  crowd.start();
  EXPECT_EQ(crowd.open(Hostility::AnnounceHugeHello, 150), 150u);
  EXPECT_EQ(crowd.open(Hostility::BeginAndNeverFinish, 150), 150u);
  EXPECT_TRUE(eventuallyAllClosed(crowd, Hostility::AnnounceHugeHello, 3s));
  // Dropped once the message they began is late (two seconds).
  EXPECT_TRUE(eventuallyAllClosed(crowd, Hostility::BeginAndNeverFinish, 5s));

  EXPECT_FALSE(server.wait(0ms).has_value()) << "the server ended: " << server.err();
  const std::size_t peak = server.peakResidentBytes();
  const FrameWatcher::Report report = watcher.report();
  tell("150 huge announcements and 150 messages begun", report, peak);
  EXPECT_NEAR(report.rateHz, kRateHz, kRateHz * 0.01);
  EXPECT_LT(report.maxGapMs, kMaxGapMs);
  EXPECT_LT(report.maxArrivalGapMs, kMaxArrivalGapMs);
  if (!kSanitized) {
    EXPECT_LT(peak - before, std::size_t{64} << 20) << "from " << before << " to " << peak << " bytes";
  }
}

// As a program with few file descriptors: strangers make room for newcomers,
// a newcomer with no room is told so at once, and all is well once room returns.
TEST(ServerAbuse, OutOfDescriptorsRefusesNewcomersAndRecovers) {
  Program server("ravlo-stream-server", {"--port", "0", "--rate", "200", "--max-clients", "200"}, {.openFiles = 64});
  const std::uint16_t port = startProgram(server);
  ASSERT_NE(port, 0);
  const std::string where = "127.0.0.1:" + std::to_string(port);
  FrameWatcher watcher(port);
  ASSERT_TRUE(eventually([&] { return watcher.report().frames > 20; }));

  {
    HostileCrowd idle(port);
    idle.start();
    idle.open(Hostility::Idle, 100);
    sdk::Client newcomer;
    EXPECT_EQ(newcomer.Connect(where.c_str()).Result, sdk::Result::Success) << newcomer.GetLastErrorText().Name.c_str();
  }

  HostileCrowd takers(port);
  takers.start();
  takers.open(Hostility::HelloAndRead, 80);
  ASSERT_TRUE(eventually([&] { return server.err().find("out of file descriptors") != std::string::npos; }, 5s))
      << server.err();
  sdk::Client refused;
  const auto asked = Clock::now();
  EXPECT_EQ(refused.Connect(where.c_str()).Result, sdk::Result::ConnectionFailed);
  EXPECT_LT(Clock::now() - asked, 1500ms) << "a newcomer waited instead of being told";
  watcher.beginWindow();
  std::this_thread::sleep_for(1s);
  const FrameWatcher::Report report = watcher.report();
  tell("out of file descriptors", report, server.peakResidentBytes());
  EXPECT_NEAR(report.rateHz, kRateHz, kRateHz * 0.01);

  takers.stop();
  sdk::Client later;
  EXPECT_TRUE(eventually([&] { return later.Connect(where.c_str()).Result == sdk::Result::Success; }, 5s))
      << later.GetLastErrorText().Name.c_str();
  EXPECT_TRUE(eventually([&] { return server.err().find("accepting connections again") != std::string::npos; }, 5s))
      << server.err();
  EXPECT_FALSE(server.wait(0ms).has_value()) << server.err();
}

}  // namespace
}  // namespace ravlo::test
