// The frame update: pacing on the host's system time, values and occlusion,
// unlabelled slots, switched-off kinds, readiness, pause, the time origin and
// the timecode.
#include <cmath>
#include <string>

#include "reader_test_support.h"

namespace reader_test {
namespace {

using ORSDK2015::FBTimeCode;
using server::TimecodeStandard;
using Frames = std::vector<long long>;  // frame times delivered in one I/O cycle, in milliseconds

// The children of Hips are named after the part that the occlusion test hides. Tests that put Bob
// beside another subject take element 0 of the result.
std::vector<server::SubjectDefinition> Bob() {
  return {{"Bob",
           {{"Hips", ""}, {"TranslationHidden", "Hips"}, {"RotationHidden", "Hips"}, {"BothHidden", "Hips"}},
           {"LFHD", "RFHD"}}};
}

// Every segment and marker of Bob at x = value.
void PlaceBob(server::Scene& scene, double value) {
  // All items get the same x, so reading any one of them tells which frame the records hold.
  for (const char* segment : {"Hips", "TranslationHidden", "RotationHidden", "BothHidden"})
    scene.setSegmentPose("Bob", segment, {value, 0.0, 0.0}, {});
  for (const char* marker : {"LFHD", "RFHD"}) scene.setMarkerPosition("Bob", marker, {value, 0.0, 0.0});
}

// It takes the data lock for itself and copies the number out before letting go. Callers use it
// while they hold no guard of their own. A missing record throws from at().
double HipsX(RavloDataReader& reader) {
  const RavloDataReader::DataGuard guard(reader);
  return reader.mSkeletonData.at("Bob:Bob_Hips")->translation[0];
}

// The marker counterpart lets a test tell bones and markers apart when just one of the two kinds
// is updated.
double LfhdX(RavloDataReader& reader) {
  const RavloDataReader::DataGuard guard(reader);
  return reader.mMarkerData.at("Bob:Bob_LFHD")->translation[0];
}

// After SetUp a frame with x = 1 has arrived but has not been read by an update. A test that needs
// 1.0 in the records first calls UpdateOpticalData or runs an I/O cycle. A failed ASSERT here
// keeps the test body from running.
class ReaderFrames : public ReaderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StreamAndRebuild(Bob()));
    PlaceBob(server.scene(), 1.0);
    ASSERT_TRUE(SendFrame());
  }
};

TEST_F(ReaderFrames, ReadsAtMostOneFramePerElevenMillisecondsOfSystemTime) {
  struct Step {
    long long systemMs;
    bool reads;
    long long frameMs;
  };
  // The first call only samples; a read needs the previous call's sample to lie
  // more than 11 ms after the sample of the last read, and carries that sample.
  const Step steps[] = {
      {20, false, 0}, {20, true, 20}, {20, false, 0}, {31, false, 0}, {31, false, 0},
      {32, false, 0}, {32, true, 32}, {32, false, 0}, {50, false, 0}, {60, true, 50},
  };
  int index = 0;
  // Traced: the read at 20 sets the mark. The second call at 31 finds a sample of 31, exactly 11
  // ms on, which is not enough. The second call at 32 finds 32, which is 12 ms on, and reads. The
  // call at 60 finds the sample taken at 50 and so delivers 50, not 60.
  for (const Step& step : steps) {
    clock->Set(Milliseconds(step.systemMs));
    // The -1 is a marker: a call that reads nothing must leave the caller's time untouched.
    FBTime time = Milliseconds(-1);
    EXPECT_EQ(reader.GetDataPackage(time), step.reads) << "step " << index;
    EXPECT_EQ(time.GetMilliSeconds(), step.reads ? step.frameMs : -1) << "step " << index;
    ++index;
  }
}

