// The device operations: initialise, start and stop streaming, reset, shut
// down, with the texts each shows on the way.
#include <string>

#include "RavloMobuOpticalDevice.h"
#include "RavloMobuOpticalDeviceTexts.h"

using namespace ORSDK2015;

namespace {

// The progress display of one operation, closed when the operation returns.
class OperationProgress {
 public:
  OperationProgress(const char* caption, const char* text) {
    mProgress.Caption = caption;
    mProgress.Text = text;
  }
  void Show(const char* text) { mProgress.Text = text; }
  bool CancelRequested() const { return mProgress.UserRequestCancell(); }

 private:
  FBProgress mProgress;
};

}  // namespace

// Operations not named here go to the base class. The result of each handler is the answer the
// host gets.
bool RavloSimpleDeviceOptical::DeviceOperation(kDeviceOperations operation) {
  switch (operation) {
    case kOpInit:
      return Init();
    case kOpStart:
      return Start();
    case kOpStop:
      return Stop();
    case kOpReset:
      return Reset();
    case kOpDone:
      return Done();
    default:
      return FBDevice::DeviceOperation(operation);
  }
}

bool RavloSimpleDeviceOptical::Init() {
  // A second Init starts from nothing: the tree of the first goes (never two
  // roots), and node ids go on from where they were (never one reused).
  const bool again = mInitialised;
  if (again) TakeDownTree();
  ComponentInit();
  if (!again) mAnimationNodeCount = 0;
  if (mDataReader) mDataReader->SetSimulateFPS(DEFAULT_SIMULATE_FPS);
  FBTime period;
  period.SetSecondDouble(SAMPLING_PERIOD_SECONDS);
  SamplingPeriod = period;
  mReferenceTimeIndex = -1;
  OperationProgress progress(PROGRESS_DEVICE_CAPTION, PROGRESS_INITIALIZING);
  mModelBound = false;
  HardwareVersionInfo = HARDWARE_VERSION;
  mVersionText = VersionText().c_str();
  Information = mVersionText;
  Status = STATUS_INITIALIZED;
  // A device read from a scene file keeps the address and port it stored.
  LoadConfiguration(!mRestoredFromScene);
  if (!mRestoredFromScene) {
    CreateRootTemplate();
  } else {
    CreateOpticalModelTemplates();
    if (!mModelName.empty()) ModelBindingRoot = FBFindModelByLabelName(mModelName.c_str());
  }
  mInitialised = true;
  return true;
}

void RavloSimpleDeviceOptical::TakeDownTree() {
  mStreamLink.End();
  Online = false;
  if (const int index = mReferenceTimeIndex.exchange(-1); index >= 0) mReferenceTime.Remove(index);
  if (mDataReader) mDataReader->DisconnectFromHost();
  DeleteOpticalModelTemplates(true);
}

bool RavloSimpleDeviceOptical::Start() {
  OperationProgress progress(PROGRESS_START_CAPTION, PROGRESS_CONNECTING);
  if (!mDataReader) {
    Information = INFORMATION_NO_READER;
    return false;
  }
  mStreamLink.End();
  const std::string where = mDataReader->GetHostAddress() + ":" + mDataReader->GetHostPort();
  RavloDataReader::ConnectProgress attempts;
  attempts.onAttempt = [&progress, &where](int attempt, int of) {
    progress.Show(ConnectAttemptText(where, attempt, of).c_str());
  };
  attempts.cancelled = [&progress] { return progress.CancelRequested(); };
  const bool connected = mDataReader->ConnectToHost(CONNECT_TIMEOUT_SECONDS, attempts);
  // Connecting put the Y-Up mapping in force: the settings go to the reader
  // again, the address and port excepted.
  LoadConfiguration(false);
  progress.Show(PROGRESS_REQUESTING);
  if (!connected) {
    Information = progress.CancelRequested() ? INFORMATION_CONNECT_CANCELLED : INFORMATION_CANNOT_CONNECT;
    return false;
  }
  if (!mDataReader->IsReadyToRead()) return FailStart(INFORMATION_CANNOT_READ);
  progress.Show(PROGRESS_STARTING);
  if (!mDataReader->WaitForFrame(RavloDataReader::FIRST_FRAME_TIMEOUT, attempts.cancelled))
    return FailStart(INFORMATION_NO_STREAMING);
  if (mUseTimecode && !mDataReader->InitTimecode()) return FailStart(INFORMATION_NO_TIMECODE);
  HardwareVersionInfo = HARDWARE_VERSION;
  Information = INFORMATION_STARTED;
  FBModel* bound = mRootTemplate ? mRootTemplate->Model.Get() : nullptr;
  if (bound) {
    Status = STATUS_STREAMING_BOUND;
    ModelBindingRoot = bound;
  } else {
    Status = STATUS_BIND_PLEASE;
  }
  if (mUseTimecode) mReferenceTimeIndex = mReferenceTime.Add(REFERENCE_TIME_NAME);
  // A restored device whose root the host bound again from the scene is as
  // bound as one the user bound: it goes live with this Start, no bind needed.
  if (mRestoredFromScene && bound) {
    mModelBound = true;
    mFirstBindPending = false;
  }
  // Live only once every step has succeeded: a failed Start acknowledges and
  // keys nothing.
  if (!mRestoredFromScene || bound) Online = true;
  mStreamStarted = true;
  mRestoredFromScene = false;
  mStreamLost = false;
  WatchStream();
  return true;
}

