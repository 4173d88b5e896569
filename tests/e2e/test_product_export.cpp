// A BVH recording streamed by ravlo-stream-server, recorded through the real
// device in animhost, saved, exported with animhost export, and checked
// against the source file by a reader that this project did not write:
// three's BVHLoader (tools/check-bvh-export.mjs).
#include <algorithm>
#include <climits>
#include <cstdio>

#include "odd_skeleton.h"
#include "product.h"

namespace ravlo::test {
namespace {

namespace fs = std::filesystem;
using ORSDK2015::FBTime;

const fs::path kTools = fs::path(RAVLO_SOURCE_DIR) / "tools";
constexpr double kExportRate = 60.0;
constexpr double kSourceRate = 120.0;  // both sources: 0.008333 s a frame
constexpr int kRecordingAttempts = 6;  // a loaded machine stalls about one recording in three
// The device writes the stream's millimetres x 0.1.
constexpr double kCentimetresPerMillimetre = 0.1;
// The device's default frame, Y-Up, reports the server's (forward, left, up)
// as (X, -Z, Y), and the server takes a BVH file's (X, Y, Z) as its (left,
// up, forward): so the export's X, Y, Z are the source's Z, Y, -X.
constexpr const char* kYUpAxes = "z,y,-x";

std::string Exactly(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// The recording as the scene holds it: the first and last key of the bones,
// how many keys each bone curve has, the times of the keys and which stream
// frame each holds. The bones' curves are keyed together, a key per frame
// the device read; keys in a row whose bone values are all alike hold one
// stream frame, which the device read again because the stream brought no
// new one in time.
struct Recorded {
  long long first = LLONG_MAX;
  long long last = LLONG_MIN;
  std::size_t keys = 0;
  std::vector<long long> times;
  std::vector<std::size_t> frames;  // per key, a number that only keys of one stream frame share
};

Recorded ReadRecording(const animhost::SceneDocument& scene, const BoundTree& tree) {
  Recorded recorded;
  std::vector<std::vector<ORSDK2015::FBFCurveKey>> curves;
  const auto& take = scene.takes.at(static_cast<std::size_t>(scene.currentTake));
  for (const auto& animation : take.animations) {
    if (std::find(tree.bones.begin(), tree.bones.end(), animation.model) == tree.bones.end()) continue;
    for (const auto& curve : animation.curves) {
      if (curve.IsEmpty()) continue;
      recorded.first = std::min(recorded.first, curve.Front().time.Get());
      recorded.last = std::max(recorded.last, curve.Back().time.Get());
      recorded.keys = std::max(recorded.keys, curve.GetCount());
      curves.push_back(curve.ToVector());
    }
  }
  std::size_t count = curves.empty() ? 0 : curves.front().size();
  for (const auto& keys : curves) count = std::min(count, keys.size());
  for (std::size_t i = 0; i < count; ++i) {
    const bool sameFrame = i > 0 && std::all_of(curves.begin(), curves.end(),
                                                [&](const auto& keys) { return keys[i].value == keys[i - 1].value; });
    recorded.times.push_back(curves.front()[i].time.Get());
    recorded.frames.push_back(i == 0 ? 0 : recorded.frames.back() + (sameFrame ? 0 : 1));
  }
  return recorded;
}

// The export samples each of its frames from the nearest key (the earlier
// of two as near). Two exported frames in a row take one stream frame when
// the machine stalled the device I/O thread (its keys lie too far apart) or
// the server or client (the device read one frame twice): the exported frame
// that takes it a second time, or 0 when none does.
long long FrameTakenTwice(const Recorded& recorded, long long ticksPerFrame) {
  const std::vector<long long>& times = recorded.times;
  std::size_t next = 0;
  std::size_t previous = SIZE_MAX;
  for (long long frame = 0, time = recorded.first; time <= recorded.last; ++frame, time += ticksPerFrame) {
    while (next < times.size() && times[next] <= time) ++next;
    std::size_t nearest = next == 0 ? 0 : next - 1;
    if (next > 0 && next < times.size() && times[next] - time < time - times[next - 1]) nearest = next;
    if (recorded.frames[nearest] == previous) return frame;
    previous = recorded.frames[nearest];
  }
  return 0;
}

struct Source {
  const char* name;
  bool shared;  // in the shared recordings, else made by the test
  const char* file;
  double millimetresPerUnit;  // as the server documents it (CMU files: 1/0.45 inch)
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

class ProductExport : public ::testing::TestWithParam<Source> {};

TEST_P(ProductExport, ARecordedTakeExportsAsThreeReadsTheSource) {
  const Source& source = GetParam();
  ProductFolder folder;
  fs::path file = kSharedData / source.file;
  if (source.shared && !fs::exists(file)) GTEST_SKIP() << file << " is not there";
  if (!source.shared) {
    file = folder / source.file;
    WriteOddSkeletonBvh(file);
  }
  const std::string node = RAVLO_NODE_PROGRAM;
  ASSERT_FALSE(node.empty()) << "Node was not found when the build was configured: run scripts/setup";
  ASSERT_TRUE(fs::exists(kTools / "node_modules" / "three" / "package.json"))
      << "tools/node_modules lacks three: run scripts/setup";

  std::vector<std::string> serverArgs{"--subject", std::string(source.name) + "=" + file.string()};
  if (!source.shared) serverArgs.insert(serverArgs.end(), {"--scale", Exactly(source.millimetresPerUnit)});
  ServerProcess server(serverArgs);
  ASSERT_NE(server.GetPort(), 0) << server.GetLog();

  // A recording in which the machine stalled the device or the stream says
  // nothing about the export (FrameTakenTwice), so it is made again.
  const long long ticksPerFrame = FBTime::kTicksPerSecond / static_cast<long long>(kExportRate);
  const fs::path scene = folder / "take.json";
  animhost::SceneDocument document;
  BoundTree tree;
  Recorded keys;
  for (int attempt = 1;; ++attempt) {
    const ProgramResult recorded = RunDevice(server.GetPort(), {{"StreamBones", "1"}, {"StreamMarkers", "1"}},
                                             {"--record", "1.5:4.5", "--seconds", "5", "--save", scene.string()});
    ASSERT_EQ(recorded.code, 0) << recorded.out << recorded.err;
    document = ReadScene(scene);
    tree = ReadBoundTree(document, kBindingRoot);
    keys = ReadRecording(document, tree);
    ASSERT_GT(keys.keys, 1u);
    const long long stalled = FrameTakenTwice(keys, ticksPerFrame);
    if (stalled == 0) break;
    ASSERT_LT(attempt, kRecordingAttempts) << "in every recording the export would take a stream frame twice in a "
                                              "row: the machine stalls the stream or the device";
    std::printf("recording again: the export would take one stream frame for frames %lld and %lld\n", stalled - 1,
                stalled);
  }

  // The user's settings as they were before the export, which opens a scene
  // whose device holds another unlabelled-marker count.
  const fs::path settings = folder / "config" / "RavloOpticalDevice.txt";
  ORSDK2015::host::WriteFileAtomically(settings, "[DataStream]\nUnlabeledMarkerCount=7\n");

  const fs::path bvh = folder / "export.bvh";
  const fs::path csv = folder / "export.csv";
  const std::string subject = std::string(source.name) + ":RootNode";
  const ProgramResult exported =
      RunProgram("animhost", {"export", scene.string(), "--model", subject, "--bvh", bvh.string(), "--csv",
                              csv.string(), "--rate", Exactly(kExportRate)});
  ASSERT_EQ(exported.code, 0) << exported.out << exported.err;
  std::string kept;
  ASSERT_TRUE(ORSDK2015::host::ReadFile(settings, 1 << 20, kept));
  EXPECT_EQ(kept, "[DataStream]\nUnlabeledMarkerCount=7\n") << "export leaves the user's settings alone";

  // The export's frames span the recording's keys at the export's rate.
  const double seconds = static_cast<double>(keys.last - keys.first) / FBTime::kTicksPerSecond;
  EXPECT_NEAR(seconds, 3.0, 0.25) << "the recording lasted --record's 3 s";
  const long long frames = (keys.last - keys.first) / ticksPerFrame + 1;
  EXPECT_TRUE(Contains(exported.out, "wrote " + bvh.string() + ": take \"Take 001\", " +
                                         std::to_string(tree.bones.size()) + " joints, " + std::to_string(frames) +
                                         " frames at 60 Hz"))
      << exported.out;

  // The markers derived on the joints: a row a frame, a column triple a marker.
  ASSERT_FALSE(tree.markers.empty());
  std::ifstream table(csv);
  std::vector<std::string> rows;
  for (std::string row; std::getline(table, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames) + 1) << "a header and a row a frame";
  for (const std::string& row : {rows.front(), rows.back()}) {
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), static_cast<long>(1 + 3 * tree.markers.size())) << row;
  }
  EXPECT_EQ(rows.back().rfind(std::to_string(frames - 1) + ",", 0), 0u) << rows.back();

  // Source frames per exported frame. The device samples faster than the
  // export's rate, so each exported frame is a sample of its own.
  const double sampleRate = static_cast<double>(keys.keys - 1) / seconds;
  EXPECT_GT(sampleRate, kExportRate);
  const double rateRatio = kSourceRate / kExportRate;
  const ProgramResult checked = RunProgram(
      node, {(kTools / "check-bvh-export.mjs").string(), "--source", file.string(), "--export", bvh.string(), "--scale",
             Exactly(source.millimetresPerUnit * kCentimetresPerMillimetre), "--axes", kYUpAxes, "--rate-ratio",
             Exactly(rateRatio), "--frames", std::to_string(frames), "--frame-time", Exactly(1.0 / kExportRate)});
  EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  EXPECT_TRUE(Contains(checked.out, "the export agrees with the source")) << checked.out;
}

INSTANTIATE_TEST_SUITE_P(Sources, ProductExport,
                         ::testing::Values(Source{"Walk", true, "cmu_02_01_walk.bvh", 25.4 / 0.45},
                                           Source{"Odd", false, "odd_skeleton.bvh", kOddSkeletonMillimetresPerUnit}),
                         [](const ::testing::TestParamInfo<Source>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace ravlo::test
