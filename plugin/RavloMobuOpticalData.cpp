/*
 * Pulls frames from a streaming client, keeps their values in records keyed by name, and hands the
 * latest values to readers through swapped buffers. ConnectToHost opens the stream and applies the
 * wished data kinds; RebuildOpticalModelHierachy makes the records from the names in the current
 * frame; ReadFrame and ReadBufferedFrame then refresh their values. CopyFrameValues looks names up
 * when something changed and otherwise copies by index, and PublishValues passes the result on to
 * LatestValues. Where both locks are needed, the data lock is taken before the frame lock;
 * DataGuard and FrameLock parameters mark the locks that a caller must already hold.
 */
#include "RavloMobuOpticalData.h"

#include <fbsdk/fbmath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <thread>

using namespace ORSDK2015;
namespace sdk = RavloDataStreamSDK::CPP;

namespace {

// The steady clock does not jump when the wall clock is set, so the connect budget measured with
// it holds.
std::int64_t MonotonicNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr std::chrono::milliseconds kCancelPollPeriod{20};
constexpr std::chrono::milliseconds kFramePollPeriod{2};

void CopyVector3(const double (&from)[3], double (&to)[3]) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// One bad component rejects the whole vector or quaternion, so a record never mixes components of
// two frames.
template <std::size_t N>
bool AllFinite(const double (&values)[N]) {
  return std::all_of(std::begin(values), std::end(values), [](double value) { return std::isfinite(value); });
}

// Goes by the subject stored in the record, not by the key, whose first part may be a namespace of
// the object's own name.
template <class Map>
int CountRecordsOf(const Map& records, const std::string& subjectName) {
  return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const auto& entry) {
    return entry.second && entry.second->subjectName == subjectName;
  }));
}

// Fills the flat records and their map from keyed records in stream order. A
// key given again overwrites the first record of that key, in its place.
template <class Record>
void AssignRecords(std::vector<std::pair<std::string, Record>>& keyed, std::vector<Record>& records,
                   std::map<std::string, Record*, std::less<>>& map) {
  // The map goes first, since its pointers lead into the records cleared next.
  map.clear();
  records.clear();
  records.reserve(keyed.size());  // no reallocation below: the map points into it
  for (auto& [key, record] : keyed) {
    // Keys A, B, A leave two records: A in place 0 with the third entry's values, and B in place
    // 1.
    const auto [entry, inserted] = map.try_emplace(std::move(key), nullptr);
    if (inserted) {
      entry->second = &records.emplace_back(std::move(record));
    } else {
      *entry->second = std::move(record);
    }
  }
}

// The client's value index of each record, one lookup per record; records
// of one subject follow each other, so the subject's client name is made
// once for them.
template <class Record, class Lookup>
void ResolveIndexes(const std::vector<Record>& records, std::string Record::*objectName,
                    std::vector<std::uint32_t>& indexes, Lookup lookup) {
  // The indexes run parallel to the records. A failed lookup still takes its place, as
  // NoValueIndex, so that later entries do not shift.
  indexes.resize(records.size());
  sdk::String subject;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Record& record = records[i];
    // Compares with the record just before, so records that are not grouped by subject still
    // resolve correctly and merely build the name more often.
    if (i == 0 || record.subjectName != records[i - 1].subjectName) subject = sdk::String(record.subjectName);
    const sdk::IndexResult found = lookup(subject, sdk::String(record.*objectName));
    indexes[i] = found.Result == sdk::Result::Success ? found.Index : sdk::Client::NoValueIndex;
  }
}

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

// Takes x, y, z, w and gives the X, Y and Z turns in degrees, with Y between -90 and 90. The
// length does not matter: (0, 0, 1, 1) has norm 2, so s is 1, m00 is 0 and m10 is 1, and the Z
// turn comes out as 90, the same as for the unit quaternion.
void QuaternionToEulerXYZ(const double (&quaternion)[4], double (&degrees)[3]) {
  const double x = quaternion[0], y = quaternion[1], z = quaternion[2], w = quaternion[3];
  const double norm = x * x + y * y + z * z + w * w;
  // Lengths far from 1 (or not numbers) take the general path, which guards
  // against overflow and zero; scaling by 2 / norm below replaces normalising.
  if (!(norm >= 1e-200 && norm <= 1e200)) {
    FBVector3d euler;
    FBQuaternionToRotation(euler, FBVector4d(quaternion), kFBXYZ);
    degrees[0] = euler[0];
    degrees[1] = euler[1];
    degrees[2] = euler[2];
    return;
  }
  const double s = 2.0 / norm;
  // The rotation matrix entries that the XYZ decomposition needs.
  const double m00 = 1.0 - s * (y * y + z * z);
  const double m10 = s * (x * y + z * w);
  const double m20 = s * (x * z - y * w);
  // The length of the matrix's first column without its Z entry, which is the cosine of the Y
  // turn. As a root it is not negative, which keeps b within a quarter turn.
  const double cosB = std::sqrt(m00 * m00 + m10 * m10);
  const double b = std::atan2(-m20, cosB);
  double a = 0.0, c = 0.0;
  // Near a Y turn of 90 degrees both arguments of the usual formulas shrink to rounding noise, so
  // X and Z can no longer be told apart; the other branch leaves c at 0.
  if (cosB > 1e-10) {
    a = std::atan2(s * (y * z + x * w), 1.0 - s * (x * x + y * y));
    c = std::atan2(m10, m00);
  } else {
    // Gimbal lock: the X turn takes the whole turn about the shared axis.
    a = std::atan2(-s * (y * z - x * w), 1.0 - s * (x * x + z * z));
  }
  degrees[0] = a * kDegreesPerRadian;
  degrees[1] = b * kDegreesPerRadian;
  degrees[2] = c * kDegreesPerRadian;
}

