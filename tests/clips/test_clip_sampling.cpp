// Sampling clips between their frames: even motion at any server rate, exact
// frames at the clip's own rate, rotations along the shorter arc, and
// occlusion that stays where it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "ravlo/clips/clip_sampling.h"
#include "ravlo/clips/procedural_humanoid.h"

namespace ravlo::clips {
namespace {

// Multiplying by this turns degrees into radians; dividing turns them back.
constexpr double kDegree = std::numbers::pi / 180.0;

// One segment moving 10 mm and turning 0.1 degree about Z per frame, and one
// marker that is occluded in frame 2.
MotionClip steadyClip(double rateHz, std::size_t frames) {
  MotionClip clip;
  clip.subject = "S";
  clip.frameRateHz = rateHz;
  clip.frameCount = frames;
  clip.segments = {{"Root", -1}};
  clip.markers = {{"S", "M", -1, {}}};
  for (std::size_t f = 0; f < frames; ++f) {
    const double i = static_cast<double>(f);
    // Position tells the place in the clip directly: x = 25 means halfway between frames 2 and 3.
    clip.poses.push_back({{10.0 * i, 0, 0}, axisAngle({0, 0, 1}, 0.1 * i * kDegree)});
    clip.markerSamples.push_back({{10.0 * i, 1, 1}, f == 2});
  }
  return clip;
}

// Holds for turns about Z alone, where z and w are the sine and cosine of half the angle. A
// negated quaternion reads 360 degrees off.
double angleAboutZ(const Quat& q) { return 2.0 * std::atan2(q.z, q.w) / kDegree; }

TEST(ClipSampling, AtTheClipsOwnRateFramesComeOutUnchanged) {
  const MotionClip clip = makeProceduralHumanoid("A", 120.0, 1).clip;
  // Runs through three lengths of the clip, so that wrapping is covered; the step of 7 keeps the
  // test short.
  for (std::size_t n = 0; n < 3 * clip.frameCount; n += 7) {
    const ClipTime time = clipTimeAt(clip, static_cast<double>(n) / 120.0);
    // Must be exactly zero: a rounding remainder from n / 120 would blend in the next frame and
    // change the stored values.
    ASSERT_EQ(time.fraction, 0.0) << n;
    ASSERT_EQ(time.frame, n % clip.frameCount);
    for (std::size_t s = 0; s < clip.segments.size(); ++s) {
      const Transform sampled = poseAt(clip, time, s);
      const Transform& stored = clip.pose(time.frame, s);
      // Compares bit for bit, so even a result that differs in the last digit fails.
      ASSERT_EQ(std::memcmp(&sampled, &stored, sizeof sampled), 0) << "frame " << n << " segment " << s;
    }
  }
}

TEST(ClipSampling, OtherRatesMoveEvenlyWithoutRepeatsOrSkips) {
  struct Case {
    double clipHz, serverHz;
  };
  for (const Case c : {Case{100, 120}, Case{200, 120}, Case{120, 100}, Case{24, 60}}) {
    // Long enough never to wrap: the fastest case, 200 Hz at 120 Hz, ends near frame 332.
    const MotionClip clip = steadyClip(c.clipHz, 1000);
    // A 100 Hz clip streamed at 120 Hz moves 8.33 mm per frame, a 24 Hz clip at 60 Hz moves 4 mm.
    const double step = 10.0 * c.clipHz / c.serverHz;  // millimetres per streamed frame
    double lastX = 0.0, lastAngle = 0.0;
    for (int n = 0; n < 200; ++n) {
      const ClipTime time = clipTimeAt(clip, n / c.serverHz);
      const Transform pose = poseAt(clip, time, 0);
      if (n > 0) {
        EXPECT_NEAR(pose.translation.x - lastX, step, 1e-9) << c.clipHz << " Hz at " << c.serverHz << " Hz, " << n;
        // The clip turns 0.1 degree for every 10 mm, hence the division by 100.
        EXPECT_NEAR(angleAboutZ(pose.rotation) - lastAngle, step / 100.0, 1e-9) << c.clipHz << " at " << c.serverHz;
      }
      const Quat& q = pose.rotation;
      // Blended rotations must keep unit length, or they would also scale what they turn.
      EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0, 1e-12);
      lastX = pose.translation.x;
      lastAngle = angleAboutZ(pose.rotation);
    }
  }
}

TEST(ClipSampling, ARecordingsSeamIsACutWhileACycleRunsOnIntoItsFirstFrame) {
  MotionClip clip = steadyClip(100.0, 4);  // x: 0, 10, 20, 30, then 0 again
  for (const bool cyclic : {false, true}) {
    SCOPED_TRACE(cyclic ? "cycle" : "recording");
    clip.cyclic = cyclic;
    // Time 0.035 s is frame 3.5, past the last stored frame. A cycle blends 30 with the first
    // frame's 0 and gives 15; a recording holds 30.
    const ClipTime time = clipTimeAt(clip, 0.035);
    EXPECT_EQ(time.frame, 3u);
    EXPECT_EQ(time.next, cyclic ? 0u : 3u);
    EXPECT_NEAR(poseAt(clip, time, 0).translation.x, cyclic ? 15.0 : 30.0, 1e-9);
    EXPECT_FALSE(markerAt(clip, time, 0).occluded);
    // Four frames at 100 Hz last 0.04 s, so this moment is exactly frame 0 again, cyclic or not.
    EXPECT_EQ(clipTimeAt(clip, 0.04).frame, 0u);
    EXPECT_EQ(clipTimeAt(clip, 0.04).fraction, 0.0);
  }
  EXPECT_TRUE(makeProceduralHumanoid("A", 120.0, 1).clip.cyclic);
}

TEST(ClipSampling, RotationsTakeTheShorterArc) {
  const Quat a = axisAngle({0, 0, 1}, 10 * kDegree);
  const Quat b = axisAngle({0, 0, 1}, 30 * kDegree);
  const Quat negatedB{-b.x, -b.y, -b.z, -b.w};  // the same rotation
  // Halfway from 10 to 30 degrees is 20. Blending straight towards the negated form would go the
  // long way round and end at -160.
  for (const Quat& to : {b, negatedB}) {
    const Quat half = slerp(a, to, 0.5);
    EXPECT_NEAR(std::abs(angleAboutZ(half)), 20.0, 1e-9);
  }
}

TEST(ClipSampling, OcclusionStaysWhereItWasAndIsNeverBlended) {
  const MotionClip clip = steadyClip(100.0, 4);  // the marker is occluded in frame 2 only
  struct Case {
    double seconds;
    bool occluded;
    double x;
  };
  // Between two visible frames the position is blended, as at 0.005 s. Where either neighbour is
  // occluded, the nearer frame's sample is taken whole: 0.013 s is frame 1.3 and gives frame 1's
  // 10 mm, not 13, while 0.017 s gives the occluded frame 2.
  for (const Case c : {Case{0.005, false, 5.0}, Case{0.013, false, 10.0}, Case{0.017, true, 20.0},
                       Case{0.02, true, 20.0}, Case{0.024, true, 20.0}, Case{0.028, false, 30.0}}) {
    const MarkerSample s = markerAt(clip, clipTimeAt(clip, c.seconds), 0);
    EXPECT_EQ(s.occluded, c.occluded) << c.seconds;
    EXPECT_NEAR(s.position.x, c.x, 1e-9) << c.seconds;
  }
}

}  // namespace
}  // namespace ravlo::clips
