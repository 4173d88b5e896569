/*
 * Checks the conversion of quaternions to Euler angles against quaternions built here from
 * single-axis turns. FromEuler multiplies three such turns in the order that kAxesOf gives, and
 * the tests pass the product to FBQuaternionToRotation and compare the angles, or the rotation
 * they stand for. Angles are in degrees and are stored by axis, whatever the order of application.
 * Fixed cases cover known and degenerate input, and two loops go through all six orders, one at
 * gimbal lock and one with random angles away from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "fbsdk/fbmath.h"

using namespace ORSDK2015;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Each row lists the axes from the first applied to the last: {1, 2, 0} turns about Y, then Z,
// then X. Rows are picked by the numeric value of FBRotationOrder, so they must stay in the order
// of that enumeration.
constexpr int kAxesOf[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

FBVector4d AxisRotation(int axis, double degrees) {
  // A quaternion holds half the angle, hence 360 and not 180. A turn of 90 degrees about X gives
  // (sin 45, 0, 0, cos 45), with the scalar part last.
  const double half = degrees * kPi / 360.0;
  FBVector4d q(0.0, 0.0, 0.0, std::cos(half));
  q[axis] = std::sin(half);
  return q;
}

// Hamilton product: applying right first, then left.
FBVector4d Multiply(const FBVector4d& l, const FBVector4d& r) {
  return FBVector4d(
      l[3] * r[0] + l[0] * r[3] + l[1] * r[2] - l[2] * r[1], l[3] * r[1] - l[0] * r[2] + l[1] * r[3] + l[2] * r[0],
      l[3] * r[2] + l[0] * r[1] - l[1] * r[0] + l[2] * r[3], l[3] * r[3] - l[0] * r[0] - l[1] * r[1] - l[2] * r[2]);
}

// The quaternion of Euler angles (degrees about X, Y, Z) applied in the order.
FBVector4d FromEuler(const FBVector3d& angles, FBRotationOrder order) {
  // Each later turn is multiplied on the left of what has been gathered so far, because the right
  // operand acts first.
  const int* axes = kAxesOf[order];
  FBVector4d q = AxisRotation(axes[0], angles[axes[0]]);
  q = Multiply(AxisRotation(axes[1], angles[axes[1]]), q);
  return Multiply(AxisRotation(axes[2], angles[axes[2]]), q);
}

// True when both quaternions turn the same way (q and -q are one rotation).
bool SameRotation(const FBVector4d& a, const FBVector4d& b) {
  // For unit quaternions the product is the cosine of half the angle between the two rotations, so
  // this must not be used on other lengths. It is flat near 1: a tolerance of 1e-12 still lets the
  // rotations differ by about 3e-6 radians.
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  return std::fabs(std::fabs(dot) - 1.0) < 1e-12;
}

void ExpectAngles(const FBVector3d& actual, double x, double y, double z) {
  EXPECT_NEAR(actual[0], x, 1e-9);
  EXPECT_NEAR(actual[1], y, 1e-9);
  EXPECT_NEAR(actual[2], z, 1e-9);
}

// With the middle angle at 90 only the difference of the outer two is determined, so 10 and 30
// come back as -20 and 0. At -90 it is their sum, 40. A zero or NaN quaternion must give three
// zeros.
TEST(FBQuaternionToRotation, KnownRotations) {
  struct Case {
    FBVector4d quaternion;
    FBRotationOrder order;
    double x, y, z;
  } cases[] = {
      {FBVector4d(0, 0, 0, 1), kFBXYZ, 0, 0, 0},
      {AxisRotation(0, 90), kFBXYZ, 90, 0, 0},
      {AxisRotation(1, -45), kFBXYZ, 0, -45, 0},
      {AxisRotation(2, 30), kFBXYZ, 0, 0, 30},
      {FBVector4d(0, 0, 1, 0), kFBXYZ, 0, 0, 180},
      {FBVector4d(1, 0, 0, 0), kFBXYZ, 180, 0, 0},
      {FBVector4d(0, 0, 2 * std::sin(kPi / 8), 2 * std::cos(kPi / 8)), kFBXYZ, 0, 0, 45},  // any length
      {FromEuler(FBVector3d(10, 20, 30), kFBXYZ), kFBXYZ, 10, 20, 30},
      {FromEuler(FBVector3d(10, 20, 30), kFBZYX), kFBZYX, 10, 20, 30},
      {FromEuler(FBVector3d(-170, 45, 60), kFBYZX), kFBYZX, -170, 45, 60},
      // Gimbal lock: the middle angle at +-90 degrees; the last rotation
      // folds into the first.
      {AxisRotation(1, 90), kFBXYZ, 0, 90, 0},
      {FromEuler(FBVector3d(10, 90, 30), kFBXYZ), kFBXYZ, -20, 90, 0},
      {FromEuler(FBVector3d(10, -90, 30), kFBXYZ), kFBXYZ, 40, -90, 0},
      {FromEuler(FBVector3d(0, 90, 0), kFBXYZ), kFBXYZ, 0, 90, 0},
      // Degenerate input.
      {FBVector4d(0, 0, 0, 0), kFBXYZ, 0, 0, 0},
      {FBVector4d(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1), kFBXYZ, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " expecting " << c.x << " " << c.y << " " << c.z);
    // Starts with values no case expects, so a conversion that returned without writing would be
    // noticed.
    FBVector3d rotation(7, 7, 7);
    FBQuaternionToRotation(rotation, c.quaternion, c.order);
    ExpectAngles(rotation, c.x, c.y, c.z);
  }
}

TEST(FBQuaternionToRotation, GimbalLockKeepsTheRotationInEveryOrder) {
  for (int order = 0; order < 6; ++order) {
    const int* axes = kAxesOf[order];
    for (double middle : {90.0, -90.0}) {
      FBVector3d angles;
      angles[axes[0]] = 25;
      angles[axes[1]] = middle;
      angles[axes[2]] = -60;
      const FBVector4d quaternion = FromEuler(angles, static_cast<FBRotationOrder>(order));
      FBVector3d rotation;
      FBQuaternionToRotation(rotation, quaternion, static_cast<FBRotationOrder>(order));
      SCOPED_TRACE(testing::Message() << "order " << order << " middle " << middle);
      EXPECT_NEAR(rotation[axes[1]], middle, 1e-6);
      EXPECT_EQ(rotation[axes[2]], 0.0);
      // Whether the outer angles add or subtract depends on the order, so the rotation is compared
      // and not the first angle. The last angle must be exactly 0.
      EXPECT_TRUE(SameRotation(FromEuler(rotation, static_cast<FBRotationOrder>(order)), quaternion));
    }
  }
}

TEST(FBQuaternionToRotation, RoundTripsEulerAnglesInEveryOrder) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(20240501);
  // The middle angle stays inside 90 degrees because beyond it a second set of angles describes
  // the same rotation, and the input might not come back. The outer ones avoid 180, which equals
  // -180.
  std::uniform_real_distribution<double> outer(-179.9, 179.9), middle(-89.9, 89.9);
  for (int order = 0; order < 6; ++order) {
    const int* axes = kAxesOf[order];
    for (int i = 0; i < 500; ++i) {
      FBVector3d angles;
      angles[axes[0]] = outer(random);
      angles[axes[1]] = middle(random);
      angles[axes[2]] = outer(random);
      FBVector3d rotation;
      FBQuaternionToRotation(rotation, FromEuler(angles, static_cast<FBRotationOrder>(order)),
                             static_cast<FBRotationOrder>(order));
      for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NEAR(rotation[axis], angles[axis], 1e-7) << "order " << order << " axis " << axis;
      }
    }
  }
}

}  // namespace