// Builds the key under which a record is filed. With subject "Actor", object "Hips" gives
// "Actor:Hips" when strip is set and "Actor:Actor_Hips" when it is not. An object already named
// "Actor:Hips" gives the same two keys, because a leading namespace equal to the subject is not
// added again.
std::string ConstructObjetKeyName(const std::string& objectName, const std::string& subjectName, bool strip) {
  std::string key;
  const std::size_t firstColon = objectName.find(':');
  const bool hasOwnNamespace = firstColon != std::string::npos && objectName.compare(0, firstColon, subjectName) == 0;
  if (!hasOwnNamespace) {
    key += subjectName;
    key += ':';
  }
  if (strip) {
    key += objectName;
    return key;
  }
  // The subject goes in after the last colon, so inner namespaces stay in front: "Prop:Hips" of
  // "Actor" becomes "Actor:Prop:Actor_Hips".
  const std::size_t lastColon = objectName.rfind(':');
  if (lastColon != std::string::npos) {
    key.append(objectName, 0, lastColon + 1);
    key += subjectName;
    key += '_';
    key.append(objectName, lastColon + 1);
  } else {
    key += subjectName;
    key += '_';
    key += objectName;
  }
  return key;
}

// Starts with the default address and a client that is not yet connected. The pause between
// connect attempts is a stored function that reads mConnectCancelled, which ConnectToHost sets for
// the length of its loop.
RavloDataReader::RavloDataReader()
    : mHostAddress(DEFAULT_HOST_NAME),
      mHostPort(DEFAULT_PORT_NUM),
      mPauseAfterConnectAttempt([this](std::chrono::steady_clock::time_point attemptStart) {
        // In short steps, so that a cancel ends the wait at once.
        const auto end = attemptStart + std::chrono::seconds(1);
        // The wait runs to one second after the attempt began, so an attempt that itself took
        // longer is followed by no wait.
        while (std::chrono::steady_clock::now() < end && !(mConnectCancelled && mConnectCancelled()))
          std::this_thread::sleep_until(std::min(end, std::chrono::steady_clock::now() + kCancelPollPeriod));
      }),
      mClient(std::make_unique<Client>()) {
  mClient->SetBufferedFrameLimit(BUFFERED_FRAMES);
}

// The client goes before the records, which are then cleared under the data lock, as
// ClearAllOpticalData expects.
RavloDataReader::~RavloDataReader() {
  if (mClient) {
    if (mHasConnected) mClient->Disconnect();
    mClient.reset();
  }
  const DataGuard data(*this);
  ClearAllOpticalData();
}

// ---- connection and settings

void RavloDataReader::SetHostAddress(const char* address) { mHostAddress = address != nullptr ? address : ""; }

// A null becomes an empty string. The new value counts from the next ConnectToHost, which joins
// address and port; an open connection is not touched.
void RavloDataReader::SetHostPort(const char* port) { mHostPort = port != nullptr ? port : ""; }

// Tries until the client reports a connection, the attempts or the time run out, or the caller
// cancels. With 5 seconds there are at most five attempts, and fewer when single attempts take
// longer than a second.
bool RavloDataReader::ConnectToHost(int timeoutSeconds, const ConnectProgress& progress) {
  if (!mClient) return false;
  const sdk::String address(mHostAddress + ":" + mHostPort);
  mConnectStartClock = MonotonicNanoseconds();
  const std::int64_t budgetNanoseconds = static_cast<std::int64_t>(timeoutSeconds) * 1'000'000'000;
  // One attempt a second within the budget, the first at once.
  const int attempts = std::max(1, timeoutSeconds);
  // Kept in the member because the pause between attempts runs from a stored function that takes
  // no cancel argument.
  mConnectCancelled = progress.cancelled;
  bool connected = false;
  for (int attempt = 1;; ++attempt) {
    // Attempts are paced from their start, so that a server that takes the
    // client's whole handshake time to fail still gets one attempt a second.
    const auto attemptStart = std::chrono::steady_clock::now();
    // Tested before the limits, so that success on the last attempt, which comes round here with
    // attempt one past attempts, still counts.
    if (IsConnected()) {
      connected = true;
      break;
    }
    if (attempt > attempts || MonotonicNanoseconds() - mConnectStartClock > budgetNanoseconds) break;
    if (progress.cancelled && progress.cancelled()) break;
    if (progress.onAttempt) progress.onAttempt(attempt, attempts);
    // A successful call goes back to the top without a pause, where IsConnected has the final
    // word.
    if (mClient->Connect(address, progress.cancelled).Result == sdk::Result::Success) continue;
    mPauseAfterConnectAttempt(attemptStart);
  }
  // Dropped once the loop ends, since the caller's function may refer to things that live no
  // longer than this call.
  mConnectCancelled = nullptr;
  if (connected) {
    mHasConnected = true;
    // The kinds wished for earlier, perhaps while offline, are applied to the client now;
    // IsReadyToRead refuses frames until the client's state agrees with them.
    EnableRavloDeviceDataStreaming(true);
    EnableBoneStreaming(mBoneStreaming.load());
    EnableMarkerDataStreaming(mMarkerStreaming.load());
    EnableUnlabeledMarkerDataStreaming(mUnlabeledMarkerStreaming.load());
    SetStreamMode(DATA_STREAM_MODE_SERVER_PUSH);
    SetAxisMapping(AXIS_MAPPING_Y_UP);
  }
  return connected;
}

