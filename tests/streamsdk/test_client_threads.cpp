// The client's two sides on two threads: frames are read while the link side
// waits on the server, and a frame stays whole when the link side closes the
// connection under it. Meant for ThreadSanitizer too.

#include <atomic>

#include "scripted_server.h"
#include "stream_fixture.h"

namespace ravlo::test {
namespace {

protocol::Structure bobWithHipsAndLfhd() {
  protocol::Structure structure;
  structure.structureId = 3;
  structure.subjects.push_back({"Bob", {{"Hips", ""}}, {"LFHD"}});
  return structure;
}

// Sends a frame at x = value and reads it on this thread, the frame side.
::testing::AssertionResult readFrameAt(ScriptedServer& scripted, sdk::Client& client, double value) {
  if (!scripted.sendFrame(value)) return ::testing::AssertionFailure() << "frame " << value << " not sent";
  if (!currentFrameReaches(client, scripted.lastFrameNumber()))
    return ::testing::AssertionFailure() << "frame " << value << " not read";
  const double x = client.GetSegmentLocalTranslation("Bob", "Hips").Translation[0];
  if (x != value) return ::testing::AssertionFailure() << "read " << x << " for " << value;
  return ::testing::AssertionSuccess();
}

TEST(ClientSides, FramesAreReadWhileADataKindRequestWaitsForItsAcknowledgement) {
  ScriptedServer scripted(bobWithHipsAndLfhd());
  sdk::Client client;
  ASSERT_EQ(client.Connect(scripted.address().c_str()).Result, sdk::Result::Success);
  ASSERT_EQ(client.EnableSegmentData().Result, sdk::Result::Success);
  ASSERT_TRUE(readFrameAt(scripted, client, 1.0));

  scripted.withholdAcknowledgements(true);
  std::atomic<bool> waiting{true};
  sdk::Result::Enum answer = sdk::Result::Unknown;
  std::thread link([&] {
    answer = client.EnableMarkerData().Result;
    waiting = false;
  });
  EXPECT_TRUE(scripted.waitForRequests(2));  // expectations only while the thread runs
  for (double value : {2.0, 3.0, 4.0}) EXPECT_TRUE(readFrameAt(scripted, client, value));
  EXPECT_TRUE(client.IsSegmentDataEnabled().Enabled);
  EXPECT_TRUE(waiting) << "the frames were read only after the request had ended";

  scripted.withholdAcknowledgements(false);
  link.join();
  EXPECT_EQ(answer, sdk::Result::Success);
  EXPECT_TRUE(client.IsMarkerDataEnabled().Enabled);
}

TEST(ClientSides, GetFrameAnswersAtOnceWhileConnectWaitsForAHandshake) {
  ScriptedServer scripted(bobWithHipsAndLfhd());
  scripted.answerHandshakes(false);
  sdk::Client client;
  std::atomic<bool> waiting{true};
  std::thread link([&] {
    client.Connect(scripted.address().c_str());
    waiting = false;
  });
  EXPECT_TRUE(scripted.waitForHellos(1));
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
    EXPECT_FALSE(client.IsConnected().Connected);
  }
  EXPECT_TRUE(waiting) << "GetFrame answered only after Connect had given up";
  link.join();
}

TEST(ClientSides, TheCurrentFrameStaysWholeWhenTheConnectionClosesUnderIt) {
  ScriptedServer scripted(bobWithHipsAndLfhd());
  sdk::Client client;
  ASSERT_EQ(client.Connect(scripted.address().c_str()).Result, sdk::Result::Success);
  ASSERT_EQ(client.EnableSegmentData().Result, sdk::Result::Success);
  ASSERT_EQ(client.EnableMarkerData().Result, sdk::Result::Success);
  ASSERT_TRUE(readFrameAt(scripted, client, 5.0));

  std::thread([&] { EXPECT_EQ(client.Disconnect().Result, sdk::Result::Success); }).join();
  EXPECT_FALSE(client.IsConnected().Connected);
  const auto marker = client.GetMarkerGlobalTranslation("Bob", "LFHD");
  EXPECT_EQ(marker.Result, sdk::Result::Success);
  EXPECT_EQ(marker.Translation[0], 5.0);
  EXPECT_FALSE(marker.Occluded);

  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NotConnected);
  EXPECT_EQ(client.GetMarkerGlobalTranslation("Bob", "LFHD").Result, sdk::Result::NotConnected);
  // A new connection starts with no frame, not with the old one.
  ASSERT_EQ(client.Connect(scripted.address().c_str()).Result, sdk::Result::Success);
  EXPECT_EQ(client.GetFrame().Result, sdk::Result::NoFrame);
  EXPECT_TRUE(readFrameAt(scripted, client, 6.0));
}

}  // namespace
}  // namespace ravlo::test
