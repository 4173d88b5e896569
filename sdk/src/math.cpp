#include <cmath>

#include "fbsdk/fbmath.h"

namespace ORSDK2015 {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// The axes that an order applies first, second and third.
struct Axes {
  int first, second, third;
};
constexpr Axes kOrderAxes[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

}  // namespace

void FBQuaternionToRotation(FBVector3d& rotation, const FBVector4d& quaternion, FBRotationOrder order) {
  rotation = FBVector3d(0.0, 0.0, 0.0);
  double x = quaternion[0], y = quaternion[1], z = quaternion[2], w = quaternion[3];
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  if (!std::isfinite(length) || length < 1e-300) return;
  x /= length;
  y /= length;
  z /= length;
  w /= length;
  // Rotation matrix acting on column vectors.
  const double m[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
  };
  const int index = order >= kFBXYZ && order <= kFBZYX ? order : kFBXYZ;
  const auto [i, j, k] = kOrderAxes[index];
  // M = R_k(c) R_j(b) R_i(a); the sign accounts for odd axis permutations.
  const double sign = (j - i + 3) % 3 == 1 ? 1.0 : -1.0;
  const double cosB = std::hypot(m[i][i], m[j][i]);
  const double b = std::atan2(-sign * m[k][i], cosB);
  double a = 0.0, c = 0.0;
  if (cosB > 1e-10) {
    a = std::atan2(sign * m[k][j], m[k][k]);
    c = std::atan2(sign * m[j][i], m[i][i]);
  } else {
    // Gimbal lock: the first and last rotations turn about one axis; the
    // first takes the whole turn.
    a = std::atan2(-sign * m[j][k], m[j][j]);
  }
  rotation[i] = a * kDegreesPerRadian;
  rotation[j] = b * kDegreesPerRadian;
  rotation[k] = c * kDegreesPerRadian;
}

}  // namespace ORSDK2015
