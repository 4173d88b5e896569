// BVH recordings streamed by ravlo-stream-server at 60, 120 and 240 Hz,
// recorded for three seconds through the real device in animhost, saved,
// inspected, exported with animhost export at the capture rate, and checked
// against the source file by a reader that this project did not write:
// three's BVHLoader (tools/check-bvh-export.mjs). And both C3D files, their
// occluded samples gaps in the take and in its CSV export.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <thread>

#include "odd_skeleton.h"
#include "product.h"
#include "ravlo/clips/clip_file.h"

namespace ravlo::test {
namespace {

namespace fs = std::filesystem;
using ORSDK2015::FBTime;
using ORSDK2015::kLongLong;

const fs::path kTools = fs::path(RAVLO_SOURCE_DIR) / "tools";
constexpr double kRecordSeconds = 3.0;  // --record 1.5:4.5
constexpr double kSourceRate = 120.0;   // all three sources
// The device writes the stream's millimetres x 0.1.
constexpr double kCentimetresPerMillimetre = 0.1;
// The device's default frame, Y-Up, reports the server's (forward, left, up)
// as (X, -Z, Y), and the server takes a BVH file's (X, Y, Z) as its (left,
// up, forward): so the export's X, Y, Z are the source's Z, Y, -X.
constexpr const char* kYUpAxes = "z,y,-x";
// With the Z-Up setting the device reports the server's axes as they are.
constexpr const char* kZUpAxes = "z,x,y";

std::string Exactly(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

// The number after `label` in the text; -1 when it is not there.
long long NumberAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + label.size());
}

struct Source {
  const char* name;
  bool shared;  // in the shared recordings, else made by the test
  const char* file;
  double millimetresPerUnit;  // as the server documents it (CMU files: 1/0.45 inch)
  double rate;                // the server's
  bool zUp = false;           // recorded with the device's Z-Up setting, not its default Y-Up
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name << " at " << source.rate << " Hz"; }

// The bone curves of the take: a key per recorded frame on each.
struct BoneKeys {
  std::vector<std::vector<ORSDK2015::FBFCurveKey>> curves;
};

BoneKeys ReadBoneKeys(const animhost::SceneDocument& scene, const BoundTree& tree) {
  BoneKeys keys;
  const auto& take = scene.takes.at(static_cast<std::size_t>(scene.currentTake));
  for (const auto& animation : take.animations) {
    if (std::find(tree.bones.begin(), tree.bones.end(), animation.model) == tree.bones.end()) continue;
    for (const auto& curve : animation.curves) keys.curves.push_back(curve.ToVector());
  }
  return keys;
}

class ProductExport : public ::testing::TestWithParam<Source> {};

TEST_P(ProductExport, EveryFrameSentIsKeyedOnceAndExportsFrameForFrameAsThreeReadsTheSource) {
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

  std::vector<std::string> serverArgs{"--rate", Exactly(source.rate), "--subject",
                                      std::string(source.name) + "=" + file.string()};
  if (!source.shared) serverArgs.insert(serverArgs.end(), {"--scale", Exactly(source.millimetresPerUnit)});
  ServerProcess server(serverArgs);
  ASSERT_NE(server.GetPort(), 0) << server.GetLog();

  const fs::path scene = folder / "take.json";
  const ProgramResult recorded = RunDevice(
      server.GetPort(), {{"StreamBones", "1"}, {"StreamMarkers", "1"}, {"AxisMapping", source.zUp ? "1" : "0"}},
      {"--record", "1.5:4.5", "--seconds", "5", "--save", scene.string()});
  ASSERT_EQ(recorded.code, 0) << recorded.out << recorded.err;

  // What the server sent the device, and what the device says it keyed. A
  // loaded machine can make the server drop a frame for the device (it sends
  // a slow client the newest frame): the take then misses it, and says so.
  // (A client that exits with frames unread resets its connection: the
  // server says the client dropped rather than left.)
  std::string log;
  for (int wait = 0; wait < 200 && log.find(" frames sent (") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(50ms);
    log = server.GetLog();
  }
  ASSERT_NE(log.find(" frames sent ("), std::string::npos) << "the server logs what it sent a client that goes\n"
                                                           << log;
  const long long dropped = NumberAfter(log.substr(log.find(" frames sent (")), "), ");
  const long long keyed = NumberAfter(recorded.out, "Recorded ");
  const long long missing = NumberAfter(recorded.out, " Hz, ");
  ASSERT_GT(keyed, 0) << recorded.out;
  EXPECT_TRUE(Contains(recorded.out, "Recorded " + std::to_string(keyed) + " frames at " + Exactly(source.rate) +
                                         " Hz, " + std::to_string(missing) + " frames missing."))
      << recorded.out;
  EXPECT_GE(missing, 0);
  EXPECT_LE(missing, dropped) << "frames missing from the take are frames the server did not send\n" << log;
  // The recording's ends lie where the host's transport put them, a few
  // milliseconds either way on a loaded machine.
  EXPECT_NEAR(static_cast<double>(keyed + missing), kRecordSeconds * source.rate, 2.0 + source.rate * 0.02)
      << "three seconds of frames";

  // One key per frame on every bone curve, a whole number of server periods
  // apart (one, but where a frame was not sent), no pose twice in a row.
  const animhost::SceneDocument document = ReadScene(scene);
  const BoundTree tree = ReadBoundTree(document, kBindingRoot);
  const BoneKeys bones = ReadBoneKeys(document, tree);
  ASSERT_EQ(bones.curves.size(), tree.bones.size() * 6);
  for (const auto& curve : bones.curves) ASSERT_EQ(static_cast<long long>(curve.size()), keyed);
  const kLongLong period = std::llround(FBTime::kTicksPerSecond / source.rate);
  int repeated = 0;
  std::vector<kLongLong> steps;
  std::string gaps;  // exported frames that hold no recorded frame
  long long frame = 0;
  for (long long k = 1; k < keyed; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const kLongLong step = (bones.curves[0][i].time - bones.curves[0][i - 1].time).Get();
    steps.push_back(step);
    const long long periods = std::max<long long>(1, std::llround(static_cast<double>(step) / period));
    EXPECT_NEAR(static_cast<double>(step), static_cast<double>(periods * period), period * 0.005) << "key " << k;
    for (long long lost = 1; lost < periods; ++lost) gaps += (gaps.empty() ? "" : ",") + std::to_string(frame + lost);
    frame += periods;
    repeated += std::all_of(bones.curves.begin(), bones.curves.end(),
                            [&](const auto& keys) { return keys[i].value == keys[i - 1].value; });
  }
  EXPECT_EQ(frame + 1, keyed + missing) << "the gaps in the take are the frames missing";
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
  EXPECT_EQ(steps[steps.size() / 2], period) << "the keys lie one server period apart";
  // Faster than the clip, the server holds a clip's last frame until its
  // first comes round, once a loop: that pose was sent twice. The shortest
  // clip here loops every two seconds.
  const int seams = source.rate > kSourceRate ? static_cast<int>(std::ceil(kRecordSeconds / 2.0)) + 1 : 0;
  EXPECT_LE(repeated, seams) << "poses keyed twice in a row";

  // animhost inspect reads the capture back from the keys.
  const ProgramResult inspected = RunProgram("animhost", {"inspect", scene.string()});
  ASSERT_EQ(inspected.code, 0) << inspected.err;
  EXPECT_TRUE(Contains(inspected.out, "captured at " + Exactly(source.rate) + " Hz: " + std::to_string(keyed) +
                                          " frames keyed, " + std::to_string(missing) + " frames missing"))
      << inspected.out;

  // The user's settings as they were before the export, which opens a scene
  // whose device holds another unlabelled-marker count.
  const fs::path settings = folder / "config" / "RavloOpticalDevice.txt";
  ORSDK2015::host::WriteFileAtomically(settings, "[DataStream]\nUnlabeledMarkerCount=7\n");
  const fs::path bvh = folder / "export.bvh";
  const fs::path csv = folder / "export.csv";
  const std::string subject = std::string(source.name) + ":RootNode";
  const ProgramResult exported = RunProgram(
      "animhost", {"export", scene.string(), "--model", subject, "--bvh", bvh.string(), "--csv", csv.string()});
  ASSERT_EQ(exported.code, 0) << exported.out << exported.err;
  std::string kept;
  ASSERT_TRUE(ORSDK2015::host::ReadFile(settings, 1 << 20, kept));
  EXPECT_EQ(kept, "[DataStream]\nUnlabeledMarkerCount=7\n") << "export leaves the user's settings alone";
  EXPECT_TRUE(Contains(
      exported.out, "wrote " + bvh.string() + ": take \"Take 001\", " + std::to_string(tree.bones.size()) +
                        " joints, " + std::to_string(keyed + missing) + " frames at " + Exactly(source.rate) + " Hz"))
      << exported.out;

  // The markers derived on the joints: a row a frame, a column triple a marker.
  ASSERT_FALSE(tree.markers.empty());
  std::ifstream table(csv);
  std::vector<std::string> rows;
  for (std::string row; std::getline(table, row);) rows.push_back(row);
  ASSERT_EQ(static_cast<long long>(rows.size()), keyed + missing + 1) << "a header and a row a frame";
  EXPECT_EQ(rows.front().rfind("Frame,Time,Timecode,", 0), 0u) << rows.front();
  for (const std::string& row : {rows.front(), rows.back()}) {
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), static_cast<long>(2 + 3 * tree.markers.size())) << row;
  }
  EXPECT_EQ(rows[1].rfind("0,0.000000,", 0), 0u) << rows[1];

  // Frame for frame at the capture rate, within 0.01 mm and 0.01 degrees in
  // every joint, leaves included, the rest pose in the axes of the motion
  // (export reads from the scene how the device was set); a frame the take
  // misses holds a neighbour, which says nothing.
  const ProgramResult checked = RunProgram(
      node, {(kTools / "check-bvh-export.mjs").string(), "--source", file.string(), "--export", bvh.string(), "--scale",
             Exactly(source.millimetresPerUnit * kCentimetresPerMillimetre), "--axes", source.zUp ? kZUpAxes : kYUpAxes,
             "--frames", std::to_string(keyed + missing), "--frame-time", Exactly(1.0 / source.rate), "--skip", gaps});
  EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
  EXPECT_TRUE(Contains(checked.out, "the export agrees with the source")) << checked.out;
  std::printf("%s at %g Hz: %lld frames keyed, %lld missing; %s", source.name, source.rate, keyed, missing,
              checked.out.c_str());
}

