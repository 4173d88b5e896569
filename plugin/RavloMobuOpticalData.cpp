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

template <std::size_t N>
bool AllFinite(const double (&values)[N]) {
  return std::all_of(std::begin(values), std::end(values), [](double value) { return std::isfinite(value); });
}

template <class Map>
int CountRecordsOf(const Map& records, const std::string& subjectName) {
  return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const auto& entry) {
    return entry.second && entry.second->subjectName == subjectName;
  }));
}

}  // namespace

const sdk::String& RavloClientName::For(const std::string& name) {
  if (mName.view() != name) mName = sdk::String(std::string_view(name));
  return mName;
}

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

RavloDataReader::RavloDataReader()
    : mHostAddress(DEFAULT_HOST_NAME),
      mHostPort(DEFAULT_PORT_NUM),
      mPauseAfterConnectAttempt([this](std::chrono::steady_clock::time_point attemptStart) {
        // In short steps, so that a cancel ends the wait at once.
        const auto end = attemptStart + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < end && !(mConnectCancelled && mConnectCancelled()))
          std::this_thread::sleep_until(std::min(end, std::chrono::steady_clock::now() + kCancelPollPeriod));
      }),
      mClient(std::make_unique<Client>()) {
  mClient->SetBufferedFrameLimit(BUFFERED_FRAMES);
}

RavloDataReader::~RavloDataReader() {
  if (mClient) {
    if (mHasConnected) mClient->Disconnect();
    mClient.reset();
  }
  ClearAllOpticalData();
}

// ---- connection and settings

void RavloDataReader::SetHostAddress(const char* address) { mHostAddress = address != nullptr ? address : ""; }

void RavloDataReader::SetHostPort(const char* port) { mHostPort = port != nullptr ? port : ""; }

bool RavloDataReader::ConnectToHost(int timeoutSeconds, const ConnectProgress& progress) {
  if (!mClient) return false;
  const sdk::String address(mHostAddress + ":" + mHostPort);
  mConnectStartClock = MonotonicNanoseconds();
  const std::int64_t budgetNanoseconds = static_cast<std::int64_t>(timeoutSeconds) * 1'000'000'000;
  // One attempt a second within the budget, the first at once.
  const int attempts = std::max(1, timeoutSeconds);
  mConnectCancelled = progress.cancelled;
  bool connected = false;
  for (int attempt = 1;; ++attempt) {
    // Attempts are paced from their start, so that a server that takes the
    // client's whole handshake time to fail still gets one attempt a second.
    const auto attemptStart = std::chrono::steady_clock::now();
    if (IsConnected()) {
      connected = true;
      break;
    }
    if (attempt > attempts || MonotonicNanoseconds() - mConnectStartClock > budgetNanoseconds) break;
    if (progress.cancelled && progress.cancelled()) break;
    if (progress.onAttempt) progress.onAttempt(attempt, attempts);
    if (mClient->Connect(address, progress.cancelled).Result == sdk::Result::Success) continue;
    mPauseAfterConnectAttempt(attemptStart);
  }
  mConnectCancelled = nullptr;
  if (connected) {
    mHasConnected = true;
    EnableRavloDeviceDataStreaming(true);
    EnableBoneStreaming(mBoneStreaming.load());
    EnableMarkerDataStreaming(mMarkerStreaming.load());
    EnableUnlabeledMarkerDataStreaming(mUnlabeledMarkerStreaming.load());
    SetStreamMode(DATA_STREAM_MODE_SERVER_PUSH);
    SetAxisMapping(AXIS_MAPPING_Y_UP);
  }
  return connected;
}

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

bool RavloDataReader::SwitchDataKind(bool on, sdk::StatusResult (Client::*enable)(),
                                     sdk::StatusResult (Client::*disable)(), std::atomic<bool>* wish) {
  if (!mClient) return false;
  (mClient.get()->*(on ? enable : disable))();
  if (wish != nullptr) wish->store(on);
  return true;
}

bool RavloDataReader::IsKindEnabled(sdk::EnabledResult (Client::*query)() const) const {
  if (!mClient) return false;
  return (mClient.get()->*query)().Enabled;
}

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
  const FrameLock frame(mFrameMutex);
  if (mapping == AXIS_MAPPING_Y_UP) {
    mClient->SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::MinusZ, sdk::Direction::PlusY);
  } else {
    mClient->SetAxisMapping(sdk::Direction::PlusX, sdk::Direction::PlusY, sdk::Direction::PlusZ);
  }
  return true;
}

