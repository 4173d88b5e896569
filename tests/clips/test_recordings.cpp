// The shared real recordings, read through the same path the server uses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "ravlo/clips/clip_file.h"

namespace ravlo::clips {
namespace {

// Only joins the name to the data directory set at build time. Whether the file exists is left to
// SKIP_WITHOUT.
std::filesystem::path recording(const char* name) { return std::filesystem::path(RAVLO_SHARED_DATA_DIR) / name; }

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and not the test. The caller supplies the closing semicolon.
#define SKIP_WITHOUT(path) \
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no recording " << (path)

// Returns int, the signed type that parent indices are compared as, so callers cast it back before
// indexing. An unknown name is a non-fatal failure and yields 0.
int segmentIndex(const MotionClip& clip, const std::string& name) {
  for (std::size_t i = 0; i < clip.segments.size(); ++i)
    if (clip.segments[i].name == name) return static_cast<int>(i);
  ADD_FAILURE() << "no segment " << name;
  return 0;
}

double length(const Vec3& v) { return std::hypot(v.x, v.y, v.z); }

TEST(Recordings, CmuBvhSkeletonsAndFrameCounts) {
  struct Case {
    const char* file;
    std::size_t frames;
  };
  for (const Case& c : {Case{"cmu_02_01_walk.bvh", 343}, Case{"cmu_05_06_dance_cartwheel_pirouette.bvh", 885}}) {
    const auto path = recording(c.file);
    // Inside the loop a missing file ends the whole test, so the cases after it are not run
    // either.
    SKIP_WITHOUT(path);
    ClipFileOptions options;
    options.subject = "Actor";
    const ClipResult result = loadClipFile(path, options);
    ASSERT_TRUE(result.ok()) << result.error->text();
    const MotionClip& clip = result.clip;
    EXPECT_EQ(clip.subject, "Actor");
    EXPECT_EQ(clip.segments.size(), 31u);
    EXPECT_EQ(clip.endSites.size(), 7u);
    EXPECT_EQ(clip.segments[0].name, "Hips");
    EXPECT_EQ(clip.frameCount, c.frames);
    // 1 / 0.008333 is 120.0048, so this near-exact comparison passes only if the reader settles on
    // the nominal rate.
    EXPECT_DOUBLE_EQ(clip.frameRateHz, 120.0);  // Frame Time 0.008333
    // Derived markers: one per segment, plus the end sites that stick out.
    EXPECT_GE(clip.markers.size(), 31u);
    EXPECT_EQ(clip.markerSamples.size(), clip.frameCount * clip.markers.size());
    // Fatal, because the next line indexes the first note.
    ASSERT_FALSE(result.notes.empty());
    EXPECT_NE(result.notes[0].find("1/0.45 inch"), std::string::npos) << result.notes[0];
  }
}

// After the default scale the walker is a person: bones of human length, the
// body upright along native +Z and walking towards native +X.
TEST(Recordings, CmuWalkIsHumanSizedUprightAndWalksForward) {
  const auto path = recording("cmu_02_01_walk.bvh");
  SKIP_WITHOUT(path);
  const ClipResult result = readBvhFile(path, "Walker");
  ASSERT_TRUE(result.ok()) << result.error->text();
  const MotionClip& clip = result.clip;

  struct Bone {
    const char* child;  // its offset from the parent is the bone
    double minMm, maxMm;
  };
  for (const Bone& bone : {Bone{"LeftLeg", 350, 550}, Bone{"RightFoot", 350, 550}, Bone{"LeftForeArm", 220, 380},
                           Bone{"RightHand", 180, 320}, Bone{"Spine", 60, 200}}) {
    // Pose translations are relative to the parent segment, so their length is the bone length.
    // With a file unit of 1/0.45 inch, about 56.4 mm, an offset of 7 units comes to roughly 395
    // mm, inside the range for LeftLeg.
    const double mm = length(clip.pose(0, static_cast<std::size_t>(segmentIndex(clip, bone.child))).translation);
    EXPECT_GT(mm, bone.minMm) << bone.child;
    EXPECT_LT(mm, bone.maxMm) << bone.child;
  }

  const auto head = static_cast<std::size_t>(segmentIndex(clip, "Head"));
  const auto leftFoot = static_cast<std::size_t>(segmentIndex(clip, "LeftFoot"));
  std::vector<Transform> globals;
  for (std::size_t f = 0; f < clip.frameCount; ++f) {
    // Heights above the floor need the whole parent chain added up, which the local poses do not
    // give. The vector is declared outside the loop and reused for each frame.
    computeGlobalTransforms(clip, f, globals);
    EXPECT_GT(globals[head].translation.z, 1300.0) << f;
    EXPECT_LT(globals[head].translation.z, 1900.0) << f;
    EXPECT_LT(globals[leftFoot].translation.z, 300.0) << f;
    EXPECT_GT(globals[leftFoot].translation.z, -50.0) << f;
  }
  const Vec3 start = clip.pose(0, 0).translation, end = clip.pose(clip.frameCount - 1, 0).translation;
  EXPECT_GT(end.x - start.x, 2500.0);                             // about 3.5 m in 2.86 s
  // The sideways limit grows with the distance walked: 3500 mm forward allows less than 700 mm of
  // drift. A backward walk makes the limit negative and fails as well.
  EXPECT_LT(std::abs(end.y - start.y), 0.2 * (end.x - start.x));  // mostly straight ahead
}

TEST(Recordings, QualisysC3dHasItsAnatomicalLabelsWhole) {
  const auto path = recording("Qualisys.c3d");
  SKIP_WITHOUT(path);
  const ClipResult result = loadClipFile(path);
  ASSERT_TRUE(result.ok()) << result.error->text();
  EXPECT_TRUE(result.notes.empty());
  const MotionClip& clip = result.clip;
  EXPECT_EQ(clip.markers.size(), 55u);
  EXPECT_EQ(clip.unlabeledCount, 0u);
  EXPECT_DOUBLE_EQ(clip.frameRateHz, 200.0);
  EXPECT_EQ(clip.frameCount, 340u);
  // The underscore must stay part of the name: L_IAS may not be split into a subject L and a
  // marker IAS.
  for (const char* label : {"L_IAS", "R_FCC", "CV7"}) {
    const auto found = std::find_if(clip.markers.begin(), clip.markers.end(),
                                    [&](const Marker& m) { return m.name == label && m.subject == "Qualisys"; });
    EXPECT_NE(found, clip.markers.end()) << label;
  }
  // No gaps, and the 690 analog words per frame are skipped: every marker moves smoothly, Z up.
  double largestStep = 0.0;
  for (std::size_t f = 0; f < clip.frameCount; ++f)
    for (std::size_t m = 0; m < clip.markers.size(); ++m) {
      const MarkerSample& s = clip.markerSample(f, m);
      // Fatal, so that the height and step checks below only ever see visible samples.
      ASSERT_FALSE(s.occluded);
      EXPECT_GT(s.position.z, 0.0);
      EXPECT_LT(s.position.z, 2000.0);
      if (f > 0) {
        const Vec3& p = clip.markerSample(f - 1, m).position;
        largestStep = std::max(largestStep, std::hypot(s.position.x - p.x, s.position.y - p.y, s.position.z - p.z));
      }
    }
  // At 200 frames per second, 50 mm per frame is 10 m/s, far above the marker speeds of ordinary
  // movement but small next to the jumps that misread data would give.
  EXPECT_LT(largestStep, 50.0);
}

TEST(Recordings, Mocap36C3dMapsItsPrefixToASubjectAndEndsOccluded) {
  const auto path = recording("mocap36.c3d");
  SKIP_WITHOUT(path);
  const ClipResult result = loadClipFile(path);
  ASSERT_TRUE(result.ok()) << result.error->text();
  const MotionClip& clip = result.clip;
  ASSERT_EQ(clip.markers.size(), 36u);
  EXPECT_EQ(clip.unlabeledCount, 0u);
  // The prefix has moved out of the labels and into the subject, which is why the names checked
  // below are bare, such as Hip2.
  for (const Marker& m : clip.markers) EXPECT_EQ(m.subject, "Skeleton");
  EXPECT_EQ(clip.markers.front().name, "Hip2");
  EXPECT_EQ(clip.markers.back().name, "RFoot2");
  EXPECT_DOUBLE_EQ(clip.frameRateHz, 100.0);
  // Fatal, because the frame numbers in the loop only make sense for a take of this length.
  ASSERT_EQ(clip.frameCount, 1380u);
  for (std::size_t f = 0; f < clip.frameCount; ++f) {
    std::size_t occluded = 0;
    for (std::size_t m = 0; m < clip.markers.size(); ++m) occluded += clip.markerSample(f, m).occluded ? 1 : 0;
    // The index f counts from 0, so f = 1151 is the first late frame, and 1380 - 1152 + 1 = 229
    // frames are late.
    const bool lateFrame = f + 1 >= 1152;  // frames 1152 to 1380, counted from 1
    // Occlusion is all or nothing here: a single marker visible in a late frame, or hidden in an
    // early one, fails the test.
    EXPECT_EQ(occluded, lateFrame ? 36u : 0u) << "frame " << f + 1;
  }
}

TEST(Recordings, LoadingNamesTheFileWhenItCannotBeRead) {
  // The message begins with the path just as the caller gave it, followed by the system's reason.
  const ClipResult missing = loadClipFile("no/such/take.bvh");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error->text(), "no/such/take.bvh: cannot open: No such file or directory");

  // Anything but a regular file is refused at once; a FIFO with no writer would block a plain open.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("clips_kinds_" + std::to_string(::getpid()));
  // Both entries carry an accepted extension, so the refusal must come from the kind of file and
  // not from its name. The process id in the parent folder keeps test processes running at the
  // same time apart.
  std::filesystem::create_directories(dir / "folder.c3d");
  ASSERT_EQ(::mkfifo((dir / "fifo.bvh").c_str(), 0600), 0);
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c : {Case{"folder.c3d", "is a folder, not a regular file"},
                        Case{"fifo.bvh", "is a FIFO (named pipe), not a regular file"}}) {
    const ClipResult refused = loadClipFile(dir / c.name);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error->text(), (dir / c.name).string() + ": " + c.message);
  }
  std::filesystem::remove_all(dir);

  // Nothing here creates take.fbx, yet the error is about its type and not about a missing file,
  // so the extension is judged before the file is opened.
  const ClipResult unknown = loadClipFile("take.fbx");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error->text(), "take.fbx: unknown clip file type '.fbx' (expected .bvh or .c3d)");
}

}  // namespace
}  // namespace ravlo::clips
