// ravlo-stream-server and ravlo-stream-probe run as a user runs them, and
// the client library against a server process that is killed and restarted.

#include <RavloDataStreamSDK/Client.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "program.h"

namespace ravlo::test {
namespace {

namespace sdk = RavloDataStreamSDK::CPP;
using namespace std::chrono_literals;

const std::filesystem::path kData = RAVLO_SHARED_DATA_DIR;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Starts a server on an ephemeral port (or `port`) and returns that port.
std::uint16_t startServer(Program& server) {
  EXPECT_TRUE(server.started());
  const auto rest = server.waitForError("listening on 127.0.0.1:", 10s);
  EXPECT_TRUE(rest.has_value()) << server.err();
  return rest ? static_cast<std::uint16_t>(std::stoi(*rest)) : 0;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(StreamPrograms, ProbeShowsWhatTheServerStreams) {
  Program server("ravlo-stream-server", {"--port", "0", "--timecode", "pal", "--rate", "100"});
  const std::uint16_t port = startServer(server);
  ASSERT_NE(port, 0);
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "2.5"});
  ASSERT_EQ(probe.wait(20s), 0) << probe.err();
  const std::string out = probe.out();
  EXPECT_TRUE(contains(out, "2 subject(s)")) << out;
  EXPECT_TRUE(contains(out, "subject 'Actor1': 21 segments, 39 markers")) << out;
  EXPECT_TRUE(contains(out, "frames/s")) << out;
  EXPECT_TRUE(contains(out, "(PAL 25)")) << out;
  EXPECT_TRUE(contains(out, "dropped ")) << out;

  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(5s), 0) << server.err();
  EXPECT_TRUE(contains(server.err(), "stopped"));
}

TEST(StreamPrograms, ProbeSaysWhenItCannotConnect) {
  Program server("ravlo-stream-server", {"--port", "0"});
  const std::uint16_t port = startServer(server);
  server.signal(SIGTERM);
  ASSERT_EQ(server.wait(5s), 0);
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "1"});
  EXPECT_EQ(probe.wait(10s), 1);
  EXPECT_TRUE(contains(probe.err(), "cannot connect to 127.0.0.1:" + std::to_string(port))) << probe.err();

  Program noArgs("ravlo-stream-probe", {});
  EXPECT_EQ(noArgs.wait(10s), 1);
  EXPECT_TRUE(contains(noArgs.err(), "usage"));
}

TEST(StreamPrograms, ServerExplainsBadCommandLines) {
  Program help("ravlo-stream-server", {"--help"});
  EXPECT_EQ(help.wait(10s), 0);
  EXPECT_TRUE(contains(help.out(), "--procedural N"));
  Program bogus("ravlo-stream-server", {"--bogus", "1"});
  EXPECT_EQ(bogus.wait(10s), 2);
  EXPECT_TRUE(contains(bogus.err(), "unknown option '--bogus'"));
  Program missing("ravlo-stream-server", {"--port", "0", "--subject", "Bob=/nonexistent/bob.bvh"});
  EXPECT_EQ(missing.wait(10s), 2);
  EXPECT_TRUE(contains(missing.err(), "/nonexistent/bob.bvh")) << missing.err();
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
  const sdk::String subject = client.GetSubjectName(0).Name;

  server->signal(SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return !client.IsConnected().Connected; }, 2s));
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1200ms);
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
  EXPECT_EQ(client.GetSegmentLocalTranslation(subject, "Pelvis").Result, sdk::Result::NotConnected);
  server.reset();

  Program again("ravlo-stream-server", {"--port", std::to_string(port), "--rate", "200"});
  ASSERT_EQ(startServer(again), port);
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
  Program probe("ravlo-stream-probe", {"127.0.0.1:" + std::to_string(port), "--seconds", "1.5"});
  ASSERT_EQ(probe.wait(20s), 0) << probe.err();
  EXPECT_TRUE(contains(probe.out(), "subject 'Walk': 31 segments")) << probe.out();
  EXPECT_TRUE(contains(probe.out(), "subject 'Qualisys': 0 segments, 55 markers")) << probe.out();
}

}  // namespace
}  // namespace ravlo::test