void RavloDataReader::PauseDevice(bool paused) {
  const std::lock_guard<std::mutex> pause(mPauseMutex);
  mPaused = paused;
}

bool RavloDataReader::IsDevicePaused() const {
  const std::lock_guard<std::mutex> pause(mPauseMutex);
  return mPaused;
}

// ---- discovery

bool RavloDataReader::RebuildOpticalModelHierachy(bool stripCharacterName) {
  // The data lock comes first, before the readiness test and the frame, so
  // that no frame update can make another frame current between the frame
  // tested here and the one the names are read from.
  const DataGuard data = LockData();
  const FrameLock frame(mFrameMutex);
  if (!IsReadyToRead()) return false;
  if (mClient->GetFrame().Result != sdk::Result::Success) return false;
  ClearAllOpticalData();
  DiscoverSubjects(stripCharacterName, data, frame);
  CreateUnlabeledSlots(mUnlabeledMarkerCount, data);
  CopyFrameValues(data, frame);
  return true;
}

void RavloDataReader::DiscoverSubjects(bool strip, const DataGuard&, const FrameLock&) {
  const std::uint32_t subjectCount = mClient->GetSubjectCount().Count;
  for (std::uint32_t subjectIndex = 0; subjectIndex < subjectCount; ++subjectIndex) {
    const std::string subjectName = mClient->GetSubjectName(subjectIndex).Name;
    if (subjectName.empty()) return;  // names after an empty one are not discovered
    if (std::find(mSubjectNames.begin(), mSubjectNames.end(), subjectName) != mSubjectNames.end()) continue;
    mSubjectNames.push_back(subjectName);
    const sdk::String subject(subjectName);

    const std::uint32_t segmentCount = mClient->GetSegmentCount(subject).Count;
    for (std::uint32_t segmentIndex = 0; segmentIndex < segmentCount; ++segmentIndex) {
      auto record = std::make_unique<OpticalSkeletonData>();
      record->subjectName = subjectName;
      record->segmentName = mClient->GetSegmentName(subject, segmentIndex).Name;
      std::string parentName = mClient->GetSegmentParentName(subject, sdk::String(record->segmentName)).Name;
      if (parentName.empty()) parentName = record->segmentName;
      record->parentKey = ConstructObjetKeyName(parentName, subjectName, strip);
      record->isRoot = record->segmentName == parentName;
      std::string key = ConstructObjetKeyName(record->segmentName, subjectName, strip);
      mSkeletonData.insert_or_assign(std::move(key), std::move(record));
    }

    const std::uint32_t markerCount = mClient->GetMarkerCount(subject).Count;
    for (std::uint32_t markerIndex = 0; markerIndex < markerCount; ++markerIndex) {
      auto record = std::make_unique<OpticalMarkerData>();
      record->subjectName = subjectName;
      record->markerName = mClient->GetMarkerName(subject, markerIndex).Name;
      std::string key = ConstructObjetKeyName(record->markerName, subjectName, strip);
      mMarkerData.insert_or_assign(std::move(key), std::move(record));
    }
  }
}

void RavloDataReader::CreateUnlabeledSlots(int count, const DataGuard&) {
  const int slotCount = std::min(count, MAX_UNLABELED_MARKER_SLOTS);
  for (int slot = 0; slot < slotCount; ++slot) {
    char number[12];  // any int; the slot cap keeps it to six digits
    std::snprintf(number, sizeof number, "%d", slot);
    auto record = std::make_unique<OpticalMarkerData>();
    record->subjectName = UNLABELED_MARKER_ROOT;
    record->markerName = number;
    mUnlabeledMarkerData.insert_or_assign(std::string(UNLABELED_MARKER_ROOT) + ":" + number, std::move(record));
  }
}

bool RavloDataReader::RecordsMatchStream(bool stripCharacterName) {
  const DataGuard data = LockData();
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
  return segments == mSkeletonData.size() && markers == mMarkerData.size();
}

void RavloDataReader::RestoreUnlabeledSlots(int count) {
  const DataGuard data = LockData();
  mUnlabeledMarkerData.clear();
  mUnlabeledSlotsFilled = 0;
  CreateUnlabeledSlots(count, data);
}

