/*
 * Implements the public Client on top of one Connection at a time and a frame buffer that outlives
 * each of them. Connect parses the address and opens a Connection, whose receive thread then
 * delivers frames. GetFrame or GetBufferedFrame makes one frame current, and the getters for
 * subjects, names, values, timecode and latency read that frame alone, so one of those two calls
 * has to succeed first. Values are found by subject and name, or in bulk by indexes looked up
 * beforehand, which hold until the structure serial changes. The axis mapping is applied as values
 * are read; stored frames stay in the server's frame.
 */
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
// One budget for all of Connect: resolving the name, the TCP connect and the handshake share it.
constexpr std::chrono::milliseconds kConnectBudget{1000};
// How long a change of data kinds waits for the server's acknowledgement.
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
  ravlo::Mutex mControl;
  // Mutable because const getters lock it too.
  mutable ravlo::Mutex mLink;
  // Shared, so that a caller can copy the pointer under mLink and go on using the connection after
  // letting the lock go.
  std::shared_ptr<Connection> mConnection GUARDED_BY(mLink);
  // The kinds the caller wants, whether or not a connection exists. They outlive each connection,
  // and Connect passes them to the next one.
  std::uint8_t mWantedKinds GUARDED_BY(mLink) = 0;
  std::string mConnectError GUARDED_BY(mLink);  // why the last Connect failed
  // Every connection's frames; locks of its own.
  const std::shared_ptr<detail::FrameBuffer> mBuffer = std::make_shared<detail::FrameBuffer>();

  // ---- frame side
  // The connection the current frame came from: the frame stays readable
  // until the next GetFrame, whatever the link side does meanwhile.
  std::shared_ptr<Connection> mFrameConnection;
  // Success implies that mCurrent holds a structure; the getters dereference it on the strength of
  // this code alone.
  Result::Enum mFrameCode = Result::NotConnected;  // what GetFrame last found
  // Filled by swapping or popping. A sequence of 0 means that it holds no frame.
  ReceivedFrame mCurrent;
  // Measured once, when the frame became current, so it does not grow while the frame is being
  // read.
  std::int64_t mCurrentLatencyNs = 0;
  detail::AxisMapping mAxes;
  // The structure the serial was last counted for; held so that a new
  // structure can never be taken for it at the same address.
  std::shared_ptr<const detail::FrameStructure> mSerialStructure;
  // 0 until the first frame with a structure becomes current, which makes it 1.
  std::uint64_t mStructureSerial = 0;

  // Steps the serial whenever the current frame's structure is another object than the one last
  // counted. It never goes back: frames with structures A, B and then A again give 1, 2 and 3.
  // Equal serials therefore always mean the same structure. Both calls that change the current
  // frame must end with this one.
  void CountStructure() {
    if (mFrameCode != Result::Success || mCurrent.structure == mSerialStructure) return;
    mSerialStructure = mCurrent.structure;
    ++mStructureSerial;
  }

  // Why values of a kind cannot be read from the current frame, or Success.
  Result::Enum ValuesCode(std::uint8_t kind) const {
    // A missing frame is reported ahead of a missing kind, since kinds mean nothing without a
    // frame.
    if (mFrameCode != Result::Success) return mFrameCode;
    // Judged by what this frame carries, not by what is enabled now. A frame sent before a switch
    // keeps the kinds it was sent with.
    return (mCurrent.values.kinds & kind) == 0 ? Result::DataKindNotEnabled : Result::Success;
  }

  // The live connection, or null.
  std::shared_ptr<Connection> LiveConnection() const EXCLUDES(mLink) {
    // The copy is made under the lock, so a Disconnect on the other thread cannot destroy the
    // object while the caller uses it.
    const ravlo::MutexLock lock(mLink);
    return mConnection && mConnection->Alive() ? mConnection : nullptr;
  }

  bool Connected() const EXCLUDES(mLink) {
    const ravlo::MutexLock lock(mLink);
    return mConnection && mConnection->Alive();
  }

  // Takes the connection away from the link side and closes it here, so that
  // the frame side, which may still hold it, never waits for its thread.
  void CloseConnection() EXCLUDES(mLink) {
    std::shared_ptr<Connection> old;
    {
      // Moving leaves mConnection null, so a second call does nothing. Close joins the receive
      // thread and so has to wait until mLink is free again. If the frame side still holds the
      // object, its later destruction finds the thread already joined.
      const ravlo::MutexLock lock(mLink);
      old = std::move(mConnection);
    }
    if (old) old->Close();
  }

  // Records the wish first and then, if there is a live connection, sends it and waits. Without
  // one the result is NotConnected, yet the wish is kept and goes out with the next Connect.
  StatusResult SetKind(std::uint8_t kind, bool on) EXCLUDES(mControl, mLink) {
    const ravlo::MutexLock serial(mControl);
    std::shared_ptr<Connection> live;
    std::uint8_t kinds = 0;
    {
      const ravlo::MutexLock lock(mLink);
      // The whole set is kept and sent, not the change. With bits 1 and 4 set, switching off 4
      // leaves 1, and switching on 2 then gives 3. The casts undo the promotion to int that | and
      // ~ bring.
      mWantedKinds =
          on ? static_cast<std::uint8_t>(mWantedKinds | kind) : static_cast<std::uint8_t>(mWantedKinds & ~kind);
      kinds = mWantedKinds;
      if (mConnection && mConnection->Alive()) live = mConnection;
    }
    if (!live) return {Result::NotConnected};
    // This can block for kRequestTimeout, so mLink is already released and GetFrame carries on.
    // mControl is still held, which keeps requests in the order of the calls.
    return {live->RequestKinds(kinds, kRequestTimeout)};
  }

  // Answers from the server's last acknowledgement rather than from mWantedKinds. After a request
  // that timed out the two can differ until the answer arrives.
  EnabledResult IsEnabled(std::uint8_t kind) const {
    const std::shared_ptr<Connection> live = LiveConnection();
    if (!live) return {Result::NotConnected, false};
    return {Result::Success, (live->AcknowledgedKinds() & kind) != 0};
  }

  // The current frame has just been made current.
  void NoteLatency() {
    // The system clock is used because sendTimeNs is compared with time since its epoch; a steady
    // clock has no epoch shared with another machine. Any offset between the two clocks is part of
    // the result, which can be negative. For a buffered frame the time spent in the buffer counts
    // as well.
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    mCurrentLatencyNs = now.count() - mCurrent.values.sendTimeNs;
  }

  // Drops the current frame; its buffers are kept for the next one.
  void DropCurrentFrame() {
    // With sequence 0, TakeLatest accepts any frame with a higher number. The structure is
    // released, so mFrameCode must not stay at Success after this; GetFrame sets it anew each
    // time.
    mCurrent.sequence = 0;
    mCurrent.structure.reset();
  }

  // Finds a subject of the current frame, or says why not.
  const SubjectEntry* Subject(const String& name, Result::Enum& code) const {
    // The entry returned belongs to the current frame's structure. It must not be kept past the
    // next call that changes the frame.
    code = mFrameCode;
    if (code != Result::Success) return nullptr;
    const SubjectEntry* entry = mCurrent.structure->Find(name.view());
    if (entry == nullptr) code = Result::InvalidSubjectName;
    return entry;
  }

  // Index of a segment of the current frame in its values, or says why not.
  bool Segment(const String& subjectName, const String& segmentName, Result::Enum& code, std::uint32_t& valueIndex,
               bool& isRoot) const {
    // Checks in a fixed order: frame, subject, segment name, then kind. A misspelt name is thus
    // reported as such even while segment data is off.
    const SubjectEntry* entry = Subject(subjectName, code);
    if (entry == nullptr) return false;
    const auto it = entry->segmentIndex.find(segmentName.view());
    if (it == entry->segmentIndex.end()) {
      code = Result::InvalidSegmentName;
      return false;
    }
    if ((mCurrent.values.kinds & protocol::DataKind::Segments) == 0) {
      code = Result::DataKindNotEnabled;
      return false;
    }
    // Values of all subjects lie in one array. For a subject whose first segment is value 12, the
    // segment at place 2 has value 14. The receive side refuses frames whose segment count differs
    // from the structure's total, so the index needs no check here.
    valueIndex = entry->firstSegment + it->second;
    // Indexed by the place within the subject, not by valueIndex.
    isRoot = entry->isRoot[it->second];
    return true;
  }
};

