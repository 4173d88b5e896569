// Rediscovery: records under their key names, parents and roots, the end of
// discovery at an empty subject name, unlabelled slots, and failed rebuilds.
#include <climits>
#include <cmath>

#include "reader_test_support.h"

namespace reader_test {
namespace {

// One expected skeleton record. A root names itself as its parent, so parentKey equals key there;
// isRoot is checked separately.
struct ExpectedBone {
  const char* key;
  const char* segment;
  const char* parentKey;
  bool isRoot;
};

// The keys come out in the map's own order, so comparing the result checks the order too, not just
// the set of names. Callers hold a DataGuard while they pass one of the reader's maps.
std::vector<std::string> KeysOf(const auto& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

class ReaderDiscovery : public ReaderTest {};
// The parameter is the strip switch. The suite runs once with it off and once with it on, and the
// test must hold for both key forms.
class ReaderDiscoveryStrip : public ReaderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReaderDiscoveryStrip, RecordsSegmentsAndMarkersUnderTheirKeysWhateverTheSwitches) {
  const bool strip = GetParam();
  // Switched off, segments and markers are still discovered.
  reader.EnableBoneStreaming(false);
  reader.EnableMarkerDataStreaming(false);
  // Hips has an empty parent and Prop names itself as parent; both must come out as roots. Spine
  // has a real parent, whose key takes the same form as its own.
  ASSERT_TRUE(StreamAndRebuild({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}, {"Prop", "Prop"}}, {"LFHD"}}}, strip));

  // The rows stand in key order because the loop below walks the map beside them: Prop comes
  // before Spine although the stream lists it last. Without stripping, the subject's name is
  // repeated inside the key, as in "Bob:Bob_Hips", while segmentName stays "Hips" either way.
  const std::vector<ExpectedBone> expected =
      strip ? std::vector<ExpectedBone>{{"Bob:Hips", "Hips", "Bob:Hips", true},
                                        {"Bob:Prop", "Prop", "Bob:Prop", true},
                                        {"Bob:Spine", "Spine", "Bob:Hips", false}}
            : std::vector<ExpectedBone>{{"Bob:Bob_Hips", "Hips", "Bob:Bob_Hips", true},
                                        {"Bob:Bob_Prop", "Prop", "Bob:Bob_Prop", true},
                                        {"Bob:Bob_Spine", "Spine", "Bob:Bob_Hips", false}};
  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSubjectNames, std::vector<std::string>{"Bob"});
  // The sizes must agree before the walk, since the loop advances the iterator once per expected
  // row and a shorter map would be read past its end.
  ASSERT_EQ(reader.mSkeletonData.size(), expected.size());
  auto bone = reader.mSkeletonData.begin();
  for (const ExpectedBone& e : expected) {
    EXPECT_EQ(bone->first, e.key);
    const OpticalSkeletonData& record = *bone->second;
    EXPECT_EQ(record.subjectName, "Bob");
    EXPECT_EQ(record.segmentName, e.segment) << e.key;
    EXPECT_EQ(record.parentKey, e.parentKey) << e.key;
    EXPECT_EQ(record.isRoot, e.isRoot) << e.key;
    EXPECT_FALSE(record.occluded);
    EXPECT_EQ(record.translation[0], 0.0);
    ++bone;
  }
  ASSERT_EQ(KeysOf(reader.mMarkerData), std::vector<std::string>{strip ? "Bob:LFHD" : "Bob:Bob_LFHD"});
  EXPECT_EQ(reader.mMarkerData.begin()->second->subjectName, "Bob");
  EXPECT_EQ(reader.mMarkerData.begin()->second->markerName, "LFHD");
  // The slots come from the configured count, 100 by default, and not from the number of
  // unlabelled markers in the stream.
  EXPECT_EQ(reader.mUnlabeledMarkerData.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(ReaderStrip, ReaderDiscoveryStrip, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& strip) { return strip.param ? "On" : "Off"; });

