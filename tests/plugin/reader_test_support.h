#pragma once
// A reader inside a fresh host runtime (manual clock) and the real server,
// in-process, unpaced, on an ephemeral loopback port, so that a test streams
// exactly the frames and the case it needs; or, for what the real server
// cannot do on cue, a scripted server.
#include <RavloDataStreamSDK/Client.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../sdk/sdk_test_support.h"
#include "../streamsdk/scripted_server.h"
#include "../streamsdk/stream_fixture.h"
#include "RavloMobuOpticalData.h"
#include "ravlo/streamserver/server.h"
#include "reader_test_access.h"

namespace reader_test {

namespace sdk = RavloDataStreamSDK::CPP;
namespace server = ravlo::streamserver;
using namespace std::chrono_literals;
using ORSDK2015::FBTime;

using ravlo::test::eventually;

inline FBTime Milliseconds(long long ms) {
  FBTime time;
  time.SetMilliSeconds(ms);
  return time;
}

inline sdk::AxisMappingResult AxisMappingInForce(RavloDataReader& reader) {
  return RavloDataReaderTestAccess::WithClient(reader, [](sdk::Client& client) { return client.GetAxisMapping(); });
}

class ReaderTest : public sdk_test::HostTest {
 protected:
  ReaderTest() : server(ravlo::test::unpacedOptions()) {}

  // Points the reader at the server on `port` (the real one by default) and
  // shortens its pause between attempts.
  void PointAtServer(std::uint16_t port = 0) {
    reader.SetHostAddress("127.0.0.1");
    reader.SetHostPort(std::to_string(port != 0 ? port : server.port()).c_str());
    RavloDataReaderTestAccess::SetConnectRetryPeriod(reader, 1ms);
  }

  // Starts the server and connects the reader; axes as the server gives them
  // (Z-Up), so that values arrive as the scene holds them.
  ::testing::AssertionResult Connect() {
    if (!server.running() && !server.start().ok()) return ::testing::AssertionFailure() << "server did not start";
    PointAtServer();
    return ConnectPointed();
  }
  // The same with a scripted server.
  ::testing::AssertionResult Connect(ravlo::test::ScriptedServer& scripted) {
    PointAtServer(scripted.port());
    return ConnectPointed();
  }

  // Sends a frame with every scene change so far and waits until it is the
  // reader's client's current frame.
  ::testing::AssertionResult SendFrame() {
    const auto sent = server.sendFrame();
    if (!sent) return ::testing::AssertionFailure() << "no frame sent";
    return FrameArrived(*sent);
  }
  // The same with a scripted server's frame, every value at x = value.
  ::testing::AssertionResult SendFrame(ravlo::test::ScriptedServer& scripted, double value,
                                       std::optional<std::uint8_t> kinds = std::nullopt) {
    if (!scripted.sendFrame(value, kinds)) return ::testing::AssertionFailure() << "no frame sent";
    return FrameArrived(scripted.lastFrameNumber());
  }

  // Streams the subjects, connects, sends a frame and rebuilds.
  ::testing::AssertionResult StreamAndRebuild(std::vector<server::SubjectDefinition> subjects, bool strip = false) {
    server.scene().setSubjects(std::move(subjects));
    if (auto connected = Connect(); !connected) return connected;
    if (auto sent = SendFrame(); !sent) return sent;
    if (!reader.RebuildOpticalModelHierachy(strip)) return ::testing::AssertionFailure() << "rebuild failed";
    return ::testing::AssertionSuccess();
  }

  // One I/O notification of the device at the given host system time: calls
  // GetDataPackage until it answers false (ten times at most, so that a pacing
  // fault fails instead of hanging); returns the frame times delivered.
  std::vector<long long> IoCycleAt(long long systemMilliseconds) {
    clock->Set(Milliseconds(systemMilliseconds));
    std::vector<long long> frames;
    FBTime time;
    while (frames.size() < 10 && reader.GetDataPackage(time)) frames.push_back(time.GetMilliSeconds());
    return frames;
  }

  server::StreamServer server;
  RavloDataReader reader;

 private:
  ::testing::AssertionResult ConnectPointed() {
    if (!reader.ConnectToHost(2)) return ::testing::AssertionFailure() << "reader did not connect";
    reader.SetAxisMapping(AXIS_MAPPING_Z_UP);
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult FrameArrived(std::uint64_t frameNumber) {
    const bool arrived = eventually([&] {
      return RavloDataReaderTestAccess::WithClient(reader, [&](sdk::Client& client) {
        return client.GetFrame().Result == sdk::Result::Success && client.GetFrameNumber().FrameNumber >= frameNumber;
      });
    });
    if (!arrived) return ::testing::AssertionFailure() << "frame " << frameNumber << " did not reach the reader";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace reader_test