TEST_F(ReaderFrames, CopiesTranslationsRotationsAndOcclusion) {
  server::Scene& scene = server.scene();
  const double halfTurn = std::sqrt(0.5);
  scene.setSegmentPose("Bob", "Hips", {10.0, 20.0, 30.0}, {0.0, 0.0, halfTurn, halfTurn});  // 90 degrees about Z
  // The two flags are translation and rotation, in that order. A record has one flag for both, so
  // either of them is enough to mark it occluded.
  scene.setSegmentOccluded("Bob", "TranslationHidden", true, false);
  scene.setSegmentOccluded("Bob", "RotationHidden", false, true);
  scene.setSegmentOccluded("Bob", "BothHidden", true, true);
  scene.setMarkerPosition("Bob", "LFHD", {-1.5, 2.5, 3.5});
  scene.setMarkerOccluded("Bob", "RFHD", true);
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.UpdateOpticalData(Milliseconds(7)));

  const RavloDataReader::DataGuard guard(reader);
  const OpticalSkeletonData& hips = *reader.mSkeletonData.at("Bob:Bob_Hips");
  EXPECT_EQ(hips.translation[0], 10.0);
  EXPECT_EQ(hips.translation[1], 20.0);
  EXPECT_EQ(hips.translation[2], 30.0);
  EXPECT_NEAR(hips.rotation[0], 0.0, 1e-9);
  EXPECT_NEAR(hips.rotation[1], 0.0, 1e-9);
  EXPECT_NEAR(hips.rotation[2], 90.0, 1e-9);
  const std::pair<const char*, bool> occlusion[] = {{"Bob:Bob_Hips", false},
                                                    {"Bob:Bob_TranslationHidden", true},
                                                    {"Bob:Bob_RotationHidden", true},
                                                    {"Bob:Bob_BothHidden", true}};
  for (const auto& [key, occluded] : occlusion) EXPECT_EQ(reader.mSkeletonData.at(key)->occluded, occluded) << key;

  const OpticalMarkerData& lfhd = *reader.mMarkerData.at("Bob:Bob_LFHD");
  EXPECT_EQ(lfhd.translation[0], -1.5);
  EXPECT_EQ(lfhd.translation[1], 2.5);
  EXPECT_EQ(lfhd.translation[2], 3.5);
  EXPECT_FALSE(lfhd.occluded);
  EXPECT_TRUE(reader.mMarkerData.at("Bob:Bob_RFHD")->occluded);
}

TEST_F(ReaderFrames, RecordsFollowTheirNamesWhenTheStreamsStructureChanges) {
  // Ann comes first in the stream: Bob's values move along when she goes and
  // when she comes back, and a record whose name left reads as occluded zeros.
  server.scene().setSubjects({{"Ann", {{"Hips", ""}}, {"C7"}}, Bob()[0]});
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  for (double value : {2.0, 3.0}) {
    // The round with 2.0 has Ann gone. The round with 3.0 brings her back behind Bob, which
    // reverses the order the records were built from. The checks on Ann below use the same value
    // to tell the rounds apart.
    if (value == 2.0) {
      ASSERT_TRUE(server.scene().removeSubject("Ann"));
    } else {
      server.scene().setSubjects({Bob()[0], {"Ann", {{"Hips", ""}}, {"C7"}}});
    }
    PlaceBob(server.scene(), value);
    ASSERT_TRUE(SendFrame());
    ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
    EXPECT_EQ(HipsX(reader), value);
    EXPECT_EQ(LfhdX(reader), value);
    const RavloDataReader::DataGuard guard(reader);
    EXPECT_EQ(reader.mSkeletonData.at("Ann:Ann_Hips")->occluded, value == 2.0);
    EXPECT_EQ(reader.mMarkerData.at("Ann:Ann_C7")->occluded, value == 2.0);
  }
}

// Each direction on a reader of its own: the two orders of the same two
// locks in one process would be a deadlock waiting to happen.
std::size_t HipsValues(RavloDataReader& reader) {
  // The index points into the bones array of LatestValues. Looking it up needs the data lock, so
  // the tests call this before they take the values or the guard, and keep the number.
  const RavloDataReader::DataGuard guard(reader);
  return reader.RecordIndexOf(*reader.mSkeletonData.at("Bob:Bob_Hips"));
}

