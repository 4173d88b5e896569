#pragma once
// Markers that ride on a skeleton: placed in segment frames and moved by
// forward kinematics, so that a skeleton-only clip (BVH, procedural) also
// streams labelled markers.

#include <optional>
#include <vector>

#include "ravlo/clips/motion_clip.h"

namespace ravlo::clips {

// Replaces the clip's labelled markers with `layout` and fills markerSamples
// for every frame. Each entry names its segment (index into clip.segments),
// its name and its offset in that segment's frame (millimetres); its subject
// is set to clip.subject. Fails, leaving the clip as it was, when a segment
// index is out of range or a name is empty or repeated.
std::optional<ClipError> deriveMarkers(MotionClip& clip, const std::vector<Marker>& layout);

// A layout for any skeleton: one marker at each segment's origin (named
// "<segment>Origin") and one at each end site away from its segment's origin
// (named "<segment>End"); a name that is also a segment's is left out.
std::vector<Marker> jointMarkerLayout(const MotionClip& clip);

}  // namespace ravlo::clips
