/*
 * Holds the subjects, markers and loose points to stream and works out their values one frame at a
 * time. An entry either follows a clip or carries an explicit value; setting a pose or position by
 * hand detaches it from its clip. Reads and changes lock one mutex, so a change falls between two
 * frames and never inside one. The revision rises with each change, the structure id only with
 * changes to the subjects and their parts. sample() returns the revision its frame shows, which
 * lets others tell when a change has gone out.
 */
#include "ravlo/streamserver/scene.h"

#include <cmath>

#include "ravlo/clips/clip_sampling.h"
#include "timecode_clock.h"

namespace ravlo::streamserver {

namespace {

// Where a value comes from: a clip's segment or marker, or the explicit value.
struct Source {
  // Null means that the explicit value counts. The pointer does not own the clip: State::clips
  // keeps it alive, so the two must be cleared together.
  const clips::MotionClip* clip = nullptr;
  std::uint32_t slot = 0;   // the clip's place in State::clips
  std::uint32_t index = 0;  // segment, marker or unlabelled point of the clip
};

struct SegmentState {
  SegmentDefinition definition;
  Source source;
  protocol::SegmentValue value;  // explicit value; the forced occlusion flags live here too
};

struct MarkerState {
  std::string name;
  Source source;
  protocol::MarkerValue value;  // explicit value and forced occlusion
};

struct SubjectState {
  std::string name;
  std::vector<SegmentState> segments;
  std::vector<MarkerState> markers;
};

struct UnlabeledState {
  Source source;
  // If set, and there is no clip, the position comes from wanderingPoint() and the stored value is
  // ignored.
  bool generated = false;
  Vec3 value;
};

Vec3 toVec3(const clips::Vec3& v) { return {v.x, v.y, v.z}; }

// A point that circles the capture volume's middle, one phase per index.
Vec3 wanderingPoint(std::size_t index, double seconds) {
  // Half a radian per second makes one lap in about 12.6 s, and neighbours are 0.7 radians apart.
  // The height repeats every ten points: index 13 sits at 200 + 100 * 3 = 500.
  const double phase = seconds * 0.5 + static_cast<double>(index) * 0.7;
  return {1500.0 * std::cos(phase), 1500.0 * std::sin(phase), 200.0 + 100.0 * static_cast<double>(index % 10)};
}

}  // namespace

// The scene's data. Nothing in here locks; the Scene methods hold mMutex around each use. A
// Source's slot indexes both clips and clipTimes, so these keep the same length and order.
struct Scene::State {
  std::vector<SubjectState> subjects;
  std::vector<UnlabeledState> unlabeled;
  std::vector<std::shared_ptr<const clips::MotionClip>> clips;
  std::vector<clips::ClipTime> clipTimes;  // of each clip, at the frame being sampled
  TimecodeClock timecode;
  // Both counters start at 1, so a reader that begins with 0 counts as out of date.
  std::uint64_t revision = 1;
  std::uint32_t structureId = 1;
  // Set by sample(), so that setTimecode() knows which frame comes next.
  std::uint64_t lastFrameNumber = 0;

  std::uint32_t fillStructure(protocol::Structure& out) const;

  // Needed after any change to the names, number or order of subjects, segments or markers. Frames
  // carry values without names, so a receiver with an old structure would assign them wrongly.
  void structureChanged() {
    ++revision;
    ++structureId;
  }

  // Returns the first match. The pointer is good only until the subjects vector next grows or
  // shrinks.
  SubjectState* subject(std::string_view name) {
    for (SubjectState& s : subjects)
      if (s.name == name) return &s;
    return nullptr;
  }

  SegmentState* segment(std::string_view subjectName, std::string_view segmentName) {
    SubjectState* s = subject(subjectName);
    if (s == nullptr) return nullptr;
    for (SegmentState& seg : s->segments)
      if (seg.definition.name == segmentName) return &seg;
    return nullptr;
  }