TEST_F(ReaderFrames, AnUpdateNeverWaitsForEvaluationNorChangesWhatItHolds) {
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  const std::size_t hips = HipsValues(reader);
  {
    const RavloDataReader::LatestValues latest(reader);
    ASSERT_LT(hips, latest->bones.size());
    // This value comes from the update made before the snapshot was taken, and it is the one that
    // must not move while the snapshot is held.
    EXPECT_EQ(latest->bones[hips].translation[0], 1.0);
    // On this very thread: an update that waited for the values would never end.
    PlaceBob(server.scene(), 2.0);
    ASSERT_TRUE(SendFrame());
    ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
    // The update above succeeded and published 2.0, but the held snapshot still reads 1.0.
    // Evaluation therefore sees one consistent frame for as long as it holds the values.
    EXPECT_EQ(latest->bones[hips].translation[0], 1.0);
  }
  // A new LatestValues, which lives just for this statement, sees the newer frame.
  EXPECT_EQ(RavloDataReader::LatestValues(reader)->bones[hips].translation[0], 2.0);
}

TEST_F(ReaderFrames, EvaluationReadsTheNewestFrameWhileTheDataLockIsHeld) {
  PlaceBob(server.scene(), 2.0);
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  // This comes before the guard below, since the lookup takes the data lock itself.
  const std::size_t hips = HipsValues(reader);
  const RavloDataReader::DataGuard data(reader);  // as a frame update holds it
  const RavloDataReader::LatestValues latest(reader);
  EXPECT_EQ(latest->bones[hips].translation[0], 2.0);
  EXPECT_EQ(latest->markers.size(), 2u);
  // No rebuild lies between the update and this line, so the generation carried with the values
  // matches the reader's.
  EXPECT_EQ(latest->recordGeneration, reader.RecordGeneration());
}

TEST(ReaderEuler, MatchesTheHostsConversionForOrderXYZ) {
  const double h = std::sqrt(0.5);
  // The turns of 90 degrees about Y are the hard rows: there the first and third angles are not
  // unique, so both conversions must settle on the same pair. In the rows that are not unit
  // length, 1e200 squared overflows a double, 1e-150 squared is about 1e-300, and the last is all
  // zeros with no direction to normalise.
  const double quaternions[][4] = {
      {0.0, 0.0, 0.0, 1.0},   {0.0, 0.0, h, h},     {h, 0.0, 0.0, h},        {0.0, h, 0.0, h},  // quarter turns
      {0.0, -h, 0.0, h},      {0.5, 0.5, 0.5, 0.5}, {0.1, -0.7, 0.3, 0.64},  {0.2, 0.4, -0.1, -0.9},
      {0.0, 0.0, 0.0, 2.0},   {0.3, 0.1, 0.2, 4.0}, {1e-150, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0},  // not unit
      {1e200, 1.0, 0.0, 0.0}, {NAN, 0.0, 0.0, 1.0}, {0.5, -0.5, 0.5, 0.5},   {0.5, 0.5, -0.5, 0.5},
  };
  for (const auto& q : quaternions) {
    double fast[3];
    QuaternionToEulerXYZ(q, fast);
    ORSDK2015::FBVector3d host;
    ORSDK2015::FBQuaternionToRotation(host, ORSDK2015::FBVector4d(q), ORSDK2015::kFBXYZ);
    // EXPECT_NEAR fails when a side is NaN, so the row with a NaN component passes only if both
    // conversions turn it into ordinary numbers.
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(fast[i], host[i], 1e-9) << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
  }
}