// A single attempt whose outcome is read from IsConnected rather than from Connect. An existing
// connection is kept, whatever address is given, and the data kinds, stream mode and axes are not
// set here as they are in ConnectToHost.
bool RavloDataReader::TryConnect(const std::string& hostAndPort) {
  if (!mClient) return false;
  if (!mClient->IsConnected().Connected) mClient->Connect(sdk::String(hostAndPort));
  return mClient->IsConnected().Connected;
}

std::string RavloDataReader::GetConnectionErrorText() const {
  if (!mClient) return std::string();
  return std::string(mClient->GetLastErrorText().Name);
}

bool RavloDataReader::DisconnectFromHost() {
  if (!mClient) return false;
  return mClient->Disconnect().Result == sdk::Result::Success;
}

bool RavloDataReader::IsConnected() const {
  if (!mClient) return false;
  return mClient->IsConnected().Connected;
}

// Calls the matching client method and remembers the choice in wish, if there is one. The client's
// answer is not passed on: true means that there was a client to ask. The wish is stored even when
// offline, so that ConnectToHost can apply it later.
bool RavloDataReader::SwitchDataKind(bool on, sdk::StatusResult (Client::*enable)(),
                                     sdk::StatusResult (Client::*disable)(), std::atomic<bool>* wish) {
  if (!mClient) return false;
  (mClient.get()->*(on ? enable : disable))();
  if (wish != nullptr) wish->store(on);
  return true;
}

// Asks the client, not the stored wish; the two can differ, and IsReadyToRead compares them.
bool RavloDataReader::IsKindEnabled(sdk::EnabledResult (Client::*query)() const) const {
  if (!mClient) return false;
  return (mClient.get()->*query)().Enabled;
}

// No wish is kept for device data: ConnectToHost switches it on each time, and IsReadyToRead does
// not wait for it.
bool RavloDataReader::EnableRavloDeviceDataStreaming(bool on) {
  return SwitchDataKind(on, &Client::EnableDeviceData, &Client::DisableDeviceData, nullptr);
}

bool RavloDataReader::IsRavloDeviceDataStreaming() const { return IsKindEnabled(&Client::IsDeviceDataEnabled); }

bool RavloDataReader::EnableBoneStreaming(bool on) {
  return SwitchDataKind(on, &Client::EnableSegmentData, &Client::DisableSegmentData, &mBoneStreaming);
}

bool RavloDataReader::EnableMarkerDataStreaming(bool on) {
  return SwitchDataKind(on, &Client::EnableMarkerData, &Client::DisableMarkerData, &mMarkerStreaming);
}

bool RavloDataReader::EnableUnlabeledMarkerDataStreaming(bool on) {
  return SwitchDataKind(on, &Client::EnableUnlabeledMarkerData, &Client::DisableUnlabeledMarkerData,
                        &mUnlabeledMarkerStreaming);
}

bool RavloDataReader::IsBoneStreaming() const { return IsKindEnabled(&Client::IsSegmentDataEnabled); }

bool RavloDataReader::IsMarkerStreaming() const { return IsKindEnabled(&Client::IsMarkerDataEnabled); }

bool RavloDataReader::IsUnlabeledMarkerStreaming() const {
  return IsKindEnabled(&Client::IsUnlabeledMarkerDataEnabled);
}

bool RavloDataReader::SetStreamMode(DataStreamMode mode) {
  if (!mClient) return false;
  return mClient->SetStreamMode(static_cast<std::uint32_t>(mode)).Result == sdk::Result::Success;
}

bool RavloDataReader::SetAxisMapping(AxisMapping mapping) {
  if (!mClient) return false;
  // Holds off a change of axes while a frame's values are being copied, so that one frame is not
  // read under two mappings.
  const FrameLock frame(mFrameMutex);
  if (mapping == AXIS_MAPPING_Y_UP) {
    mClient->SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::MinusZ, sdk::Direction::PlusY);
  } else {
    mClient->SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::PlusY, sdk::Direction::PlusZ);
  }
  return true;
}

// Has a lock of its own, so pausing need not wait for a frame being read. A read that has already
// passed its test still finishes; later ones are refused.
void RavloDataReader::PauseDevice(bool paused) {
  const ravlo::MutexLock pause(mPauseMutex);
  mPaused = paused;
}

bool RavloDataReader::IsDevicePaused() const {
  const ravlo::MutexLock pause(mPauseMutex);
  return mPaused;
}

// ---- discovery

struct RavloDataReader::DiscoveredRecords {
  // Gathered aside from the live records, so that a refused discovery leaves those as they were.
  std::vector<std::string> subjects;
  std::vector<std::pair<std::string, OpticalSkeletonData>> bones;
  std::vector<std::pair<std::string, OpticalMarkerData>> markers;
};

// Replaces the records with those named by the client's current frame, then fills and publishes
// them. On false the earlier records and their values still stand; GetFrame's result, readiness
// and the record limit are tested before anything is cleared.
bool RavloDataReader::RebuildOpticalModelHierachy(bool stripCharacterName) {
  // The data lock comes first, before the readiness test and the frame, so
  // that no frame update can make another frame current between the frame
  // tested here and the one the names are read from.
  const DataGuard data(*this);
  const FrameLock frame(mFrameMutex);
  // Emptied first, so that a text found afterwards belongs to this call. It stays empty when the
  // failure has another cause than the limit.
  mDiscoveryRefusal.clear();
  if (!IsReadyToRead()) return false;
  if (mClient->GetFrame().Result != sdk::Result::Success) return false;
  DiscoveredRecords found;
  if (!DiscoverSubjects(stripCharacterName, found, frame)) return false;
  // From here on nothing returns early, so the records are not left half built.
  ClearAllOpticalData();
  mSubjectNames = std::move(found.subjects);
  AssignRecords(found.bones, mSkeletonRecords, mSkeletonData);
  AssignRecords(found.markers, mMarkerRecords, mMarkerData);
  // The clear above took the unlabelled slots too; they are made again from the configured count,
  // not from the stream.
  CreateUnlabeledSlots(mUnlabeledMarkerCount, data);
  // Set after the clear, which resets it.
  mRecordsInStreamOrder = true;
  // Comes after the three maps are filled, since it lists their keys for the readers.
  RecordsReplaced(data);
  CopyFrameValues(data, frame);
  PublishValues(data);
  return true;
}

