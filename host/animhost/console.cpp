/*
 * Prints timestamped lines and turns device and progress events into such lines. Console's mutex
 * keeps each line whole and guards the captions; DeviceWatch has its own mutex for the values last
 * shown, and holds it while calling Line. Locks are therefore taken in the order watch, then
 * console.
 */
#include "console.h"

#include <cstdio>

#include "ravlo/cli/display_text.h"

using namespace ORSDK2015;

namespace animhost::cli {

void Console::Line(const std::string& text) {
  const double seconds = mClock.Now().GetSecondDouble();
  ravlo::MutexLock lock(mMutex);
  std::printf("[%8.3f] %s\n", seconds, ravlo::cli::displayLines(text).c_str());
  std::fflush(stdout);
}

void Console::Progress(const host::ProgressRecord& record) {
  using Kind = host::ProgressRecord::Kind;
  // The caption is copied out under the lock and printed after its release, because Line takes the
  // same mutex.
  std::string caption;
  {
    ravlo::MutexLock lock(mMutex);
    if (record.kind == Kind::kCaption) mCaptions[record.progressId] = record.text;
    if (record.kind == Kind::kClosed) mCaptions.erase(record.progressId);
    if (record.kind != Kind::kText) return;
    caption = mCaptions[record.progressId];
  }
  Line("progress: " + (caption.empty() ? std::string() : caption + ": ") + record.text);
}

DeviceWatch::DeviceWatch(FBDevice& device, Console& console) : mDevice(&device), mConsole(console) {
  mDevice->OnStatusChange.Add(this, static_cast<FBCallback>(&DeviceWatch::OnStatusChange));
  // Shows the state the device already has; subscribing first means a change in between is not
  // missed.
  ShowChanges();
}

DeviceWatch::~DeviceWatch() { Stop(); }

// The swap lets a second call, such as the destructor's, find null and do nothing. Remove runs
// without the mutex, since a callback it waits for needs that mutex to finish.
void DeviceWatch::Stop() {
  FBDevice* device = nullptr;
  {
    ravlo::MutexLock lock(mMutex);
    std::swap(device, mDevice);
  }
  // Waits for a change being shown on another thread.
  if (device) device->OnStatusChange.Remove(this, static_cast<FBCallback>(&DeviceWatch::OnStatusChange));
}

void DeviceWatch::OnStatusChange(HISender /*sender*/, HKEvent /*event*/) { ShowChanges(); }

void DeviceWatch::ShowChanges() {
  ravlo::MutexLock lock(mMutex);
  if (!mDevice) return;
  const auto show = [this](const char* what, std::string& shown, const FBString& now) {
    if (now.AsStdString() == shown) return;
    shown = now.AsStdString();
    mConsole.Line(std::string(what) + ": " + shown);
  };
  show("status", mStatus, mDevice->Status.Get());
  show("information", mInformation, mDevice->Information.Get());
  show("hardware", mHardware, mDevice->HardwareVersionInfo.Get());
  if (const bool online = mDevice->Online; online != mOnline) {
    mOnline = online;
    mConsole.Line(online ? "the device is live" : "the device is offline");
  }
}

}  // namespace animhost::cli