void RavloDataReader::ClearAllOpticalData() {
  mSubjectNames.clear();
  mSkeletonData.clear();
  mMarkerData.clear();
  mUnlabeledMarkerData.clear();
  mUnlabeledSlotsFilled = 0;
}

int RavloDataReader::GetBoneCount(const std::string& subjectName) const {
  const DataGuard data = LockData();
  return CountRecordsOf(mSkeletonData, subjectName);
}

int RavloDataReader::GetMarkerCount(const std::string& subjectName) const {
  const DataGuard data = LockData();
  return CountRecordsOf(mMarkerData, subjectName);
}

// ---- frames

bool RavloDataReader::IsReadyToRead() const {
  if (!mClient || !mClient->IsConnected().Connected) return false;
  if (mBoneStreaming.load() != mClient->IsSegmentDataEnabled().Enabled) return false;
  if (mMarkerStreaming.load() != mClient->IsMarkerDataEnabled().Enabled) return false;
  return mUnlabeledMarkerStreaming.load() == mClient->IsUnlabeledMarkerDataEnabled().Enabled;
}

bool RavloDataReader::GetFrame() {
  if (!mClient) return false;
  const FrameLock frame(mFrameMutex);
  return mClient->GetFrame().Result == sdk::Result::Success;
}

bool RavloDataReader::WaitForFrame(std::chrono::milliseconds timeout, const std::function<bool()>& cancelled) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (GetFrame()) return true;
    if (!IsConnected() || std::chrono::steady_clock::now() >= deadline || (cancelled && cancelled())) return false;
    std::this_thread::sleep_for(kFramePollPeriod);
  }
}

bool RavloDataReader::UpdateOpticalData(const FBTime& time) { return ReadFrame(time, LockData()); }

bool RavloDataReader::ReadFrame(const FBTime& time, const DataGuard& data) {
  if (IsDevicePaused()) return false;
  const FrameLock frame(mFrameMutex);
  if (!IsReadyToRead()) return false;
  // No frame yet (just after a connect): the records keep the last one.
  if (mClient->GetFrame().Result != sdk::Result::Success) return false;
  mFrameTime = time;
  if (mUseTimecode.load()) UpdateTimecode(data, frame);
  CopyFrameValues(data, frame);
  return true;
}

// A kind that the server has just switched on is missing from the frames it
// sent before: the client then answers DataKindNotEnabled, and the record keeps
// its values rather than taking the answer's zeros.
void RavloDataReader::CopyFrameValues(const DataGuard& data, const FrameLock& frame) {
  if (mClient->IsSegmentDataEnabled().Enabled) {
    for (auto& entry : mSkeletonData) {
      if (entry.second) CopySegment(*entry.second, frame);
    }
  }
  if (mClient->IsMarkerDataEnabled().Enabled) {
    for (auto& entry : mMarkerData) {
      if (!entry.second) continue;
      OpticalMarkerData& record = *entry.second;
      const sdk::TranslationResult position = mClient->GetMarkerGlobalTranslation(
          record.subjectQueryName.For(record.subjectName), record.markerQueryName.For(record.markerName));
      if (position.Result == sdk::Result::DataKindNotEnabled) continue;
      // An occluded sample, or one that is not a number, is a gap: the
      // record keeps the last position it had.
      record.occluded = position.Occluded || !AllFinite(position.Translation);
      if (!record.occluded) CopyVector3(position.Translation, record.translation);
    }
  }
  if (mClient->IsUnlabeledMarkerDataEnabled().Enabled) CopyUnlabeledMarkers(data, frame);
}

void RavloDataReader::CopySegment(OpticalSkeletonData& record, const FrameLock&) {
  const sdk::String& subject = record.subjectQueryName.For(record.subjectName);
  const sdk::String& segment = record.segmentQueryName.For(record.segmentName);
  const sdk::TranslationResult translation = mClient->GetSegmentLocalTranslation(subject, segment);
  if (translation.Result == sdk::Result::DataKindNotEnabled) return;
  const sdk::RotationQuaternionResult rotation = mClient->GetSegmentLocalRotationQuaternion(subject, segment);
  // Each part that is occluded, or not a number, keeps its last value.
  const bool translationValid = !translation.Occluded && AllFinite(translation.Translation);
  const bool rotationValid = !rotation.Occluded && AllFinite(rotation.Rotation);
  if (translationValid) CopyVector3(translation.Translation, record.translation);
  if (rotationValid) {
    FBVector3d euler;
    FBQuaternionToRotation(euler, FBVector4d(rotation.Rotation), static_cast<FBRotationOrder>(0));
    record.rotation[0] = euler[0];
    record.rotation[1] = euler[1];
    record.rotation[2] = euler[2];
  }
  record.occluded = !translationValid || !rotationValid;
}

