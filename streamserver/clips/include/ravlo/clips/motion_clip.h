#pragma once
// A recorded or generated motion that the server streams in a loop: a skeleton
// with per-frame local poses, and labelled and unlabelled marker trajectories.
// Everything here is in the server's native frame: right-handed, X forward,
// Y left, Z up; lengths in millimetres; rotations as unit quaternions.
// The functions of this library keep no state of their own: any thread may
// call them, and a clip that no thread changes may be read from many threads.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::clips {

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// Unit quaternion (x, y, z, w); identity by default.
struct Quat {
  double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

struct Transform {
  Vec3 translation;  // millimetres
  Quat rotation;
};

struct Segment {
  std::string name;
  int parent = -1;  // index into MotionClip::segments, always lower than the segment's own; -1 for a root
};

struct Marker {
  std::string subject;  // subject of a labelled marker
  std::string name;     // marker name within the subject
  int segment = -1;     // segment the marker rides on when derived from the skeleton, else -1
  Vec3 offset;          // for a derived marker: position in the segment's frame, millimetres
};

// Where a chain ends without a segment of its own (a BVH "End Site"): a point
// in its segment's frame, millimetres. Useful to place markers on fingertips,
// head tops and toes.
struct EndSite {
  int segment = -1;
  Vec3 offset;
};

struct MarkerSample {
  Vec3 position;  // global, millimetres
  bool occluded = false;
};

struct MotionClip {
  std::string subject;       // subject that owns the skeleton; empty for a marker-only clip
  double frameRateHz = 0.0;  // > 0
  std::size_t frameCount = 0;
  // A cycle (a generated loop) runs from its last frame on into frame 0; a
  // recording's loop seam is a cut: its last frame holds until frame 0's time.
  bool cyclic = false;

  std::vector<Segment> segments;
  std::vector<Transform> poses;   // local poses, frameCount x segments.size(), frame-major
  std::vector<EndSite> endSites;  // chain ends of the skeleton (no poses of their own)

  std::vector<Marker> markers;                 // labelled markers
  std::vector<MarkerSample> markerSamples;     // frameCount x markers.size(), frame-major
  std::size_t unlabeledCount = 0;              // unlabelled points per frame
  std::vector<MarkerSample> unlabeledSamples;  // frameCount x unlabeledCount, frame-major

  const Transform& pose(std::size_t frame, std::size_t segment) const {
    return poses[frame * segments.size() + segment];
  }
  const MarkerSample& markerSample(std::size_t frame, std::size_t marker) const {
    return markerSamples[frame * markers.size() + marker];
  }
  const MarkerSample& unlabeledSample(std::size_t frame, std::size_t index) const {
    return unlabeledSamples[frame * unlabeledCount + index];
  }

  // frameCount / frameRateHz; 0 for an empty clip.
  double durationSeconds() const;
  // The frame shown `seconds` after the clip started, looping; 0 for an empty clip.
  std::size_t frameAt(double seconds) const;
};

// What went wrong while reading a clip: the file (or source name), the place
// ("line 12", "byte 5120", "parameter POINT:LABELS") and the reason.
struct ClipError {
  std::string source;
  std::string where;
  std::string message;

  // "<source>: <where>: <message>" (parts that are empty are left out).
  std::string text() const;
};

// Outcome of building or reading a clip. `notes` tell the user what the
// reader decided on its own without failing (a unit it chose, fewer frames
// than announced, a renamed duplicate label).
struct ClipResult {
  MotionClip clip;                 // complete and consistent when ok()
  std::optional<ClipError> error;  // set when it failed; the clip is then empty
  std::vector<std::string> notes;

  bool ok() const { return !error.has_value(); }
};

// Global (world) transforms of every segment of one frame, parents first.
// `out` is resized to segments.size(); no allocation once it has that size.
void computeGlobalTransforms(const MotionClip& clip, std::size_t frame, std::vector<Transform>& out);

// Rotates v by the unit quaternion q.
Vec3 rotate(const Quat& q, const Vec3& v);
// Hamilton product a * b (apply b, then a).
Quat multiply(const Quat& a, const Quat& b);

// Rotation by `radians` about `axis` (need not be unit length; a zero axis gives identity).
Quat axisAngle(const Vec3& axis, double radians);
// q scaled to unit length; identity for a zero quaternion.
Quat normalized(const Quat& q);
// The rotation `t` of the way from a to b (0 to 1) along the shorter arc; unit length.
Quat slerp(const Quat& a, const Quat& b, double t);
// The point `local` of a frame placed at `t`, in the frame that holds `t`.
Vec3 transformPoint(const Transform& t, const Vec3& local);
// parent * child: the child's transform expressed in the parent's parent frame.
Transform compose(const Transform& parent, const Transform& child);

}  // namespace ravlo::clips
