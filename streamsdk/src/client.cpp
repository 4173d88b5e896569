#include "RavloDataStreamSDK/Client.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "axis_mapping.h"
#include "connection.h"
#include "endpoint.h"
#include "frame_buffer.h"
#include "frame_structure.h"
#include "ravlo/protocol/wire.h"
#include "ravlo/thread_safety.h"

namespace RavloDataStreamSDK::CPP {

namespace protocol = ravlo::protocol;
using detail::Connection;
using detail::ReceivedFrame;
using detail::SubjectEntry;

namespace {
constexpr std::chrono::milliseconds kConnectBudget{1000};
constexpr std::chrono::milliseconds kRequestTimeout{1000};
}  // namespace

// The client has two sides that may run on two threads at once. The link side
// (connection and data kinds) is serialised by `control`, which it holds while
// it waits on the server; the frame side (GetFrame, the current frame, the
// axis mapping) is one caller's at a time and never takes `control`. The two
// meet only under `link`, which nobody holds while waiting.
class Client::Impl {
 public:
  // ---- link side
  ravlo::Mutex control;
  mutable ravlo::Mutex link;
  std::shared_ptr<Connection> connection GUARDED_BY(link);
  std::uint8_t wantedKinds GUARDED_BY(link) = 0;
  std::string connectError GUARDED_BY(link);  // why the last Connect failed
  // Every connection's frames; locks of its own.
  const std::shared_ptr<detail::FrameBuffer> buffer = std::make_shared<detail::FrameBuffer>();

  // ---- frame side
  // The connection the current frame came from: the frame stays readable
  // until the next GetFrame, whatever the link side does meanwhile.
  std::shared_ptr<Connection> frameConnection;
  Result::Enum frameCode = Result::NotConnected;  // what GetFrame last found
  ReceivedFrame current;
  std::int64_t currentLatencyNs = 0;
  detail::AxisMapping axes;
  // The structure the serial was last counted for; held so that a new
  // structure can never be taken for it at the same address.
  std::shared_ptr<const detail::FrameStructure> serialStructure;
  std::uint64_t structureSerial = 0;

  void countStructure() {
    if (frameCode != Result::Success || current.structure == serialStructure) return;
    serialStructure = current.structure;
    ++structureSerial;
  }

  // Why values of a kind cannot be read from the current frame, or Success.
  Result::Enum valuesCode(std::uint8_t kind) const {
    if (frameCode != Result::Success) return frameCode;
    return (current.values.kinds & kind) == 0 ? Result::DataKindNotEnabled : Result::Success;
  }

  // The live connection, or null.
  std::shared_ptr<Connection> liveConnection() const EXCLUDES(link) {
    const ravlo::MutexLock lock(link);
    return connection && connection->alive() ? connection : nullptr;
  }

  bool connected() const EXCLUDES(link) {
    const ravlo::MutexLock lock(link);
    return connection && connection->alive();
  }

  // Takes the connection away from the link side and closes it here, so that
  // the frame side, which may still hold it, never waits for its thread.
  void closeConnection() EXCLUDES(link) {
    std::shared_ptr<Connection> old;
    {
      const ravlo::MutexLock lock(link);
      old = std::move(connection);
    }
    if (old) old->close();
  }

  StatusResult setKind(std::uint8_t kind, bool on) EXCLUDES(control, link) {
    const ravlo::MutexLock serial(control);
    std::shared_ptr<Connection> live;
    std::uint8_t kinds = 0;
    {
      const ravlo::MutexLock lock(link);
      wantedKinds = on ? static_cast<std::uint8_t>(wantedKinds | kind) : static_cast<std::uint8_t>(wantedKinds & ~kind);
      kinds = wantedKinds;
      if (connection && connection->alive()) live = connection;
    }
    if (!live) return {Result::NotConnected};
    return {live->requestKinds(kinds, kRequestTimeout)};
  }

  EnabledResult isEnabled(std::uint8_t kind) const {
    const std::shared_ptr<Connection> live = liveConnection();
    if (!live) return {Result::NotConnected, false};
    return {Result::Success, (live->acknowledgedKinds() & kind) != 0};
  }

  // The current frame has just been made current.
  void noteLatency() {
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    currentLatencyNs = now.count() - current.values.sendTimeNs;
  }

  // Drops the current frame; its buffers are kept for the next one.
  void dropCurrentFrame() {
    current.sequence = 0;
    current.structure.reset();
  }

  // Finds a subject of the current frame, or says why not.
  const SubjectEntry* subject(const String& name, Result::Enum& code) const {
    code = frameCode;
    if (code != Result::Success) return nullptr;
    const SubjectEntry* entry = current.structure->find(name.view());
    if (entry == nullptr) code = Result::InvalidSubjectName;
    return entry;
  }