// Runs in two rounds: the first lists the subjects and counts their segments and markers, the
// second reads the names. A stream over the limit is thus refused before any record is made for
// it.
bool RavloDataReader::DiscoverSubjects(bool strip, DiscoveredRecords& found, const FrameLock&) {
  // Subjects up to the first empty name, each name once (the first listing
  // is the one the client's queries by name reach).
  std::vector<sdk::String> subjects;
  std::size_t streamed = 0;
  const std::uint32_t subjectCount = mClient->GetSubjectCount().Count;
  for (std::uint32_t subjectIndex = 0; subjectIndex < subjectCount; ++subjectIndex) {
    std::string subjectName = mClient->GetSubjectName(subjectIndex).Name;
    if (subjectName.empty()) break;
    if (std::find(found.subjects.begin(), found.subjects.end(), subjectName) != found.subjects.end()) continue;
    subjects.emplace_back(subjectName);
    streamed += mClient->GetSegmentCount(subjects.back()).Count;
    streamed += mClient->GetMarkerCount(subjects.back()).Count;
    found.subjects.push_back(std::move(subjectName));
  }
  // Unlabelled markers are not in this sum; their number is bounded by the slots instead.
  if (streamed > mMaxStreamedRecords) {
    mDiscoveryRefusal = "The stream holds " + std::to_string(streamed) +
                        " segments and labelled markers; the device serves at most " +
                        std::to_string(mMaxStreamedRecords) + ".";
    return false;
  }
  // The sum covers both kinds, so it is enough for either list and neither reallocates while it
  // fills.
  found.bones.reserve(streamed);
  found.markers.reserve(streamed);
  for (std::size_t s = 0; s < subjects.size(); ++s) {
    const sdk::String& subject = subjects[s];
    const std::string& subjectName = found.subjects[s];
    const std::uint32_t segmentCount = mClient->GetSegmentCount(subject).Count;
    for (std::uint32_t segmentIndex = 0; segmentIndex < segmentCount; ++segmentIndex) {
      OpticalSkeletonData record;
      record.subjectName = subjectName;
      record.segmentName = mClient->GetSegmentName(subject, segmentIndex).Name;
      std::string parentName = mClient->GetSegmentParentName(subject, sdk::String(record.segmentName)).Name;
      // A segment without a parent is entered as its own parent, which makes isRoot true below and
      // parentKey equal to its own key.
      if (parentName.empty()) parentName = record.segmentName;
      // Built with the same strip choice as the records' keys, or it would not match the parent's
      // entry in the map.
      record.parentKey = ConstructObjetKeyName(parentName, subjectName, strip);
      record.isRoot = record.segmentName == parentName;
      // The move is only a cast until the pair is built, by which time the key has been made from
      // segmentName.
      found.bones.emplace_back(ConstructObjetKeyName(record.segmentName, subjectName, strip), std::move(record));
    }
    const std::uint32_t markerCount = mClient->GetMarkerCount(subject).Count;
    for (std::uint32_t markerIndex = 0; markerIndex < markerCount; ++markerIndex) {
      OpticalMarkerData record;
      record.subjectName = subjectName;
      record.markerName = mClient->GetMarkerName(subject, markerIndex).Name;
      found.markers.emplace_back(ConstructObjetKeyName(record.markerName, subjectName, strip), std::move(record));
    }
  }
  return true;
}

// Makes the fixed pool of slots that unlabelled markers are poured into. A negative count gives
// none, and one above the cap gives the cap.
void RavloDataReader::CreateUnlabeledSlots(int count, const DataGuard&) {
  const int slotCount = std::max(0, std::min(count, MAX_UNLABELED_MARKER_SLOTS));
  std::vector<std::pair<std::string, OpticalMarkerData>> slots;
  slots.reserve(static_cast<std::size_t>(slotCount));
  for (int slot = 0; slot < slotCount; ++slot) {
    char number[12];  // any int; the slot cap keeps it to six digits
    std::snprintf(number, sizeof number, "%d", slot);
    OpticalMarkerData record;
    record.subjectName = UNLABELED_MARKER_ROOT;
    record.markerName = number;
    slots.emplace_back(std::string(UNLABELED_MARKER_ROOT) + ":" + number, std::move(record));
  }
  AssignRecords(slots, mUnlabeledRecords, mUnlabeledMarkerData);
  // The stream's k-th unlabelled marker goes to the k-th slot in key order.
  mUnlabeledSlotsInKeyOrder.clear();
  // Keys sort as text, not as numbers: with twelve slots the order is 0, 1, 10, 11, 2 and so on,
  // so the third marker goes to slot 10.
  mUnlabeledSlotsInKeyOrder.reserve(mUnlabeledRecords.size());
  for (const auto& entry : mUnlabeledMarkerData)
    mUnlabeledSlotsInKeyOrder.push_back(static_cast<std::uint32_t>(entry.second - mUnlabeledRecords.data()));
}

