#pragma once
// The machinery behind host lists and object-valued properties: everything
// that refers to a component is told when the component goes, under one
// process-wide reference lock.
#include <atomic>
#include <mutex>
#include <vector>

#include "fbsdk/fbcomponent.h"
#include "fbsdk/fbproperty.h"
#include "fbsdk/fbpropertylist.h"

namespace ORSDK2015::detail {

// Guards every list's items, every component's containing list and trackers.
std::recursive_mutex& ReferenceMutex();

// Counts a change to the structure of a scene (host/runtime.h,
// GetStructureVersion).
void StructureChanged();

class ComponentListImpl {
 public:
  ComponentListImpl(FBComponent* owner, ListKind kind) : mOwner(owner), mKind(kind) {}
  ComponentListImpl(const ComponentListImpl&) = delete;
  ComponentListImpl& operator=(const ComponentListImpl&) = delete;
  ~ComponentListImpl();

  int Add(FBComponent* component);
  int Remove(FBComponent* component);
  void RemoveAt(int index);
  void RemoveAll();
  int Find(const FBComponent* component) const;
  FBComponent* At(int index) const;
  int Count() const;
  FBComponent* Owner() const { return mOwner; }
  ListKind Kind() const { return mKind; }

  // With ReferenceMutex held: drops an item that is leaving.
  void EraseLocked(FBComponent* component);

 private:
  bool WouldCycleLocked(const FBComponent* component) const;
  // With ReferenceMutex held: the index of an item of this list. A list may
  // hold many thousands, so the item's own slot hint is tried first.
  std::size_t IndexOfLocked(FBComponent& component) const;

  FBComponent* const mOwner;
  const ListKind mKind;
  std::vector<FBComponent*> mItems;  // guarded by ReferenceMutex
};

// A reference to one component that becomes null when the component goes.
class ComponentTracker {
 public:
  ComponentTracker() = default;
  ComponentTracker(const ComponentTracker&) = delete;
  ComponentTracker& operator=(const ComponentTracker&) = delete;
  ~ComponentTracker() { Set(nullptr); }

  FBComponent* Get() const { return mTarget.load(std::memory_order_acquire); }
  // True when the target changed. A component being deleted counts as null.
  bool Set(FBComponent* target);
  // With ReferenceMutex held: the target is going.
  void TargetGoneLocked() { mTarget.store(nullptr, std::memory_order_release); }

 private:
  std::atomic<FBComponent*> mTarget{nullptr};
};

// A tracked object-valued property.
template <class T>
class TrackedAccessor final : public FBPropertyAccessor<T*> {
 public:
  T* Get() const override { return static_cast<T*>(mTracker.Get()); }
  bool Set(T* const& value) override { return mTracker.Set(value); }

 private:
  ComponentTracker mTracker;
};

// Host access to FBComponent's private members.
struct ComponentAccess {
  // Room for a model's properties from the first: scenes make components by
  // the hundred thousand.
  static void AddProperty(FBComponent& component, FBProperty* property) {
    if (component.mProperties.empty()) component.mProperties.reserve(12);
    component.mProperties.push_back(property);
  }
  static const std::shared_ptr<RuntimeState>& Runtime(const FBComponent& component) { return component.mRuntime; }
  static void DetachRuntime(FBComponent& component) { component.mRuntime.reset(); }
  static ComponentListImpl*& ContainingList(FBComponent& component) { return component.mContainingList; }
  static std::size_t& ListSlot(FBComponent& component) { return component.mListSlot; }
  static std::vector<ComponentTracker*>& Trackers(FBComponent& component) { return component.mTrackers; }
  // Removes the component from its list and clears every tracker of it.
  static void DetachReferences(FBComponent& component);
};

}  // namespace ORSDK2015::detail