  // Index of a segment of the current frame in its values, or says why not.
  bool segment(const String& subjectName, const String& segmentName, Result::Enum& code, std::uint32_t& valueIndex,
               bool& isRoot) const {
    const SubjectEntry* entry = subject(subjectName, code);
    if (entry == nullptr) return false;
    const auto it = entry->segmentIndex.find(segmentName.view());
    if (it == entry->segmentIndex.end()) {
      code = Result::InvalidSegmentName;
      return false;
    }
    if ((current.values.kinds & protocol::DataKind::Segments) == 0) {
      code = Result::DataKindNotEnabled;
      return false;
    }
    valueIndex = entry->firstSegment + it->second;
    isRoot = entry->isRoot[it->second];
    return true;
  }
};

namespace {

void fill(double (&out)[3], const protocol::Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// One of a subject's segment or marker names by index.
NameResult nameAt(Result::Enum code, const SubjectEntry* entry, std::vector<std::string_view> SubjectEntry::*names,
                  std::uint32_t index) {
  NameResult result;
  result.Result = code;
  if (entry == nullptr) return result;
  const std::vector<std::string_view>& list = entry->*names;
  if (index >= list.size()) {
    result.Result = Result::InvalidIndex;
    return result;
  }
  result.Name = String(list[index]);
  return result;
}

// A named value's place in the frame's values of its kind: the subject's
// first value of that kind plus the name's place within the subject.
IndexResult indexOfName(const detail::NameIndex& names, const String& name, std::uint32_t first, Result::Enum missing) {
  IndexResult result;
  const auto it = names.find(name.view());
  if (it == names.end()) {
    result.Result = missing;
    return result;
  }
  result.Result = Result::Success;
  result.Index = first + it->second;
  return result;
}

TranslationResult translationFailure(Result::Enum code) {
  TranslationResult result;
  result.Result = code;
  result.Occluded = true;
  return result;
}

}  // namespace

Client::Client() : mImpl(std::make_unique<Impl>()) {}

Client::~Client() = default;

StatusResult Client::Connect(const String& hostAndPort) { return Connect(hostAndPort, {}); }

StatusResult Client::Connect(const String& hostAndPort, const std::function<bool()>& cancelled) {
  const ravlo::MutexLock serial(mImpl->control);
  if (mImpl->connected()) return {Result::AlreadyConnected};
  mImpl->closeConnection();
  const auto target = detail::parseHostAndPort(hostAndPort.view());
  if (!target) {
    const ravlo::MutexLock lock(mImpl->link);
    mImpl->connectError = "'" + std::string(hostAndPort) + "' is not host:port";
    return {Result::InvalidHostName};
  }
  std::uint8_t kinds = 0;
  {
    const ravlo::MutexLock lock(mImpl->link);
    kinds = mImpl->wantedKinds;
  }
  Result::Enum code = Result::Unknown;
  std::string reason;
  std::shared_ptr<Connection> opened =
      Connection::open(*target, kinds, mImpl->buffer, kConnectBudget, cancelled, code, reason);
  const ravlo::MutexLock lock(mImpl->link);
  mImpl->connection = std::move(opened);
  mImpl->connectError = std::move(reason);
  return {code};
}

StatusResult Client::Disconnect() {
  const ravlo::MutexLock serial(mImpl->control);
  const bool wasConnected = mImpl->connected();
  mImpl->closeConnection();
  return {wasConnected ? Result::Success : Result::NotConnected};
}

ConnectedResult Client::IsConnected() const { return {Result::Success, mImpl->connected()}; }

NameResult Client::GetLastErrorText() const {
  NameResult result;
  result.Result = Result::Success;
  const ravlo::MutexLock lock(mImpl->link);
  if (mImpl->connection) {
    if (!mImpl->connection->alive()) result.Name = String(mImpl->connection->failureReason());
  } else {
    result.Name = String(mImpl->connectError);
  }
  return result;
}

StatusResult Client::EnableSegmentData() { return mImpl->setKind(protocol::DataKind::Segments, true); }
StatusResult Client::DisableSegmentData() { return mImpl->setKind(protocol::DataKind::Segments, false); }
StatusResult Client::EnableMarkerData() { return mImpl->setKind(protocol::DataKind::Markers, true); }
StatusResult Client::DisableMarkerData() { return mImpl->setKind(protocol::DataKind::Markers, false); }
StatusResult Client::EnableUnlabeledMarkerData() { return mImpl->setKind(protocol::DataKind::Unlabeled, true); }
StatusResult Client::DisableUnlabeledMarkerData() { return mImpl->setKind(protocol::DataKind::Unlabeled, false); }
StatusResult Client::EnableDeviceData() { return mImpl->setKind(protocol::DataKind::Device, true); }
StatusResult Client::DisableDeviceData() { return mImpl->setKind(protocol::DataKind::Device, false); }
EnabledResult Client::IsSegmentDataEnabled() const { return mImpl->isEnabled(protocol::DataKind::Segments); }
EnabledResult Client::IsMarkerDataEnabled() const { return mImpl->isEnabled(protocol::DataKind::Markers); }
EnabledResult Client::IsUnlabeledMarkerDataEnabled() const { return mImpl->isEnabled(protocol::DataKind::Unlabeled); }
EnabledResult Client::IsDeviceDataEnabled() const { return mImpl->isEnabled(protocol::DataKind::Device); }

StatusResult Client::SetStreamMode(std::uint32_t mode) {
  return {mode == StreamMode::ServerPush ? Result::Success : Result::InvalidArgument};
}

StatusResult Client::SetAxisMapping(std::uint32_t forward, std::uint32_t left, std::uint32_t up) {
  return {mImpl->axes.set(forward, left, up) ? Result::Success : Result::InvalidArgument};
}

AxisMappingResult Client::GetAxisMapping() const {
  const detail::AxisMapping& axes = mImpl->axes;
  return {Result::Success, static_cast<Direction::Enum>(axes.forward()), static_cast<Direction::Enum>(axes.left()),
          static_cast<Direction::Enum>(axes.up())};
}

StatusResult Client::GetFrame() {
  Impl& impl = *mImpl;
  std::shared_ptr<Connection> previous;  // let go of outside the lock
  bool newConnection = false;
  {
    const ravlo::MutexLock lock(impl.link);
    if (impl.frameConnection != impl.connection) {
      previous = std::exchange(impl.frameConnection, impl.connection);
      newConnection = true;
    }
  }
  if (newConnection) impl.dropCurrentFrame();
  if (!impl.frameConnection || !impl.frameConnection->alive()) {
    impl.dropCurrentFrame();
    impl.frameCode = Result::NotConnected;
    return {impl.frameCode};
  }
  if (impl.frameConnection->takeLatest(impl.current)) impl.noteLatency();
  impl.frameCode = impl.current.sequence == 0 ? Result::NoFrame : Result::Success;
  impl.countStructure();
  return {impl.frameCode};
}

StatusResult Client::SetBufferedFrameLimit(std::uint32_t frames) {
  if (frames > detail::FrameBuffer::kMaxFrames) return {Result::InvalidArgument};
  mImpl->buffer->setLimit(frames);
  return {Result::Success};
}

StatusResult Client::GetBufferedFrame() {
  Impl& impl = *mImpl;
  if (!impl.buffer->pop(impl.current)) return {Result::NoFrame};
  impl.noteLatency();
  impl.frameCode = Result::Success;
  impl.countStructure();
  return {impl.frameCode};
}

CountResult Client::GetBufferedFrameCount() const {
  return {Result::Success, static_cast<std::uint32_t>(mImpl->buffer->size())};
}

DroppedFramesResult Client::GetBufferOverflowCount() const { return {Result::Success, mImpl->buffer->overflowed()}; }

StatusResult Client::ClearBufferedFrames() {
  mImpl->buffer->clear();
  return {Result::Success};
}

FrameNumberResult Client::GetFrameNumber() const {
  const Result::Enum code = mImpl->frameCode;
  return {code, code == Result::Success ? mImpl->current.values.frameNumber : 0};
}

FrameRateResult Client::GetFrameRate() const {
  const std::shared_ptr<Connection> live = mImpl->liveConnection();
  if (!live) return {Result::NotConnected, 0.0};
  return {Result::Success, live->frameRateHz()};
}

TimecodeResult Client::GetTimecode() const {
  TimecodeResult result;
  result.Result = mImpl->frameCode;
  if (result.Result != Result::Success) return result;
  const protocol::Timecode& tc = mImpl->current.values.timecode;
  result.Hours = tc.hours;
  result.Minutes = tc.minutes;
  result.Seconds = tc.seconds;
  result.Frames = tc.frames;
  result.Standard = static_cast<TimecodeStandard::Enum>(tc.standard);
  return result;
}

LatencyResult Client::GetLatency() const {
  const Result::Enum code = mImpl->frameCode;
  return {code, code == Result::Success ? static_cast<double>(mImpl->currentLatencyNs) * 1e-9 : 0.0};
}

DroppedFramesResult Client::GetDroppedFrameCount() const {
  const std::shared_ptr<Connection> live = mImpl->liveConnection();
  if (!live) return {Result::NotConnected, 0};
  return {Result::Success, live->droppedFrames()};
}

CountResult Client::GetSubjectCount() const {
  const Result::Enum code = mImpl->frameCode;
  if (code != Result::Success) return {code, 0};
  return {code, static_cast<std::uint32_t>(mImpl->current.structure->subjects().size())};
}

NameResult Client::GetSubjectName(std::uint32_t subjectIndex) const {
  NameResult result;
  result.Result = mImpl->frameCode;
  if (result.Result != Result::Success) return result;
  const auto& subjects = mImpl->current.structure->subjects();
  if (subjectIndex >= subjects.size()) {
    result.Result = Result::InvalidIndex;
    return result;
  }
  result.Name = String(subjects[subjectIndex].name);
  return result;
}

CountResult Client::GetSegmentCount(const String& subjectName) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->subject(subjectName, code);
  return {code, entry != nullptr ? static_cast<std::uint32_t>(entry->segmentNames.size()) : 0};
}

NameResult Client::GetSegmentName(const String& subjectName, std::uint32_t segmentIndex) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->subject(subjectName, code);
  return nameAt(code, entry, &SubjectEntry::segmentNames, segmentIndex);
}