// Tells whether the records still fit the client's current frame, without changing them. Subjects
// must agree in number, name and order; segments and markers are looked up by key, in any order.
// The strip choice must be the one the records were made with, as it shapes the keys.
bool RavloDataReader::RecordsMatchStream(bool stripCharacterName) {
  const DataGuard data(*this);
  const FrameLock frame(mFrameMutex);
  if (!mClient || mClient->GetFrame().Result != sdk::Result::Success) return false;
  const std::uint32_t subjectCount = mClient->GetSubjectCount().Count;
  if (subjectCount != mSubjectNames.size()) return false;
  std::size_t segments = 0;
  std::size_t markers = 0;
  for (std::uint32_t subjectIndex = 0; subjectIndex < subjectCount; ++subjectIndex) {
    const std::string subjectName = mClient->GetSubjectName(subjectIndex).Name;
    if (subjectName != mSubjectNames[subjectIndex]) return false;
    const sdk::String subject(subjectName);
    const std::uint32_t segmentCount = mClient->GetSegmentCount(subject).Count;
    for (std::uint32_t index = 0; index < segmentCount; ++index) {
      const std::string name = mClient->GetSegmentName(subject, index).Name;
      if (!mSkeletonData.count(ConstructObjetKeyName(name, subjectName, stripCharacterName))) return false;
    }
    const std::uint32_t markerCount = mClient->GetMarkerCount(subject).Count;
    for (std::uint32_t index = 0; index < markerCount; ++index) {
      const std::string name = mClient->GetMarkerName(subject, index).Name;
      if (!mMarkerData.count(ConstructObjetKeyName(name, subjectName, stripCharacterName))) return false;
    }
    segments += segmentCount;
    markers += markerCount;
  }
  // Every streamed name was found above; equal totals now show that no record is left over. Three
  // streamed segments against four records give false.
  return segments == mSkeletonData.size() && markers == mMarkerData.size();
}

// Makes the slots anew without needing a client or touching bones and labelled markers. The filled
// count goes back to 0 because new slots hold no marker yet.
void RavloDataReader::RestoreUnlabeledSlots(int count) {
  const DataGuard data(*this);
  mUnlabeledSlotsFilled = 0;
  CreateUnlabeledSlots(count, data);
  RecordsReplaced(data);
  PublishValues(data);
}

// The caller holds the data lock, though no parameter says so. Raising the generation makes the
// stored value indexes out of date, and the reset lets go of this side's key list while published
// buffers may go on sharing it.
void RavloDataReader::ClearAllOpticalData() {
  mSubjectNames.clear();
  mSkeletonData.clear();
  mMarkerData.clear();
  mUnlabeledMarkerData.clear();
  mSkeletonRecords.clear();
  mMarkerRecords.clear();
  mUnlabeledRecords.clear();
  mUnlabeledSlotsInKeyOrder.clear();
  mUnlabeledSlotsFilled = 0;
  mRecordsInStreamOrder = false;
  ++mRecordGeneration;
  mRecordKeys.reset();
}

// Puts in the caller's bones instead of discovered ones. Their order need not be the stream's,
// hence the flag, and publishing at once lets readers see the new keys with the values given,
// before the next frame comes.
void RavloDataReader::ReplaceSkeletonRecords(std::vector<std::pair<std::string, OpticalSkeletonData>> records,
                                             const DataGuard& data) {
  AssignRecords(records, mSkeletonRecords, mSkeletonData);
  mRecordsInStreamOrder = false;
  RecordsReplaced(data);
  PublishValues(data);
}

// Works as ReplaceSkeletonRecords does, for labelled markers; the unlabelled slots stay.
void RavloDataReader::ReplaceMarkerRecords(std::vector<std::pair<std::string, OpticalMarkerData>> records,
                                           const DataGuard& data) {
  AssignRecords(records, mMarkerRecords, mMarkerData);
  mRecordsInStreamOrder = false;
  RecordsReplaced(data);
  PublishValues(data);
}

// Must follow each change to the set of records: the new generation forces a fresh name lookup and
// tells the buffers that their slots are out of date. The key list is made new rather than edited,
// because published buffers may still share the old one.
void RavloDataReader::RecordsReplaced(const DataGuard&) {
  ++mRecordGeneration;
  auto keys = std::make_shared<OpticalRecordKeys>();
  const auto list = [](const auto& map, const auto& records, auto& into) {
    into.reserve(map.size());
    // The distance from the start of the vector is the record's index, and PublishValues writes
    // bones and markers at that same index.
    for (const auto& [key, record] : map) into.emplace_back(key, static_cast<std::size_t>(record - records.data()));
  };
  list(mSkeletonData, mSkeletonRecords, keys->bones);
  list(mMarkerData, mMarkerRecords, keys->markers);
  // Unlabelled values go in key order, where the filled slots lead.
  keys->unlabeled.reserve(mUnlabeledMarkerData.size());
  // The position in key order is the index here, not the record's: of twelve slots, slot 10 has
  // place 2.
  for (const auto& entry : mUnlabeledMarkerData) keys->unlabeled.emplace_back(entry.first, keys->unlabeled.size());
  mRecordKeys = std::move(keys);
}

// Tells by address which vector the record lies in, so it must be a reference into the reader's
// own records; a copy gives a meaningless number. For an unlabelled marker the result is the slot
// number, not its place in key order.
std::size_t RavloDataReader::RecordIndexOf(const OpticalMarkerData& record) const {
  const OpticalMarkerData* at = &record;
  if (!mMarkerRecords.empty() && at >= mMarkerRecords.data() && at < mMarkerRecords.data() + mMarkerRecords.size())
    return static_cast<std::size_t>(at - mMarkerRecords.data());
  return static_cast<std::size_t>(at - mUnlabeledRecords.data());
}