namespace {

void Fill(double (&out)[3], const protocol::Vec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// One of a subject's segment or marker names by index.
NameResult NameAt(Result::Enum code, const SubjectEntry* entry, std::vector<std::string_view> SubjectEntry::*names,
                  std::uint32_t index) {
  NameResult result;
  result.Result = code;
  // The code passed in already says why there is no entry.
  if (entry == nullptr) return result;
  // The member pointer chooses segment or marker names, so both getters share the same range
  // check.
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
IndexResult IndexOfName(const detail::NameIndex& names, const String& name, std::uint32_t first, Result::Enum missing) {
  IndexResult result;
  const auto it = names.find(name.view());
  if (it == names.end()) {
    result.Result = missing;
    return result;
  }
  result.Result = Result::Success;
  // With the subject's first value at 30, a name at place 4 gives 34.
  result.Index = first + it->second;
  return result;
}

// Failures are also marked occluded, so a caller that looks only at Occluded does not take the
// translation for a measured one.
TranslationResult TranslationFailure(Result::Enum code) {
  TranslationResult result;
  result.Result = code;
  result.Occluded = true;
  return result;
}

}  // namespace

Client::Client() : mImpl(std::make_unique<Impl>()) {}

// Defaulted here, where Impl is a complete type, as deleting it requires. Dropping the last
// reference to a Connection closes it and joins its receive thread.
Client::~Client() = default;

// The empty function means that the attempt cannot be cancelled; it ends by success, failure or
// the budget.
StatusResult Client::Connect(const String& hostAndPort) { return Connect(hostAndPort, {}); }

// Holds mControl throughout, so a Disconnect or a change of kinds from another thread waits until
// the attempt is over. An existing live connection is left untouched and reported as
// AlreadyConnected.
StatusResult Client::Connect(const String& hostAndPort, const std::function<bool()>& cancelled) {
  const ravlo::MutexLock serial(mImpl->mControl);
  if (mImpl->Connected()) return {Result::AlreadyConnected};
  // A connection that was lost is still stored here. It is closed first, which joins its thread
  // and leaves mConnection null should the steps below fail.
  mImpl->CloseConnection();
  const auto target = detail::ParseHostAndPort(hostAndPort.view());
  if (!target) {
    // The text is kept for GetLastErrorText, as no Connection exists that could hold it.
    const ravlo::MutexLock lock(mImpl->mLink);
    mImpl->mConnectError = "'" + std::string(hostAndPort) + "' is not host:port";
    return {Result::InvalidHostName};
  }
  std::uint8_t kinds = 0;
  {
    // SetKind needs mControl too, so the set cannot change between this copy and the moment the
    // new connection is stored.
    const ravlo::MutexLock lock(mImpl->mLink);
    kinds = mImpl->mWantedKinds;
  }
  Result::Enum code = Result::Unknown;
  std::string reason;
  // Runs without mLink, so the frame side is not held up while the server is awaited. Every way
  // out of Open sets code.
  std::shared_ptr<Connection> opened =
      Connection::Open(*target, kinds, mImpl->mBuffer, kConnectBudget, cancelled, code, reason);
  // On failure opened is null and reason says why; on success reason is empty and clears an older
  // error. The frame side notices the new connection at its next GetFrame.
  const ravlo::MutexLock lock(mImpl->mLink);
  mImpl->mConnection = std::move(opened);
  mImpl->mConnectError = std::move(reason);
  return {code};
}

// A connection that has already died is closed as well, but the answer is then NotConnected. The
// current frame is not touched, so it stays readable until the next GetFrame.
StatusResult Client::Disconnect() {
  const ravlo::MutexLock serial(mImpl->mControl);
  const bool wasConnected = mImpl->Connected();
  mImpl->CloseConnection();
  return {wasConnected ? Result::Success : Result::NotConnected};
}

ConnectedResult Client::IsConnected() const { return {Result::Success, mImpl->Connected()}; }

NameResult Client::GetLastErrorText() const {
  NameResult result;
  result.Result = Result::Success;
  // The connection's own mutex is taken inside mLink. Nothing in Connection takes mLink, so the
  // two cannot lock each other out.
  const ravlo::MutexLock lock(mImpl->mLink);
  if (mImpl->mConnection) {
    // A live connection gives an empty text. A dead one gives its own reason, and with none stored
    // the last Connect's error is used.
    if (!mImpl->mConnection->Alive()) result.Name = String(mImpl->mConnection->FailureReason());
  } else {
    result.Name = String(mImpl->mConnectError);
  }
  return result;
}

// Each of these switches waits for the server's answer. A frame received earlier does not gain or
// lose values by them; the effect shows in later frames.
StatusResult Client::EnableSegmentData() { return mImpl->SetKind(protocol::DataKind::Segments, true); }
StatusResult Client::DisableSegmentData() { return mImpl->SetKind(protocol::DataKind::Segments, false); }
StatusResult Client::EnableMarkerData() { return mImpl->SetKind(protocol::DataKind::Markers, true); }
StatusResult Client::DisableMarkerData() { return mImpl->SetKind(protocol::DataKind::Markers, false); }
StatusResult Client::EnableUnlabeledMarkerData() { return mImpl->SetKind(protocol::DataKind::Unlabeled, true); }
StatusResult Client::DisableUnlabeledMarkerData() { return mImpl->SetKind(protocol::DataKind::Unlabeled, false); }
StatusResult Client::EnableDeviceData() { return mImpl->SetKind(protocol::DataKind::Device, true); }
StatusResult Client::DisableDeviceData() { return mImpl->SetKind(protocol::DataKind::Device, false); }
EnabledResult Client::IsSegmentDataEnabled() const { return mImpl->IsEnabled(protocol::DataKind::Segments); }
EnabledResult Client::IsMarkerDataEnabled() const { return mImpl->IsEnabled(protocol::DataKind::Markers); }
EnabledResult Client::IsUnlabeledMarkerDataEnabled() const { return mImpl->IsEnabled(protocol::DataKind::Unlabeled); }
EnabledResult Client::IsDeviceDataEnabled() const { return mImpl->IsEnabled(protocol::DataKind::Device); }

// Nothing is stored: ServerPush is the one mode accepted, and any other value is refused.
StatusResult Client::SetStreamMode(std::uint32_t mode) {
  return {mode == StreamMode::ServerPush ? Result::Success : Result::InvalidArgument};
}

// Takes effect at once, for the current frame too, because values are turned when read. Refused
// codes leave the previous mapping in place.
StatusResult Client::SetAxisMapping(std::uint32_t forward, std::uint32_t left, std::uint32_t up) {
  return {mImpl->mAxes.Set(forward, left, up) ? Result::Success : Result::InvalidArgument};
}

AxisMappingResult Client::GetAxisMapping() const {
  const detail::AxisMapping& axes = mImpl->mAxes;
  // The mapping holds only codes from 0 to 5, since Set refuses all others.
  return {Result::Success, static_cast<Direction::Enum>(axes.Forward()), static_cast<Direction::Enum>(axes.Left()),
          static_cast<Direction::Enum>(axes.Up())};
}

// Picks up a change of connection, then the newest frame. If nothing newer has arrived the same
// frame stays current and the result is Success again, so callers tell a new frame by its number.
StatusResult Client::GetFrame() {
  Impl& impl = *mImpl;
  std::shared_ptr<Connection> previous;  // let go of outside the lock
  bool newConnection = false;
  {
    const ravlo::MutexLock lock(impl.mLink);
    // Also true after Disconnect, when mConnection is null. Letting go of the last reference can
    // run the destructor, which closes the connection; previous therefore lives outside the locked
    // block.
    if (impl.mFrameConnection != impl.mConnection) {
      previous = std::exchange(impl.mFrameConnection, impl.mConnection);
      newConnection = true;
    }
  }
  // Without this, a frame from the old connection would pass for one from the new connection until
  // its first frame arrives.
  if (newConnection) impl.DropCurrentFrame();
  // A lost connection ends the current frame even if it has not been replaced. Frames still in the
  // buffer remain available through GetBufferedFrame.
  if (!impl.mFrameConnection || !impl.mFrameConnection->Alive()) {
    impl.DropCurrentFrame();
    impl.mFrameCode = Result::NotConnected;
    return {impl.mFrameCode};
  }
  // The latency is measured only when a frame was actually taken; repeated calls on the same frame
  // keep the first value.
  if (impl.mFrameConnection->TakeLatest(impl.mCurrent)) impl.NoteLatency();
  impl.mFrameCode = impl.mCurrent.sequence == 0 ? Result::NoFrame : Result::Success;
  impl.CountStructure();
  return {impl.mFrameCode};
}

// A limit above kMaxFrames is refused and the one in force stays.
StatusResult Client::SetBufferedFrameLimit(std::uint32_t frames) {
  if (frames > detail::FrameBuffer::kMaxFrames) return {Result::InvalidArgument};
  mImpl->mBuffer->SetLimit(frames);
  return {Result::Success};
}

// Does not look at the connection: the buffer belongs to the client, so frames can still be
// drained after the link is gone. Buffered and latest frames are numbered from the same sequence,
// so a following GetFrame only moves on to a frame received after this one.
StatusResult Client::GetBufferedFrame() {
  Impl& impl = *mImpl;
  // An empty buffer returns before mFrameCode is changed.
  if (!impl.mBuffer->Pop(impl.mCurrent)) return {Result::NoFrame};
  impl.NoteLatency();
  impl.mFrameCode = Result::Success;
  impl.CountStructure();
  return {impl.mFrameCode};
}

CountResult Client::GetBufferedFrameCount() const {
  return {Result::Success, static_cast<std::uint32_t>(mImpl->mBuffer->Size())};
}

DroppedFramesResult Client::GetBufferOverflowCount() const { return {Result::Success, mImpl->mBuffer->Overflowed()}; }

StatusResult Client::ClearBufferedFrames() {
  mImpl->mBuffer->Clear();
  return {Result::Success};
}

FrameNumberResult Client::GetFrameNumber() const {
  const Result::Enum code = mImpl->mFrameCode;
  return {code, code == Result::Success ? mImpl->mCurrent.values.frameNumber : 0};
}

// Asks the live connection, not the current frame, so the rate from the server's Welcome is there
// before any frame has been taken.
FrameRateResult Client::GetFrameRate() const {
  const std::shared_ptr<Connection> live = mImpl->LiveConnection();
  if (!live) return {Result::NotConnected, 0.0};
  return {Result::Success, live->FrameRateHz()};
}

TimecodeResult Client::GetTimecode() const {
  TimecodeResult result;
  result.Result = mImpl->mFrameCode;
  if (result.Result != Result::Success) return result;
  const protocol::Timecode& tc = mImpl->mCurrent.values.timecode;
  result.Hours = tc.hours;
  result.Minutes = tc.minutes;
  result.Seconds = tc.seconds;
  result.Frames = tc.frames;
  result.Standard = static_cast<TimecodeStandard::Enum>(tc.standard);
  return result;
}

LatencyResult Client::GetLatency() const {
  const Result::Enum code = mImpl->mFrameCode;
  // Nanoseconds to seconds: 4,000,000 becomes 0.004.
  return {code, code == Result::Success ? static_cast<double>(mImpl->mCurrentLatencyNs) * 1e-9 : 0.0};
}

// The count belongs to the Connection object, so it is lost with the connection and a reconnect
// counts separately.
DroppedFramesResult Client::GetDroppedFrameCount() const {
  const std::shared_ptr<Connection> live = mImpl->LiveConnection();
  if (!live) return {Result::NotConnected, 0};
  return {Result::Success, live->DroppedFrames()};
}

CountResult Client::GetSubjectCount() const {
  const Result::Enum code = mImpl->mFrameCode;
  if (code != Result::Success) return {code, 0};
  return {code, static_cast<std::uint32_t>(mImpl->mCurrent.structure->Subjects().size())};
}

NameResult Client::GetSubjectName(std::uint32_t subjectIndex) const {
  NameResult result;
  result.Result = mImpl->mFrameCode;
  if (result.Result != Result::Success) return result;
  const auto& subjects = mImpl->mCurrent.structure->Subjects();
  if (subjectIndex >= subjects.size()) {
    result.Result = Result::InvalidIndex;
    return result;
  }
  result.Name = String(subjects[subjectIndex].name);
  return result;
}

CountResult Client::GetSegmentCount(const String& subjectName) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->Subject(subjectName, code);
  // A count of 0 with Success is a subject without segments; any other code means that it was not
  // found or there is no frame.
  return {code, entry != nullptr ? static_cast<std::uint32_t>(entry->segmentNames.size()) : 0};
}

NameResult Client::GetSegmentName(const String& subjectName, std::uint32_t segmentIndex) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->Subject(subjectName, code);
  return NameAt(code, entry, &SubjectEntry::segmentNames, segmentIndex);
}

