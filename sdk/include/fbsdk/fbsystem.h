#pragma once
// Host service objects: FBSystem and FBPlayerControl. Each is a handle on the
// host runtime that was current when it was constructed (host/runtime.h), so
// a plug-in may hold them by value. Constructed with no runtime current, they
// report zero times, no take, no scene and a stopped transport. Their
// properties may be read from any thread.
#include <memory>

#include "fbsdk/fbcallback.h"
#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/fbsdk_export.h"

namespace ORSDK2015 {

namespace detail {
class SystemState;
class PlayerControlState;
}  // namespace detail

class FBSDK_API FBSystem {
 private:
  std::unique_ptr<detail::SystemState> mState;

 public:
  FBSystem();
  FBSystem(const FBSystem&) = delete;
  FBSystem& operator=(const FBSystem&) = delete;
  ~FBSystem();

  FBPropertyTime SystemTime;       // read-only: the host's clock, time since the host started
  FBPropertyTime LocalTime;        // read-only: the host's current local (player) time
  FBPropertyTake CurrentTake;      // the take being played or recorded; set to change it
  FBPropertyScene Scene;           // read-only
  FBPropertyEventUIIdle OnUIIdle;  // fires on the user-interface thread whenever the host is idle
};

class FBSDK_API FBPlayerControl {
 private:
  std::unique_ptr<detail::PlayerControlState> mState;

 public:
  explicit FBPlayerControl(HIObject object = nullptr);
  FBPlayerControl(const FBPlayerControl&) = delete;
  FBPlayerControl& operator=(const FBPlayerControl&) = delete;
  ~FBPlayerControl();

  FBPropertyBool IsRecording;  // read-only: the transport is recording
  FBPropertyBool IsPlaying;    // read-only: the transport is playing
};

}  // namespace ORSDK2015