// Slots are filled in text order: 0, 1, 10 to 19, 2, 20 and so on. The stream's third marker,
// index 2, therefore lands in slot 10 with x = 102, index 12 in slot 2, and index 23 in slot 3.
// With 12 markers the last one reaches slot 19, and slot 2 stays at zero.
TEST_F(ReaderFrames, UnlabeledMarkersFillTheSlotsInKeyOrderAndSlotsPastThemHoldZeros) {
  struct Frame {
    int markers;
    std::vector<std::pair<const char*, double>> expected;  // slot -> x
  };
  // Stream index -> slot, with the default 100 slots; slots past the stream's
  // markers hold zeros, also those that an earlier frame with more filled.
  const Frame frames[] = {
      {30,
       {{"Unlabeled:0", 100.0},
        {"Unlabeled:1", 101.0},
        {"Unlabeled:10", 102.0},
        {"Unlabeled:19", 111.0},
        {"Unlabeled:2", 112.0},
        {"Unlabeled:20", 113.0},
        {"Unlabeled:3", 123.0},
        {"Unlabeled:99", 0.0}}},
      {4, {{"Unlabeled:0", 100.0}, {"Unlabeled:11", 103.0}, {"Unlabeled:12", 0.0}, {"Unlabeled:3", 0.0}}},
      {0, {{"Unlabeled:0", 0.0}, {"Unlabeled:11", 0.0}}},
      {12, {{"Unlabeled:18", 110.0}, {"Unlabeled:19", 111.0}, {"Unlabeled:2", 0.0}}},
  };
  // The frames share one reader, and their order counts: going from 30 markers to 4 and then to 0
  // shows that slots filled earlier are cleared.
  for (const Frame& frame : frames) {
    std::vector<server::Vec3> positions;
    // Starting at 100 makes x name the stream index and keeps a filled slot from looking like an
    // empty one.
    for (int index = 0; index < frame.markers; ++index) positions.push_back({100.0 + index, 0.0, 0.0});
    server.scene().setUnlabeledMarkers(positions);
    ASSERT_TRUE(SendFrame());
    ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
    const RavloDataReader::DataGuard guard(reader);
    for (const auto& [key, x] : frame.expected) {
      const OpticalMarkerData& slot = *reader.mUnlabeledMarkerData.at(key);
      EXPECT_EQ(slot.translation[0], x) << key << " with " << frame.markers << " markers";
      // An empty slot is zero but not occluded, unlike a named record whose subject has left the
      // stream.
      EXPECT_FALSE(slot.occluded) << key;
    }
  }
}

TEST_F(ReaderFrames, NoFrameYetAfterAReconnectReadsNothingAndKeepsTheRecords) {
  ASSERT_TRUE(reader.UpdateOpticalData(Milliseconds(5)));
  ASSERT_TRUE(reader.DisconnectFromHost());
  ASSERT_TRUE(Connect());
  // Being ready covers the connection and the kinds, not the presence of a frame. The test needs
  // this state so that the failures below come from the missing frame alone.
  ASSERT_TRUE(reader.IsReadyToRead());
  EXPECT_FALSE(reader.GetFrame()) << "the server sent no frame since the reconnect";

  EXPECT_FALSE(reader.UpdateOpticalData(Milliseconds(9)));
  EXPECT_EQ(IoCycleAt(100), Frames{});
  EXPECT_EQ(IoCycleAt(200), Frames{});  // due, but no frame: the sample stays at 100
  {
    const RavloDataReader::DataGuard guard(reader);
    const OpticalMarkerData& lfhd = *reader.mMarkerData.at("Bob:Bob_LFHD");
    // A read without a frame must not clear anything: the position stays at 1 and nothing turns
    // occluded.
    EXPECT_EQ(lfhd.translation[0], 1.0);
    EXPECT_FALSE(lfhd.occluded);
    EXPECT_FALSE(reader.mSkeletonData.at("Bob:Bob_Hips")->occluded);
  }
  EXPECT_EQ(HipsX(reader), 1.0);

  PlaceBob(server.scene(), 2.0);
  ASSERT_TRUE(SendFrame());
  // The cycle at 200 failed and left the sample at 100, so the first successful read carries 100,
  // although it happens at 300.
  EXPECT_EQ(IoCycleAt(300), Frames{100});
  EXPECT_EQ(HipsX(reader), 2.0);
}