NameResult Client::GetSegmentParentName(const String& subjectName, const String& segmentName) const {
  NameResult result;
  const SubjectEntry* entry = mImpl->subject(subjectName, result.Result);
  if (entry == nullptr) return result;
  const auto it = entry->segmentIndex.find(segmentName.view());
  if (it == entry->segmentIndex.end()) {
    result.Result = Result::InvalidSegmentName;
    return result;
  }
  result.Name = String(entry->parentNames[it->second]);
  return result;
}

CountResult Client::GetMarkerCount(const String& subjectName) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->subject(subjectName, code);
  return {code, entry != nullptr ? static_cast<std::uint32_t>(entry->markerNames.size()) : 0};
}

NameResult Client::GetMarkerName(const String& subjectName, std::uint32_t markerIndex) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->subject(subjectName, code);
  return nameAt(code, entry, &SubjectEntry::markerNames, markerIndex);
}

CountResult Client::GetUnlabeledMarkerCount() const {
  const Result::Enum code = mImpl->frameCode;
  if (code != Result::Success) return {code, 0};
  if ((mImpl->current.values.kinds & protocol::DataKind::Unlabeled) == 0) return {Result::DataKindNotEnabled, 0};
  return {code, static_cast<std::uint32_t>(mImpl->current.values.unlabeled.size())};
}