int RavloDataReader::GetBoneCount(const std::string& subjectName) const {
  const DataGuard data(*this);
  return CountRecordsOf(mSkeletonData, subjectName);
}

int RavloDataReader::GetMarkerCount(const std::string& subjectName) const {
  const DataGuard data(*this);
  return CountRecordsOf(mMarkerData, subjectName);
}

// ---- frames

bool RavloDataReader::IsReadyToRead() const {
  if (!mClient || !mClient->IsConnected().Connected) return false;
  // After a switch the wish and the client's state may differ; frames are refused until each of
  // the three kinds agrees.
  if (mBoneStreaming.load() != mClient->IsSegmentDataEnabled().Enabled) return false;
  if (mMarkerStreaming.load() != mClient->IsMarkerDataEnabled().Enabled) return false;
  return mUnlabeledMarkerStreaming.load() == mClient->IsUnlabeledMarkerDataEnabled().Enabled;
}

// Makes the client's newest frame current but copies nothing, so the records and the published
// values stay as they are.
bool RavloDataReader::GetFrame() {
  if (!mClient) return false;
  const FrameLock frame(mFrameMutex);
  return mClient->GetFrame().Result == sdk::Result::Success;
}

// Tries at least once, even with a timeout of 0, and also gives up when the connection is lost.
// GetFrame releases the frame lock between tries, so others can use the client during the sleep.
bool RavloDataReader::WaitForFrame(std::chrono::milliseconds timeout, const std::function<bool()>& cancelled) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (GetFrame()) return true;
    if (!IsConnected() || std::chrono::steady_clock::now() >= deadline || (cancelled && cancelled())) return false;
    std::this_thread::sleep_for(kFramePollPeriod);
  }
}

bool RavloDataReader::UpdateOpticalData(const FBTime& time) {
  const DataGuard data(*this);
  return ReadFrame(time, data);
}

// The common path of UpdateOpticalData and GetDataPackage, which take the data lock first. On
// false neither the records nor mFrameTime have changed.
bool RavloDataReader::ReadFrame(const FBTime& time, const DataGuard& data) {
  if (IsDevicePaused()) return false;
  const FrameLock frame(mFrameMutex);
  if (!IsReadyToRead()) return false;
  // No frame yet (just after a connect): the records keep the last one.
  if (mClient->GetFrame().Result != sdk::Result::Success) return false;
  // Set once a frame is certain, so mFrameTime is the time of the last frame read and
  // ResetDataPackageTimeOffset can count from it.
  mFrameTime = time;
  if (mUseTimecode.load()) UpdateTimecode(data, frame);
  CopyFrameValues(data, frame);
  PublishValues(data);
  return true;
}

// A kind that the server has just switched on is missing from the frames it
// sent before: the client then answers DataKindNotEnabled, and the records
// keep their values rather than taking zeros.
void RavloDataReader::CopyFrameValues(const DataGuard& data, const FrameLock& frame) {
  // Must come first: it brings the index lists and the scratch arrays to the size that the copies
  // below rely on.
  ResolveValueIndexes(data, frame);
  if (mClient->IsSegmentDataEnabled().Enabled) CopySegments(data, frame);
  if (mClient->IsMarkerDataEnabled().Enabled) CopyMarkers(data, frame);
  if (mClient->IsUnlabeledMarkerDataEnabled().Enabled) CopyUnlabeledMarkers(data, frame);
}

// Names are looked up only when the client's structure or the records
// change; a record whose name the stream lacks reads as zeros, occluded.
void RavloDataReader::ResolveValueIndexes(const DataGuard&, const FrameLock&) {
  const std::uint64_t structure = mClient->GetStructureSerial().Serial;
  // Both numbers must be unchanged: the serial covers the client's side, the generation covers the
  // records here.
  if (structure == mResolvedStructure && mRecordGeneration == mResolvedGeneration) return;
  const Client& client = *mClient;
  ResolveIndexes(mSkeletonRecords, &OpticalSkeletonData::segmentName, mSegmentValueIndexes,
                 [&](const sdk::String& subject, const sdk::String& segment) {
                   return client.GetSegmentValueIndex(subject, segment);
                 });
  ResolveIndexes(mMarkerRecords, &OpticalMarkerData::markerName, mMarkerValueIndexes,
                 [&](const sdk::String& subject, const sdk::String& marker) {
                   return client.GetMarkerValueIndex(subject, marker);
                 });
  // Sized here rather than in the copies, so that frames with an unchanged structure allocate
  // nothing for them.
  mPoses.resize(mSkeletonRecords.size());
  // Labelled and unlabelled markers use this array one after the other, so it takes the larger
  // size: 40 markers and 100 slots need 100 entries.
  mPositions.resize(std::max(mMarkerRecords.size(), mUnlabeledRecords.size()));
  mResolvedStructure = structure;
  mResolvedGeneration = mRecordGeneration;
}

void RavloDataReader::CopySegments(const DataGuard&, const FrameLock&) {
  const std::size_t count = mSkeletonRecords.size();
  // The whole batch succeeds or is dropped; on failure the occluded flags keep their last state
  // too.
  if (mClient->GetSegmentLocalPoses(mSegmentValueIndexes.data(), count, mPoses.data()).Result != sdk::Result::Success)
    return;
  for (std::size_t i = 0; i < count; ++i) {
    const sdk::SegmentPose& pose = mPoses[i];
    OpticalSkeletonData& record = mSkeletonRecords[i];
    // Each part that is occluded, or not a number, keeps its last value.
    const bool translationValid = !pose.TranslationOccluded && AllFinite(pose.Translation);
    const bool rotationValid = !pose.RotationOccluded && AllFinite(pose.Rotation);
    if (translationValid) CopyVector3(pose.Translation, record.translation);
    if (rotationValid) QuaternionToEulerXYZ(pose.Rotation, record.rotation);
    // One missing part is enough: a bone with a fresh translation and an occluded rotation takes
    // the translation and still counts as occluded.
    record.occluded = !translationValid || !rotationValid;
  }
}

