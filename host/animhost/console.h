#pragma once
// What animhost run shows while it runs: lines stamped with the time since
// the run began, from any thread, one whole line at a time; the device's
// status, information and hardware-version texts and its live flag as they
// change; the texts of progress displays.
#include <map>
#include <string>

#include "fbsdk/fbdevice.h"
#include "fbsdk/host/clock.h"
#include "fbsdk/host/runtime.h"
#include "ravlo/thread_safety.h"

namespace animhost::cli {

class Console {
 public:
  explicit Console(const ORSDK2015::host::Clock& clock) : mClock(clock) {}
  // Any thread.
  void Line(const std::string& text);
  void Progress(const ORSDK2015::host::ProgressRecord& record);

 private:
  const ORSDK2015::host::Clock& mClock;
  ravlo::Mutex mMutex;
  std::map<int, std::string> mCaptions GUARDED_BY(mMutex);  // by progress display
};

// Follows one device's state (OnStatusChange, which fires on whichever
// thread changed it) and shows each change once. Stop before the device or
// the watch goes.
class DeviceWatch : public ORSDK2015::ICallback {
 public:
  DeviceWatch(ORSDK2015::FBDevice& device, Console& console);
  ~DeviceWatch() override;
  void Stop();

 private:
  void OnStatusChange(ORSDK2015::HISender sender, ORSDK2015::HKEvent event);
  void ShowChanges();

  ORSDK2015::FBDevice* mDevice;
  Console& mConsole;
  ravlo::Mutex mMutex;
  std::string mStatus GUARDED_BY(mMutex),
      mInformation GUARDED_BY(mMutex), mHardware GUARDED_BY(mMutex);  // as last shown
  bool mOnline GUARDED_BY(mMutex) = false;
};

}  // namespace animhost::cli
