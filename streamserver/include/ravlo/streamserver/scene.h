#pragma once
// What the server streams: subjects with segments and labelled markers,
// unlabelled markers and the timecode. Values come from motion clips (which
// loop) or are set explicitly; occlusion can be forced per value.
//
// Every member is thread-safe: tests and the server's network thread use a
// scene at the same time. Each change takes effect from the next frame on;
// StreamServer::waitForChangesSent() waits until a frame with it went out.
// Names need not be unique or non-empty; a call by name acts on the first
// subject (segment, marker) of that name and returns false when there is none.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ravlo/clips/motion_clip.h"
#include "ravlo/protocol/messages.h"
#include "ravlo/thread_safety.h"

namespace ravlo::streamserver {

using protocol::Quat;
using protocol::Timecode;
using protocol::TimecodeStandard;
using protocol::Vec3;

struct SegmentDefinition {
  std::string name;
  std::string parent;  // empty (or the segment's own name) for a root
};

struct SubjectDefinition {
  std::string name;
  std::vector<SegmentDefinition> segments;
  std::vector<std::string> markers;
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // ---- structure (each call changes the structure id)

  // Replaces every subject, clip and unlabelled marker. Explicit subjects
  // start at the origin with identity rotations, nothing occluded.
  void setSubjects(std::vector<SubjectDefinition> subjects);
  void addSubject(SubjectDefinition subject);
  // A clip's skeleton becomes the subject `clip->subject`; its labelled
  // markers join the first subject of the name their `subject` gives
  // (created when missing), whichever clip or call made it; its unlabelled
  // points join the unlabelled markers.
  void addClip(std::shared_ptr<const clips::MotionClip> clip);
  bool removeSubject(std::string_view name);
  bool renameSubject(std::string_view name, std::string newName);
  std::vector<SubjectDefinition> subjects() const;

  // ---- values (an explicit value replaces a clip's for that value from now on)

  bool setSegmentPose(std::string_view subject, std::string_view segment, const Vec3& translationMm,
                      const Quat& rotation);
  bool setSegmentOccluded(std::string_view subject, std::string_view segment, bool translationOccluded,
                          bool rotationOccluded);
  bool setMarkerPosition(std::string_view subject, std::string_view marker, const Vec3& positionMm);
  bool setMarkerOccluded(std::string_view subject, std::string_view marker, bool occluded);
  // Explicit unlabelled markers, in index order, replacing all others.
  void setUnlabeledMarkers(std::vector<Vec3> positionsMm);
  // Keeps the first `count` unlabelled markers; new ones wander about the origin.
  void setUnlabeledCount(std::size_t count);

  // ---- timecode

  // From the next frame the timecode reads `start`; while `running` it
  // advances with the frames at the standard's rate, otherwise it holds.
  // Standard None sends zeros.
  void setTimecode(TimecodeStandard standard, const Timecode& start = {}, bool running = true);

  // ---- for the server

  std::uint64_t revision() const;  // grows with every change
  std::uint32_t structureId() const;
  // Fills the names; returns the structure id they belong to.
  std::uint32_t buildStructure(protocol::Structure& out) const;
  // Fills the values (every section, kinds = All) of frame `frameNumber`,
  // `seconds` after streaming began, and the timecode at `frameRateHz`. A
  // clip is sampled between its frames when `seconds` falls between them
  // (see clip_sampling.h), and gives its frames unchanged when it falls on
  // them, as at a rate equal to the clip's. When
  // the structure id is no longer `knownStructureId`, fills `structure` too,
  // from the same state. Returns the revision sampled. Allocates nothing
  // while the structure stays and `out` has grown.
  std::uint64_t sample(std::uint64_t frameNumber, double seconds, double frameRateHz, protocol::Frame& out,
                       std::uint32_t knownStructureId, protocol::Structure& structure);

 private:
  struct State;
  mutable ravlo::Mutex mMutex;
  const std::unique_ptr<State> mState PT_GUARDED_BY(mMutex);
};

}  // namespace ravlo::streamserver