TEST_F(ReaderFrames, AKindSwitchedOffKeepsItsLastValuesWhileTheOthersUpdate) {
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  ASSERT_TRUE(reader.EnableBoneStreaming(false));
  // The reader stays ready because the wish and the client's state changed together. Compare the
  // test in which the server alone changes the kinds.
  EXPECT_TRUE(reader.IsReadyToRead());
  PlaceBob(server.scene(), 2.0);
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  // Hips keeps the x of the first update, while the marker takes the new frame's 2.0 in the same
  // call.
  EXPECT_EQ(HipsX(reader), 1.0);
  EXPECT_EQ(LfhdX(reader), 2.0);
}

TEST_F(ReaderFrames, ReadsNothingWhileTheClientsKindsDifferFromTheWishesOrItIsDisconnected) {
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  // The frame with x = 2 is waiting the whole time. The 1.0 expected at the end shows that none of
  // the refused reads touched the records.
  PlaceBob(server.scene(), 2.0);
  ASSERT_TRUE(SendFrame());

  server.forceDataKinds(ravlo::protocol::DataKind::Segments | ravlo::protocol::DataKind::Markers);
  // The server's choice arrives with a delay, so the test waits until the client reports it before
  // it expects refusals.
  ASSERT_TRUE(eventually([&] { return !reader.IsUnlabeledMarkerStreaming(); }));
  EXPECT_FALSE(reader.IsReadyToRead());
  EXPECT_FALSE(reader.UpdateOpticalData(FBTime()));
  EXPECT_EQ(IoCycleAt(100), Frames{});
  EXPECT_EQ(IoCycleAt(200), Frames{});  // due, but not ready
  // The same wishes as the server's choice make the reader ready again.
  reader.EnableUnlabeledMarkerDataStreaming(false);
  EXPECT_TRUE(reader.IsReadyToRead());

  // The server's choice and the wish are both put back before the disconnect, so the refusals that
  // follow are not about differing kinds.
  server.forceDataKinds(std::nullopt);
  reader.EnableUnlabeledMarkerDataStreaming(true);
  reader.DisconnectFromHost();
  EXPECT_FALSE(reader.UpdateOpticalData(FBTime()));
  EXPECT_EQ(IoCycleAt(300), Frames{});
  EXPECT_EQ(HipsX(reader), 1.0);
  EXPECT_EQ(LfhdX(reader), 1.0);
}

TEST_F(ReaderFrames, APausedReaderReadsNothingAndResumesWithTheSampleTakenWhenReadsFailed) {
  EXPECT_EQ(IoCycleAt(20), Frames{});
  EXPECT_EQ(IoCycleAt(20), Frames{20});
  // Pausing comes from another thread, and the join makes sure that it has taken effect before the
  // next cycle.
  std::thread([&] { reader.PauseDevice(true); }).join();
  EXPECT_TRUE(reader.IsDevicePaused());
  PlaceBob(server.scene(), 2.0);
  ASSERT_TRUE(SendFrame());

  EXPECT_EQ(IoCycleAt(40), Frames{});
  EXPECT_EQ(IoCycleAt(40), Frames{});  // due, but paused: the sample stays at 40
  EXPECT_EQ(IoCycleAt(100), Frames{});
  EXPECT_EQ(HipsX(reader), 1.0);

  reader.PauseDevice(false);
  // The sample of 40 was kept through the paused cycles, the one at 100 included, so the first
  // read after the pause is stamped 40. This cycle then samples 120, which lies 80 ms past 40, so
  // the next one reads again at 121 with the stamp 120.
  EXPECT_EQ(IoCycleAt(120), Frames{40});
  EXPECT_EQ(HipsX(reader), 2.0);
  EXPECT_EQ(IoCycleAt(121), Frames{120});
}

