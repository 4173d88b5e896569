/*
 * Holds what a host runtime owns or lists, from components, devices and takes to reference times
 * and progress records, with those lists guarded by the state's own mutex. A separate process-wide
 * registry, under its own mutex, knows the live states and the current one; when the current state
 * unregisters, the newest one left takes over. Closing marks the state closed first, then deletes
 * heap components in dependency order and detaches whatever remains. Component deletion and the
 * progress callback run with the state's mutex released, because they may call back into the
 * state.
 */
#include "runtime_state.h"

#include <algorithm>
#include <unordered_set>

#include "component_list.h"
#include "fbsdk/fblayout.h"

namespace ORSDK2015::detail {
namespace {

// The live runtimes, oldest first, and the current one.
struct Runtimes {
  ravlo::Mutex mutex;
  // Weak, so that being listed does not keep a runtime's state alive.
  std::vector<std::weak_ptr<RuntimeState>> alive GUARDED_BY(mutex);
  // Strong: the current state lives at least until MakeCurrent or Unregister replaces it here.
  std::shared_ptr<RuntimeState> current GUARDED_BY(mutex);
};
Runtimes& AllRuntimes() {
  // Never destroyed: a runtime that a static of the program holds unregisters at exit, after this would be gone.
  static Runtimes* const runtimes = new Runtimes();
  return *runtimes;
}

// A null clock becomes a steady one, so Clock() and SystemTime() can dereference mClock unchecked.
std::shared_ptr<host::Clock> ClockOrSteady(std::shared_ptr<host::Clock> clock) {
  return clock ? std::move(clock) : std::make_shared<host::SteadyClock>();
}

}  // namespace

RuntimeState::RuntimeState(host::RuntimeOptions options)
    : mClock(ClockOrSteady(std::move(options.clock))),
      mConfigFolder(options.configFolder.empty() ? host::DefaultConfigFolder() : options.configFolder),
      mOnProgress(std::move(options.onProgress)),
      mIsCancelRequested(std::move(options.isCancelRequested)),
      mScene(new FBScene()) {
  // The first take also becomes the current one, so CurrentTake() is not null from the start.
  AddTake("Take 001");
}

RuntimeState::~RuntimeState() = default;

std::shared_ptr<RuntimeState> RuntimeState::Current() {
  Runtimes& runtimes = AllRuntimes();
  ravlo::MutexLock lock(runtimes.mutex);
  // The copy is made under the lock, so the caller's state survives an Unregister on another
  // thread.
  return runtimes.current;
}

void RuntimeState::Register(const std::shared_ptr<RuntimeState>& state) {
  Runtimes& runtimes = AllRuntimes();
  ravlo::MutexLock lock(runtimes.mutex);
  // Appending keeps the list in order of registration, which Unregister relies on to find the
  // newest.
  runtimes.alive.push_back(state);
  runtimes.current = state;
}

void RuntimeState::MakeCurrent(const std::shared_ptr<RuntimeState>& state) {
  Runtimes& runtimes = AllRuntimes();
  ravlo::MutexLock lock(runtimes.mutex);
  // The order of the alive list does not change here.
  runtimes.current = state;
}

void RuntimeState::Unregister(const RuntimeState* state) {
  Runtimes& runtimes = AllRuntimes();
  ravlo::MutexLock lock(runtimes.mutex);
  std::erase_if(runtimes.alive, [state](const std::weak_ptr<RuntimeState>& alive) {
    const auto locked = alive.lock();
    // Expired entries are swept out along with the one asked for.
    return !locked || locked.get() == state;
  });
  if (runtimes.current.get() != state) return;
  // The fallback goes by registration, not by last use: with A, B and C registered and A made
  // current, unregistering A makes C current.
  runtimes.current = runtimes.alive.empty() ? nullptr : runtimes.alive.back().lock();
}

std::vector<FBComponent*> RuntimeState::ComponentsLocked() const { return mComponents.Items(); }

// Call only once mClosed is set, since RemoveComponent then leaves the slots in place and an index
// stays valid across deletions.
void RuntimeState::DeleteHeapComponents(bool (*selects)(const FBComponent&)) {
  // A component's FBDestroy may delete others or make new ones: each round
  // goes over the slots there were at its start (they do not move while the
  // runtime closes). A component that outlives its FBDelete is not tried again.
  std::unordered_set<const FBComponent*> survivors;
  // Rounds repeat until one deletes nothing: with a single match, the first round deletes it and
  // the second finds none and ends the loop.
  for (bool deleted = true; deleted;) {
    deleted = false;
    std::size_t slots = 0;
    {
      ravlo::MutexLock lock(mMutex);
      slots = mComponents.Slots().size();
    }
    for (std::size_t slot = 0; slot < slots; ++slot) {
      FBComponent* component = nullptr;
      {
        ravlo::MutexLock lock(mMutex);
        component = mComponents.Slots()[slot];
      }
      // A null slot belongs to a component already removed. Those without mAllocated are left for
      // Close to detach.
      if (!component || !component->mAllocated || survivors.count(component) || !selects(*component)) continue;
      // Called without mMutex, since a component leaving the list goes through RemoveComponent,
      // which locks it.
      component->FBDelete();
      deleted = true;
      ravlo::MutexLock lock(mMutex);
      // The component may be gone by now, so its address is only compared, not dereferenced.
      if (mComponents.Slots()[slot] == component) survivors.insert(component);
    }
  }
}

void RuntimeState::Close() {
  {
    ravlo::MutexLock lock(mMutex);
    if (mClosed) return;
    // Set before the first deletion: from here on slots stay put, and AddDevice and
    // AddReferenceTime refuse new entries.
    mClosed = true;
  }
  // Panels refer to their devices and devices to their nodes and templates,
  // so they go first.
  DeleteHeapComponents([](const FBComponent& c) { return c.Is(FBDeviceLayout::TypeInfo); });
  DeleteHeapComponents([](const FBComponent& c) { return c.Is(FBDevice::TypeInfo); });
  // What is left goes as a whole: the scene's list is emptied at once rather
  // than model by model.
  {
    ravlo::MutexLock lock(mScene->mMutex);
    mScene->ClearModelsLocked();
  }
  DeleteHeapComponents([](const FBComponent&) { return true; });
  std::vector<FBComponent*> remaining;
  {
    ravlo::MutexLock lock(mMutex);
    // Copied before the list is cleared, so that the detaching below can run without the lock.
    remaining = ComponentsLocked();
    mComponents.Clear();
    mDevices.clear();
  }
  for (FBComponent* component : remaining) ComponentAccess::DetachRuntime(*component);
  ravlo::MutexLock lock(mMutex);
  // Cleared last, so a component deleted above can still give back its reference time by index.
  mReferenceTimes.clear();
}

// Accepted even while closing: a component made by another's deletion is then met by a later round
// or detached at the end.
void RuntimeState::AddComponent(FBComponent* component) {
  ravlo::MutexLock lock(mMutex);
  mComponents.Add(component);
}

void RuntimeState::RemoveComponent(FBComponent* component) {
  ravlo::MutexLock lock(mMutex);
  // Closing goes over the slots by index: they stay where they are.
  mComponents.Remove(component, !mClosed);
}

void RuntimeState::AddDevice(FBDevice* device) {
  ravlo::MutexLock lock(mMutex);
  if (!mClosed) mDevices.push_back(device);
}

void RuntimeState::RemoveDevice(FBDevice* device) {
  ravlo::MutexLock lock(mMutex);
  std::erase(mDevices, device);
}

// Returns a copy that can be walked without the lock; the state does not own the devices.
std::vector<FBDevice*> RuntimeState::Devices() const {
  ravlo::MutexLock lock(mMutex);
  return mDevices;
}

FBTake* RuntimeState::CurrentTake() const {
  ravlo::MutexLock lock(mMutex);
  return mCurrentTake;
}

// Only a take this state owns is accepted; null or another runtime's take gives false and leaves
// the current one.
bool RuntimeState::SetCurrentTake(FBTake* take) {
  ravlo::MutexLock lock(mMutex);
  for (const auto& owned : mTakes) {
    if (owned.get() == take) {
      mCurrentTake = take;
      return true;
    }
  }
  return false;
}

FBTake* RuntimeState::AddTake(const char* name) {
  std::unique_ptr<FBTake> take(new FBTake(name ? name : ""));
  ravlo::MutexLock lock(mMutex);
  mTakes.push_back(std::move(take));
  // Later takes are added without being selected.
  if (!mCurrentTake) mCurrentTake = mTakes.back().get();
  // The pointer stays valid as the list grows, because the vector moves only the unique pointers.
  return mTakes.back().get();
}

std::vector<FBTake*> RuntimeState::Takes() const {
  ravlo::MutexLock lock(mMutex);
  std::vector<FBTake*> takes;
  for (const auto& take : mTakes) takes.push_back(take.get());
  return takes;
}

int RuntimeState::AddReferenceTime(const char* name) {
  ravlo::MutexLock lock(mMutex);
  if (mClosed) return -1;
  // The first free slot, so that the indices of other entries never move.
  std::size_t slot = 0;
  while (slot < mReferenceTimes.size() && mReferenceTimes[slot].has_value()) ++slot;
  host::ReferenceTimeEntry entry;
  entry.index = static_cast<int>(slot);
  entry.name = name;
  // With slots 0, 1 and 2 made and 1 removed, the next entry reuses 1 and the one after it is
  // appended as 3.
  if (slot == mReferenceTimes.size()) {
    mReferenceTimes.emplace_back(std::move(entry));
  } else {
    mReferenceTimes[slot].emplace(std::move(entry));
  }
  return static_cast<int>(slot);
}

bool RuntimeState::RemoveReferenceTime(int index) {
  ravlo::MutexLock lock(mMutex);
  if (index < 0 || index >= static_cast<int>(mReferenceTimes.size())) return false;
  auto& entry = mReferenceTimes[static_cast<std::size_t>(index)];
  if (!entry) return false;
  // Empties the slot but keeps it, so higher indices still name the same entries.
  entry.reset();
  return true;
}

bool RuntimeState::SetReferenceTime(int index, FBTime referenceTime, FBTime systemTime) {
  ravlo::MutexLock lock(mMutex);
  if (index < 0 || index >= static_cast<int>(mReferenceTimes.size())) return false;
  auto& entry = mReferenceTimes[static_cast<std::size_t>(index)];
  if (!entry) return false;
  entry->timeSet = true;
  entry->referenceTime = referenceTime;
  entry->systemTime = systemTime;
  return true;
}

// Free slots are skipped, so a position in the result can differ from the entry's own index field.
std::vector<host::ReferenceTimeEntry> RuntimeState::ReferenceTimes() const {
  ravlo::MutexLock lock(mMutex);
  std::vector<host::ReferenceTimeEntry> entries;
  for (const auto& entry : mReferenceTimes) {
    if (entry) entries.push_back(*entry);
  }
  return entries;
}

void RuntimeState::AddProgressRecord(host::ProgressRecord record) {
  {
    ravlo::MutexLock lock(mMutex);
    mProgressLog.push_back(record);
  }
  // Called after the lock is released, so the callback may read ProgressLog().
  if (mOnProgress) mOnProgress(record);
}

std::vector<host::ProgressRecord> RuntimeState::ProgressLog() const {
  ravlo::MutexLock lock(mMutex);
  return mProgressLog;
}

}  // namespace ORSDK2015::detail