NameResult Client::GetSegmentParentName(const String& subjectName, const String& segmentName) const {
  NameResult result;
  const SubjectEntry* entry = mImpl->Subject(subjectName, result.Result);
  if (entry == nullptr) return result;
  const auto it = entry->segmentIndex.find(segmentName.view());
  if (it == entry->segmentIndex.end()) {
    result.Result = Result::InvalidSegmentName;
    return result;
  }
  // parentNames runs parallel to segmentNames, so the place found for the segment also finds its
  // parent's name.
  result.Name = String(entry->parentNames[it->second]);
  return result;
}

CountResult Client::GetMarkerCount(const String& subjectName) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->Subject(subjectName, code);
  return {code, entry != nullptr ? static_cast<std::uint32_t>(entry->markerNames.size()) : 0};
}

NameResult Client::GetMarkerName(const String& subjectName, std::uint32_t markerIndex) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->Subject(subjectName, code);
  return NameAt(code, entry, &SubjectEntry::markerNames, markerIndex);
}

// Unlabeled markers belong to the frame and not to a subject. Their number can differ from frame
// to frame, so it has to be asked again for each one.
CountResult Client::GetUnlabeledMarkerCount() const {
  const Result::Enum code = mImpl->mFrameCode;
  if (code != Result::Success) return {code, 0};
  if ((mImpl->mCurrent.values.kinds & protocol::DataKind::Unlabeled) == 0) return {Result::DataKindNotEnabled, 0};
  return {code, static_cast<std::uint32_t>(mImpl->mCurrent.values.unlabeled.size())};
}

