/*
 * Checks the quaternion and transform arithmetic behind motion clips, along with looping time and
 * error text. Rotations are mostly tested by turning known vectors, since q and -q have different
 * components but are the same rotation. The test of global transforms then combines rotation and
 * multiplication along a parent chain, using values that can be followed by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {
namespace {

constexpr double kPi = std::numbers::pi;

void expectNear(const Vec3& actual, const Vec3& expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(MotionMath, QuarterTurnsAboutEachAxisFollowTheRightHandRule) {
  struct Case {
    Vec3 axis, in, out;
  };
  const Case cases[] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  // forward turns to the left about up
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 2}, {0, 1, 0}, {-1, 0, 0}},  // axis length does not matter
  };
  for (const Case& c : cases) expectNear(rotate(axisAngle(c.axis, kPi / 2), c.in), c.out);
  // A zero axis has no direction to normalise, so the vector must come back unturned instead of as
  // NaN.
  expectNear(rotate(axisAngle({0, 0, 0}, 1.0), {1, 2, 3}), {1, 2, 3});
}

TEST(MotionMath, MultiplyAppliesTheRightOperandFirst) {
  const Quat yaw = axisAngle({0, 0, 1}, kPi / 2);
  const Quat roll = axisAngle({1, 0, 0}, kPi / 2);
  // Roll first takes +Y to +Z, which the yaw leaves alone.
  expectNear(rotate(multiply(yaw, roll), {0, 1, 0}), {0, 0, 1});
  // Yaw first takes +Y to -X, which the roll leaves alone.
  expectNear(rotate(multiply(roll, yaw), {0, 1, 0}), {-1, 0, 0});
  const Quat q = normalized({1, 2, 3, 4});
  // The conjugate of a unit quaternion is its inverse, so w is 1. Without normalising, it would be
  // 1 + 4 + 9 + 16 = 30.
  const Quat back = multiply(q, Quat{-q.x, -q.y, -q.z, q.w});
  EXPECT_NEAR(back.w, 1.0, 1e-12);
  // Zero length cannot be divided out, so the identity takes its place.
  EXPECT_EQ(normalized({0, 0, 0, 0}).w, 1.0);
}

TEST(MotionMath, GlobalTransformsChainParentsFirst) {
  MotionClip clip;
  clip.frameRateHz = 10;
  clip.frameCount = 2;
  // Parents come before their children, so a parent's global transform is ready when a child needs
  // it. A parent of -1 marks a root, and "other" shows that a second root is not moved by the
  // first.
  clip.segments = {{"root", -1}, {"upper", 0}, {"lower", 1}, {"other", -1}};
  const Quat yaw = axisAngle({0, 0, 1}, kPi / 2);
  clip.poses = {
      {{100, 0, 0}, yaw}, {{0, 0, 500}, {}}, {{10, 0, 0}, {}}, {{1, 2, 3}, {}},
      {{0, 0, 0}, {}},    {{10, 0, 0}, yaw}, {{10, 0, 0}, {}}, {{0, 0, 0}, yaw},
  };
  std::vector<Transform> globals;
  computeGlobalTransforms(clip, 0, globals);
  ASSERT_EQ(globals.size(), 4u);
  expectNear(globals[1].translation, {100, 0, 500});
  expectNear(globals[2].translation, {100, 10, 500});  // the root's yaw turns the child's +X to +Y
  expectNear(globals[3].translation, {1, 2, 3});
  computeGlobalTransforms(clip, 1, globals);
  // Here the yaw sits on "upper" and turns the offset of "lower" to +Y: (10, 0, 0) + (0, 10, 0).
  expectNear(globals[2].translation, {10, 10, 0});
  expectNear(rotate(globals[2].rotation, {1, 0, 0}), {0, 1, 0});
  computeGlobalTransforms(clip, 2, globals);  // past the end: identity, not stale data
  expectNear(globals[2].translation, {0, 0, 0});
}

TEST(MotionMath, FrameAtLoopsAndDurationFollowsTheRate) {
  MotionClip clip;
  clip.frameRateHz = 100;
  clip.frameCount = 50;
  EXPECT_DOUBLE_EQ(clip.durationSeconds(), 0.5);
  EXPECT_EQ(clip.frameAt(0.0), 0u);
  // 49.9 is rounded down; rounding to the nearest would wrap to frame 0 too early.
  EXPECT_EQ(clip.frameAt(0.499), 49u);
  EXPECT_EQ(clip.frameAt(0.5), 0u);
  // 1.234 s is frame 123.4, and 123 modulo 50 is 23.
  EXPECT_EQ(clip.frameAt(1.234), 23u);
  // Negative time wraps backwards, so frame -1 is the last frame, 49.
  EXPECT_EQ(clip.frameAt(-0.01), 49u);
  // Converting NaN to an integer is undefined in C++, so it needs an answer of its own.
  EXPECT_EQ(clip.frameAt(std::nan("")), 0u);
  // A default clip has no frames, and a modulo by its frame count would divide by zero.
  EXPECT_EQ(MotionClip{}.frameAt(3.0), 0u);
}

TEST(MotionMath, ErrorTextLeavesOutEmptyParts) {
  EXPECT_EQ((ClipError{"cmu.bvh", "line 12", "expected OFFSET, found 'OFSET'"}.text()),
            "cmu.bvh: line 12: expected OFFSET, found 'OFSET'");
  // An empty middle part must take its separator with it, or the text would hold two colons in a
  // row.
  EXPECT_EQ((ClipError{"a.c3d", "", "empty file"}.text()), "a.c3d: empty file");
}

}  // namespace
}  // namespace ravlo::clips
