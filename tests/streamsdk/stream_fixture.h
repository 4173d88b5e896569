#pragma once
// An in-process server on an ephemeral loopback port, unpaced so that a test
// sends exactly the frames it needs, and a client connected to it.

#include <RavloDataStreamSDK/Client.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ravlo/streamserver/server.h"

namespace ravlo::test {

namespace sdk = RavloDataStreamSDK::CPP;
using namespace std::chrono_literals;

inline streamserver::ServerOptions unpacedOptions() {
  streamserver::ServerOptions options;
  options.port = 0;
  options.paced = false;
  options.frameRateHz = 100.0;
  return options;
}

// Polls `done` until it holds or `timeout` passes.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds timeout = 2000ms) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

inline std::string address(const streamserver::StreamServer& server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

// Makes the frame `frameNumber` (or a later one) the client's current frame.
inline bool currentFrameReaches(sdk::Client& client, std::uint64_t frameNumber) {
  return eventually([&] {
    return client.GetFrame().Result == sdk::Result::Success && client.GetFrameNumber().FrameNumber >= frameNumber;
  });
}

class StreamFixture : public ::testing::Test {
 protected:
  explicit StreamFixture(streamserver::ServerOptions options = unpacedOptions()) : server(std::move(options)) {}

  void startAndConnect() {
    ASSERT_TRUE(server.start().ok());
    ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success)
        << client.GetLastErrorText().Name.c_str();
    ASSERT_EQ(client.EnableSegmentData().Result, sdk::Result::Success);
    ASSERT_EQ(client.EnableMarkerData().Result, sdk::Result::Success);
    ASSERT_EQ(client.EnableUnlabeledMarkerData().Result, sdk::Result::Success);
  }

  // Sends one frame with every change made so far and makes it current.
  std::uint64_t nextFrame() {
    const auto sent = server.sendFrame();
    EXPECT_TRUE(sent.has_value());
    if (!sent) return 0;
    EXPECT_TRUE(currentFrameReaches(client, *sent)) << "frame " << *sent << " did not reach the client";
    return *sent;
  }

  streamserver::StreamServer server;
  sdk::Client client;
};

}  // namespace ravlo::test
