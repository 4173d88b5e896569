#pragma once
// What a host runtime holds. Host SDK objects keep a shared pointer to the
// state of the runtime they were made in; after the runtime is destroyed the
// state is closed and answers with empty values.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "event_hub.h"
#include "fbsdk/fbdevice.h"
#include "fbsdk/fbscene.h"
#include "fbsdk/fbtake.h"
#include "fbsdk/host/runtime.h"
#include "fbsdk/host/slot_list.h"
#include "ravlo/thread_safety.h"

namespace ORSDK2015::detail {

// A component's index in its runtime's list.
struct RuntimeSlotOf {
  static std::size_t& Of(FBComponent& component) { return component.mRuntimeSlot; }
};

class RuntimeState {
 public:
  explicit RuntimeState(host::RuntimeOptions options);
  RuntimeState(const RuntimeState&) = delete;
  RuntimeState& operator=(const RuntimeState&) = delete;
  ~RuntimeState();

  // The current runtime's state, or null.
  static std::shared_ptr<RuntimeState> Current();
  static void Register(const std::shared_ptr<RuntimeState>& state);
  static void MakeCurrent(const std::shared_ptr<RuntimeState>& state);
  // Makes another live runtime current when this one is, and forgets it.
  static void Unregister(const RuntimeState* state);

  // Deletes the heap components, detaches the others, empties the scene, the
  // takes and the lists. Afterwards the state answers with empty values.
  void Close();

  void AddComponent(FBComponent* component);
  void RemoveComponent(FBComponent* component);
  void AddDevice(FBDevice* device);
  void RemoveDevice(FBDevice* device);
  std::vector<FBDevice*> Devices() const;

  const host::Clock& Clock() const { return *mClock; }
  FBTime SystemTime() const { return mClock->Now(); }
  FBTime LocalTime() const { return FBTime(mLocalTicks.load(std::memory_order_acquire)); }
  void SetLocalTime(FBTime time) { mLocalTicks.store(time.Get(), std::memory_order_release); }
  const std::filesystem::path& ConfigFolder() const { return mConfigFolder; }

  // The runtime object; set before the state is registered.
  host::Runtime* owner = nullptr;

  std::atomic<bool> playing{false};
  std::atomic<bool> recording{false};

  FBScene* Scene() { return mScene.get(); }

  FBTake* CurrentTake() const;
  bool SetCurrentTake(FBTake* take);
  FBTake* AddTake(const char* name);
  std::vector<FBTake*> Takes() const;

  int AddReferenceTime(const char* name);
  bool RemoveReferenceTime(int index);
  bool SetReferenceTime(int index, FBTime referenceTime, FBTime systemTime);
  std::vector<host::ReferenceTimeEntry> ReferenceTimes() const;

  int NextProgressId() { return mNextProgressId.fetch_add(1) + 1; }
  void AddProgressRecord(host::ProgressRecord record);
  bool IsCancelRequested() const { return mIsCancelRequested && mIsCancelRequested(); }
  std::vector<host::ProgressRecord> ProgressLog() const;

  const std::shared_ptr<EventHub>& UIIdleHub() const { return mUIIdleHub; }
  std::recursive_mutex& SceneMutex() { return mSceneMutex; }

 private:
  void DeleteHeapComponents(bool (*selects)(const FBComponent&));
  // The components alive now, in creation order.
  std::vector<FBComponent*> ComponentsLocked() const REQUIRES(mMutex);

  const std::shared_ptr<host::Clock> mClock;
  const std::filesystem::path mConfigFolder;
  const std::function<void(const host::ProgressRecord&)> mOnProgress;
  const std::function<bool()> mIsCancelRequested;
  std::atomic<kLongLong> mLocalTicks{0};
  std::atomic<int> mNextProgressId{0};
  std::shared_ptr<EventHub> mUIIdleHub = std::make_shared<EventHub>();
  std::recursive_mutex mSceneMutex;

  mutable ravlo::Mutex mMutex;
  bool mClosed GUARDED_BY(mMutex) = false;
  // In creation order, so that removing one is cheap and a scene of any size
  // is torn down in linear time.
  host::SlotList<FBComponent, RuntimeSlotOf> mComponents GUARDED_BY(mMutex);
  std::vector<FBDevice*> mDevices GUARDED_BY(mMutex);
  const std::unique_ptr<FBScene> mScene;  // emptied by Close
  std::vector<std::unique_ptr<FBTake>> mTakes GUARDED_BY(mMutex);
  FBTake* mCurrentTake GUARDED_BY(mMutex) = nullptr;
  std::vector<std::optional<host::ReferenceTimeEntry>> mReferenceTimes GUARDED_BY(mMutex);
  std::vector<host::ProgressRecord> mProgressLog GUARDED_BY(mMutex);
};

}  // namespace ORSDK2015::detail