void RavloDataReader::CopyUnlabeledMarkers(const DataGuard&, const FrameLock&) {
  // The stream's markers go to the slots in key order. A slot past them gets
  // what the client answers for a missing index, zeros; only the slots that
  // the previous write filled can hold anything else, so only they are
  // cleared and the empty slots after them cost nothing.
  static constexpr double kZero[3] = {0.0, 0.0, 0.0};
  const sdk::CountResult markers = mClient->GetUnlabeledMarkerCount();
  if (markers.Result == sdk::Result::DataKindNotEnabled) return;
  const std::size_t markerCount = markers.Count;
  std::size_t streamIndex = 0;
  auto slot = mUnlabeledMarkerData.begin();
  for (; slot != mUnlabeledMarkerData.end() && streamIndex < markerCount; ++slot, ++streamIndex) {
    if (!slot->second) continue;
    const auto index = static_cast<std::uint32_t>(streamIndex);
    const sdk::TranslationResult position = mClient->GetUnlabeledMarkerGlobalTranslation(index);
    if (AllFinite(position.Translation)) CopyVector3(position.Translation, slot->second->translation);
    slot->second->occluded = false;
  }
  const std::size_t filled = streamIndex;
  for (; slot != mUnlabeledMarkerData.end() && streamIndex < mUnlabeledSlotsFilled; ++slot, ++streamIndex) {
    if (!slot->second) continue;
    CopyVector3(kZero, slot->second->translation);
    slot->second->occluded = false;
  }
  mUnlabeledSlotsFilled = filled;
}

bool RavloDataReader::ReadBufferedFrame(RavloFrameStamp& stamp) {
  if (!mClient) return false;
  const DataGuard data = LockData();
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
  stamp.arrivalTime = mSystem.SystemTime.Get() - mResetFrameTime + mTimeOffset;
  return true;
}

void RavloDataReader::DiscardBufferedFrames() {
  if (mClient) mClient->ClearBufferedFrames();
}

bool RavloDataReader::GetDataPackage(FBTime& time) {
  const kLongLong period = ReadPeriodMilliseconds();
  if ((mSampleTime - mLastSampleTime).GetMilliSeconds() <= period) {
    mSampleTime = mSystem.SystemTime.Get();
    return false;
  }
  const DataGuard data = LockData();
  if (!ReadFrame(mSampleTime, data)) return false;
  mLastSampleTime = mSampleTime;
  mSampleTime.SetMilliSeconds(mSampleTime.GetMilliSeconds() + period);
  time = mFrameTime - mResetFrameTime;
  time += mTimeOffset;
  return true;
}

void RavloDataReader::ResetDataPackageTimeOffset(const FBTime& time) {
  const DataGuard data = LockData();
  mResetFrameTime = mFrameTime;
  mTimeOffset = time;
  if (mUseTimecode.load()) mTimeOffset = mTimecode.GetTime();
}

bool RavloDataReader::InitTimecode() {
  if (!mClient) return false;
  const DataGuard data = LockData();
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

void RavloDataReader::UpdateTimecode() {
  if (!mClient) return;
  const DataGuard data = LockData();
  const FrameLock frame(mFrameMutex);
  UpdateTimecode(data, frame);
}

void RavloDataReader::UpdateTimecode(const DataGuard&, const FrameLock&) {
  const sdk::TimecodeResult timecode = mClient->GetTimecode();
  mTimecode.SetTimeCode(static_cast<int>(timecode.Hours), static_cast<int>(timecode.Minutes),
                        static_cast<int>(timecode.Seconds), static_cast<float>(timecode.Frames));
}

FBTimeCode RavloDataReader::CopyTimecode() const {
  const DataGuard data = LockData();
  return mTimecode;
}
