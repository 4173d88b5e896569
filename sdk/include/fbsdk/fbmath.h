#pragma once
// Vectors, colours and the quaternion-to-Euler conversion of the host.
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

template <class T>
class FBVector3 {
 public:
  constexpr FBVector3() : mValue{T(), T(), T()} {}
  constexpr FBVector3(T x, T y, T z) : mValue{x, y, z} {}
  explicit FBVector3(const T* values) : mValue{values[0], values[1], values[2]} {}

  constexpr T& operator[](int index) { return mValue[index]; }
  constexpr const T& operator[](int index) const { return mValue[index]; }
  // The three components, for the host calls that take T*.
  operator T*() { return mValue; }              // NOLINT: implicit by design
  operator const T*() const { return mValue; }  // NOLINT: implicit by design
  friend constexpr bool operator==(const FBVector3& left, const FBVector3& right) {
    return left.mValue[0] == right.mValue[0] && left.mValue[1] == right.mValue[1] && left.mValue[2] == right.mValue[2];
  }

 protected:
  T mValue[3];
};

template <class T>
class FBVector4 {
 public:
  constexpr FBVector4() : mValue{T(), T(), T(), T()} {}
  constexpr FBVector4(T x, T y, T z, T w) : mValue{x, y, z, w} {}
  explicit FBVector4(const T* values) : mValue{values[0], values[1], values[2], values[3]} {}

  constexpr T& operator[](int index) { return mValue[index]; }
  constexpr const T& operator[](int index) const { return mValue[index]; }
  operator T*() { return mValue; }              // NOLINT: implicit by design
  operator const T*() const { return mValue; }  // NOLINT: implicit by design
  friend constexpr bool operator==(const FBVector4& left, const FBVector4& right) {
    return left.mValue[0] == right.mValue[0] && left.mValue[1] == right.mValue[1] &&
           left.mValue[2] == right.mValue[2] && left.mValue[3] == right.mValue[3];
  }

 protected:
  T mValue[4];
};

typedef FBVector3<double> FBVector3d;
typedef FBVector4<double> FBVector4d;

// Red, green, blue, each from 0 to 1.
class FBColor : public FBVector3<double> {
 public:
  constexpr FBColor() = default;
  constexpr FBColor(double red, double green, double blue) : FBVector3<double>(red, green, blue) {}
};

// The order in which the three axis rotations are applied: kFBXYZ rotates
// about X first, then Y, then Z (as matrices acting on column vectors,
// M = Rz * Ry * Rx).
enum FBRotationOrder { kFBXYZ = 0, kFBXZY = 1, kFBYXZ = 2, kFBYZX = 3, kFBZXY = 4, kFBZYX = 5 };

// Turns the rotation of a quaternion (x, y, z, w; any length but zero) into
// Euler angles in degrees for the order: rotation[0] about X, [1] about Y,
// [2] about Z whatever the order. The middle angle lies in [-90, 90]; the
// outer ones in (-180, 180]. When the middle angle is +-90 degrees (gimbal
// lock) the last rotation is set to 0 and the first carries the whole turn
// about the locked axis. A zero or non-finite quaternion gives (0, 0, 0); an
// order outside the enumeration is taken as kFBXYZ.
FBSDK_API void FBQuaternionToRotation(FBVector3d& rotation, const FBVector4d& quaternion,
                                      FBRotationOrder order = kFBXYZ);

}  // namespace ORSDK2015
