// A recording of a real BVH file, keyed as the device keys what the server
// streams, saved, opened, exported, and checked against the source file by
// three's BVHLoader (tools/check-bvh-export.mjs).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "export_test_support.h"
#include "ravlo/clips/bvh_reader.h"

extern char** environ;

namespace export_test {
namespace {

namespace fs = std::filesystem;

const fs::path kWalk = fs::path(RAVLO_SHARED_DATA_DIR) / "cmu_02_01_walk.bvh";
const fs::path kTools = fs::path(RAVLO_SOURCE_DIR) / "tools";
// What the server streams for a CMU-derived file: millimetres per file unit.
constexpr double kCmuMillimetresPerUnit = 25.4 / 0.45;
// The device keys every streamed frame at its capture time: a server at the
// clip's own rate, 120 Hz, from the take's first frame on.
constexpr double kCaptureRate = 120.0;
constexpr FBTime kFirstFrame = kMillisecond * 3;
constexpr long long kFrames = 480;  // four seconds, longer than the clip: it loops once

// Runs the program with the arguments; its output goes to the file. The exit
// code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& arguments, const fs::path& output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Exactly(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

class TakeExportRoundTrip : public ExportFixture {};

TEST_F(TakeExportRoundTrip, AWalkRecordedAsTheDeviceKeysItComesBackAsThreeReadsTheSource) {
  if (!fs::exists(kWalk)) GTEST_SKIP() << kWalk << " is not there";
  const std::string node = RAVLO_NODE_PROGRAM;
  if (node.empty() || !fs::exists(node)) GTEST_SKIP() << "Node is not installed";
  ASSERT_TRUE(fs::exists(kTools / "node_modules" / "three" / "package.json"))
      << "tools/node_modules lacks three: run scripts/setup";

  const ravlo::clips::ClipResult read = ravlo::clips::readBvhFile(kWalk, "Walk");
  ASSERT_TRUE(read.ok()) << read.error->text();
  const ravlo::clips::MotionClip& clip = read.clip;

  // The device's models with the strip setting off, and its keys: the
  // streamed millimetres x 0.1 and the reader's Euler angles (Z-Up, so the
  // client maps no axes).
  std::vector<FBModel*> bones;
  FBModel& subject = Null("Walk:RootNode");
  for (const ravlo::clips::Segment& segment : clip.segments) {
    FBModel* parent = segment.parent < 0 ? &subject : bones[segment.parent];
    bones.push_back(&Bone(("Walk:Walk_" + segment.name).c_str(), parent));
  }
  for (long long n = 0; n < kFrames; ++n) {
    const FBTime time = kFirstFrame + FBTime(n * FBTime::kTicksPerSecond / static_cast<long long>(kCaptureRate));
    const std::size_t frame = static_cast<std::size_t>(n) % clip.frameCount;
    for (std::size_t s = 0; s < clip.segments.size(); ++s) {
      const ravlo::clips::Transform& pose = clip.pose(frame, s);
      FBVector3d rotation;
      FBQuaternionToRotation(rotation, FBVector4d(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w),
                             kFBXYZ);
      const FBVector3d translation(pose.translation.x * 0.1, pose.translation.y * 0.1, pose.translation.z * 0.1);
      KeyBone(*bones[s], time, translation, rotation);
    }
  }

  const fs::path scene = folder.path() / "walk.json";
  const fs::path exported = folder.path() / "walk.bvh";
  ASSERT_TRUE(TheHost().Save(scene));
  const host::Status opened = TheHost().Open(scene);
  ASSERT_TRUE(opened) << opened.message();
  animhost::TakeExportRequest request = Request("Walk:RootNode", 0);  // the capture rate
  request.source = scene.string();
  animhost::TakeExportReport report;
  const host::Status written = animhost::ExportTakeBvh(TheHost(), request, exported, &report);
  ASSERT_TRUE(written) << written.message();

  EXPECT_EQ(report.frames, kFrames);
  EXPECT_EQ(report.frameRate, kCaptureRate);
  EXPECT_EQ(report.missingFrames, 0);
  EXPECT_EQ(report.names.size(), clip.segments.size());
  const fs::path output = folder.path() / "checker.txt";
  const int exitCode =
      RunProgram({node, (kTools / "check-bvh-export.mjs").string(), "--source", kWalk.string(), "--export",
                  exported.string(), "--scale", Exactly(kCmuMillimetresPerUnit * 0.1), "--axes", "z,x,y", "--frames",
                  std::to_string(kFrames), "--frame-time", Exactly(1.0 / kCaptureRate)},
                 output);
  EXPECT_EQ(exitCode, 0) << sdk_test::ReadText(output);
}

}  // namespace
}  // namespace export_test