TranslationResult Client::GetSegmentLocalTranslation(const String& subjectName, const String& segmentName) const {
  Result::Enum code = Result::Unknown;
  std::uint32_t index = 0;
  bool isRoot = false;
  if (!mImpl->Segment(subjectName, segmentName, code, index, isRoot)) return TranslationFailure(code);
  const protocol::SegmentValue& value = mImpl->mCurrent.values.segments[index];
  TranslationResult result;
  result.Result = Result::Success;
  // Only a root is placed in the world; a child's values are relative to its parent and stay as
  // sent. With forward +Y, left -X and up +Z, a root at (1, 2, 3) comes out as (-2, 1, 3), while a
  // child at (1, 2, 3) is unchanged.
  Fill(result.Translation, isRoot ? mImpl->mAxes.Apply(value.translation) : value.translation);
  result.Occluded = value.translationOccluded;
  return result;
}

RotationQuaternionResult Client::GetSegmentLocalRotationQuaternion(const String& subjectName,
                                                                   const String& segmentName) const {
  RotationQuaternionResult result;
  std::uint32_t index = 0;
  bool isRoot = false;
  if (!mImpl->Segment(subjectName, segmentName, result.Result, index, isRoot)) {
    result.Occluded = true;
    return result;
  }
  const protocol::SegmentValue& value = mImpl->mCurrent.values.segments[index];
  const protocol::Quat q = isRoot ? mImpl->mAxes.Apply(value.rotation) : value.rotation;
  // The order is x, y, z, w. With forward +Y, left -X and up +Z, an unrotated root gives about (0,
  // 0, 0.707, 0.707).
  result.Rotation[0] = q.x;
  result.Rotation[1] = q.y;
  result.Rotation[2] = q.z;
  result.Rotation[3] = q.w;
  result.Occluded = value.rotationOccluded;
  return result;
}

