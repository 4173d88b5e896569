// The shared recordings served through the server and read back through the
// client: segment and marker counts, labels, and the loop period that the
// frame count and rate give.

#include <cctype>
#include <filesystem>
#include <optional>

#include "ravlo/streamserver/program_options.h"
#include "stream_fixture.h"

namespace ravlo::test {
namespace {

// Serves recorded motion files through an in-process server and checks what a connected client
// reads back. Each test loads a recording into the scene, starts the server, connects, enables the
// data it needs and only then steps the stream by hand with serveUntil, so every read happens at a
// known frame number. The parameterised test compares counts and names with a table, then compares
// flattened snapshots to find the loop period. A second test checks the occlusion flags of one
// recording. A recording that is absent skips its test instead of failing it.
const std::filesystem::path kData = RAVLO_SHARED_DATA_DIR;

struct Recording {
  const char* file;
  bool bvh;
  const char* subject;
  double rateHz;
  // Both the loop length checked and the distance served: with 343, frame 344 must equal frame 1.
  std::uint64_t frames;
  std::uint32_t segments;
  std::optional<std::uint32_t> markers;  // derived markers of a BVH skeleton are the readers' business
  std::vector<const char*> someNames;    // segments for BVH, markers for C3D
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Recording; failures then show the file name.
void PrintTo(const Recording& r, std::ostream* out) { *out << r.file; }

class RealData : public ::testing::TestWithParam<Recording> {};

// Copies the name up to the first dot and turns other punctuation into underscores, because
// GoogleTest accepts only letters, digits and underscores here: "mocap36.c3d" gives "mocap36".
// Names must also stay unique within the suite.
std::string recordingName(const ::testing::TestParamInfo<Recording>& param) {
  std::string name;
  for (const char* c = param.param.file; *c != '\0' && *c != '.'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// Sends frames until `frameNumber` is current on the client.
bool serveUntil(streamserver::StreamServer& server, sdk::Client& client, std::uint64_t frameNumber) {
  // Continues from the last frame sent, so successive calls must ask for rising numbers; a number
  // already reached sends nothing.
  std::optional<std::uint64_t> sent = server.lastSentFrameNumber();
  while (*sent < frameNumber) {
    sent = server.sendFrame();
    if (!sent) return false;
  }
  // Sending does not mean arrival, so the client is waited for before the caller reads any values.
  return currentFrameReaches(client, frameNumber);
}

// The values of the current frame, flattened.
std::vector<double> snapshot(const sdk::Client& client, const std::string& subject) {
  // Holds five values per segment, then four per marker: 55 markers without segments give 220.
  // Callers compare these exactly, without tolerance.
  std::vector<double> values;
  for (std::uint32_t i = 0; i < client.GetSegmentCount(subject).Count; ++i) {
    const sdk::String segment = client.GetSegmentName(subject, i).Name;
    const auto t = client.GetSegmentLocalTranslation(subject, segment);
    const auto r = client.GetSegmentLocalRotationQuaternion(subject, segment);
    values.insert(values.end(), {t.Translation[0], t.Translation[1], t.Translation[2], r.Rotation[0], r.Rotation[3]});
  }
  for (std::uint32_t i = 0; i < client.GetMarkerCount(subject).Count; ++i) {
    const auto m = client.GetMarkerGlobalTranslation(subject, client.GetMarkerName(subject, i).Name);
    // Occlusion is part of the values, so a marker that only changes visibility still makes two
    // snapshots differ.
    values.insert(values.end(), {m.Translation[0], m.Translation[1], m.Translation[2], m.Occluded ? 1.0 : 0.0});
  }
  return values;
}

TEST_P(RealData, ServesTheRecordingAsItIs) {
  const Recording& r = GetParam();
  const std::filesystem::path path = kData / r.file;
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";

  streamserver::ProgramOptions options;
  options.server = unpacedOptions();
  // One stream frame must advance the recording by one file frame, or the period checked below
  // would not equal its frame count.
  options.server.frameRateHz = r.rateHz;
  if (r.bvh)
    options.bvhSubjects.push_back({r.subject, path.string()});
  else
    options.c3dFiles.push_back(path.string());
  streamserver::StreamServer server(options.server);
  ASSERT_TRUE(streamserver::loadScene(options, server.scene(), [](const std::string&) {}).ok());
  ASSERT_TRUE(server.start().ok());
  sdk::Client client;
  ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success);
  client.EnableSegmentData();
  client.EnableMarkerData();
  ASSERT_TRUE(serveUntil(server, client, 1));

  ASSERT_EQ(client.GetSubjectCount().Count, 1u);
  EXPECT_EQ(std::string(client.GetSubjectName(0).Name), r.subject);
  EXPECT_EQ(client.GetSegmentCount(r.subject).Count, r.segments);
  if (r.markers) {
    EXPECT_EQ(client.GetMarkerCount(r.subject).Count, *r.markers);
  }
  for (const char* name : r.someNames) {
    // Success is judged by the result and not by the returned name, since a root such as "Hips" is
    // found but has an empty parent name.
    const bool found = r.bvh ? client.GetSegmentParentName(r.subject, name).Result == sdk::Result::Success
                             : client.GetMarkerGlobalTranslation(r.subject, name).Result == sdk::Result::Success;
    EXPECT_TRUE(found) << name;
  }
  if (r.bvh) {
    EXPECT_TRUE(client.GetSegmentParentName(r.subject, "Hips").Name.empty());
  }

  // At the recording's own rate the stream repeats after exactly its frame count.
  const std::vector<double> first = snapshot(client, r.subject);
  // Frame 2 must differ, or a frozen stream would pass the final equality.
  ASSERT_TRUE(serveUntil(server, client, 2));
  EXPECT_NE(snapshot(client, r.subject), first);
  // Catches a loop one frame short: with 343 frames, a period of 342 would make frame 343 repeat
  // frame 1.
  ASSERT_TRUE(serveUntil(server, client, r.frames));
  EXPECT_NE(snapshot(client, r.subject), first);
  ASSERT_TRUE(serveUntil(server, client, r.frames + 1));
  EXPECT_EQ(snapshot(client, r.subject), first);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, RealData,
    ::testing::Values(
        Recording{"cmu_02_01_walk.bvh", true, "Walk", 120.0, 343, 31, std::nullopt, {"Hips", "LHipJoint", "LeftUpLeg"}},
        Recording{"cmu_05_06_dance_cartwheel_pirouette.bvh",
                  true,
                  "Dance",
                  120.0,
                  885,
                  31,
                  std::nullopt,
                  {"Hips", "LeftUpLeg"}},
        Recording{"Qualisys.c3d", false, "Qualisys", 200.0, 340, 0, 55, {"L_IAS", "R_FCC", "CV7"}},
        Recording{"mocap36.c3d", false, "Skeleton", 100.0, 1380, 0, 36, {"Hip1", "RFoot2"}}),
    recordingName);

TEST(RealDataOcclusion, InvalidMarkersOfMocap36ArriveOccluded) {
  const std::filesystem::path path = kData / "mocap36.c3d";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " is not here";
  streamserver::ProgramOptions options;
  options.server = unpacedOptions();
  options.c3dFiles.push_back(path.string());
  streamserver::StreamServer server(options.server);
  ASSERT_TRUE(streamserver::loadScene(options, server.scene(), [](const std::string&) {}).ok());
  ASSERT_TRUE(server.start().ok());
  sdk::Client client;
  ASSERT_EQ(client.Connect(address(server).c_str()).Result, sdk::Result::Success);
  client.EnableMarkerData();
  ASSERT_TRUE(serveUntil(server, client, 1));
  // A visible marker at the start shows that the flag is not simply set for everything.
  EXPECT_FALSE(client.GetMarkerGlobalTranslation("Skeleton", "Hip1").Occluded);
  // File frames 1152 to 1380 hold no valid point: stream frame 1200 shows file frame 1200.
  ASSERT_TRUE(serveUntil(server, client, 1200));
  for (std::uint32_t i = 0; i < client.GetMarkerCount("Skeleton").Count; ++i)
    EXPECT_TRUE(client.GetMarkerGlobalTranslation("Skeleton", client.GetMarkerName("Skeleton", i).Name).Occluded);
}

}  // namespace
}  // namespace ravlo::test