void RavloDataReader::CopyMarkers(const DataGuard&, const FrameLock&) {
  // Record i, its value index and its position share the same i; ResolveValueIndexes keeps the
  // three lists in step.
  const std::size_t count = mMarkerRecords.size();
  if (mClient->GetMarkerGlobalTranslations(mMarkerValueIndexes.data(), count, mPositions.data()).Result !=
      sdk::Result::Success)
    return;
  for (std::size_t i = 0; i < count; ++i) {
    // An occluded sample, or one that is not a number, is a gap: the record
    // keeps the last position it had.
    OpticalMarkerData& record = mMarkerRecords[i];
    record.occluded = mPositions[i].Occluded || !AllFinite(mPositions[i].Translation);
    if (!record.occluded) CopyVector3(mPositions[i].Translation, record.translation);
  }
}

void RavloDataReader::CopyUnlabeledMarkers(const DataGuard&, const FrameLock&) {
  // The stream's markers go to the slots in key order. A slot past them gets
  // what the client answers for a missing index, zeros; only the slots that
  // the previous write filled can hold anything else, so only they are
  // cleared and the empty slots after them cost nothing.
  static constexpr double kZero[3] = {0.0, 0.0, 0.0};
  const sdk::CountResult markers = mClient->GetUnlabeledMarkerCount();
  if (markers.Result != sdk::Result::Success) return;
  const std::size_t slots = mUnlabeledSlotsInKeyOrder.size();
  // Markers beyond the slots are dropped: five markers and three slots fill three.
  const std::size_t filled = std::min<std::size_t>(markers.Count, slots);
  // Returning here leaves mUnlabeledSlotsFilled as it was, so a later frame still knows which
  // slots to clear.
  if (mClient->GetUnlabeledMarkerGlobalTranslations(filled, mPositions.data()).Result != sdk::Result::Success) return;
  for (std::size_t k = 0; k < filled; ++k) {
    OpticalMarkerData& record = mUnlabeledRecords[mUnlabeledSlotsInKeyOrder[k]];
    if (AllFinite(mPositions[k].Translation)) CopyVector3(mPositions[k].Translation, record.translation);
    record.occluded = false;
  }
  // If the last frame filled eight slots and this one fills five, places 5 to 7 are set to zero.
  for (std::size_t k = filled; k < std::min(mUnlabeledSlotsFilled, slots); ++k) {
    OpticalMarkerData& record = mUnlabeledRecords[mUnlabeledSlotsInKeyOrder[k]];
    CopyVector3(kZero, record.translation);
    record.occluded = false;
  }
  mUnlabeledSlotsFilled = filled;
}

// Writes the records' values into the buffer that only this side touches,
// then swaps it with the one in the middle: a reader that comes later takes
// the middle one, and no side ever waits for the other.
void RavloDataReader::PublishValues(const DataGuard&) {
  // This buffer may be several frames old, so bones and markers are written in full and its
  // unlabelled part is judged by its own counters.
  OpticalFrameValues& values = mLatest[mLatestBack];
  const std::size_t slots = mUnlabeledSlotsInKeyOrder.size();
  // After a change of records the old values may belong to other slots, so the list starts again
  // from default values with nothing counted as filled.
  if (values.recordGeneration != mRecordGeneration || values.unlabeled.size() != slots) {
    values.unlabeled.assign(slots, OpticalPointValues{});
    values.unlabeledFilled = 0;
  }
  values.recordGeneration = mRecordGeneration;
  if (values.keys != mRecordKeys) values.keys = mRecordKeys;
  values.bones.resize(mSkeletonRecords.size());
  for (std::size_t i = 0; i < mSkeletonRecords.size(); ++i) {
    CopyVector3(mSkeletonRecords[i].translation, values.bones[i].translation);
    CopyVector3(mSkeletonRecords[i].rotation, values.bones[i].rotation);
  }
  values.markers.resize(mMarkerRecords.size());
  for (std::size_t i = 0; i < mMarkerRecords.size(); ++i)
    CopyVector3(mMarkerRecords[i].translation, values.markers[i].translation);
  // Only the leading slots that this frame or the buffer's last one filled
  // can differ from zero: the cost follows the markers, not the slots.
  static constexpr double kZero[3] = {0.0, 0.0, 0.0};
  const std::size_t filled = std::min(mUnlabeledSlotsFilled, slots);
  for (std::size_t k = 0; k < filled; ++k)
    CopyVector3(mUnlabeledRecords[mUnlabeledSlotsInKeyOrder[k]].translation, values.unlabeled[k].translation);
  // Uses the count stored in the buffer, not the previous frame's, since that frame went into
  // another buffer. With eight filled then and five now, places 5 to 7 are cleared.
  for (std::size_t k = filled; k < values.unlabeledFilled; ++k) CopyVector3(kZero, values.unlabeled[k].translation);
  values.unlabeledFilled = filled;
  // With back at 0 and the middle at 1, the middle becomes 0 with the fresh mark and 1 is the next
  // to be written. The release half shows the reader complete values; the acquire half makes sure
  // a buffer handed back is no longer being read. A frame that nobody took is simply overwritten
  // later.
  mLatestBack = mLatestMiddle.exchange(mLatestBack | kFreshValues, std::memory_order_acq_rel) & ~kFreshValues;
}