// With stripping on, "Hips" and "Bob:Hips" both end up under the key "Bob:Hips", and the two C7
// markers collide in the same way. One record is left, and it keeps the later item's full stream
// name, so updates look up "Bob:Hips" and not "Hips".
TEST_F(ReaderDiscovery, StrippedNamesThatShareAKeyKeepTheRecordDiscoveredLater) {
  ASSERT_TRUE(StreamAndRebuild({{"Bob", {{"Hips", ""}, {"Bob:Hips", ""}}, {"C7", "Bob:C7"}}}, true));
  const RavloDataReader::DataGuard guard(reader);
  ASSERT_EQ(KeysOf(reader.mSkeletonData), std::vector<std::string>{"Bob:Hips"});
  EXPECT_EQ(reader.mSkeletonData.at("Bob:Hips")->segmentName, "Bob:Hips");
  ASSERT_EQ(KeysOf(reader.mMarkerData), std::vector<std::string>{"Bob:C7"});
  EXPECT_EQ(reader.mMarkerData.at("Bob:C7")->markerName, "Bob:C7");
}

// The nameless subject sits in the middle, so Eve behind it shows that discovery stops there and
// does not merely skip one entry. The rebuild still counts as a success and still creates the
// unlabelled slots.
TEST_F(ReaderDiscovery, AnEmptySubjectNameEndsTheDiscoveryOfSubjects) {
  ASSERT_TRUE(StreamAndRebuild(
      {{"Ann", {{"Hips", ""}}, {"LFHD"}}, {"", {{"Root", ""}}, {"M"}}, {"Eve", {{"Pelvis", ""}}, {"C7"}}}));
  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSubjectNames, std::vector<std::string>{"Ann"});
  EXPECT_EQ(KeysOf(reader.mSkeletonData), std::vector<std::string>{"Ann:Ann_Hips"});
  EXPECT_EQ(KeysOf(reader.mMarkerData), std::vector<std::string>{"Ann:Ann_LFHD"});
  EXPECT_EQ(reader.mUnlabeledMarkerData.size(), 100u);
}

TEST_F(ReaderDiscovery, ASubjectNameListedTwiceIsDiscoveredOnceFromItsFirstListing) {
  // The real server refuses such a stream; a scripted one sends it.
  ravlo::test::ScriptedServer scripted({1,
                                        {{"Bob", {{"Hips", ""}}, {"LFHD"}},
                                         {"Ann", {{"Hips", ""}}, {}},
                                         {"Bob", {{"Spine", ""}, {"Knee", "Spine"}}, {"RFHD"}}}});
  // The order matters: a rebuild needs a connection and at least one frame received, otherwise it
  // returns false.
  ASSERT_TRUE(Connect(scripted));
  ASSERT_TRUE(SendFrame(scripted, 1.0));
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  {
    const RavloDataReader::DataGuard guard(reader);
    EXPECT_EQ(reader.mSubjectNames, (std::vector<std::string>{"Bob", "Ann"}));
    // The subject list keeps the stream's order, Bob before Ann, while the map is sorted by key.
    // Spine, Knee and RFHD from Bob's second listing must appear nowhere.
    EXPECT_EQ(KeysOf(reader.mSkeletonData), (std::vector<std::string>{"Ann:Ann_Hips", "Bob:Bob_Hips"}));
    EXPECT_EQ(KeysOf(reader.mMarkerData), std::vector<std::string>{"Bob:Bob_LFHD"});
  }
  // The guard's block has ended by now, because the frame update below takes the data lock itself.
  EXPECT_EQ(reader.GetBoneCount("Bob"), 1);
  ASSERT_TRUE(SendFrame(scripted, 2.0));
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));
  const RavloDataReader::DataGuard guard(reader);
  // The number given to SendFrame turns up as the x value, so 2.0 proves that the record still
  // follows the first listing after the rebuild's own frame.
  EXPECT_EQ(reader.mSkeletonData.at("Bob:Bob_Hips")->translation[0], 2.0);
}

