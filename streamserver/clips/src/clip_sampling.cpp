/*
 * Turns a playback time into two neighbouring frames and a blend fraction, then reads poses and
 * markers there. clipTimeAt does the time arithmetic once, and its ClipTime serves every later
 * lookup. The lookups add no range checks, so use a ClipTime only with the clip it was made from.
 */
#include "ravlo/clips/clip_sampling.h"

#include <cmath>

namespace ravlo::clips {

namespace {
// A moment this close to a frame's time, in frames, is that frame.
constexpr double kOnFrame = 1e-6;

Vec3 lerp(const Vec3& a, const Vec3& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

MarkerSample between(const MarkerSample& a, const MarkerSample& b, double t) {
  if (t == 0.0) return a;
  // An occluded sample's position is not blended; the nearer sample is returned whole, with its
  // flag.
  if (a.occluded || b.occluded) return t < 0.5 ? a : b;
  return {lerp(a.position, b.position, t), false};
}
}  // namespace

ClipTime clipTimeAt(const MotionClip& clip, double seconds) {
  if (clip.frameCount == 0 || !(clip.frameRateHz > 0.0) || !std::isfinite(seconds)) return {};
  const double count = static_cast<double>(clip.frameCount);
  // Time wraps for non-cyclic clips too: with 100 frames at 30 Hz, -0.1 s gives -3, then frame 97.
  double position = std::fmod(seconds * clip.frameRateHz, count);
  if (position < 0.0) position += count;
  double whole = std::floor(position);
  double fraction = position - whole;
  if (fraction < kOnFrame) {
    fraction = 0.0;
  } else if (fraction > 1.0 - kOnFrame) {
    fraction = 0.0;
    whole += 1.0;
  }
  auto frame = static_cast<std::size_t>(whole);
  // Snapping up from 99.9999999 gives frame 100 of 100, which is frame 0 again.
  if (frame >= clip.frameCount) frame = 0;
  if (frame + 1 < clip.frameCount) return {frame, frame + 1, fraction};
  // Without a cycle the last frame is held, not blended towards the first.
  if (!clip.cyclic) return {frame, frame, 0.0};
  return {frame, 0, fraction};
}

Transform poseAt(const MotionClip& clip, const ClipTime& time, std::size_t segment) {
  const Transform& a = clip.pose(time.frame, segment);
  if (time.fraction == 0.0) return a;
  const Transform& b = clip.pose(time.next, segment);
  return {lerp(a.translation, b.translation, time.fraction), slerp(a.rotation, b.rotation, time.fraction)};
}

MarkerSample markerAt(const MotionClip& clip, const ClipTime& time, std::size_t marker) {
  return between(clip.markerSample(time.frame, marker), clip.markerSample(time.next, marker), time.fraction);
}

MarkerSample unlabeledAt(const MotionClip& clip, const ClipTime& time, std::size_t index) {
  return between(clip.unlabeledSample(time.frame, index), clip.unlabeledSample(time.next, index), time.fraction);
}

}  // namespace ravlo::clips