TranslationResult Client::GetSegmentLocalTranslation(const String& subjectName, const String& segmentName) const {
  Result::Enum code = Result::Unknown;
  std::uint32_t index = 0;
  bool isRoot = false;
  if (!mImpl->segment(subjectName, segmentName, code, index, isRoot)) return translationFailure(code);
  const protocol::SegmentValue& value = mImpl->current.values.segments[index];
  TranslationResult result;
  result.Result = Result::Success;
  fill(result.Translation, isRoot ? mImpl->axes.apply(value.translation) : value.translation);
  result.Occluded = value.translationOccluded;
  return result;
}

RotationQuaternionResult Client::GetSegmentLocalRotationQuaternion(const String& subjectName,
                                                                   const String& segmentName) const {
  RotationQuaternionResult result;
  std::uint32_t index = 0;
  bool isRoot = false;
  if (!mImpl->segment(subjectName, segmentName, result.Result, index, isRoot)) {
    result.Occluded = true;
    return result;
  }
  const protocol::SegmentValue& value = mImpl->current.values.segments[index];
  const protocol::Quat q = isRoot ? mImpl->axes.apply(value.rotation) : value.rotation;
  result.Rotation[0] = q.x;
  result.Rotation[1] = q.y;
  result.Rotation[2] = q.z;
  result.Rotation[3] = q.w;
  result.Occluded = value.rotationOccluded;
  return result;
}

TranslationResult Client::GetMarkerGlobalTranslation(const String& subjectName, const String& markerName) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->subject(subjectName, code);
  if (entry == nullptr) return translationFailure(code);
  const auto it = entry->markerIndex.find(markerName.view());
  if (it == entry->markerIndex.end()) return translationFailure(Result::InvalidMarkerName);
  if ((mImpl->current.values.kinds & protocol::DataKind::Markers) == 0)
    return translationFailure(Result::DataKindNotEnabled);
  const protocol::MarkerValue& value = mImpl->current.values.markers[entry->firstMarker + it->second];
  TranslationResult result;
  result.Result = Result::Success;
  fill(result.Translation, mImpl->axes.apply(value.position));
  result.Occluded = value.occluded;
  return result;
}

