#pragma once
// One recording into a take: the devices that were in record mode when it
// began and the output nodes that were told about it.
#include <functional>
#include <utility>
#include <vector>

#include "fbsdk/fbdevice.h"
#include "fbsdk/fbtake.h"
#include "fbsdk/fbtime.h"
#include "fbsdk/host/status.h"

namespace animhost {

// User-interface thread, with the host's I/O lock held (so that a recording
// begins and ends between two I/O ticks).
class Recorder {
 public:
  // Told about a recording notification that threw; the recording goes on.
  using FaultSink =
      std::function<void(ORSDK2015::FBDevice& device, const char* call, const ORSDK2015::host::Status& failure)>;
  explicit Recorder(FaultSink onFault) : mOnFault(std::move(onFault)) {}

  // Before the transport reports recording: for every device in record mode
  // sets its Recording flag, then for each of its output nodes calls
  // RecordingInitAnimation and hands the node the animation of its bound
  // model's property in the take's current layer (read after that call, which
  // may change it), with room made for its first keys. A node without a bound
  // model, or whose model has no property of the node's data type, records
  // into no take.
  void Begin(const std::vector<ORSDK2015::FBDevice*>& devices, ORSDK2015::FBTake* take, ORSDK2015::FBTime localStart);
  // After the transport has reported the stop: sets the take's local span to
  // the recording's, then for each node told at Begin that its device still
  // has, RecordingDoneAnimation and takes the animation back; clears the
  // devices' Recording flags.
  void End(ORSDK2015::FBTime localStop);
  // The device is about to be deleted: it is no longer part of the recording.
  void Forget(const ORSDK2015::FBDevice& device);

 private:
  void Notify(ORSDK2015::FBDevice& device, ORSDK2015::FBAnimationNode& node, bool init);

  struct RecordedDevice {
    ORSDK2015::FBDevice* device;
    std::vector<ORSDK2015::FBAnimationNode*> nodes;
  };
  FaultSink mOnFault;
  bool mActive = false;
  ORSDK2015::FBTake* mTake = nullptr;
  ORSDK2015::FBTime mStart;
  std::vector<RecordedDevice> mDevices;
};

}  // namespace animhost