TEST_F(ReaderDiscovery, RebuildCreatesTheCountedUnlabeledSlotsInByteOrder) {
  server.scene().setSubjects({});
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(SendFrame());
  struct Case {
    int count;
    std::size_t slots;
  };
  // The slots are clamped at both ends: -3 gives none, and INT_MAX gives the reader's maximum and
  // not an attempt at two billion records.
  const Case cases[] = {{12, 12}, {0, 0}, {-3, 0}, {INT_MAX, RavloDataReader::MAX_UNLABELED_MARKER_SLOTS}};
  for (const Case& c : cases) {
    reader.mUnlabeledMarkerCount = c.count;
    ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
    const RavloDataReader::DataGuard guard(reader);
    EXPECT_EQ(reader.mUnlabeledMarkerData.size(), c.slots) << c.count;
  }
  reader.mUnlabeledMarkerCount = 12;
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  const RavloDataReader::DataGuard guard(reader);
  // Keys compare as text, so "10" and "11" come before "2". The order matters beyond this map,
  // because a frame's unlabelled markers are dealt out to the slots in it.
  EXPECT_EQ(KeysOf(reader.mUnlabeledMarkerData),
            (std::vector<std::string>{"Unlabeled:0", "Unlabeled:1", "Unlabeled:10", "Unlabeled:11", "Unlabeled:2",
                                      "Unlabeled:3", "Unlabeled:4", "Unlabeled:5", "Unlabeled:6", "Unlabeled:7",
                                      "Unlabeled:8", "Unlabeled:9"}));
  const OpticalMarkerData& slot = *reader.mUnlabeledMarkerData.at("Unlabeled:10");
  EXPECT_EQ(slot.subjectName, "Unlabeled");
  EXPECT_EQ(slot.markerName, "10");
  // The slots carry "Unlabeled" as their subject name, yet it is not entered in the list of
  // subjects.
  EXPECT_TRUE(reader.mSubjectNames.empty());
}

