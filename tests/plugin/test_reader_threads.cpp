// Rebuilds, settings changes, frame updates and record reads at once, as the
// user-interface, device I/O and evaluation threads run them; meant for
// ThreadSanitizer too.
#include <atomic>
#include <string>

#include "reader_test_support.h"

namespace reader_test {
namespace {

constexpr int kSubjects = 3;
constexpr int kSegments = 10;
constexpr int kMarkers = 10;
constexpr int kUnlabeled = 20;

std::vector<server::SubjectDefinition> Subjects() {
  std::vector<server::SubjectDefinition> subjects;
  for (int s = 0; s < kSubjects; ++s) {
    server::SubjectDefinition subject{"S" + std::to_string(s), {}, {}};
    for (int b = 0; b < kSegments; ++b)
      subject.segments.push_back({"B" + std::to_string(b), b == 0 ? "" : "B" + std::to_string(b - 1)});
    for (int m = 0; m < kMarkers; ++m) subject.markers.push_back("M" + std::to_string(m));
    subjects.push_back(std::move(subject));
  }
  return subjects;
}

// Every value of the scene at x = value, so that one frame holds one value.
void PlaceAll(server::Scene& scene, double value) {
  for (int s = 0; s < kSubjects; ++s) {
    const std::string subject = "S" + std::to_string(s);
    for (int b = 0; b < kSegments; ++b) scene.setSegmentPose(subject, "B" + std::to_string(b), {value, 0.0, 0.0}, {});
    for (int m = 0; m < kMarkers; ++m) scene.setMarkerPosition(subject, "M" + std::to_string(m), {value, 0.0, 0.0});
  }
  scene.setUnlabeledMarkers(std::vector<server::Vec3>(kUnlabeled, server::Vec3{value, 0.0, 0.0}));
}

// Under the guard: every record holds the same value, so none is from another
// frame or half written, and the maps are whole.
::testing::AssertionResult OneFrameInEveryRecord(RavloDataReader& reader) {
  const RavloDataReader::DataGuard guard(reader);
  if (reader.mSkeletonData.size() != kSubjects * kSegments || reader.mMarkerData.size() != kSubjects * kMarkers ||
      reader.mUnlabeledMarkerData.size() != kUnlabeled)
    return ::testing::AssertionFailure() << "maps seen in the middle of a rebuild";
  const double value = reader.mSkeletonData.begin()->second->translation[0];
  for (const auto& [key, record] : reader.mSkeletonData)
    if (record->translation[0] != value) return ::testing::AssertionFailure() << key << " holds another frame";
  for (const auto* map : {&reader.mMarkerData, &reader.mUnlabeledMarkerData})
    for (const auto& [key, record] : *map)
      if (record->translation[0] != value) return ::testing::AssertionFailure() << key << " holds another frame";
  reader.IsBoneStreaming();  // client lock inside the data lock
  return ::testing::AssertionSuccess();
}

class ReaderThreads : public ReaderTest {};

TEST_F(ReaderThreads, RebuildsFrameUpdatesAndRecordReadsRunAtOnce) {
  reader.mUnlabeledMarkerCount = kUnlabeled;
  ASSERT_TRUE(StreamAndRebuild(Subjects()));

  std::atomic<bool> failed{false};
  std::thread feeder([&] {  // the server's frames, one value each
    for (int frame = 1; frame <= 60 && !failed; ++frame) {
      PlaceAll(server.scene(), frame);
      if (!server.sendFrame()) failed = true;
    }
  });
  std::thread io([&] {  // device I/O: paced reads on the manual clock
    FBTime time;
    for (int cycle = 0; cycle < 300; ++cycle) {
      clock->Advance(FBTime(6 * FBTime::kTicksPerMillisecond));
      if (reader.GetDataPackage(time)) reader.GetDataPackage(time);  // a read ends with a sample
    }
  });
  std::thread evaluation([&] {  // evaluation: records under the guard, the timecode copied
    for (int pass = 0; pass < 300 && !failed; ++pass) {
      if (!OneFrameInEveryRecord(reader)) failed = true;
      reader.CopyTimecode();
    }
  });
  std::thread ui([&] {  // user interface: rediscovery, pause, settings, transport reset
    for (int round = 0; round < 40; ++round) {
      reader.RebuildOpticalModelHierachy(round % 2 == 1);
      reader.PauseDevice(round % 5 == 0);
      reader.EnableUsingTimecode(round % 3 == 0);
      reader.ResetDataPackageTimeOffset(FBTime(round * FBTime::kTicksPerSecond));
    }
    reader.PauseDevice(false);
  });
  for (std::thread* thread : {&feeder, &io, &evaluation, &ui}) thread->join();
  EXPECT_FALSE(failed);

  PlaceAll(server.scene(), 61.0);
  ASSERT_TRUE(SendFrame());
  EXPECT_TRUE(reader.UpdateOpticalData(FBTime()));
  EXPECT_TRUE(OneFrameInEveryRecord(reader));
  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSkeletonData.begin()->second->translation[0], 61.0);
}

// Under the guard: no record holds the zeros or the occlusion of a failed
// query; every value streamed here is at least 1 and none is occluded.
::testing::AssertionResult NoFailureValues(RavloDataReader& reader) {
  const RavloDataReader::DataGuard guard(reader);
  for (const auto& [key, record] : reader.mSkeletonData)
    if (record->translation[0] < 1.0 || record->occluded) return ::testing::AssertionFailure() << key;
  for (const auto* map : {&reader.mMarkerData, &reader.mUnlabeledMarkerData})
    for (const auto& [key, record] : *map)
      if (record->translation[0] < 1.0 || record->occluded) return ::testing::AssertionFailure() << key;
  return ::testing::AssertionSuccess();
}

TEST_F(ReaderThreads, KindSwitchesAndReconnectsWhileFramesAreReadLeaveNoFailureValues) {
  reader.mUnlabeledMarkerCount = kUnlabeled;
  server.scene().setSubjects(Subjects());
  PlaceAll(server.scene(), 1.0);
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));

  std::atomic<bool> done{false};
  std::atomic<bool> failed{false};
  std::thread feeder([&] {
    for (int frame = 2; !done && !failed; ++frame) {
      PlaceAll(server.scene(), frame);
      if (!server.sendFrame()) failed = true;
    }
  });
  std::thread io([&] {
    while (!done) reader.UpdateOpticalData(FBTime());
  });
  std::thread evaluation([&] {
    while (!done && !failed) {
      if (!NoFailureValues(reader)) failed = true;
      reader.CopyTimecode();
    }
  });
  for (int round = 0; round < 12 && !failed; ++round) {  // the user-interface thread
    reader.EnableMarkerDataStreaming(round % 2 == 1);
    reader.EnableUnlabeledMarkerDataStreaming(round % 3 != 0);
    reader.EnableBoneStreaming(round % 4 != 1);
    if (round % 4 == 3) {
      reader.DisconnectFromHost();
      if (!reader.ConnectToHost(2)) failed = true;
      reader.SetAxisMapping(AXIS_MAPPING_Z_UP);
    }
  }
  done = true;
  for (std::thread* thread : {&feeder, &io, &evaluation}) thread->join();
  EXPECT_FALSE(failed);
  EXPECT_TRUE(NoFailureValues(reader));
}

