// A started device whose server goes away and comes back: it says so at once,
// connects again once a second by itself, and streams on into the same
// templates and models. Each reconnection waits up to a second of real time.
#include <string>
#include <vector>

#include "device_test_support.h"
#include "process_counts.h"

namespace device_test {
namespace {

// An upper limit for each wait. A reconnection takes about a second, so ten leave room for a slow
// machine.
constexpr auto kReconnectDeadline = 10s;

class DeviceReconnect : public DeviceTest {
 protected:
  std::string Status() const { return device->Status.Get().AsStdString(); }
  std::string Information() const { return device->Information.Get().AsStdString(); }
  std::string Where() const { return "127.0.0.1:" + std::to_string(server.port()); }

  // Stops the server and waits for the device to say so.
  ::testing::AssertionResult LoseTheServer(const char* status = "Connection lost, reconnecting") {
    server.stop();
    // The status is polled because the device notices the loss in its own time, after stop() has
    // returned.
    if (!ravlo::test::eventually([&] { return Status() == status; }, kReconnectDeadline))
      return ::testing::AssertionFailure() << "status \"" << Status() << "\", information \"" << Information() << "\"";
    return ::testing::AssertionSuccess();
  }
  // Starts the server again and waits for the device to stream from it.
  ::testing::AssertionResult BringTheServerBack() {
    if (!server.start().ok()) return ::testing::AssertionFailure() << "the server did not start again";
    // The pump sends frames while the device reconnects and ends with this function, so afterwards
    // a test's own SendFrame calls supply the frames.
    FramePump pump(server);
    // Only the start of the text is compared, since the device adds a remark after the address
    // when the subjects have changed.
    if (!ravlo::test::eventually([&] { return Information().rfind("Reconnected to " + Where(), 0) == 0; },
                                 kReconnectDeadline))
      return ::testing::AssertionFailure() << "information \"" << Information() << "\"";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(DeviceReconnect, ALostServerIsShownAndTheStreamResumesIntoTheSameModels) {
  ASSERT_TRUE(Stream({Subject("Bob")}));
  BindNewModel("Mocap");
  ASSERT_TRUE(SendFrame());
  ASSERT_EQ(PullFrames(), 1);
  const std::size_t models = SceneModels(Runtime().GetScene()).size();
  // The pointer is kept, not just the name, to show that the very same model is used after the
  // reconnection.
  FBModel* hips = ModelOfBone("Bob:Bob_Hips");

  ASSERT_TRUE(LoseTheServer());
  // Read once into a copy, because the text moves on from the loss to the numbered attempts while
  // the test runs; either is right here.
  const std::string said = Information();
  EXPECT_TRUE(said.rfind("Connection to " + Where() + " lost", 0) == 0 ||
              said.rfind("Reconnecting to " + Where() + ", attempt ", 0) == 0)
      << said;
  EXPECT_TRUE(device->Online) << "the device stays live, waiting for its stream";
  EXPECT_EQ(PullFrames(3), 0) << "nothing acknowledged while the server is gone";

  ASSERT_TRUE(BringTheServerBack());
  // An exact match this time: the subjects are the same, so no remark about a new bind may follow.
  EXPECT_EQ(Information(), "Reconnected to " + Where());
  EXPECT_EQ(Status(), " ");
  ASSERT_TRUE(SendFrame());
  EXPECT_EQ(PullFrames(), 1);
  EXPECT_EQ(SceneModels(Runtime().GetScene()).size(), models) << "no new model";
  EXPECT_EQ(ModelOfBone("Bob:Bob_Hips"), hips);
  EXPECT_TRUE(Operate(kOpStop));
}

TEST_F(DeviceReconnect, StoppingWhileTheServerIsGoneStopsCleanly) {
  ASSERT_TRUE(Stream({Subject("Bob")}));
  ASSERT_TRUE(LoseTheServer());
  EXPECT_TRUE(Operate(kOpStop));
  EXPECT_EQ(Information(), "Stopped; the server had gone.");
  // Losing the server leaves the device online; only the stop takes it offline.
  EXPECT_FALSE(device->Online);
}

TEST_F(DeviceReconnect, WithAutoReconnectOffTheDeviceOnlySaysSo) {
  ASSERT_TRUE(ReadyToStart({Subject("Bob")}));
  device->EnableAutoReconnect(false);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(LoseTheServer("Connection lost"));
  // The server is available again, so an attempt to reconnect would succeed and be seen below.
  ASSERT_TRUE(server.start().ok());
  // Longer than the pace of the attempts that are not made.
  std::this_thread::sleep_for(RavloStreamLink::kAttemptPeriod + 500ms);
  EXPECT_FALSE(Reader().IsConnected());
  EXPECT_EQ(Status(), "Connection lost");
}

TEST_F(DeviceReconnect, SubjectsThatChangedMeanwhileAreDiscoveredAgain) {
  ASSERT_TRUE(Stream({Subject("Bob")}));
  BindNewModel("Mocap");
  ASSERT_TRUE(LoseTheServer());
  // The subjects change while the server is down, so the device can learn of Ann only by asking
  // again after it has reconnected.
  server.scene().setSubjects({Subject("Bob"), Subject("Ann")});
  ASSERT_TRUE(BringTheServerBack());
  EXPECT_EQ(Information(), "Reconnected to " + Where() + "; its subjects changed: bind again to update the models");
  EXPECT_EQ(Reader().GetBoneCount("Ann"), 2);
  EXPECT_EQ(Reader().GetBoneCount("Bob"), 2);
}

TEST_F(DeviceReconnect, ManyLossesLeaveNoThreadOrDescriptorBehind) {
  ASSERT_TRUE(Stream({Subject("Bob")}));
  BindNewModel("Mocap");
  int threads = 0;
  int descriptors = 0;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(LoseTheServer());
    ASSERT_TRUE(BringTheServerBack());
    ASSERT_TRUE(SendFrame());
    EXPECT_EQ(PullFrames(), 1);
    // The baseline is taken after the first full round, when whatever a reconnection sets up once
    // is in place. One thread left behind per round would then show as four too many at the end.
    if (round == 0) {
      threads = CountThreads();
      descriptors = CountDescriptors();
    }
  }
  EXPECT_EQ(CountThreads(), threads);
  EXPECT_EQ(CountDescriptors(), descriptors);
}

}  // namespace
}  // namespace device_test
