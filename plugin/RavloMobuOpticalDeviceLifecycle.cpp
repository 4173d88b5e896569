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

// Puts the device in its unbound state, then builds the template tree: a new device gets only a
// root, one read from a scene gets its tree from CreateOpticalModelTemplates.
bool RavloSimpleDeviceOptical::Init() {
  ComponentInit();
  mAnimationNodeCount = 0;
  if (mDataReader) mDataReader->SetSimulateFPS(DEFAULT_SIMULATE_FPS);
  FBTime period;
  period.SetSecondDouble(SAMPLING_PERIOD_SECONDS);
  SamplingPeriod = period;
  mReferenceTimeIndex = -1;
  OperationProgress progress(PROGRESS_DEVICE_CAPTION, PROGRESS_INITIALIZING);
  // Cleared before LoadConfiguration, whose streaming setters can call the reset updates. Those
  // return at once while no model is bound.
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
    // An empty name skips the lookup and leaves ModelBindingRoot as it was.
    if (!mModelName.empty()) ModelBindingRoot = FBFindModelByLabelName(mModelName.c_str());
  }
  return true;
}

// Each step needs the one before it, so the first failure puts its reason in Information and
// returns false.
bool RavloSimpleDeviceOptical::Start() {
  OperationProgress progress(PROGRESS_START_CAPTION, PROGRESS_CONNECTING);
  if (!mDataReader) {
    Information = INFORMATION_NO_READER;
    return false;
  }
  // The result is kept and tested only after the settings are loaded again, so they are applied
  // even when the connection failed.
  const bool connected = mDataReader->ConnectToHost(5);
  // Connecting put the Y-Up mapping in force: the settings go to the reader
  // again, the address and port excepted.
  LoadConfiguration(false);
  progress.Show(PROGRESS_REQUESTING);
  if (!connected) {
    Information = INFORMATION_CANNOT_CONNECT;
    return false;
  }
  if (!mDataReader->IsReadyToRead()) {
    Information = INFORMATION_CANNOT_READ;
    return false;
  }
  if (!mRestoredFromScene) Online = true;
  progress.Show(PROGRESS_STARTING);
  if (!mDataReader->GetFrame()) {
    Information = INFORMATION_NO_STREAMING;
    return false;
  }
  if (mUseTimecode && !mDataReader->InitTimecode()) {
    Information = INFORMATION_NO_TIMECODE;
    return false;
  }
  HardwareVersionInfo = HARDWARE_VERSION;
  Information = INFORMATION_STARTED;
  FBModel* bound = mRootTemplate ? mRootTemplate->Model.Get() : nullptr;
  if (bound) {
    Status = STATUS_STREAMING_BOUND;
    ModelBindingRoot = bound;
  } else {
    Status = STATUS_BIND_PLEASE;
  }
  // DeviceRecordFrame does nothing while this index is negative, so without timecode no reference
  // time is written.
  if (mUseTimecode) mReferenceTimeIndex = mReferenceTime.Add(REFERENCE_TIME_NAME);
  mStreamStarted = true;
  // Cleared only by a start that gets this far. After a failed one, Init still treats the device
  // as restored and keeps the address and port from the scene.
  mRestoredFromScene = false;
  return true;
}

bool RavloSimpleDeviceOptical::Stop() {
  OperationProgress progress(PROGRESS_STOP_CAPTION, PROGRESS_STOPPING);
  Online = false;
  mRecordingActive = false;
  // The exchange takes the index and leaves -1 in one step, so a second Stop finds nothing to
  // remove.
  if (const int index = mReferenceTimeIndex.exchange(-1); index >= 0) mReferenceTime.Remove(index);
  if (mDataReader && !mDataReader->DisconnectFromHost()) {
    Information = INFORMATION_CANNOT_STOP;
    return false;
  }
  return true;
}

bool RavloSimpleDeviceOptical::Reset() {
  Status = STATUS_RESETTING;
  // The result is ignored on purpose of control flow: a failed disconnect still goes on to Start.
  Stop();
  return Start();
}

bool RavloSimpleDeviceOptical::Done() {
  // Goes off first, because the I/O loop and the node updates test Online before they work.
  Online = false;
  OperationProgress progress(PROGRESS_DEVICE_CAPTION, PROGRESS_SHUTTING_DOWN);
  Status = STATUS_SHUTTING_DOWN;
  if (mDataReader) mDataReader->DisconnectFromHost();
  // Must come before the templates go: it returns at once when mRootTemplate is null, which the
  // next call makes it.
  DeleteRavloOpticalModels();
  DeleteOpticalModelTemplates(true);
  return true;
}
