/*
 * checkClip sends a reader's result down one of two paths: a refusal must carry an error text and
 * an empty clip, while an accepted clip has its sizes, hierarchy and numbers tested before its
 * last frame is posed.
 */
#pragma once
// What every clip a reader accepts must satisfy; a fuzz run stops at the first breach.

#include <cmath>
#include <cstdlib>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips::fuzzing {

inline void require(bool holds) {
  if (!holds) std::abort();
}

inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline void checkClip(const ClipResult& result) {
  if (!result.ok()) {
    require(!result.error->text().empty());
    require(result.clip.frameCount == 0 && result.clip.poses.empty() && result.clip.markerSamples.empty());
    return;
  }
  const MotionClip& clip = result.clip;
  require(clip.frameCount > 0 && clip.frameRateHz > 0.0 && std::isfinite(clip.frameRateHz));
  require(clip.poses.size() == clip.frameCount * clip.segments.size());
  require(clip.markerSamples.size() == clip.frameCount * clip.markers.size());
  require(clip.unlabeledSamples.size() == clip.frameCount * clip.unlabeledCount);
  // The cast keeps the comparison signed: parent -1 passes for segment 0, where an unsigned
  // compare would make it huge and abort.
  for (std::size_t i = 0; i < clip.segments.size(); ++i) require(clip.segments[i].parent < static_cast<int>(i));
  for (const EndSite& end : clip.endSites)
    require(end.segment >= 0 && static_cast<std::size_t>(end.segment) < clip.segments.size() && finite(end.offset));
  for (const Transform& t : clip.poses) {
    require(finite(t.translation));
    const Quat& q = t.rotation;
    // This is the squared length, so 1e-6 allows about 5e-7 on the length; a NaN component also
    // fails.
    require(std::abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0) < 1e-6);
  }
  for (const MarkerSample& s : clip.markerSamples) require(finite(s.position));
  for (const MarkerSample& s : clip.unlabeledSamples) require(finite(s.position));
  std::vector<Transform> globals;
  // Comes last because it relies on the frame count and pose count checked above.
  computeGlobalTransforms(clip, clip.frameCount - 1, globals);
  require(globals.size() == clip.segments.size());
}

}  // namespace ravlo::clips::fuzzing