TranslationResult Client::GetUnlabeledMarkerGlobalTranslation(std::uint32_t markerIndex) const {
  const Result::Enum code = mImpl->frameCode;
  if (code != Result::Success) return translationFailure(code);
  const protocol::Frame& values = mImpl->current.values;
  if ((values.kinds & protocol::DataKind::Unlabeled) == 0) return translationFailure(Result::DataKindNotEnabled);
  if (markerIndex >= values.unlabeled.size()) return translationFailure(Result::InvalidIndex);
  TranslationResult result;
  result.Result = Result::Success;
  fill(result.Translation, mImpl->axes.apply(values.unlabeled[markerIndex]));
  return result;
}

SerialResult Client::GetStructureSerial() const {
  const Result::Enum code = mImpl->frameCode;
  return {code, code == Result::Success ? mImpl->structureSerial : 0};
}

IndexResult Client::GetSegmentValueIndex(const String& subjectName, const String& segmentName) const {
  IndexResult result;
  const SubjectEntry* entry = mImpl->subject(subjectName, result.Result);
  if (entry == nullptr) return result;
  return indexOfName(entry->segmentIndex, segmentName, entry->firstSegment, Result::InvalidSegmentName);
}

IndexResult Client::GetMarkerValueIndex(const String& subjectName, const String& markerName) const {
  IndexResult result;
  const SubjectEntry* entry = mImpl->subject(subjectName, result.Result);
  if (entry == nullptr) return result;
  return indexOfName(entry->markerIndex, markerName, entry->firstMarker, Result::InvalidMarkerName);
}

StatusResult Client::GetSegmentLocalPoses(const std::uint32_t* valueIndexes, std::size_t count,
                                          SegmentPose* poses) const {
  const Impl& impl = *mImpl;
  const Result::Enum code = impl.valuesCode(protocol::DataKind::Segments);
  if (code != Result::Success) return {code};
  const auto& values = impl.current.values.segments;
  const detail::FrameStructure& structure = *impl.current.structure;
  for (std::size_t i = 0; i < count; ++i) {
    SegmentPose& pose = poses[i];
    const std::uint32_t index = valueIndexes[i];
    if (index >= values.size()) {
      pose = SegmentPose{};
      pose.TranslationOccluded = pose.RotationOccluded = true;
      continue;
    }
    const protocol::SegmentValue& value = values[index];
    const bool root = structure.isRootValue(index);
    fill(pose.Translation, root ? impl.axes.apply(value.translation) : value.translation);
    const protocol::Quat q = root ? impl.axes.apply(value.rotation) : value.rotation;
    pose.Rotation[0] = q.x;
    pose.Rotation[1] = q.y;
    pose.Rotation[2] = q.z;
    pose.Rotation[3] = q.w;
    pose.TranslationOccluded = value.translationOccluded;
    pose.RotationOccluded = value.rotationOccluded;
  }
  return {Result::Success};
}

StatusResult Client::GetMarkerGlobalTranslations(const std::uint32_t* valueIndexes, std::size_t count,
                                                 MarkerPosition* positions) const {
  const Impl& impl = *mImpl;
  const Result::Enum code = impl.valuesCode(protocol::DataKind::Markers);
  if (code != Result::Success) return {code};
  const auto& values = impl.current.values.markers;
  for (std::size_t i = 0; i < count; ++i) {
    MarkerPosition& position = positions[i];
    const std::uint32_t index = valueIndexes[i];
    if (index >= values.size()) {
      position = MarkerPosition{};
      position.Occluded = true;
      continue;
    }
    fill(position.Translation, impl.axes.apply(values[index].position));
    position.Occluded = values[index].occluded;
  }
  return {Result::Success};
}

StatusResult Client::GetUnlabeledMarkerGlobalTranslations(std::size_t count, MarkerPosition* positions) const {
  const Impl& impl = *mImpl;
  const Result::Enum code = impl.valuesCode(protocol::DataKind::Unlabeled);
  if (code != Result::Success) return {code};
  const auto& values = impl.current.values.unlabeled;
  if (count > values.size()) return {Result::InvalidIndex};
  for (std::size_t k = 0; k < count; ++k) {
    fill(positions[k].Translation, impl.axes.apply(values[k]));
    positions[k].Occluded = false;
  }
  return {Result::Success};
}

}  // namespace RavloDataStreamSDK::CPP