class ReaderWaitingUserInterface : public ReaderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Connect(scripted));
    ASSERT_TRUE(SendFrame(scripted, 1.0));
    ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  }

  // One pass of the device I/O thread and of evaluation; true when the I/O
  // thread read a frame.
  bool FramePath() {
    const bool read = reader.UpdateOpticalData(FBTime());
    reader.CopyTimecode();
    reader.ResetDataPackageTimeOffset(FBTime());
    return read;
  }

  double HipsX() {
    const RavloDataReader::DataGuard guard(reader);
    return reader.mSkeletonData.at("Bob:Bob_Hips")->translation[0];
  }

  ravlo::test::ScriptedServer scripted{{1, {{"Bob", {{"Hips", ""}}, {"LFHD"}}}}};
};

// The server holds back its answer to the switch; the switch waits for it,
// the frame path does not.
TEST_F(ReaderWaitingUserInterface, AKindSwitchWaitingForTheServersAnswerHoldsUpNoFrame) {
  scripted.withholdAcknowledgements(true);
  const std::size_t requests = scripted.requests();
  std::atomic<bool> waiting{true};
  std::thread ui([&] {
    reader.EnableMarkerDataStreaming(false);
    waiting = false;
  });
  // Expectations only while the thread runs, so that a failure still joins it.
  EXPECT_TRUE(scripted.waitForRequests(requests + 1));
  for (double value : {2.0, 3.0, 4.0}) {
    EXPECT_TRUE(SendFrame(scripted, value));
    EXPECT_TRUE(FramePath());
    EXPECT_EQ(HipsX(), value);
  }
  EXPECT_TRUE(waiting) << "the frame path ran only after the switch had ended";
  scripted.withholdAcknowledgements(false);
  ui.join();
  EXPECT_FALSE(reader.IsMarkerStreaming());
  EXPECT_TRUE(reader.IsReadyToRead());
}

// The server leaves the reconnect's handshake unanswered; the reconnect waits,
// the frame path reads nothing and keeps the records.
TEST_F(ReaderWaitingUserInterface, AReconnectWaitingForTheServerHoldsUpNoFramePath) {
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  scripted.answerHandshakes(false);
  std::atomic<bool> waiting{true};
  bool reconnected = false;
  std::thread ui([&] {
    reader.DisconnectFromHost();
    reconnected = reader.ConnectToHost(5);
    waiting = false;
  });
  EXPECT_TRUE(scripted.waitForHellos(2));
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(FramePath());
    EXPECT_EQ(IoCycleAt(100 * (pass + 1)), std::vector<long long>{});
    EXPECT_EQ(HipsX(), 1.0);
  }
  EXPECT_TRUE(waiting) << "the frame path ran only after the connect attempt had ended";
  // The next attempt is answered.
  scripted.answerHandshakes(true);
  scripted.dropClient();
  ui.join();
  ASSERT_TRUE(reconnected);
  reader.SetAxisMapping(AXIS_MAPPING_Z_UP);
  ASSERT_TRUE(SendFrame(scripted, 5.0));
  EXPECT_TRUE(FramePath());
  EXPECT_EQ(HipsX(), 5.0);
}

}  // namespace
}  // namespace reader_test
