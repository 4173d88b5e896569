/*
 * Computes marker positions from a clip's skeleton, for clips whose markers are not measured.
 * deriveMarkers takes a layout of segment and offset pairs and fills the clip's marker table.
 * jointMarkerLayout builds such a layout from the segments and end sites, so its result can be
 * passed straight to deriveMarkers.
 */
#include "ravlo/clips/derived_markers.h"

#include <unordered_set>

namespace ravlo::clips {

std::optional<ClipError> deriveMarkers(MotionClip& clip, const std::vector<Marker>& layout) {
  // The whole layout is checked before the clip is touched, so an error leaves the clip as it was.
  std::unordered_set<std::string> names;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const Marker& marker = layout[i];
    const std::string where = "marker " + std::to_string(i);
    if (marker.segment < 0 || static_cast<std::size_t>(marker.segment) >= clip.segments.size())
      return ClipError{clip.subject, where,
                       "segment index " + std::to_string(marker.segment) + " is not one of the clip's " +
                           std::to_string(clip.segments.size()) + " segments"};
    if (marker.name.empty()) return ClipError{clip.subject, where, "marker name is empty"};
    if (!names.insert(marker.name).second)
      return ClipError{clip.subject, where, "marker name '" + marker.name + "' is used twice"};
  }

  std::vector<Marker> markers = layout;
  for (Marker& marker : markers) marker.subject = clip.subject;
  // Samples are stored frame by frame: with 39 markers, marker 2 of frame 1 is at index 41.
  std::vector<MarkerSample> samples(clip.frameCount * markers.size());
  std::vector<Transform> globals;
  for (std::size_t frame = 0; frame < clip.frameCount; ++frame) {
    computeGlobalTransforms(clip, frame, globals);
    MarkerSample* row = samples.data() + frame * markers.size();
    for (std::size_t m = 0; m < markers.size(); ++m)
      row[m].position = transformPoint(globals[static_cast<std::size_t>(markers[m].segment)], markers[m].offset);
  }
  // Old markers and samples are replaced together, so the two tables keep matching sizes.
  clip.markers = std::move(markers);
  clip.markerSamples = std::move(samples);
  return std::nullopt;
}

std::vector<Marker> jointMarkerLayout(const MotionClip& clip) {
  std::vector<Marker> layout;
  // A marker named like a segment would share its key, and the host would
  // take one model for both; segment names are therefore never used.
  std::unordered_set<std::string> names;
  for (const Segment& segment : clip.segments) names.insert(segment.name);
  auto add = [&](int segment, std::string name, const Vec3& offset) {
    if (name.empty() || !names.insert(name).second) return;
    layout.push_back(Marker{clip.subject, std::move(name), segment, offset});
  };
  // Origins go in before ends, so they win a name clash. A segment "Head" yields "HeadOrigin" and
  // perhaps "HeadEnd"; a second end site on it is dropped.
  for (std::size_t i = 0; i < clip.segments.size(); ++i) add(static_cast<int>(i), clip.segments[i].name + "Origin", {});
  for (const EndSite& end : clip.endSites) {
    if (end.segment < 0 || static_cast<std::size_t>(end.segment) >= clip.segments.size()) continue;
    // An end site with no offset would coincide with the segment's origin marker.
    if (end.offset.x == 0.0 && end.offset.y == 0.0 && end.offset.z == 0.0) continue;
    add(end.segment, clip.segments[static_cast<std::size_t>(end.segment)].name + "End", end.offset);
  }
  return layout;
}

}  // namespace ravlo::clips
