#include "axis_mapping.h"

#include <cmath>

namespace RavloDataStreamSDK::CPP::detail {

using ravlo::protocol::Quat;
using ravlo::protocol::Vec3;

namespace {

// Unit vector of a direction code: 0 +Y, 1 -Y, 2 -Z, 3 +Z, 4 +X, 5 -X.
bool DirectionVector(std::uint32_t code, double out[3]) {
  static constexpr double kVectors[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
  if (code > 5) return false;
  for (int i = 0; i < 3; ++i) out[i] = kVectors[code][i];
  return true;
}

Quat QuaternionFromMatrix(const double m[3][3]) {
  Quat q;
  const double trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0.0) {
    const double s = std::sqrt(trace + 1.0) * 2.0;
    q.w = 0.25 * s;
    q.x = (m[2][1] - m[1][2]) / s;
    q.y = (m[0][2] - m[2][0]) / s;
    q.z = (m[1][0] - m[0][1]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const double s = std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]) * 2.0;
    q.w = (m[2][1] - m[1][2]) / s;
    q.x = 0.25 * s;
    q.y = (m[0][1] + m[1][0]) / s;
    q.z = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    const double s = std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]) * 2.0;
    q.w = (m[0][2] - m[2][0]) / s;
    q.x = (m[0][1] + m[1][0]) / s;
    q.y = 0.25 * s;
    q.z = (m[1][2] + m[2][1]) / s;
  } else {
    const double s = std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]) * 2.0;
    q.w = (m[1][0] - m[0][1]) / s;
    q.x = (m[0][2] + m[2][0]) / s;
    q.y = (m[1][2] + m[2][1]) / s;
    q.z = 0.25 * s;
  }
  return q;
}

Quat Multiply(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

AxisMapping::AxisMapping() : mCodes{4, 0, 3}, mMatrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

bool AxisMapping::Set(std::uint32_t forward, std::uint32_t left, std::uint32_t up) {
  double columns[3][3];
  if (!DirectionVector(forward, columns[0]) || !DirectionVector(left, columns[1]) || !DirectionVector(up, columns[2]))
    return false;
  const double* a = columns[0];
  const double* b = columns[1];
  const double* c = columns[2];
  // Columns of a signed permutation: a rotation exactly when a x b = c.
  const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  if (cross[0] != c[0] || cross[1] != c[1] || cross[2] != c[2]) return false;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) mMatrix[row][col] = columns[col][row];
  mCodes = {forward, left, up};
  mQ = QuaternionFromMatrix(mMatrix);
  mIdentity = forward == 4 && left == 0 && up == 3;
  return true;
}

Vec3 AxisMapping::Apply(const Vec3& v) const {
  if (mIdentity) return v;
  const double in[3] = {v.x, v.y, v.z};
  double out[3];
  for (int row = 0; row < 3; ++row)
    out[row] = mMatrix[row][0] * in[0] + mMatrix[row][1] * in[1] + mMatrix[row][2] * in[2];
  return {out[0], out[1], out[2]};
}

// A root's rotation takes its segment's own axes to the world's; only the
// world turns, so the mapping applies on the left alone. (Turning the
// segment's axes as well would need every child's local values turned too.)
Quat AxisMapping::Apply(const Quat& q) const {
  if (mIdentity) return q;
  return Multiply(mQ, q);
}

}  // namespace RavloDataStreamSDK::CPP::detail
