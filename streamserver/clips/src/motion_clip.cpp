/*
 * Maps time to frames, formats clip errors, and holds the quaternion and transform arithmetic that
 * turns local poses into global ones. computeGlobalTransforms chains each segment onto its parent
 * through compose, which rests on transformPoint, rotate and multiply. Those expect unit
 * quaternions and do not normalise their results.
 */
#include "ravlo/clips/motion_clip.h"

#include <algorithm>
#include <cmath>

namespace ravlo::clips {

// Empty parts lose their separator too: without `where` the text is "source: message".
std::string ClipError::text() const {
  std::string out;
  for (const std::string* part : {&source, &where, &message}) {
    if (part->empty()) continue;
    if (!out.empty()) out += ": ";
    out += *part;
  }
  return out;
}

double MotionClip::durationSeconds() const {
  // The negated comparison also catches a NaN rate, which `frameRateHz <= 0.0` would let through.
  if (frameCount == 0 || !(frameRateHz > 0.0)) return 0.0;
  return static_cast<double>(frameCount) / frameRateHz;
}

// Time loops in both directions: with 100 frames at 50 Hz, 2.5 s is frame 125 and wraps to 25,
// while -0.01 s floors to frame -1 and wraps to 99.
std::size_t MotionClip::frameAt(double seconds) const {
  if (frameCount == 0 || !(frameRateHz > 0.0) || !std::isfinite(seconds)) return 0;
  const double frames = std::floor(seconds * frameRateHz);
  const double wrapped = std::fmod(frames, static_cast<double>(frameCount));
  const double index = wrapped < 0.0 ? wrapped + static_cast<double>(frameCount) : wrapped;
  const auto result = static_cast<std::size_t>(index);
  return result < frameCount ? result : 0;
}

Vec3 rotate(const Quat& q, const Vec3& v) {
  // v + 2 * u x (u x v + w v), with u the vector part of q.
  const double tx = 2.0 * (q.y * v.z - q.z * v.y);
  const double ty = 2.0 * (q.z * v.x - q.x * v.z);
  const double tz = 2.0 * (q.x * v.y - q.y * v.x);
  return {v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
          v.z + q.w * tz + (q.x * ty - q.y * tx)};
}

// Hamilton product: the result rotates by `b` first, then by `a`.
Quat multiply(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat axisAngle(const Vec3& axis, double radians) {
  const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  if (!(length > 0.0)) return {};
  const double s = std::sin(radians / 2.0) / length;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2.0)};
}

Quat normalized(const Quat& q) {
  const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > 0.0)) return {};
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

Quat slerp(const Quat& a, const Quat& b, double t) {
  double dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation: go the shorter way.
  const double sign = dot < 0.0 ? -1.0 : 1.0;
  dot *= sign;
  double wa = 1.0 - t, wb = t * sign;
  // Near 1 the sine below approaches zero, and rounding can push `dot` above 1, where acos gives
  // NaN.
  if (dot < 1.0 - 1e-10) {  // closer than that, a straight blend is as exact
    const double angle = std::acos(dot);
    const double s = std::sin(angle);
    wa = std::sin((1.0 - t) * angle) / s;
    wb = std::sin(t * angle) / s * sign;
  }
  // The straight blend comes out slightly shorter than unit length, so it is rescaled here.
  return normalized({wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w});
}

Vec3 transformPoint(const Transform& t, const Vec3& local) {
  const Vec3 r = rotate(t.rotation, local);
  return {t.translation.x + r.x, t.translation.y + r.y, t.translation.z + r.z};
}

Transform compose(const Transform& parent, const Transform& child) {
  return {transformPoint(parent, child.translation), multiply(parent.rotation, child.rotation)};
}

// One pass is enough because parents precede children: out[parent] is already global when a child
// reads it.
void computeGlobalTransforms(const MotionClip& clip, std::size_t frame, std::vector<Transform>& out) {
  const std::size_t count = clip.segments.size();
  out.resize(count);
  // A frame without a full row of poses yields default transforms instead of a read past the end.
  if (frame >= clip.frameCount || clip.poses.size() < (frame + 1) * count) {
    std::fill(out.begin(), out.end(), Transform{});
    return;
  }
  const Transform* local = clip.poses.data() + frame * count;
  for (std::size_t i = 0; i < count; ++i) {
    const int parent = clip.segments[i].parent;
    // A parent that breaks the parents-first order is treated as a root rather than read early.
    if (parent < 0 || static_cast<std::size_t>(parent) >= i)
      out[i] = local[i];
    else
      out[i] = compose(out[static_cast<std::size_t>(parent)], local[i]);
  }
}

}  // namespace ravlo::clips
