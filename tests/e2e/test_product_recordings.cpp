// Each recording of the shared data, and one unlike them, through the whole
// product: what ravlo-stream-server streams, what the real device builds in
// animhost when a model is bound, and the keys of a take it records. Every
// count comes from the file itself; nothing here knows a name in it.
#include <algorithm>
#include <cctype>
#include <numeric>

#include "odd_skeleton.h"
#include "product.h"

namespace ravlo::test {
namespace {

namespace fs = std::filesystem;

enum class Kind { kBvh, kC3d };

struct Recording {
  const char* file;
  Kind kind;
  bool shared = true;  // in the shared recordings, else made by the test
};

void PrintTo(const Recording& recording, std::ostream* out) { *out << recording.file; }

std::string TestName(const ::testing::TestParamInfo<Recording>& info) {
  std::string name;
  for (const char* c = info.param.file; *c != '\0' && *c != '.'; ++c)
    name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// The server's default rate: the take keys every frame it sends.
constexpr double kServerRate = 120.0;
constexpr double kRecordSeconds = 1.0;

class ProductRecordings : public ::testing::TestWithParam<Recording> {};

TEST_P(ProductRecordings, StreamBindAndRecordAsTheFileHasThem) {
  const Recording& recording = GetParam();
  ProductFolder folder;
  fs::path file = kSharedData / recording.file;
  if (recording.shared && !fs::exists(file)) GTEST_SKIP() << file << " is not there";
  if (!recording.shared) {
    file = folder / recording.file;
    WriteOddSkeletonBvh(file);
  }

  // What the file holds.
  const bool bvh = recording.kind == Kind::kBvh;
  const int fileJoints = bvh ? CountBvhJoints(file) : 0;
  const int filePoints = bvh ? 0 : CountC3dPoints(file);
  ASSERT_GT(bvh ? fileJoints : filePoints, 0) << file;

  // What the server streams: a BVH file is one subject of our naming with a
  // marker derived on each joint; a C3D file's labels name its subjects.
  ServerProcess server(bvh ? std::vector<std::string>{"--subject", "Take=" + file.string()}
                           : std::vector<std::string>{"--markers", file.string()});
  ASSERT_NE(server.GetPort(), 0) << server.GetLog();
  const std::vector<StreamedSubject> subjects = server.GetSubjects();
  ASSERT_FALSE(subjects.empty()) << server.GetLog();
  const auto sum = [&subjects](int StreamedSubject::*count) {
    return std::accumulate(subjects.begin(), subjects.end(), 0,
                           [count](int total, const StreamedSubject& subject) { return total + subject.*count; });
  };
  const int streamedMarkers = sum(&StreamedSubject::markers);
  if (bvh) {
    ASSERT_EQ(subjects.size(), 1u) << server.GetLog();
    EXPECT_EQ(sum(&StreamedSubject::segments), fileJoints) << server.GetLog();
    EXPECT_GE(streamedMarkers, fileJoints) << "a marker on each joint at least\n" << server.GetLog();
  } else {
    EXPECT_EQ(sum(&StreamedSubject::segments), 0) << server.GetLog();
    EXPECT_EQ(streamedMarkers, filePoints) << server.GetLog();
  }

  // What the device builds below the bound model, and records.
  const fs::path scene = folder / "take.json";
  const ProgramResult result = RunDevice(server.GetPort(), {{"StreamBones", "1"}, {"StreamMarkers", "1"}},
                                         {"--record", "1.5:2.5", "--seconds", "3", "--save", scene.string()});
  ASSERT_EQ(result.code, 0) << result.out << result.err;
  const animhost::SceneDocument document = ReadScene(scene);
  const BoundTree tree = ReadBoundTree(document, kBindingRoot);
  std::vector<std::string> subjectModels;
  for (int model : tree.subjects) subjectModels.push_back(document.models[static_cast<std::size_t>(model)].name);
  for (const StreamedSubject& subject : subjects) {
    EXPECT_EQ(std::count(subjectModels.begin(), subjectModels.end(), subject.name + ":RootNode"), 1)
        << subject.name << " has one subject null";
  }
  EXPECT_EQ(tree.subjects.size(), subjects.size());
  EXPECT_EQ(static_cast<int>(tree.bones.size()), fileJoints);
  EXPECT_EQ(static_cast<int>(tree.markers.size()), streamedMarkers);

  // Every frame recorded keys each bone's translation and rotation and each
  // marker's translation once (a marker occluded in a frame has a gap there).
  std::size_t frames = 0;
  std::size_t keys = 0;
  const auto expectKeys = [&](int model, const char* property, bool gaps = false) {
    const auto found = tree.keys.find(model);
    const std::size_t count =
        found == tree.keys.end() || !found->second.contains(property) ? 0 : found->second.at(property);
    if (frames == 0 && !gaps) frames = count;
    if (gaps) {
      EXPECT_LE(count, frames) << document.models[static_cast<std::size_t>(model)].name << " " << property;
    } else {
      EXPECT_EQ(count, frames) << document.models[static_cast<std::size_t>(model)].name << " " << property;
    }
    keys += count;
  };
  for (int bone : tree.bones) {
    expectKeys(bone, "Lcl Translation");
    expectKeys(bone, "Lcl Rotation");
  }
  // Without bones, the frames are the most keys a marker has.
  for (int marker : tree.markers) {
    const auto found = tree.keys.find(marker);
    if (tree.bones.empty() && found != tree.keys.end() && found->second.contains("Lcl Translation"))
      frames = std::max(frames, found->second.at("Lcl Translation"));
  }
  for (int marker : tree.markers) expectKeys(marker, "Lcl Translation", true);
  EXPECT_GT(frames, 0u);
  // Fewer where a loaded machine made the server drop frames for the device.
  EXPECT_LE(static_cast<double>(frames), kRecordSeconds * kServerRate + 2.0);
  EXPECT_GE(static_cast<double>(frames), kRecordSeconds * kServerRate * 0.8);
  EXPECT_TRUE(Contains(result.out, "recording stopped: " + std::to_string(keys) + " keys")) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Files, ProductRecordings,
                         ::testing::Values(Recording{"cmu_02_01_walk.bvh", Kind::kBvh},
                                           Recording{"cmu_05_06_dance_cartwheel_pirouette.bvh", Kind::kBvh},
                                           Recording{"Qualisys.c3d", Kind::kC3d}, Recording{"mocap36.c3d", Kind::kC3d},
                                           Recording{"odd_skeleton.bvh", Kind::kBvh, false}),
                         TestName);

}  // namespace
}  // namespace ravlo::test