bool RavloSimpleDeviceOptical::FailStart(const char* information) {
  Information = information;
  Online = false;
  mDataReader->DisconnectFromHost();
  return false;
}

void RavloSimpleDeviceOptical::WatchStream() {
  const std::string where = mDataReader->GetHostAddress() + ":" + mDataReader->GetHostPort();
  const bool strip = mStripCharacterName;
  const bool reconnect = mAutoReconnect;
  RavloStreamLink::Events events;
  events.onLost = [this, where, reconnect](const std::string& reason) {
    mStreamLost = true;
    Information = ConnectionLostText(where, reason).c_str();
    Status = reconnect ? STATUS_RECONNECTING : STATUS_CONNECTION_LOST;
  };
  events.onAttempt = [this, where](int attempt) { Information = ReconnectingText(where, attempt).c_str(); };
  events.onResumed = [this, where, strip] {
    // The same subjects stream into the same records, templates and models;
    // others are discovered again, and a bind makes their models.
    const bool changed = !mDataReader->RecordsMatchStream(strip);
    if (changed) mDataReader->RebuildOpticalModelHierachy(strip);
    mStreamLost = false;
    Information = ReconnectedText(where, changed).c_str();
    Status = mModelBound ? STATUS_STREAMING_BOUND : STATUS_BIND_PLEASE;
  };
  mStreamLink.Begin(*mDataReader, where, reconnect, std::move(events));
}

bool RavloSimpleDeviceOptical::Stop() {
  OperationProgress progress(PROGRESS_STOP_CAPTION, PROGRESS_STOPPING);
  const bool streaming = mStreamLink.IsWatching();
  mStreamLink.End();
  Online = false;
  // A recording that a Stop crosses (a Reset) keeps its span up to its last key.
  if (mRecordingActive) mRecordingCrossedStop = true;
  mRecordingActive = false;
  if (const int index = mReferenceTimeIndex.exchange(-1); index >= 0) mReferenceTime.Remove(index);
  if (mDataReader && !mDataReader->DisconnectFromHost()) {
    // Nothing to close when the server went while streaming: that stop is clean.
    if (!streaming || mDataReader->IsConnected()) {
      Information = INFORMATION_CANNOT_STOP;
      return false;
    }
    Information = INFORMATION_STOPPED_SERVER_GONE;
  }
  mStreamLost = false;
  return true;
}

bool RavloSimpleDeviceOptical::Reset() {
  Status = STATUS_RESETTING;
  // The result is ignored on purpose of control flow: a failed disconnect still goes on to Start.
  Stop();
  return Start();
}

bool RavloSimpleDeviceOptical::Done() {
  mStreamLink.End();
  Online = false;
  OperationProgress progress(PROGRESS_DEVICE_CAPTION, PROGRESS_SHUTTING_DOWN);
  Status = STATUS_SHUTTING_DOWN;
  if (mDataReader) mDataReader->DisconnectFromHost();
  DeleteRavloOpticalModels();
  DeleteOpticalModelTemplates(true);
  mInitialised = false;
  return true;
}
