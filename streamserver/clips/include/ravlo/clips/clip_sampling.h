#pragma once
// A clip between its frames: the server streams at its own rate, and a clip
// recorded at another rate is sampled between its two nearest frames, so
// that motion stays smooth instead of repeating or skipping frames.
// Positions are interpolated linearly and rotations spherically; a marker
// that is occluded in either frame takes the nearer frame as it stands, so
// that occlusion stays where it was and no position is blended with a gap.
// A moment that falls on a frame's own time (within a millionth of a frame)
// gives that frame exactly, so a clip at the server's rate streams unchanged.

#include <cstddef>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {

// Where a looping clip is at a moment: between `frame` and `next` (after the
// last frame: frame 0 for a cycle, else the last frame held), `fraction` of
// the way (0 to below 1).
struct ClipTime {
  std::size_t frame = 0;
  std::size_t next = 0;
  double fraction = 0.0;
};

// The clip `seconds` after it started, looping; frame 0 for an empty clip.
ClipTime clipTimeAt(const MotionClip& clip, double seconds);

Transform poseAt(const MotionClip& clip, const ClipTime& time, std::size_t segment);
MarkerSample markerAt(const MotionClip& clip, const ClipTime& time, std::size_t marker);
MarkerSample unlabeledAt(const MotionClip& clip, const ClipTime& time, std::size_t index);

}  // namespace ravlo::clips