std::string TestName(const ::testing::TestParamInfo<Source>& info) {
  return std::string(info.param.name) + std::to_string(static_cast<int>(info.param.rate)) + "Hz";
}

constexpr double kCmuMillimetresPerUnit = 25.4 / 0.45;

INSTANTIATE_TEST_SUITE_P(
    Sources, ProductExport,
    ::testing::Values(Source{"Walk", true, "cmu_02_01_walk.bvh", kCmuMillimetresPerUnit, 60.0},
                      Source{"Walk", true, "cmu_02_01_walk.bvh", kCmuMillimetresPerUnit, 120.0},
                      Source{"Walk", true, "cmu_02_01_walk.bvh", kCmuMillimetresPerUnit, 240.0},
                      Source{"Dance", true, "cmu_05_06_dance_cartwheel_pirouette.bvh", kCmuMillimetresPerUnit, 60.0},
                      Source{"Dance", true, "cmu_05_06_dance_cartwheel_pirouette.bvh", kCmuMillimetresPerUnit, 120.0},
                      Source{"Dance", true, "cmu_05_06_dance_cartwheel_pirouette.bvh", kCmuMillimetresPerUnit, 240.0},
                      Source{"Odd", false, "odd_skeleton.bvh", kOddSkeletonMillimetresPerUnit, 120.0, true}),
    TestName);

}  // namespace
}  // namespace ravlo::test