TEST_F(ReaderFrames, AResetStampsLaterFramesFromTheTransportTime) {
  EXPECT_EQ(IoCycleAt(20), Frames{});
  EXPECT_EQ(IoCycleAt(20), Frames{20});
  reader.ResetDataPackageTimeOffset(FBTime(2 * FBTime::kTicksPerSecond));
  // Read 40 ms of system time after the last frame before the reset.
  EXPECT_EQ(IoCycleAt(60), Frames{});
  // The last read before the reset had the sample 20. The new one is 60, so the stamp is 2000 +
  // (60 - 20) = 2040 ms, and 20 ms more give 2060 for the next read.
  EXPECT_EQ(IoCycleAt(60), Frames{2040});
  EXPECT_EQ(IoCycleAt(80), Frames{});
  EXPECT_EQ(IoCycleAt(80), Frames{2060});
}

TEST_F(ReaderFrames, InitTimecodeTakesTheFrameRateOfTheStreamsStandard) {
  struct Case {
    TimecodeStandard standard;
    double frameRate;
    bool known;
  };
  // A stream without a standard falls back to NTSC_DROP, the same rate as real drop-frame. Just
  // the return value tells the two apart, which is why known is checked beside the rate.
  const Case cases[] = {
      {TimecodeStandard::Film, FBTimeCode::FILM_24, true},       {TimecodeStandard::None, FBTimeCode::NTSC_DROP, false},
      {TimecodeStandard::Pal, FBTimeCode::PAL_25, true},         {TimecodeStandard::Ntsc, FBTimeCode::NTSC_FULL, true},
      {TimecodeStandard::NtscDrop, FBTimeCode::NTSC_DROP, true},
  };
  for (const Case& c : cases) {
    server.scene().setTimecode(c.standard, {1, 2, 3, 4, c.standard}, false);
    ASSERT_TRUE(SendFrame());
    EXPECT_EQ(reader.InitTimecode(), c.known) << static_cast<int>(c.standard);
    const FBTimeCode timecode = reader.CopyTimecode();
    EXPECT_EQ(timecode.GetFrameRate(), c.frameRate) << static_cast<int>(c.standard);
    // The frame carries hour 1, but InitTimecode takes only the rate from it. The zero shows that
    // the stream's time is not copied yet.
    EXPECT_EQ(timecode.GetHours(), 0) << "InitTimecode starts a new timecode";
  }
}

TEST_F(ReaderFrames, WithTimecodeEachFrameKeepsItAndAResetIsAnchoredToIt) {
  server.scene().setTimecode(TimecodeStandard::Pal, {1, 2, 3, 4, TimecodeStandard::Pal}, false);
  ASSERT_TRUE(SendFrame());
  // The frame with the PAL standard must have arrived first, because InitTimecode takes the rate
  // from the stream.
  ASSERT_TRUE(reader.InitTimecode());
  EXPECT_EQ(IoCycleAt(20), Frames{});
  EXPECT_EQ(IoCycleAt(20), Frames{20});
  EXPECT_EQ(reader.CopyTimecode().GetHours(), 0) << "timecode unused";

  // The two cycles before this line read a frame without storing its timecode. The switch makes
  // later reads keep it, as the hour changing from 0 to 1 shows.
  reader.EnableUsingTimecode(true);
  EXPECT_EQ(IoCycleAt(40), Frames{});
  EXPECT_EQ(IoCycleAt(40), Frames{40});
  const FBTimeCode timecode = reader.CopyTimecode();
  EXPECT_EQ(timecode.GetFrameRate(), FBTimeCode::PAL_25);
  EXPECT_EQ(timecode.GetHours(), 1);
  EXPECT_EQ(timecode.GetMinutes(), 2);
  EXPECT_EQ(timecode.GetSeconds(), 3);
  EXPECT_EQ(timecode.GetFrames(), 4.0f);

  reader.ResetDataPackageTimeOffset(FBTime(5 * FBTime::kTicksPerSecond));  // ignored for the timecode
  const long long timecodeMs = timecode.GetTime().GetMilliSeconds();
  // At 25 frames a second a frame lasts 40 ms, so frame 4 adds 160 ms. Together with 1:02:03 that
  // makes 3723160 ms.
  EXPECT_EQ(timecodeMs, ((1 * 60 + 2) * 60 + 3) * 1000 + 160);
  EXPECT_EQ(IoCycleAt(70), Frames{});
  // The last read's sample was 40 and this one is 70, so the stamp is the timecode plus 30 ms,
  // 3723190. The 5 seconds given to the reset play no part.
  EXPECT_EQ(IoCycleAt(70), Frames{timecodeMs + 30});
}