TranslationResult Client::GetMarkerGlobalTranslation(const String& subjectName, const String& markerName) const {
  Result::Enum code = Result::Unknown;
  const SubjectEntry* entry = mImpl->Subject(subjectName, code);
  if (entry == nullptr) return TranslationFailure(code);
  const auto it = entry->markerIndex.find(markerName.view());
  if (it == entry->markerIndex.end()) return TranslationFailure(Result::InvalidMarkerName);
  // Comes after the name lookup, so a wrong name is reported even when marker data is off.
  if ((mImpl->mCurrent.values.kinds & protocol::DataKind::Markers) == 0)
    return TranslationFailure(Result::DataKindNotEnabled);
  const protocol::MarkerValue& value = mImpl->mCurrent.values.markers[entry->firstMarker + it->second];
  TranslationResult result;
  result.Result = Result::Success;
  // Marker positions are in world coordinates, so the mapping applies to every one of them.
  Fill(result.Translation, mImpl->mAxes.Apply(value.position));
  result.Occluded = value.occluded;
  return result;
}

TranslationResult Client::GetUnlabeledMarkerGlobalTranslation(std::uint32_t markerIndex) const {
  const Result::Enum code = mImpl->mFrameCode;
  if (code != Result::Success) return TranslationFailure(code);
  const protocol::Frame& values = mImpl->mCurrent.values;
  if ((values.kinds & protocol::DataKind::Unlabeled) == 0) return TranslationFailure(Result::DataKindNotEnabled);
  if (markerIndex >= values.unlabeled.size()) return TranslationFailure(Result::InvalidIndex);
  TranslationResult result;
  result.Result = Result::Success;
  Fill(result.Translation, mImpl->mAxes.Apply(values.unlabeled[markerIndex]));
  return result;
}

