#pragma once
// What the host keeps for one scene: its runtime and its devices.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "call_times.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fblayout.h"
#include "fbsdk/host/runtime.h"
#include "node_copier.h"
#include "plugin_faults.h"
#include "sample_meter.h"

namespace animhost {

struct HostDevice {
  explicit HostDevice(ORSDK2015::FBDevice& d) : device(&d) {}
  ORSDK2015::FBDevice* const device;
  SampleMeter meter;     // updated by device I/O
  CallTimes sampleIO;    // recorded by device I/O
  CallTimes evaluation;  // recorded by evaluation
  // Held by Start, Stop and Reset of the device, and by the I/O tick around
  // the device's DeviceIONotify, which it only tries for.
  std::mutex operation;
  PluginFaults faults;
  bool initialised = false;  // Init answered true and no Done since; user-interface thread
};

// A device's panel that the host shows.
struct HostPanel {
  ORSDK2015::FBDevice* device;
  ORSDK2015::FBDeviceLayout* layout;
};

struct SceneState {
  std::unique_ptr<ORSDK2015::host::Runtime> runtime;
  // In creation order. Changed with both the scene lock and the I/O lock held,
  // read with either (or on the user-interface thread, the only writer).
  std::vector<std::unique_ptr<HostDevice>> devices;
  std::uint64_t devicesVersion = 0;  // counts changes of devices; same locks
  NodeCopier copier;                 // evaluation only, under the scene lock
  std::vector<HostPanel> panels;     // user-interface thread only
};

}  // namespace animhost
