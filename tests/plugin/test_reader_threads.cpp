// Rebuilds, frame updates and record reads at once, as the user-interface,
// device I/O and evaluation threads run them; meant for ThreadSanitizer too.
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
  const auto guard = reader.LockData();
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
  const auto guard = reader.LockData();
  EXPECT_EQ(reader.mSkeletonData.begin()->second->translation[0], 61.0);
}

}  // namespace
}  // namespace reader_test