namespace ravlo::test {
namespace {

// A C3D file streamed at its own rate and recorded for some seconds in the
// server's own axes (the device's Z-Up setting), exported as CSV at the
// capture rate: a marker occluded in a frame has no key there (never one at
// the origin), and each CSV cell is the file's sample where it is valid and
// empty where it is not.
struct MarkerFile {
  const char* file;
  double rate;         // the file's own
  const char* record;  // --record, over frames where some markers are occluded when the file has such
  const char* seconds;
};

void PrintTo(const MarkerFile& file, std::ostream* out) { *out << file.file; }

// The fields of a CSV row (no quoted fields in these files' names).
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::stringstream stream(row);
  for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
  if (!row.empty() && row.back() == ',') fields.emplace_back();
  return fields;
}

std::string MarkerFileName(const ::testing::TestParamInfo<MarkerFile>& info) {
  const std::string name = info.param.file;
  return name.substr(0, name.find('.'));
}

class ProductMarkerExport : public ::testing::TestWithParam<MarkerFile> {};

TEST_P(ProductMarkerExport, OccludedSamplesAreGapsInTheTakeAndEmptyCellsInTheCsv) {
  const MarkerFile& param = GetParam();
  ProductFolder folder;
  const fs::path file = kSharedData / param.file;
  if (!fs::exists(file)) GTEST_SKIP() << file << " is not there";
  const ravlo::clips::ClipResult read = ravlo::clips::loadClipFile(file);
  ASSERT_TRUE(read.ok()) << read.error->text();
  const ravlo::clips::MotionClip& clip = read.clip;

  ServerProcess server({"--rate", Exactly(param.rate), "--markers", file.string()});
  ASSERT_NE(server.GetPort(), 0) << server.GetLog();
  const fs::path scene = folder / "take.json";
  const ProgramResult recorded =
      RunDevice(server.GetPort(), {{"StreamBones", "1"}, {"StreamMarkers", "1"}, {"AxisMapping", "1"}},
                {"--record", param.record, "--seconds", param.seconds, "--save", scene.string()});
  ASSERT_EQ(recorded.code, 0) << recorded.out << recorded.err;

  // No marker key at the origin: an occluded sample is no key at all.
  const animhost::SceneDocument document = ReadScene(scene);
  const BoundTree tree = ReadBoundTree(document, kBindingRoot);
  ASSERT_EQ(tree.markers.size(), clip.markers.size());
  std::size_t keys = 0;
  for (const auto& animation : document.takes.at(static_cast<std::size_t>(document.currentTake)).animations) {
    if (std::find(tree.markers.begin(), tree.markers.end(), animation.model) == tree.markers.end()) continue;
    ASSERT_EQ(animation.curves.size(), 3u);
    const std::vector<ORSDK2015::FBFCurveKey> x = animation.curves[0].ToVector(), y = animation.curves[1].ToVector(),
                                              z = animation.curves[2].ToVector();
    for (std::size_t k = 0; k < x.size(); ++k)
      ASSERT_FALSE(x[k].value == 0.0 && y[k].value == 0.0 && z[k].value == 0.0)
          << document.models[static_cast<std::size_t>(animation.model)].name << " keyed at the origin";
    keys += x.size();
  }
  EXPECT_GT(keys, 0u);

  const fs::path csv = folder / "markers.csv";
  const ProgramResult exported =
      RunProgram("animhost", {"export", scene.string(), "--model", kBindingRoot, "--csv", csv.string()});
  ASSERT_EQ(exported.code, 0) << exported.out << exported.err;
  std::ifstream table(csv);
  std::vector<std::vector<std::string>> rows;
  for (std::string row; std::getline(table, row);) rows.push_back(Fields(row));
  ASSERT_GT(rows.size(), 2u);

  // Each clip marker's X column, by the full name the stream gives it (a
  // label without a subject belongs to one named after the file), in the
  // order the stream lists them.
  const std::vector<std::string>& header = rows.front();
  std::vector<std::size_t> columns;
  for (const ravlo::clips::Marker& marker : clip.markers) {
    const std::string subject = marker.subject.empty() ? file.stem().string() : marker.subject;
    const auto at = std::find(header.begin(), header.end(), subject + ":" + marker.name + " X");
    ASSERT_NE(at, header.end()) << subject << ":" << marker.name << " has no column in " << rows.front().size()
                                << " fields";
    columns.push_back(static_cast<std::size_t>(at - header.begin()));
  }
  EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end())) << "the columns follow the stream's order of the markers";
  // The file frame of the first row: the one whose valid samples it holds.
  const auto cellMatches = [&](const std::vector<std::string>& row, std::size_t frame, std::size_t marker) {
    const ravlo::clips::MarkerSample& sample = clip.markerSample(frame, marker);
    const std::size_t column = columns[marker];
    if (sample.occluded) return row[column].empty() && row[column + 1].empty() && row[column + 2].empty();
    if (row[column].empty()) return false;
    const double expected[3] = {sample.position.x, sample.position.y, sample.position.z};
    for (int axis = 0; axis < 3; ++axis) {
      if (std::fabs(std::stod(row[column + static_cast<std::size_t>(axis)]) - expected[axis] * 0.1) > 2e-6)
        return false;
    }
    return true;
  };
  std::size_t first = clip.frameCount;
  for (std::size_t frame = 0; frame < clip.frameCount && first == clip.frameCount; ++frame) {
    bool all = true;
    for (std::size_t marker = 0; marker < clip.markers.size() && all; ++marker)
      all = cellMatches(rows[1], frame, marker);
    if (all) first = frame;
  }
  ASSERT_LT(first, clip.frameCount) << "no frame of the file is the CSV's first row";

  // Row for row: a frame the take lost (the server dropped it on a loaded
  // machine) is a row of empty cells; every other row is the file's frame.
  std::size_t occludedCells = 0, lostRows = 0;
  for (std::size_t row = 1; row < rows.size(); ++row) {
    const std::size_t frame = (first + row - 1) % clip.frameCount;
    ASSERT_EQ(rows[row].size(), header.size()) << "row " << row;
    bool anyValid = false;
    for (std::size_t marker = 0; marker < clip.markers.size(); ++marker)
      anyValid = anyValid || !clip.markerSample(frame, marker).occluded;
    if (anyValid && std::all_of(columns.begin(), columns.end(), [&](std::size_t c) { return rows[row][c].empty(); })) {
      ++lostRows;
      continue;
    }
    for (std::size_t marker = 0; marker < clip.markers.size(); ++marker) {
      EXPECT_TRUE(cellMatches(rows[row], frame, marker))
          << "row " << row << " (file frame " << frame << "), marker " << clip.markers[marker].name;
      occludedCells += clip.markerSample(frame, marker).occluded;
    }
  }
  EXPECT_LE(static_cast<long long>(lostRows), NumberAfter(recorded.out, " Hz, ")) << recorded.out;
  std::printf("%s: %zu rows, %zu occluded samples as empty cells, %zu rows lost\n", param.file, rows.size() - 1,
              occludedCells, lostRows);
}

INSTANTIATE_TEST_SUITE_P(Files, ProductMarkerExport,
                         ::testing::Values(MarkerFile{"Qualisys.c3d", 200.0, "1.5:4.5", "5"},
                                           // Frames 1152 to 1380 (of 1380) have every marker
                                           // invalid: a take over the end of the file and its
                                           // start again.
                                           MarkerFile{"mocap36.c3d", 100.0, "11:15", "15.5"}),
                         MarkerFileName);

}  // namespace
}  // namespace ravlo::test