TEST_F(ReaderDiscovery, RebuildReplacesEveryRecordWithOneFilledFromItsFrame) {
  ASSERT_TRUE(
      StreamAndRebuild({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD"}}, {"Ann", {{"Hips", ""}}, {"C7", "T10"}}}));
  EXPECT_EQ(reader.GetBoneCount("Bob"), 2);
  EXPECT_EQ(reader.GetMarkerCount("Ann"), 2);
  server::Scene& scene = server.scene();
  // These values are sent and read before the rebuild, so the records hold something old. A
  // rebuild that kept them would show x = 1 and not 10 for the marker.
  scene.setMarkerPosition("Bob", "LFHD", {1.0, 2.0, 3.0});
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.UpdateOpticalData(FBTime()));

  // The rebuild's frame differs from the last one read, and no frame is read
  // after it: the records must hold the rebuild's frame, not zeros.
  ASSERT_TRUE(scene.removeSubject("Ann"));
  // The value is about 0.7071. As both z and w of a quaternion it makes a turn of 2 *
  // atan2(0.7071, 0.7071) = 90 degrees about Z, the angle expected in rotation[2].
  const double halfTurn = std::sqrt(0.5);
  scene.setSegmentPose("Bob", "Hips", {4.0, 5.0, 6.0}, {0.0, 0.0, halfTurn, halfTurn});
  scene.setMarkerPosition("Bob", "LFHD", {10.0, 20.0, 30.0});
  // Only the second of the two flags is set, and the record's single occluded flag must still
  // become true.
  scene.setSegmentOccluded("Bob", "Spine", false, true);
  scene.setUnlabeledMarkers({{7.0, 8.0, 9.0}});
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  EXPECT_EQ(reader.GetBoneCount("Ann"), 0);
  EXPECT_EQ(reader.GetMarkerCount("Ann"), 0);
  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSubjectNames, std::vector<std::string>{"Bob"});
  EXPECT_EQ(KeysOf(reader.mSkeletonData), (std::vector<std::string>{"Bob:Bob_Hips", "Bob:Bob_Spine"}));
  const OpticalSkeletonData& hips = *reader.mSkeletonData.at("Bob:Bob_Hips");
  EXPECT_EQ(hips.translation[0], 4.0);
  EXPECT_EQ(hips.translation[2], 6.0);
  // The angle passes through trigonometry and gets a tolerance, while translations are copied and
  // compared exactly.
  EXPECT_NEAR(hips.rotation[2], 90.0, 1e-9);
  EXPECT_FALSE(hips.occluded);
  EXPECT_TRUE(reader.mSkeletonData.at("Bob:Bob_Spine")->occluded);
  EXPECT_EQ(reader.mMarkerData.at("Bob:Bob_LFHD")->translation[0], 10.0);
  EXPECT_EQ(reader.mUnlabeledMarkerData.at("Unlabeled:0")->translation[1], 8.0);
  // The stream has one unlabelled marker, so slot 0 takes it and the next slot holds zeros.
  EXPECT_EQ(reader.mUnlabeledMarkerData.at("Unlabeled:1")->translation[0], 0.0);
}

// Three causes of failure are tried in turn: no frame received, streamed kinds that differ from
// the wished ones, and no connection. Each must return false and leave the earlier records alone.
TEST_F(ReaderDiscovery, AFailedRebuildLeavesTheRecordsAsTheyWere) {
  server.scene().setSubjects({{"Bob", {{"Hips", ""}}, {"LFHD"}}});
  ASSERT_TRUE(Connect());
  EXPECT_FALSE(reader.RebuildOpticalModelHierachy(false)) << "no frame yet";
  ASSERT_TRUE(SendFrame());
  ASSERT_TRUE(reader.RebuildOpticalModelHierachy(false));
  // The pointer is kept, not a copy, so that the comparison at the end shows the very same record
  // object and not an equal one built anew.
  const OpticalSkeletonData* hips = reader.mSkeletonData.at("Bob:Bob_Hips");

  // Eve is in the stream before the failing rebuilds. If one of them got partly through, she would
  // show up in the names or the records.
  server.scene().addSubject({"Eve", {{"Pelvis", ""}}, {}});
  ASSERT_TRUE(SendFrame());
  // The server streams segments only, while the reader wishes for all three kinds.
  server.forceDataKinds(ravlo::protocol::DataKind::Segments);
  // The change of kinds reaches the client some time after the server makes it, so the test polls
  // for it. A rebuild tried at once could still succeed.
  ASSERT_TRUE(eventually([&] { return !reader.IsMarkerStreaming(); }));
  EXPECT_FALSE(reader.RebuildOpticalModelHierachy(false));
  server.forceDataKinds(std::nullopt);
  // The reader must be ready again before it disconnects, so that the last failure is due to the
  // connection alone.
  ASSERT_TRUE(eventually([&] { return reader.IsReadyToRead(); }));
  reader.DisconnectFromHost();
  EXPECT_FALSE(reader.RebuildOpticalModelHierachy(false));

  const RavloDataReader::DataGuard guard(reader);
  EXPECT_EQ(reader.mSubjectNames, std::vector<std::string>{"Bob"});
  ASSERT_EQ(reader.mSkeletonData.size(), 1u);
  EXPECT_EQ(reader.mSkeletonData.at("Bob:Bob_Hips"), hips);
  EXPECT_EQ(reader.mMarkerData.size(), 1u);
  EXPECT_EQ(reader.mUnlabeledMarkerData.size(), 100u);
}

TEST_F(ReaderDiscovery, AStreamLargerThanTheDeviceServesIsRefusedWithItsSizeAndTheLimit) {
  ASSERT_TRUE(StreamAndRebuild({{"Bob", {{"Hips", ""}, {"Spine", "Hips"}}, {"LFHD"}}}));
  EXPECT_EQ(reader.DiscoveryRefusal(), "");
  // Bob has 2 segments and 1 marker, 3 records. Eve adds one of each, which makes 5 against a
  // limit of 4. The limit is inclusive: raised to 5 below, the same frame is accepted.
  RavloDataReaderTestAccess::SetStreamedRecordLimit(reader, 4);
  server.scene().addSubject({"Eve", {{"Pelvis", ""}}, {"C7"}});
  ASSERT_TRUE(SendFrame());
  EXPECT_FALSE(reader.RebuildOpticalModelHierachy(false));
  EXPECT_EQ(reader.DiscoveryRefusal(),
            "The stream holds 5 segments and labelled markers; the device serves at most 4.");
  {
    const RavloDataReader::DataGuard guard(reader);
    EXPECT_EQ(reader.mSubjectNames, std::vector<std::string>{"Bob"});
    EXPECT_EQ(reader.mSkeletonData.size(), 2u);
  }
  RavloDataReaderTestAccess::SetStreamedRecordLimit(reader, 5);
  EXPECT_TRUE(reader.RebuildOpticalModelHierachy(false));
  // A rebuild that succeeds clears the refusal, so the text describes the latest attempt.
  EXPECT_EQ(reader.DiscoveryRefusal(), "");
}

}  // namespace
}  // namespace reader_test
