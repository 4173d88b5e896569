/*
 * Gives FBSystem and FBPlayerControl properties that read the live runtime instead of holding
 * values of their own. Each object builds a private state that captures RuntimeState::Current()
 * once, and the accessors in that state forward reads to it. The constructor bodies then attach
 * those accessors to the public properties. If there was no runtime at construction, reads give
 * default values and writes are refused.
 */
#include "fbsdk/fbsystem.h"
#include "fbsdk/host/access.h"
#include "runtime_state.h"

namespace ORSDK2015 {
namespace detail {
namespace {

// A read-only property whose value the runtime computes.
template <class T, T (*Read)(RuntimeState&)>
class RuntimeValue final : public FBPropertyAccessor<T> {
 public:
  explicit RuntimeValue(const std::shared_ptr<RuntimeState>& runtime) : mRuntime(runtime) {}
  T Get() const override { return mRuntime ? Read(*mRuntime) : T(); }
  bool Set(const T&) override { return false; }

 private:
  // A reference to the owner's shared_ptr, not a share in the runtime, so the accessor must not
  // outlive the state object that holds both.
  const std::shared_ptr<RuntimeState>& mRuntime;
};

FBTime ReadSystemTime(RuntimeState& runtime) { return runtime.SystemTime(); }
FBTime ReadLocalTime(RuntimeState& runtime) { return runtime.LocalTime(); }
FBScene* ReadScene(RuntimeState& runtime) { return runtime.Scene(); }
bool ReadRecording(RuntimeState& runtime) { return runtime.recording.load(std::memory_order_acquire); }
bool ReadPlaying(RuntimeState& runtime) { return runtime.playing.load(std::memory_order_acquire); }

class CurrentTakeAccess final : public FBPropertyAccessor<FBTake*> {
 public:
  explicit CurrentTakeAccess(const std::shared_ptr<RuntimeState>& runtime) : mRuntime(runtime) {}
  FBTake* Get() const override { return mRuntime ? mRuntime->CurrentTake() : nullptr; }
  bool Set(FBTake* const& take) override {
    // Choosing the take that is already current answers false, as a missing runtime does, and does
    // not reach SetCurrentTake.
    if (!mRuntime || take == Get()) return false;
    return mRuntime->SetCurrentTake(take);
  }

 private:
  const std::shared_ptr<RuntimeState>& mRuntime;
};

}  // namespace

class SystemState {
 public:
  SystemState() : runtime(RuntimeState::Current()) {}
  std::shared_ptr<EventHub> IdleHub() const { return runtime ? runtime->UIIdleHub() : nullptr; }

  // Declared ahead of the accessors because they bind to it: members are built in this order and
  // destroyed in reverse, so it outlives them.
  const std::shared_ptr<RuntimeState> runtime;
  RuntimeValue<FBTime, ReadSystemTime> systemTime{runtime};
  RuntimeValue<FBTime, ReadLocalTime> localTime{runtime};
  CurrentTakeAccess currentTake{runtime};
  RuntimeValue<FBScene*, ReadScene> scene{runtime};
};

class PlayerControlState {
 public:
  PlayerControlState() : runtime(RuntimeState::Current()) {}
  const std::shared_ptr<RuntimeState> runtime;
  RuntimeValue<bool, ReadRecording> recording{runtime};
  RuntimeValue<bool, ReadPlaying> playing{runtime};
};

}  // namespace detail

// OnUIIdle takes its hub from mState, so the class must declare mState before it; members are
// initialised in declaration order.
FBSystem::FBSystem()
    : mState(std::make_unique<detail::SystemState>()),
      SystemTime(nullptr, "SystemTime", FBTime(), true),
      LocalTime(nullptr, "LocalTime", FBTime(), true),
      CurrentTake(nullptr, "CurrentTake"),
      Scene(nullptr, "Scene", nullptr, true),
      OnUIIdle(mState->IdleHub()) {
  host::Access::SetAccessor(SystemTime, &mState->systemTime);
  host::Access::SetAccessor(LocalTime, &mState->localTime);
  host::Access::SetAccessor(CurrentTake, &mState->currentTake);
  host::Access::SetAccessor(Scene, &mState->scene);
}

FBSystem::~FBSystem() = default;

FBPlayerControl::FBPlayerControl(HIObject /*object*/)
    : mState(std::make_unique<detail::PlayerControlState>()),
      IsRecording(nullptr, "IsRecording", false, true),
      IsPlaying(nullptr, "IsPlaying", false, true) {
  host::Access::SetAccessor(IsRecording, &mState->recording);
  host::Access::SetAccessor(IsPlaying, &mState->playing);
}

FBPlayerControl::~FBPlayerControl() = default;

}  // namespace ORSDK2015