  MarkerState* marker(std::string_view subjectName, std::string_view markerName) {
    SubjectState* s = subject(subjectName);
    if (s == nullptr) return nullptr;
    for (MarkerState& m : s->markers)
      if (m.name == markerName) return &m;
    return nullptr;
  }

  // The new entries get an empty Source, so they stream their default values until a setter
  // changes them.
  void add(SubjectDefinition definition) {
    SubjectState state;
    state.name = std::move(definition.name);
    for (SegmentDefinition& segment : definition.segments) state.segments.push_back({std::move(segment), {}, {}});
    for (std::string& marker : definition.markers) state.markers.push_back({std::move(marker), {}, {}});
    subjects.push_back(std::move(state));
  }
};

Scene::Scene() : mState(std::make_unique<State>()) {}
Scene::~Scene() = default;

void Scene::setSubjects(std::vector<SubjectDefinition> subjects) {
  MutexLock lock(mMutex);
  // All four lists go together: subjects and unlabelled points hold raw pointers into the clips,
  // and slots that index them.
  mState->subjects.clear();
  mState->unlabeled.clear();
  mState->clips.clear();
  mState->clipTimes.clear();
  for (SubjectDefinition& subject : subjects) mState->add(std::move(subject));
  mState->structureChanged();
}

void Scene::addSubject(SubjectDefinition subject) {
  MutexLock lock(mMutex);
  mState->add(std::move(subject));
  mState->structureChanged();
}

// Adds a clip's segments as a new subject, then spreads its markers over the subjects they name. A
// marker without a subject goes to the clip's own. One that names "Walk" joins the first subject
// called Walk, or starts a subject of that name. A null clip is ignored.
void Scene::addClip(std::shared_ptr<const clips::MotionClip> clip) {
  if (!clip) return;
  MutexLock lock(mMutex);
  State& st = *mState;
  const clips::MotionClip* raw = clip.get();
  // The place the clip will take when it is pushed further down; nothing may be added to clips in
  // between.
  const auto slot = static_cast<std::uint32_t>(st.clips.size());
  if (!raw->segments.empty()) {
    SubjectState subject;
    subject.name = raw->subject;
    for (std::size_t i = 0; i < raw->segments.size(); ++i) {
      const clips::Segment& segment = raw->segments[i];
      // A parent outside the list, such as -1 for a root, becomes an empty parent name.
      const bool hasParent = segment.parent >= 0 && static_cast<std::size_t>(segment.parent) < raw->segments.size();
      SegmentState state;
      state.definition = {segment.name,
                          hasParent ? raw->segments[static_cast<std::size_t>(segment.parent)].name : std::string()};
      state.source = {raw, slot, static_cast<std::uint32_t>(i)};
      subject.segments.push_back(std::move(state));
    }
    st.subjects.push_back(std::move(subject));
  }
  for (std::size_t i = 0; i < raw->markers.size(); ++i) {
    const clips::Marker& marker = raw->markers[i];
    const std::string& owner = marker.subject.empty() ? raw->subject : marker.subject;
    // Looked up afresh for each marker, because adding a subject can move the vector's elements
    // and leave an earlier pointer dangling.
    SubjectState* target = st.subject(owner);
    if (target == nullptr) {
      st.subjects.push_back(SubjectState{owner, {}, {}});
      target = &st.subjects.back();
    }
    target->markers.push_back({marker.name, {raw, slot, static_cast<std::uint32_t>(i)}, {}});
  }
  for (std::size_t i = 0; i < raw->unlabeledCount; ++i)
    st.unlabeled.push_back({{raw, slot, static_cast<std::uint32_t>(i)}, false, {}});
  // Moving the shared pointer leaves the clip where it is, so the raw pointers stored above stay
  // good.
  st.clips.push_back(std::move(clip));
  st.clipTimes.resize(st.clips.size());
  st.structureChanged();
}

// Removes the first subject of that name. Its clip stays in the list, since erasing it would shift
// the slots that other entries use.
bool Scene::removeSubject(std::string_view name) {
  MutexLock lock(mMutex);
  auto& subjects = mState->subjects;
  for (auto it = subjects.begin(); it != subjects.end(); ++it) {
    if (it->name == name) {
      subjects.erase(it);
      mState->structureChanged();
      return true;
    }
  }
  return false;
}

// Values and sources stay as they are, as neither depends on the subject's name.
bool Scene::renameSubject(std::string_view name, std::string newName) {
  MutexLock lock(mMutex);
  SubjectState* subject = mState->subject(name);
  if (subject == nullptr) return false;
  subject->name = std::move(newName);
  mState->structureChanged();
  return true;
}

// Returns copies in streaming order, so the caller can use them without the lock.
std::vector<SubjectDefinition> Scene::subjects() const {
  MutexLock lock(mMutex);
  std::vector<SubjectDefinition> out;
  for (const SubjectState& s : mState->subjects) {
    SubjectDefinition definition{s.name, {}, {}};
    for (const SegmentState& segment : s.segments) definition.segments.push_back(segment.definition);
    for (const MarkerState& marker : s.markers) definition.markers.push_back(marker.name);
    out.push_back(std::move(definition));
  }
  return out;
}

bool Scene::setSegmentPose(std::string_view subject, std::string_view segment, const Vec3& translationMm,
                           const Quat& rotation) {
  MutexLock lock(mMutex);
  SegmentState* state = mState->segment(subject, segment);
  if (state == nullptr) return false;
  // Without this the clip would overwrite the pose in the next frame. The occlusion flags are
  // kept, and only the revision rises, because no name changed.
  state->source = {};
  state->value.translation = translationMm;
  state->value.rotation = rotation;
  ++mState->revision;
  return true;
}

bool Scene::setSegmentOccluded(std::string_view subject, std::string_view segment, bool translationOccluded,
                               bool rotationOccluded) {
  MutexLock lock(mMutex);
  SegmentState* state = mState->segment(subject, segment);
  if (state == nullptr) return false;
  // The flags also hold for a segment that follows a clip: sample() replaces only its pose.
  state->value.translationOccluded = translationOccluded;
  state->value.rotationOccluded = rotationOccluded;
  ++mState->revision;
  return true;
}

bool Scene::setMarkerPosition(std::string_view subject, std::string_view marker, const Vec3& positionMm) {
  MutexLock lock(mMutex);
  MarkerState* state = mState->marker(subject, marker);
  if (state == nullptr) return false;
  state->source = {};
  state->value.position = positionMm;
  ++mState->revision;
  return true;
}

bool Scene::setMarkerOccluded(std::string_view subject, std::string_view marker, bool occluded) {
  MutexLock lock(mMutex);
  MarkerState* state = mState->marker(subject, marker);
  if (state == nullptr) return false;
  // Passing false lifts only the forced occlusion; a marker that its clip reports as hidden stays
  // hidden.
  state->value.occluded = occluded;
  ++mState->revision;
  return true;
}

// Replaces all loose points, including those from clips and the generated ones. The structure id
// stays, because loose points are not part of the structure.
void Scene::setUnlabeledMarkers(std::vector<Vec3> positionsMm) {
  MutexLock lock(mMutex);
  mState->unlabeled.clear();
  for (const Vec3& p : positionsMm) mState->unlabeled.push_back({{}, false, p});
  ++mState->revision;
}

void Scene::setUnlabeledCount(std::size_t count) {
  MutexLock lock(mMutex);
  auto& unlabeled = mState->unlabeled;
  // Cuts from the end and fills up with wandering points. With 5 clip points, a count of 8 adds
  // three wanderers with indexes 5, 6 and 7, and a count of 3 keeps the first three.
  if (count < unlabeled.size()) unlabeled.resize(count);
  while (unlabeled.size() < count) unlabeled.push_back({{}, true, {}});
  ++mState->revision;
}

void Scene::setTimecode(TimecodeStandard standard, const Timecode& start, bool running) {
  MutexLock lock(mMutex);
  // The clock gets the number of the next frame as its starting point: 241 after frame 240, or 1
  // if none has been sampled.
  mState->timecode.set(standard, start, running, mState->lastFrameNumber + 1);
  ++mState->revision;
}

std::uint64_t Scene::revision() const {
  MutexLock lock(mMutex);
  return mState->revision;
}

std::uint32_t Scene::structureId() const {
  MutexLock lock(mMutex);
  return mState->structureId;
}

std::uint32_t Scene::buildStructure(protocol::Structure& out) const {
  MutexLock lock(mMutex);
  return mState->fillStructure(out);
}

// The order here must match the one in sample(), since position alone ties a value to its name.
std::uint32_t Scene::State::fillStructure(protocol::Structure& out) const {
  out.structureId = structureId;
  out.subjects.clear();
  for (const SubjectState& s : subjects) {
    protocol::SubjectInfo info;
    info.name = s.name;
    for (const SegmentState& segment : s.segments)
      info.segments.push_back({segment.definition.name, segment.definition.parent});
    for (const MarkerState& marker : s.markers) info.markers.push_back(marker.name);
    out.subjects.push_back(std::move(info));
  }
  return out.structureId;
}

// One lock covers the whole frame, so its values, structure id and revision belong together.
// seconds drives the clips and wandering points, while the timecode follows the frame number.
std::uint64_t Scene::sample(std::uint64_t frameNumber, double seconds, double frameRateHz, protocol::Frame& out,
                            std::uint32_t knownStructureId, protocol::Structure& structure) {
  MutexLock lock(mMutex);
  State& st = *mState;
  // Refills the caller's structure only when its id is out of date, which spares copying all the
  // names for each frame.
  if (st.structureId != knownStructureId) st.fillStructure(structure);
  st.lastFrameNumber = frameNumber;
  out.structureId = st.structureId;
  out.frameNumber = frameNumber;
  out.kinds = protocol::DataKind::All;
  out.timecode = st.timecode.at(frameNumber, frameRateHz);
  // Clearing keeps the vectors' memory, so later frames of the same size need no new allocation.
  out.segments.clear();
  out.markers.clear();
  out.unlabeled.clear();
  // Worked out once per clip, so that all its segments and markers show the same moment.
  for (std::size_t c = 0; c < st.clips.size(); ++c) st.clipTimes[c] = clips::clipTimeAt(*st.clips[c], seconds);
  for (const SubjectState& subject : st.subjects) {
    for (const SegmentState& segment : subject.segments) {
      // Starts from the stored value so that forced occlusion survives when a clip supplies the
      // pose.
      protocol::SegmentValue value = segment.value;
      if (const clips::MotionClip* clip = segment.source.clip) {
        const clips::Transform pose = clips::poseAt(*clip, st.clipTimes[segment.source.slot], segment.source.index);
        value.translation = toVec3(pose.translation);
        value.rotation = {pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w};
      }
      out.segments.push_back(value);
    }
    for (const MarkerState& marker : subject.markers) {
      protocol::MarkerValue value = marker.value;
      if (const clips::MotionClip* clip = marker.source.clip) {
        const clips::MarkerSample s = clips::markerAt(*clip, st.clipTimes[marker.source.slot], marker.source.index);
        value.position = toVec3(s.position);
        value.occluded = value.occluded || s.occluded;
      }
      out.markers.push_back(value);
    }
  }
  // Hidden points are left out, so a frame can hold fewer than setUnlabeledCount() asked for. A
  // wanderer's phase uses its index in the full list, so it does not jump when a point before it
  // drops out.
  for (std::size_t i = 0; i < st.unlabeled.size(); ++i) {
    const UnlabeledState& u = st.unlabeled[i];
    if (const clips::MotionClip* clip = u.source.clip) {
      // An unlabelled point that the clip does not see in this frame is not there.
      const clips::MarkerSample s = clips::unlabeledAt(*clip, st.clipTimes[u.source.slot], u.source.index);
      if (!s.occluded) out.unlabeled.push_back(toVec3(s.position));
    } else {
      out.unlabeled.push_back(u.generated ? wanderingPoint(i, seconds) : u.value);
    }
  }
  return st.revision;
}

}  // namespace ravlo::streamserver