RavloDataReader::LatestValues::LatestValues(const RavloDataReader& reader) : mReaders(reader.mLatestReadersMutex) {
  // Readers share one front buffer and so take turns; the lock is still held when the constructor
  // ends, because another reader could swap away the buffer that mValues points to.
  mReaders.lock();
  // Swaps only for a fresh buffer: without the test, a second look before the next frame would
  // exchange the newest values for older ones. The front goes back without the mark, so it is not
  // taken for news.
  if ((reader.mLatestMiddle.load(std::memory_order_acquire) & kFreshValues) != 0)
    reader.mLatestFront = reader.mLatestMiddle.exchange(reader.mLatestFront, std::memory_order_acq_rel) & ~kFreshValues;
  mValues = &reader.mLatest[reader.mLatestFront];
}

// Takes one frame from the client's buffer into the records and reports its number, rate and
// arrival. The published values and mFrameTime are not touched, and on false the stamp is left as
// it was.
bool RavloDataReader::ReadBufferedFrame(RavloFrameStamp& stamp) {
  if (!mClient) return false;
  const DataGuard data(*this);
  const FrameLock frame(mFrameMutex);
  // A paused reader, or one whose kinds are in flux, reads nothing: what
  // arrived meanwhile is a gap.
  if (IsDevicePaused() || !IsReadyToRead()) {
    mClient->ClearBufferedFrames();
    return false;
  }
  if (mClient->GetBufferedFrame().Result != sdk::Result::Success) return false;
  CopyFrameValues(data, frame);
  stamp.frameNumber = mClient->GetFrameNumber().FrameNumber;
  stamp.frameRateHz = mClient->GetFrameRate().FrameRateHz;
  // Mapped as in GetDataPackage: a system time of 105 s, a reset at 100 s and an offset of 20 s
  // give 25 s.
  stamp.arrivalTime = mSystem.SystemTime.Get() - mResetFrameTime + mTimeOffset;
  return true;
}

void RavloDataReader::DiscardBufferedFrames() {
  if (mClient) mClient->ClearBufferedFrames();
}

// Limits reading to one frame per period. With a period of 8 ms and a read at 1000 ms, mSampleTime
// moves to 1008; the next call finds a difference of 8, takes the system time instead and returns
// false. Calls go on doing so until the stored time is at least 9 ms past the last read, and the
// call after that reads.
bool RavloDataReader::GetDataPackage(FBTime& time) {
  const kLongLong period = ReadPeriodMilliseconds();
  if ((mSampleTime - mLastSampleTime).GetMilliSeconds() <= period) {
    mSampleTime = mSystem.SystemTime.Get();
    return false;
  }
  const DataGuard data(*this);
  // On failure both sample times stay, so the next call tries again at once with the same time.
  if (!ReadFrame(mSampleTime, data)) return false;
  mLastSampleTime = mSampleTime;
  mSampleTime.SetMilliSeconds(mSampleTime.GetMilliSeconds() + period);
  time = mFrameTime - mResetFrameTime;
  time += mTimeOffset;
  return true;
}

// Makes the last frame read the zero point: a frame read 2 s later, with an offset of 10 s, is
// reported at 12 s. With timecode in use, the stream's timecode replaces the offset given.
void RavloDataReader::ResetDataPackageTimeOffset(const FBTime& time) {
  const DataGuard data(*this);
  mResetFrameTime = mFrameTime;
  mTimeOffset = time;
  if (mUseTimecode.load()) mTimeOffset = mTimecode.GetTime();
}

// Fixes the frame rate in which later timecodes are counted, since UpdateTimecode sets the digits
// alone. An unknown standard returns false but still leaves a usable NTSC drop timecode. The
// digits read before are lost.
bool RavloDataReader::InitTimecode() {
  if (!mClient) return false;
  const DataGuard data(*this);
  const FrameLock frame(mFrameMutex);
  double frameRate = FBTimeCode::NTSC_DROP;
  bool known = true;
  switch (mClient->GetTimecode().Standard) {
    case sdk::TimecodeStandard::PAL:
      frameRate = FBTimeCode::PAL_25;
      break;
    case sdk::TimecodeStandard::NTSC:
      frameRate = FBTimeCode::NTSC_FULL;
      break;
    case sdk::TimecodeStandard::NTSCDrop:
      frameRate = FBTimeCode::NTSC_DROP;
      break;
    case sdk::TimecodeStandard::Film:
      frameRate = FBTimeCode::FILM_24;
      break;
    default:
      known = false;
      break;
  }
  mTimecode = FBTimeCode(frameRate);
  return known;
}

// For callers that hold neither lock; ReadFrame already has both and uses the other overload
// directly.
void RavloDataReader::UpdateTimecode() {
  if (!mClient) return;
  const DataGuard data(*this);
  const FrameLock frame(mFrameMutex);
  UpdateTimecode(data, frame);
}

void RavloDataReader::UpdateTimecode(const DataGuard&, const FrameLock&) {
  const sdk::TimecodeResult timecode = mClient->GetTimecode();
  mTimecode.SetTimeCode(static_cast<int>(timecode.Hours), static_cast<int>(timecode.Minutes),
                        static_cast<int>(timecode.Seconds), static_cast<float>(timecode.Frames));
}

// Copied under the data lock, so the caller does not see a timecode that a frame update is just
// writing.
FBTimeCode RavloDataReader::CopyTimecode() const {
  const DataGuard data(*this);
  return mTimecode;
}