// Value indexes looked up by name stay right while this number is unchanged. When it changes, they
// have to be looked up again before the bulk calls.
SerialResult Client::GetStructureSerial() const {
  const Result::Enum code = mImpl->mFrameCode;
  return {code, code == Result::Success ? mImpl->mStructureSerial : 0};
}

// Needs only the structure, so it also works for a frame without segment values.
IndexResult Client::GetSegmentValueIndex(const String& subjectName, const String& segmentName) const {
  IndexResult result;
  const SubjectEntry* entry = mImpl->Subject(subjectName, result.Result);
  if (entry == nullptr) return result;
  return IndexOfName(entry->segmentIndex, segmentName, entry->firstSegment, Result::InvalidSegmentName);
}

IndexResult Client::GetMarkerValueIndex(const String& subjectName, const String& markerName) const {
  IndexResult result;
  const SubjectEntry* entry = mImpl->Subject(subjectName, result.Result);
  if (entry == nullptr) return result;
  return IndexOfName(entry->markerIndex, markerName, entry->firstMarker, Result::InvalidMarkerName);
}

// Writes poses[i] for valueIndexes[i]; both arrays must have room for count entries. If the frame
// or the kind is missing, poses is left untouched.
StatusResult Client::GetSegmentLocalPoses(const std::uint32_t* valueIndexes, std::size_t count,
                                          SegmentPose* poses) const {
  const Impl& impl = *mImpl;
  const Result::Enum code = impl.ValuesCode(protocol::DataKind::Segments);
  if (code != Result::Success) return {code};
  const auto& values = impl.mCurrent.values.segments;
  const detail::FrameStructure& structure = *impl.mCurrent.structure;
  for (std::size_t i = 0; i < count; ++i) {
    SegmentPose& pose = poses[i];
    const std::uint32_t index = valueIndexes[i];
    // One bad index does not fail the call. With 20 values and indexes 3 and 25, the first pose is
    // filled, the second is reset and marked occluded, and the result is Success.
    if (index >= values.size()) {
      pose = SegmentPose{};
      pose.TranslationOccluded = pose.RotationOccluded = true;
      continue;
    }
    const protocol::SegmentValue& value = values[index];
    // Takes the index into the whole frame's values, unlike isRoot in a subject's entry.
    const bool root = structure.IsRootValue(index);
    Fill(pose.Translation, root ? impl.mAxes.Apply(value.translation) : value.translation);
    const protocol::Quat q = root ? impl.mAxes.Apply(value.rotation) : value.rotation;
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
  const Result::Enum code = impl.ValuesCode(protocol::DataKind::Markers);
  if (code != Result::Success) return {code};
  const auto& values = impl.mCurrent.values.markers;
  for (std::size_t i = 0; i < count; ++i) {
    MarkerPosition& position = positions[i];
    const std::uint32_t index = valueIndexes[i];
    // As with poses, an index out of range yields an occluded entry and the rest are still filled.
    if (index >= values.size()) {
      position = MarkerPosition{};
      position.Occluded = true;
      continue;
    }
    Fill(position.Translation, impl.mAxes.Apply(values[index].position));
    position.Occluded = values[index].occluded;
  }
  return {Result::Success};
}

StatusResult Client::GetUnlabeledMarkerGlobalTranslations(std::size_t count, MarkerPosition* positions) const {
  const Impl& impl = *mImpl;
  const Result::Enum code = impl.ValuesCode(protocol::DataKind::Unlabeled);
  if (code != Result::Success) return {code};
  const auto& values = impl.mCurrent.values.unlabeled;
  // Here the whole call is refused: asking for 5 of 4 markers gives InvalidIndex and writes
  // nothing. A smaller count reads the first ones.
  if (count > values.size()) return {Result::InvalidIndex};
  for (std::size_t k = 0; k < count; ++k) {
    Fill(positions[k].Translation, impl.mAxes.Apply(values[k]));
    // Written every time, because the caller may reuse an array in which an earlier call set it.
    positions[k].Occluded = false;
  }
  return {Result::Success};
}

}  // namespace RavloDataStreamSDK::CPP