// It derives from ReaderTest directly, since the SetUp of ReaderFrames would first stream Bob from
// the real server.
class ReaderScripted : public ReaderTest {};

TEST_F(ReaderScripted, RecordsOfAKindTheFrameDoesNotCarryKeepTheirValues) {
  ravlo::test::ScriptedServer scripted({1, {{"Bob", {{"Hips", ""}}, {"LFHD"}}}});
  ASSERT_TRUE(Connect(scripted));
  ASSERT_TRUE(SendFrame(scripted, 1.0));
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  // Sent before the server took the switch of markers and unlabelled markers on.
  ASSERT_TRUE(SendFrame(scripted, 2.0, ravlo::protocol::DataKind::Segments));
  // The reader's own switch for markers is on, so the values kept below are due to what the frame
  // carries and not to a kind that was switched off.
  ASSERT_TRUE(reader.IsMarkerStreaming());
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));

  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSkeletonData.at("Bob:Bob_Hips")->translation[0], 2.0);
  const OpticalMarkerData& lfhd = *reader.mMarkerData.at("Bob:Bob_LFHD");
  // The marker and the unlabelled slot still hold the 1.0 that the rebuild took from the first
  // frame. A kind absent from the frame keeps its values and stays visible, unlike a name that has
  // left the stream, which reads as occluded zeros.
  EXPECT_EQ(lfhd.translation[0], 1.0);
  EXPECT_FALSE(lfhd.occluded);
  EXPECT_EQ(reader.mUnlabeledMarkerData.at("Unlabeled:0")->translation[0], 1.0);
}

class ReaderLongNames : public ReaderTest {};

TEST_F(ReaderLongNames, NamesLongerThanTheClientsInlineCapacityAreQueriedAndFollowedWhenChanged) {
  const std::string subject(60, 's');
  const std::string first = std::string(50, 'a');
  const std::string second = std::string(50, 'b');
  // This ties the 60 characters to the client library's constant. If the inline capacity grew to
  // 60 or more, the test would stop here and not quietly pass without covering the long case.
  ASSERT_GT(subject.size(), sdk::String::kInlineCapacity);
  ASSERT_TRUE(StreamAndRebuild({{subject, {{first, ""}, {second, first}}, {}}}, true));
  server.scene().setSegmentPose(subject, first, {1.0, 0.0, 0.0}, {});
  server.scene().setSegmentPose(subject, second, {2.0, 0.0, 0.0}, {});
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  const std::string firstKey = subject + ":" + first;
  {
    const RavloDataReader::DataGuard guard(reader);
    // The record is copied, changed and handed back under its old key, with the guard passed along
    // while the lock is held. Key and segmentName now disagree on purpose.
    OpticalSkeletonData record = *reader.mSkeletonData.at(firstKey);
    EXPECT_EQ(record.translation[0], 1.0);
    // As a scene restore may: the record now names the other segment.
    record.segmentName = second;
    reader.ReplaceSkeletonRecords({{firstKey, record}}, guard);
  }
  // No new frame is sent, so the change from 1.0 to 2.0 comes from the name alone. Updates look
  // values up by the record's segmentName, not by its key, and must notice when that name is
  // replaced by another of the same length.
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSkeletonData.at(firstKey)->translation[0], 2.0);
}

}  // namespace
}  // namespace reader_test
